// The device input as marks (see input_lanes.h).
#include "player/report/input_lanes.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Mouse takes a name from here by the button's index in the snapshot, so there must be at least as
// many names as the snapshot has buttons.
constexpr const char* kButtonNames[] = {"left", "right", "middle"};  // the manager's order
constexpr const char* kAxisNames[] = {"x",          "y",          "z",        "rotation x",
                                      "rotation y", "rotation z", "slider 1", "slider 2"};
// Clockwise from up in steps of 45 degrees, which is the order HatLane's index relies on.
constexpr const char* kDirections[] = {"up",   "up-right",  "right", "down-right",
                                       "down", "down-left", "left",  "up-left"};

// Compares bits, not numbers: a NaN that stays the same NaN counts as unchanged, while 0 and -0
// count as different.
bool Same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// The first frame down gets both "held" and "press"; the frame of the release gets "release"
// alone, so a run of "held" ends one frame earlier.
void Held(std::vector<InputMark>& out, const std::string& row, const std::string& label,
          bool before, bool now) {
  if (now) out.push_back({row, "held", label});
  if (now && !before) out.push_back({row, "press", label});
  if (!now && before) out.push_back({row, "release", label});
}

// Rounds to the nearest of eight directions. 350 / 45 is 7.78, which rounds to 8, and the
// remainder by 8 brings it back to 0, "up".
std::string HatLane(float angle) {
  // Written as a negated >= so that NaN is refused along with negative angles; an empty name means
  // the hat points nowhere.
  if (!(angle >= 0) || !std::isfinite(angle)) return "";
  const long direction = std::lround(std::fmod(angle, 360.0f) / 45.0f) % 8;
  return std::string("hat ") + kDirections[direction];
}

void Keyboard(std::vector<InputMark>& out, const TQDeviceSnapshot& now, size_t deviceKeys) {
  const std::string row = "(keyboard)";
  for (size_t i = 0; i < now.keyEvents.size(); ++i) {
    const TQKeyEvent& e = now.keyEvents[i];
    // The index is tested first: an event at or past deviceKeys is a repeat whatever its pressed
    // flag says.
    const char* kind = i >= deviceKeys ? "repeat" : e.pressed ? "press" : "release";
    out.push_back({row, kind, ReportKeyName(e.code)});
  }
  // Read from the key table, not the events, so a key that stays down without a new event still
  // gets its "held".
  for (size_t code = 0; code < now.keys.size(); ++code) {
    if (now.keys[code]) out.push_back({row, "held", ReportKeyName(static_cast<uint32_t>(code))});
  }
}

void Mouse(std::vector<InputMark>& out, const TQDeviceSnapshot& before,
           const TQDeviceSnapshot& now) {
  const std::string row = "(mouse)";
  const TQMouseSnapshot &b = before.mouse, &n = now.mouse;
  if (!Same(n.relative.x, 0) || !Same(n.relative.y, 0) || !Same(n.screen.x, b.screen.x) ||
      !Same(n.screen.y, b.screen.y)) {
    out.push_back({row, "move", "pointer"});
  }
  for (size_t i = 0; i < n.buttons.size(); ++i) {
    Held(out, row, kButtonNames[i], b.buttons[i], n.buttons[i]);
  }
  // Only the sign of the wheel's motion is marked, not its amount.
  if (n.relative.z > 0) out.push_back({row, "wheel-up", "wheel"});
  if (n.relative.z < 0) out.push_back({row, "wheel-down", "wheel"});
}

void Joystick(std::vector<InputMark>& out, int number, const TQJoystickSnapshot& b,
              const TQJoystickSnapshot& n) {
  // The frame on which a joystick goes away is still compared, so a button or hat that no longer
  // reads as down gets its release.
  if (!n.attached && !b.attached) return;
  const std::string row = "(joystick " + std::to_string(number) + ")";
  if (n.attached) out.push_back({row, "held", "attached"});
  const float axesBefore[] = {b.position.x, b.position.y, b.position.z, b.rotation.x,
                              b.rotation.y, b.rotation.z, b.sliders.x,  b.sliders.y};
  const float axesNow[] = {n.position.x, n.position.y, n.position.z, n.rotation.x,
                           n.rotation.y, n.rotation.z, n.sliders.x,  n.sliders.y};
  for (size_t a = 0; a < std::size(kAxisNames); ++a) {
    if (!Same(axesBefore[a], axesNow[a])) out.push_back({row, "move", kAxisNames[a]});
  }
  const std::string hatBefore = HatLane(b.pointOfView), hatNow = HatLane(n.pointOfView);
  if (!hatNow.empty()) out.push_back({row, "held", hatNow});
  // Turning from up to right gives "press" on "hat right" and "release" on "hat up" in the same
  // frame.
  if (hatNow != hatBefore) {
    if (!hatNow.empty()) out.push_back({row, "press", hatNow});
    if (!hatBefore.empty()) out.push_back({row, "release", hatBefore});
  }
  for (int i = 0; i < 32; ++i) {
    // The buttons are a bit mask; bit 0 is shown as "button 1", though joysticks themselves are
    // numbered from 0.
    Held(out, row, "button " + std::to_string(i + 1), (b.buttons >> i) & 1u, (n.buttons >> i) & 1u);
  }
}

}  // namespace

std::string ReportKeyName(uint32_t code) {
  if (const char* name = TQKeyName(code)) return name;
  return TQHexText(code, 2);
}

std::vector<InputMark> InputMarks(const TQDeviceSnapshot& before, const TQDeviceSnapshot& now,
                                  size_t deviceKeys) {
  std::vector<InputMark> out;
  Keyboard(out, now, deviceKeys);  // its events say what changed
  Mouse(out, before, now);
  for (size_t j = 0; j < now.joysticks.size(); ++j) {
    Joystick(out, static_cast<int>(j), before.joysticks[j], now.joysticks[j]);
  }
  return out;
}
