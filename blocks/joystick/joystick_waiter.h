// Joystick Waiter: the layout, the indices by which the block (joystick_waiter.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them, and the block's frame steps, written once over a view of the instance
// (blocks/block_view.h). Locals and settings share one index range.
#pragma once

#include <cmath>
#include <cstdint>

#include "blocks/block_view.h"
#include "blocks/flags_types.h"

constexpr int JW_IN_ON = 0;  // never cleared by the block
constexpr int JW_IN_OFF = 1;
constexpr int JW_PIN_JOYSTICK = 0;        // "Joystick Number"
constexpr int JW_OUT_IDLE = 0;            // "Joystick Idle"
constexpr int JW_OUT_FIRST_FLAGGED = 1;   // the flag-driven outputs start here
constexpr int JW_POUT_POSITION = 0;       // "Analog Position"
constexpr int JW_POUT_ROTATION = 1;       // "Rotation"
constexpr int JW_POUT_SLIDERS = 2;        // "Sliders"
constexpr int JW_POUT_POV = 3;            // "Point Of View"
constexpr int JW_SET_SENSITIVITY = 0;     // x: position threshold, y: move threshold
constexpr int JW_SET_AXIS_OUTPUTS = 1;    // "Joy Axis" flags
constexpr int JW_SET_BUTTON_OUTPUTS = 2;  // bit i: button i + 1
constexpr int JW_SET_RELATIVE_MOVES = 3;  // "Joy Axis" flags

constexpr uint32_t JW_DEFAULT_AXIS_OUTPUTS = 3;  // "Axis X,Axis Y"

// The fixed outputs of instances saved below version 2.0.
constexpr int JW1_OUT_UP = 0;       // y beyond the negative threshold
constexpr int JW1_OUT_DOWN = 1;     // y beyond the positive threshold
constexpr int JW1_OUT_LEFT = 2;     // x beyond the negative threshold
constexpr int JW1_OUT_RIGHT = 3;    // x beyond the positive threshold
constexpr int JW1_OUT_BUTTON1 = 4;  // buttons 1 to 6: outputs 4 to 9
constexpr int JW1_BUTTONS = 6;

// The storage of a new instance: "On", "Off"; "Joystick Idle", "Axis X
// Moved", "Axis Y Moved", "Button 1 Pressed" (the default settings' layout);
// the joystick number; position, rotation, sliders, point of view; the four
// settings. An instance whose settings give other outputs is on another
// layout, and runs checked.
inline constexpr TQBlockShape JOYSTICK_WAITER_SHAPE =
    TQMakeBlockShape(2, 4, {sizeof(int32_t)},
                     {sizeof(LuVector3), sizeof(LuVector3), sizeof(LuVector2), sizeof(float)},
                     {sizeof(LuVector3), sizeof(uint32_t), sizeof(uint32_t), sizeof(uint32_t)});

// --- Rules

// Whether an axis counts as moved. Both tests are strict, and a NaN reading
// (or a NaN difference) never counts.
inline bool AxisMoved(float now, float before, bool relative, const LuVector3& sensitivity) {
  if (relative) return std::fabs(now - before) > sensitivity.y;
  return std::fabs(now) > sensitivity.x;
}

enum class PovEvent { kNone, kMoved, kCentered };

// Which point-of-view output fires. A NaN angle counts as changed, and as
// centered, so it can never pass for a direction.
inline PovEvent PointOfViewEvent(float now, float before, bool relative) {
  if (relative && now == before) return PovEvent::kNone;
  return (std::isnan(now) || now < 0.0f) ? PovEvent::kCentered : PovEvent::kMoved;
}

// --- The frame's start, shared by both versions

// One frame's readings of the joystick, taken before any is published.
struct JoystickReading {
  LuVector3 position{0, 0, 0};
  LuVector3 rotation{0, 0, 0};
  LuVector2 sliders{0, 0};
  float angle = -1.0f;  // point of view
  uint32_t buttons = 0;
};

inline void TakeJoystickReading(const TQInputManager& input, int joystick,
                                JoystickReading& reading) {
  input.GetJoystickPosition(joystick, &reading.position);
  input.GetJoystickRotation(joystick, &reading.rotation);
  input.GetJoystickSliders(joystick, &reading.sliders);
  input.GetJoystickPointOfViewAngle(joystick, &reading.angle);
  reading.buttons = input.GetJoystickButtonsState(joystick);
}

// Where the steps both versions start with leave the frame: "Off", owner,
// input manager, sensitivity, joystick number and its attachment, then the
// joystick's readings.
struct JoystickFrameStart {
  bool goesOn = false;
  int result = BR_DONE;  // the frame's result when it does not go on
  LuVector3 sensitivity{0.5f, 0.5f, 0.5f};
  JoystickReading reading;
};

// Fills start in place: the readings are not copied on their way out.
template <typename View>
[[gnu::always_inline]] inline void StartJoystickFrame(View& view, JoystickFrameStart& start) {
  if (ConsumeInput(view, JW_IN_OFF)) return;
  start.result = BR_OWNER_ERROR;
  if (!view.Owner()) return;
  start.result = BR_GENERIC_ERROR;
  TQInputManager* input = view.Input();
  if (!input) return;
  start.sensitivity = view.ReadLocal(JW_SET_SENSITIVITY, start.sensitivity);
  const int joystick = view.ReadIn(JW_PIN_JOYSTICK, int32_t{0});
  if (!input->IsJoystickAttached(joystick)) {
    view.Console("Joystick not attached");
    return;
  }
  TakeJoystickReading(*input, joystick, start.reading);
  start.goesOn = true;
}

// --- Version 2.0: walking the layout
//
// The helpers are forced inline: left to itself the compiler calls the
// vector groups' test out of line, and the direct run then passes the walk
// through memory on every call.

// The frame's settings and the running output index of the layout walk.
template <typename View>
struct JoystickFrameWalk {
  View& view;
  LuVector3 sensitivity;
  uint32_t axisOutputs;
  uint32_t relativeMoves;
  int index;
  bool fired;

  void Fire(int output) {
    view.FireOutput(output);
    fired = true;
  }
};

template <typename View>
[[gnu::always_inline]] inline void TestAxis(JoystickFrameWalk<View>& walk, uint32_t bit, float now,
                                            float before) {
  if (!(walk.axisOutputs & bit)) return;
  if (AxisMoved(now, before, (walk.relativeMoves & bit) != 0, walk.sensitivity)) {
    walk.Fire(walk.index);
  }
  ++walk.index;
}

template <typename View>
[[gnu::always_inline]] inline void TestVectorGroup(JoystickFrameWalk<View>& walk, int parameter,
                                                   const LuVector3& now, const uint32_t bits[3]) {
  const LuVector3 before = walk.view.ReadOut(parameter, LuVector3{0, 0, 0});
  walk.view.WriteOut(parameter, now);
  TestAxis(walk, bits[0], now.x, before.x);
  TestAxis(walk, bits[1], now.y, before.y);
  TestAxis(walk, bits[2], now.z, before.z);
}

template <typename View>
[[gnu::always_inline]] inline void TestSliders(JoystickFrameWalk<View>& walk,
                                               const LuVector2& now) {
  const LuVector2 before = walk.view.ReadOut(JW_POUT_SLIDERS, LuVector2{0, 0});
  walk.view.WriteOut(JW_POUT_SLIDERS, now);
  TestAxis(walk, JOY_SLIDER_1, now.x, before.x);
  TestAxis(walk, JOY_SLIDER_2, now.y, before.y);
}

template <typename View>
[[gnu::always_inline]] inline void TestPointOfView(JoystickFrameWalk<View>& walk, float now) {
  const float before = walk.view.ReadOut(JW_POUT_POV, -1.0f);
  walk.view.WriteOut(JW_POUT_POV, now);
  if (!(walk.axisOutputs & JOY_POV)) return;
  const int moved = walk.index;
  const int centered = walk.index + 1;
  switch (PointOfViewEvent(now, before, (walk.relativeMoves & JOY_POV) != 0)) {
    case PovEvent::kMoved:
      walk.Fire(moved);
      break;
    case PovEvent::kCentered:
      walk.Fire(centered);
      break;
    case PovEvent::kNone:
      break;
  }
  walk.index += 2;
}

template <typename View>
[[gnu::always_inline]] inline void TestButtons(JoystickFrameWalk<View>& walk, uint32_t buttons) {
  const auto buttonOutputs = walk.view.ReadLocal(JW_SET_BUTTON_OUTPUTS, uint32_t{0});
  // Visits only the enabled buttons, lowest first, as a walk over all 32 would.
  for (uint32_t left = buttonOutputs; left != 0; left &= left - 1) {
    const uint32_t bit = left & (~left + 1u);
    if (buttons & bit) walk.Fire(walk.index);
    ++walk.index;
  }
}

// One frame of a version 2.0 instance: the start, then each group's readings
// published and tested in layout order, then "Joystick Idle" when nothing
// fired.
template <typename View>
[[gnu::always_inline]] inline int JoystickWaiterSteps(View& view) {
  JoystickFrameStart start;
  StartJoystickFrame(view, start);
  if (!start.goesOn) return start.result;

  JoystickFrameWalk<View> walk{view,
                               start.sensitivity,
                               view.ReadLocal(JW_SET_AXIS_OUTPUTS, JW_DEFAULT_AXIS_OUTPUTS),
                               view.ReadLocal(JW_SET_RELATIVE_MOVES, uint32_t{0}),
                               JW_OUT_FIRST_FLAGGED,
                               false};

  static constexpr uint32_t kPositionBits[3] = {JOY_AXIS_X, JOY_AXIS_Y, JOY_AXIS_Z};
  static constexpr uint32_t kRotationBits[3] = {JOY_ROTATION_X, JOY_ROTATION_Y, JOY_ROTATION_Z};
  const JoystickReading& reading = start.reading;
  TestVectorGroup(walk, JW_POUT_POSITION, reading.position, kPositionBits);
  TestVectorGroup(walk, JW_POUT_ROTATION, reading.rotation, kRotationBits);
  TestSliders(walk, reading.sliders);
  TestPointOfView(walk, reading.angle);
  TestButtons(walk, reading.buttons);

  if (!walk.fired) view.FireOutput(JW_OUT_IDLE);
  return BR_AGAIN;
}
