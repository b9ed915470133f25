// The game's picture in Irrlicht: a chequered ground, a pillar at the
// arena's centre, the ship, the camera, and the HUD (the controls, a status
// line, the chat line). It draws a GameWorld as the blocks left it; it knows
// nothing of the engine.
//
// Software rendering (Irrlicht's EDT_BURNINGSVIDEO) needs no GPU, so the
// game runs under Xvfb as on a desktop. This header names no Irrlicht type:
// Irrlicht's scene headers are written for C++17 (their XML reader's
// constructors are not C++20), so scene.cpp alone is compiled as C++17.
#pragma once

#include <memory>
#include <string>

#include "examples/game/game_world.h"

namespace irr {
class IEventReceiver;
}

// Where the HUD draws, in window pixels, so that tests can look there.
struct HudRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct HudLayout {
  HudRect controls;  // the two lines of controls, at the top
  HudRect status;    // frame, rate, our frame's cost, ship, colour
  HudRect chat;      // the chat bar, at the bottom
};

HudLayout GameHudLayout(int width, int height);

// The ship's colours by index (GameWorld::ColourName), as its vertices have
// them: red, green, blue.
struct ShipRgb {
  int r, g, b;
};
ShipRgb ShipColour(int colour);

struct SceneOptions {
  std::string title;
  int width = 640, height = 480;
};

class GameScene {
 public:
  GameScene();
  ~GameScene();
  GameScene(const GameScene&) = delete;
  GameScene& operator=(const GameScene&) = delete;

  // Opens the window, with Irrlicht's software renderer, its events going
  // to receiver, and builds the scene; false with the reason.
  bool Open(const SceneOptions& options, irr::IEventReceiver& receiver, std::string& error);
  // Irrlicht's turn of its loop: the window's events go to the receiver.
  // False once the window is closed.
  bool Run();

  // Moves the ship and the camera to the world and draws the frame, the HUD
  // with the status line.
  void Draw(const GameWorld& world, const wchar_t* status);
  // The ship's centre on the screen, in window pixels, as last drawn; false
  // when it is behind the camera.
  bool ShipOnScreen(int& x, int& y) const;
  // The window's picture as last drawn, into a file (.png, .bmp, .ppm, ...);
  // false when Irrlicht could not write it.
  bool Screenshot(const std::string& path) const;

 private:
  struct Parts;  // Irrlicht's objects: this header names none of its types
  std::unique_ptr<Parts> parts_;
};
