// The scripted device (see scripted_device.h): calls stored until the next
// poll reports them.
#include "devices/scripted/scripted_device.h"

// Queued in call order, so a press and release between two polls both reach the report.
void TQScriptedDevice::PressKey(uint32_t code) { pending_.push_back({code, true}); }

void TQScriptedDevice::ReleaseKey(uint32_t code) { pending_.push_back({code, false}); }

void TQScriptedDevice::SetMousePosition(float x, float y) { pointer_ = {x, y}; }

void TQScriptedDevice::MoveMouse(float dx, float dy) {
  // Steps add up until the next poll: moves of 3 and then 4 in x report 7.
  motion_.x += dx;
  motion_.y += dy;
  pointer_.x += dx;
  pointer_.y += dy;
}

void TQScriptedDevice::SetMouseMotion(float dx, float dy) {
  // Replaces what MoveMouse gathered in x and y; the wheel in z stays.
  motion_.x = dx;
  motion_.y = dy;
}

// The last call before a poll wins: two turns of 1 report 1, not 2.
void TQScriptedDevice::TurnWheel(float amount) { motion_.z = amount; }

void TQScriptedDevice::SetMouseButton(int button, bool down) {
  if (button < 0 || button >= static_cast<int>(buttons_.size())) return;
  buttons_[static_cast<size_t>(button)] = down;
}

TQJoystickSnapshot* TQScriptedDevice::Joystick(int joystick) {
  if (joystick < 0 || joystick >= TQ_MAX_JOYSTICKS) return nullptr;
  return &joysticks_[static_cast<size_t>(joystick)];
}

void TQScriptedDevice::Poll(TQDeviceReport& report, float /*frameMs*/) {
  // Appended, so key events already in the report survive, while the fields below are overwritten.
  report.keyEvents.insert(report.keyEvents.end(), pending_.begin(), pending_.end());
  pending_.clear();
  report.pointer = pointer_;
  report.motion = motion_;
  report.buttons = buttons_;
  report.joysticks = joysticks_;
  motion_ = LuVector3{};
}
