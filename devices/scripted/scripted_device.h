// The scripted backend of the device layer: a real device whose devices are
// moved by calls, for tests, scenarios and the replay of recordings.
//
// Like every backend it only reports what was done: each press and release
// as it was asked for, the pointer where it was put, this frame's motion and
// wheel, the buttons and the joysticks as set. The input manager applies the
// rules that make input consistent (a press of a held key changes nothing, the
// window-relative position), the same for this device as for the live one, so
// a timeline and a live session of the same hands give the same frames.
//
// The motion and wheel of a frame go back to still after the poll that
// reports them; everything else stays as it was set.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/input_manager.h"

class TQScriptedDevice : public TQInputDevice {
 public:
  void PressKey(uint32_t code);
  void ReleaseKey(uint32_t code);
  void SetMousePosition(float x, float y);     // screen coordinates
  void MoveMouse(float dx, float dy);          // adds to this frame's motion and the position
  void SetMouseMotion(float dx, float dy);     // this frame's motion, position unchanged
  void TurnWheel(float amount);                // this frame's wheel
  void SetMouseButton(int button, bool down);  // 0 left, 1 right, 2 middle; others ignored
  // Joysticks: numbers outside 0..TQ_MAX_JOYSTICKS - 1 give null.
  TQJoystickSnapshot* Joystick(int joystick);

  void Poll(TQDeviceReport& report, float frameMs) override;

 private:
  std::vector<TQKeyEvent> pending_;
  LuVector2 pointer_;
  LuVector3 motion_;
  std::array<bool, 3> buttons_{};
  std::array<TQJoystickSnapshot, TQ_MAX_JOYSTICKS> joysticks_{};
};
