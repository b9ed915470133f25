// The device input of a frame as the report's marks: what the input manager
// made of the devices, read at the end of each frame, the same in a scripted
// and a live run (the recorder reads the same snapshot for --record).
//
// Rows and their lanes, one lane per label, with marks of a few kinds
// ("held" on every frame something is down, "press" and "release" on the
// frames it changes):
// - "(keyboard)": a lane per key, by the engine's key name (its code in hex
//   for a code without one): held, press, release, and "repeat" on the
//   frames the manager repeated it;
// - "(mouse)": "pointer" with "move" on the frames the pointer moved
//   (motion, or a new position), a lane per button (held, press, release),
//   and "wheel" with "wheel-up" or "wheel-down";
// - "(joystick N)", from the first frame it is attached: "attached" held
//   while it is, a lane per axis with "move" on the frames it moved, a lane
//   per direction of the hat ("hat up", "hat down-left") held while it
//   points there, and a lane per button (held, press, release).
// A frame is compared with the one before; before the first, the devices
// are at rest.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/engine_interface.h"
#include "engine/input_manager.h"

struct InputMark {
  std::string row;
  std::string kind;   // "held", "press", "release", "repeat", "move", ...
  std::string label;  // the lane: a key's name, "left", "x", "hat up", "button 3"
  bool operator==(const InputMark&) const = default;
};

// The marks of one frame: now after before; deviceKeys is how many of now's
// key events came from the device (the rest are the manager's repeats).
std::vector<InputMark> InputMarks(const TQDeviceSnapshot& before, const TQDeviceSnapshot& now,
                                  size_t deviceKeys);

// A key's name as the report shows it: the engine's, or its code in hex.
std::string ReportKeyName(uint32_t code);
