// What the game makes of a frame of the blocks: the ship, the camera, the
// chat line. Plain numbers, no Irrlicht: the scene (scene.h) draws them, and
// the tests check them.
//
// Each frame the loop (game_loop.h) gathers what the composition produced
// into a FrameInput: the moves the mappers sent to the ship (and the hat's
// angle, from the Joystick Waiter), the mouse displacement, the wheel, the
// Key Event's "Pressed", the Switch On Key's output, the Input String's text
// and its "On" and "Off". Step turns it into motion.
//
// Coordinates are Irrlicht's: x to the right, y up, z away from a camera at
// yaw 0. The camera circles the arena's centre at its distance, looking at
// the centre from its pitch above the ground; the ship moves on the ground
// relative to the camera (Forward is away from it, Right is to its right),
// so that Right always moves the ship to the right on the screen.
#pragma once

#include <string>

struct FrameInput {
  float seconds = 0;  // the frame's time
  bool forward = false, back = false, left = false, right = false;
  float hatDegrees = -1;           // the hat, clockwise from up; below 0 centred
  float lookX = 0, lookY = 0;      // the mouse displacement, in pixels
  float wheel = 0;                 // notches, positive away from the user
  bool jump = false;               // the jump key was pressed
  int colour = -1;                 // the colour chosen this frame, -1 none
  const char* chatText = nullptr;  // the chat line's text when it was published
  bool chatOpened = false, chatClosed = false;
};

struct WorldTuning {
  float speed = 20;      // units per second
  float arena = 40;      // the ship stays within +-arena on x and z
  float jumpSpeed = 14;  // units per second, up
  float gravity = 40;    // units per second per second
  float degreesPerPixel = 0.25f;
  float zoomPerNotch = 6;
  float minDistance = 25, maxDistance = 120;
  float minPitch = 10, maxPitch = 80;
};

struct ShipState {
  float x = 0, y = 0, z = -15;  // before the pillar at the centre, as the camera starts
  float climb = 0;              // vertical speed
  float heading = 0;            // degrees, the way it last moved (0: +z)
  int colour = 0;
  int jumps = 0;
};

struct CameraState {
  float yaw = 0;     // degrees, turning to the right
  float pitch = 30;  // degrees above the ground
  float distance = 60;
};

class GameWorld {
 public:
  static constexpr int kColours = 3;
  explicit GameWorld(WorldTuning tuning = {});

  void Step(const FrameInput& input);

  const ShipState& Ship() const { return ship_; }
  const CameraState& Camera() const { return camera_; }
  // The camera's position, from its yaw, pitch and distance around the centre.
  void CameraPosition(float& x, float& y, float& z) const;
  const std::string& ChatText() const { return chat_; }
  bool ChatOpen() const { return chatOpen_; }
  static const char* ColourName(int colour);

 private:
  WorldTuning tuning_;
  ShipState ship_;
  CameraState camera_;
  std::string chat_;
  bool chatOpen_ = false;
};
