// The player's input backend: the timeline's device changes fed to a
// scripted device beneath the engine's input manager.
//
// This is the one seam between the timeline and the devices. A live or
// recording backend implements InputBackend too; nothing in the runner knows
// which one drives the input manager.
#pragma once

#include "devices/scripted/scripted_device.h"
#include "engine/input_manager.h"
#include "player/scenario/scenario.h"

class InputBackend {
 public:
  virtual ~InputBackend() = default;
  virtual TQInputDevice& Device() = 0;
  // The device changes a frame entry makes in this frame, before it runs: at
  // its first frame all of them, in a later one the keys its typing goes on
  // with (KeyStroke::after).
  virtual void Apply(const FrameStep& step, int frame) = 0;
};

class ScriptedInput : public InputBackend {
 public:
  TQInputDevice& Device() override { return device_; }
  void Apply(const FrameStep& step, int frame) override;

 private:
  void ApplyMouse(const MouseStep& mouse);
  void ApplyJoystick(const JoystickStep& joystick);

  TQScriptedDevice device_;
};
