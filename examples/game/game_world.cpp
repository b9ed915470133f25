// The game's rules (game_world.h): moves relative to the camera, a jump with
// gravity, the camera turned by the mouse and moved in by the wheel, the
// colour and the chat line as the blocks give them.
#include "examples/game/game_world.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;

}  // namespace

// Room taken up front, so that Step can copy chat lines of up to 512 characters without allocating
// in a frame.
GameWorld::GameWorld(WorldTuning tuning) : tuning_(tuning) { chat_.reserve(512); }

void GameWorld::Step(const FrameInput& input) {
  // remainder keeps yaw within -180 to 180 however long the mouse turns: 179 plus 8 pixels at 0.25
  // is 181, stored as -179.
  camera_.yaw = std::remainder(camera_.yaw + input.lookX * tuning_.degreesPerPixel, 360.0f);
  camera_.pitch = std::clamp(camera_.pitch + input.lookY * tuning_.degreesPerPixel,
                             tuning_.minPitch, tuning_.maxPitch);
  camera_.distance = std::clamp(camera_.distance - input.wheel * tuning_.zoomPerNotch,
                                tuning_.minDistance, tuning_.maxDistance);

  // Forward and right on the screen, as the camera sees the ground.
  float ahead = (input.forward ? 1.0f : 0.0f) - (input.back ? 1.0f : 0.0f);
  float aside = (input.right ? 1.0f : 0.0f) - (input.left ? 1.0f : 0.0f);
  // The hat adds to the keys: 90 degrees gives ahead about 0 and aside 1. The clamps below hold
  // hat up plus the forward key at 1, not 2.
  if (input.hatDegrees >= 0) {
    ahead += std::cos(input.hatDegrees * kRadiansPerDegree);
    aside += std::sin(input.hatDegrees * kRadiansPerDegree);
  }
  ahead = std::clamp(ahead, -1.0f, 1.0f);
  aside = std::clamp(aside, -1.0f, 1.0f);
  if (ahead != 0 || aside != 0) {
    const float yaw = camera_.yaw * kRadiansPerDegree;
    const float step = tuning_.speed * input.seconds;
    // Turns screen directions into ground ones: at yaw 90, ahead alone gives dx = step and dz = 0.
    const float dx = (ahead * std::sin(yaw) + aside * std::cos(yaw)) * step;
    const float dz = (ahead * std::cos(yaw) - aside * std::sin(yaw)) * step;
    ship_.x = std::clamp(ship_.x + dx, -tuning_.arena, tuning_.arena);
    ship_.z = std::clamp(ship_.z + dz, -tuning_.arena, tuning_.arena);
    // Taken from the move before the arena's clamp, so a ship held at the edge still turns.
    ship_.heading = std::atan2(dx, dz) / kRadiansPerDegree;
  }

  if (input.jump && ship_.y <= 0) {
    ship_.climb = tuning_.jumpSpeed;
    ++ship_.jumps;
  }
  // A jump starts with y still 0, so climb must let it in; landing zeroes both, which ends the
  // motion and allows the next jump.
  if (ship_.y > 0 || ship_.climb > 0) {
    ship_.y += ship_.climb * input.seconds;
    ship_.climb -= tuning_.gravity * input.seconds;
    if (ship_.y <= 0) ship_.y = ship_.climb = 0;
  }

  if (input.colour >= 0 && input.colour < kColours) ship_.colour = input.colour;
  if (input.chatOpened) chatOpen_ = true;
  if (input.chatText) chat_.assign(input.chatText);
  if (input.chatClosed) chatOpen_ = false;
}

void GameWorld::CameraPosition(float& x, float& y, float& z) const {
  const float yaw = camera_.yaw * kRadiansPerDegree;
  const float pitch = camera_.pitch * kRadiansPerDegree;
  // At yaw 0, pitch 30 and distance 60 this is about (0, 30, -52).
  x = -std::sin(yaw) * std::cos(pitch) * camera_.distance;
  y = std::sin(pitch) * camera_.distance;
  z = -std::cos(yaw) * std::cos(pitch) * camera_.distance;
}

const char* GameWorld::ColourName(int colour) {
  static constexpr const char* kNames[kColours] = {"red", "green", "blue"};
  return colour >= 0 && colour < kColours ? kNames[colour] : "none";
}
