// Joystick Waiter: one joystick turned into outputs.
//
// While the block runs, every frame it publishes the joystick's position,
// rotation, sliders and point-of-view angle in its four output parameters and
// fires one output for each enabled axis that counts as moved, one of two for
// the point of view, and one for each enabled button held. When none fires it
// fires "Joystick Idle". The previous frame's readings are the values that
// the output parameters hold when the frame starts, so the block keeps no
// state of its own.
//
// Output layout of a version 2.0 instance, built by the callback from the
// settings and relied on by the behavior function, which never looks at
// names but walks the same flags in the same order:
//   output 0                "Joystick Idle", always;
//   then per bit set in "Axis Outputs", ascending: that axis's output(s)
//                           (two for "Pov": Moved, then Centered);
//   then per bit i set in "Button Outputs", ascending: "Button <i+1> Pressed";
//   nothing else.
// A rebuild renames outputs in place, appends what is missing and deletes only
// the surplus at the end, so links stay with their positions.
//
// Instances saved below version 2.0 keep their ten fixed outputs and are run
// by JoystickWaiterVersion1, which the callback installs when they are loaded.
#include "blocks/joystick/joystick_waiter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "blocks/block_common.h"
#include "blocks/blocks.h"
#include "blocks/flags_types.h"
#include "blocks/joystick/joystick_direction.h"

TQObjectDeclaration* CreateJoystickWaiterDeclaration() {
  return CreateBlockDeclaration({"Joystick Waiter",
                                 "Activates different outputs according to Joystick commands.",
                                 "Controllers/Joystick", TQGUID(0x012D010B, 0x013D010B), 0x00020000,
                                 CreateJoystickWaiterPrototype});
}

// Layout: joystick_waiter.h.

// Version 1 tests the directions by the joystick direction rule, each against
// its own axis's threshold, in this order.
struct DirectionOutput {
  JoystickDirection direction;
  int output;
};
constexpr DirectionOutput kVersion1Directions[] = {
    {JoystickDirection::kUp, JW1_OUT_UP},
    {JoystickDirection::kDown, JW1_OUT_DOWN},
    {JoystickDirection::kLeft, JW1_OUT_LEFT},
    {JoystickDirection::kRight, JW1_OUT_RIGHT},
};

constexpr uint32_t JW_VERSION_2 = 0x00020000;
constexpr uint32_t JW_BEHAVIOR_FLAGS = 0x02000000;
constexpr uint32_t JW_DEFAULT_AXIS_OUTPUTS = 3;  // "Axis X,Axis Y"
constexpr int JW_BUTTON_NAME_SIZE = 32;
constexpr int JW_BUTTONS = 32;

int CreateJoystickWaiterPrototype(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Joystick Waiter");
  if (!proto) return TQ_PROTOTYPE_NOT_CREATED;
  proto->DeclareInput("On");
  proto->DeclareInput("Off");
  proto->DeclareInParameter("Joystick Number", PTYPE_INT, "0");
  proto->DeclareOutput("Joystick Idle");
  proto->DeclareOutput("Axis X Moved");
  proto->DeclareOutput("Axis Y Moved");
  proto->DeclareOutParameter("Analog Position", PTYPE_VECTOR, "0,0,0");
  proto->DeclareOutParameter("Rotation", PTYPE_VECTOR, "0,0,0");
  proto->DeclareOutParameter("Sliders", PTYPE_2DVECTOR, "0,0");
  proto->DeclareOutParameter("Point Of View", PTYPE_ANGLE, nullptr);
  proto->DeclareSetting("Axis Sensitivity", PTYPE_VECTOR, "0.5,0.1,0.5");
  proto->DeclareSetting("Axis Outputs", PTYPE_JOY_AXIS, "Axis X,Axis Y");
  proto->DeclareSetting("Button Outputs", PTYPE_BITMASK, "1");
  proto->DeclareSetting("Relative Moves", PTYPE_JOY_AXIS, "Slider 1,Slider 2,POV");
  proto->SetFlags(TQ_PROTOTYPE_FLAGS);
  proto->SetFunction(JoystickWaiter);
  proto->SetBehaviorFlags(JW_BEHAVIOR_FLAGS);
  proto->SetBehaviorCallbackFct(JoystickWaiterCallback, 0xFFFFFFFF, nullptr);
  *out = proto;
  return 0;
}

namespace {

// --- Rules

// Whether an axis counts as moved. Both tests are strict, and a NaN reading
// (or a NaN difference) never counts.
bool AxisMoved(float now, float before, bool relative, const LuVector3& sensitivity) {
  if (relative) return std::fabs(now - before) > sensitivity.y;
  return std::fabs(now) > sensitivity.x;
}

enum class PovEvent { kNone, kMoved, kCentered };

// Which point-of-view output fires. A NaN angle counts as changed, and as
// centered, so it can never pass for a direction.
PovEvent PointOfViewEvent(float now, float before, bool relative) {
  if (relative && now == before) return PovEvent::kNone;
  return (std::isnan(now) || now < 0.0f) ? PovEvent::kCentered : PovEvent::kMoved;
}

// --- Behavior side: walking the layout

// The frame's settings and the running output index of the layout walk.
struct FrameWalk {
  TQBehavior* behavior;
  LuVector3 sensitivity;
  uint32_t axisOutputs;
  uint32_t relativeMoves;
  int index;
  bool fired;

  void Fire(int output) {
    behavior->ActivateOutput(output, 1);
    fired = true;
  }
};

void TestAxis(FrameWalk& walk, uint32_t bit, float now, float before) {
  if (!(walk.axisOutputs & bit)) return;
  if (AxisMoved(now, before, (walk.relativeMoves & bit) != 0, walk.sensitivity)) {
    walk.Fire(walk.index);
  }
  ++walk.index;
}

void TestVectorGroup(FrameWalk& walk, int parameter, const LuVector3& now, const uint32_t bits[3]) {
  const LuVector3 before = ReadOutput(walk.behavior, parameter, LuVector3{0, 0, 0});
  walk.behavior->SetOutputParameterValue(parameter, &now);
  TestAxis(walk, bits[0], now.x, before.x);
  TestAxis(walk, bits[1], now.y, before.y);
  TestAxis(walk, bits[2], now.z, before.z);
}

void TestSliders(FrameWalk& walk, const LuVector2& now) {
  const LuVector2 before = ReadOutput(walk.behavior, JW_POUT_SLIDERS, LuVector2{0, 0});
  walk.behavior->SetOutputParameterValue(JW_POUT_SLIDERS, &now);
  TestAxis(walk, JOY_SLIDER_1, now.x, before.x);
  TestAxis(walk, JOY_SLIDER_2, now.y, before.y);
}

void TestPointOfView(FrameWalk& walk, float now) {
  const float before = ReadOutput(walk.behavior, JW_POUT_POV, -1.0f);
  walk.behavior->SetOutputParameterValue(JW_POUT_POV, &now);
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

void TestButtons(FrameWalk& walk, uint32_t buttons) {
  const auto buttonOutputs = ReadLocal<uint32_t>(walk.behavior, JW_SET_BUTTON_OUTPUTS, 0);
  // Visits only the enabled buttons, lowest first, as a walk over all 32 would.
  for (uint32_t left = buttonOutputs; left != 0; left &= left - 1) {
    const uint32_t bit = left & (~left + 1u);
    if (buttons & bit) walk.Fire(walk.index);
    ++walk.index;
  }
}

// One frame's readings of the joystick, taken before any is published.
struct JoystickReading {
  LuVector3 position{0, 0, 0};
  LuVector3 rotation{0, 0, 0};
  LuVector2 sliders{0, 0};
  float angle = -1.0f;  // point of view
  uint32_t buttons = 0;
};

void ReadJoystick(const TQInputManager& input, int joystick, JoystickReading& reading) {
  input.GetJoystickPosition(joystick, &reading.position);
  input.GetJoystickRotation(joystick, &reading.rotation);
  input.GetJoystickSliders(joystick, &reading.sliders);
  input.GetJoystickPointOfViewAngle(joystick, &reading.angle);
  reading.buttons = input.GetJoystickButtonsState(joystick);
}

// Where the steps both versions start with leave the frame: "Off", owner,
// input manager, sensitivity, joystick number and its attachment, then the
// joystick's readings.
struct FrameStart {
  bool goesOn = false;
  int result = BR_DONE;  // the frame's result when it does not go on
  LuVector3 sensitivity{0.5f, 0.5f, 0.5f};
  JoystickReading reading;
};

// Fills start in place: the readings are not copied on their way out.
void StartFrame(const TQBehaviorContext& context, FrameStart& start) {
  TQBehavior* behavior = context.Behavior;
  if (ConsumeInput(behavior, JW_IN_OFF)) return;
  start.result = BR_OWNER_ERROR;
  if (!behavior->GetOwner()) return;
  start.result = BR_GENERIC_ERROR;
  TQInputManager* input = FetchInputManager(context);
  if (!input) return;
  start.sensitivity = ReadLocal(behavior, JW_SET_SENSITIVITY, start.sensitivity);
  const int joystick = ReadInput<int32_t>(behavior, JW_PIN_JOYSTICK, 0);
  if (!input->IsJoystickAttached(joystick)) {
    context.Context->OutputToConsoleEx("Joystick not attached");
    return;
  }
  ReadJoystick(*input, joystick, start.reading);
  start.goesOn = true;
}

// --- Callback side: building the layout

struct AxisOutputs {
  uint32_t bit;
  const char* names[2];  // the second only for the point of view
};

constexpr AxisOutputs kAxisOutputs[] = {
    {JOY_AXIS_X, {"Axis X Moved", nullptr}},
    {JOY_AXIS_Y, {"Axis Y Moved", nullptr}},
    {JOY_AXIS_Z, {"Axis Z Moved", nullptr}},
    {JOY_ROTATION_X, {"Rotation X Moved", nullptr}},
    {JOY_ROTATION_Y, {"Rotation Y Moved", nullptr}},
    {JOY_ROTATION_Z, {"Rotation Z Moved", nullptr}},
    {JOY_SLIDER_1, {"Slider 1 Moved", nullptr}},
    {JOY_SLIDER_2, {"Slider 2 Moved", nullptr}},
    {JOY_POV, {"Point Of View Moved", "Point Of View Centered"}},
};

void RebuildOutputs(TQBehavior* behavior) {
  const uint32_t axisOutputs = ReadLocal(behavior, JW_SET_AXIS_OUTPUTS, JW_DEFAULT_AXIS_OUTPUTS);
  int index = JW_OUT_FIRST_FLAGGED;
  for (const AxisOutputs& axis : kAxisOutputs) {
    if (!(axisOutputs & axis.bit)) continue;
    for (const char* name : axis.names) {
      if (name) PlaceOutput(behavior, index++, name);
    }
  }

  const auto buttonOutputs = ReadLocal<uint32_t>(behavior, JW_SET_BUTTON_OUTPUTS, 0);
  ScratchBuffer name(JW_BUTTON_NAME_SIZE);
  for (int i = 0; i < JW_BUTTONS; ++i) {
    if (!((buttonOutputs >> i) & 1u)) continue;
    std::snprintf(name.Text(), JW_BUTTON_NAME_SIZE, "Button %d Pressed", i + 1);
    PlaceOutput(behavior, index++, name.Text());
  }

  DeleteOutputsFrom(behavior, index);
}

}  // namespace

[[gnu::flatten]] int JoystickWaiter(const TQBehaviorContext& context) {
  FrameStart start;
  StartFrame(context, start);
  if (!start.goesOn) return start.result;

  TQBehavior* behavior = context.Behavior;
  FrameWalk walk{behavior,
                 start.sensitivity,
                 ReadLocal(behavior, JW_SET_AXIS_OUTPUTS, JW_DEFAULT_AXIS_OUTPUTS),
                 ReadLocal<uint32_t>(behavior, JW_SET_RELATIVE_MOVES, 0),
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

  if (!walk.fired) behavior->ActivateOutput(JW_OUT_IDLE, 1);
  return BR_AGAIN;
}

int JoystickWaiterVersion1(const TQBehaviorContext& context) {
  FrameStart start;
  StartFrame(context, start);
  if (!start.goesOn) return start.result;

  TQBehavior* behavior = context.Behavior;
  const JoystickReading& reading = start.reading;
  behavior->SetOutputParameterValue(JW_POUT_POSITION, &reading.position);
  behavior->SetOutputParameterValue(JW_POUT_ROTATION, &reading.rotation);
  behavior->SetOutputParameterValue(JW_POUT_SLIDERS, &reading.sliders);
  behavior->SetOutputParameterValue(JW_POUT_POV, &reading.angle);

  for (int i = 0; i < JW1_BUTTONS; ++i) {
    if ((reading.buttons >> i) & 1u) behavior->ActivateOutput(JW1_OUT_BUTTON1 + i, 1);
  }
  for (const DirectionOutput& each : kVersion1Directions) {
    if (IsStickPushed(each.direction, reading.position, start.sensitivity)) {
      behavior->ActivateOutput(each.output, 1);
    }
  }
  return BR_AGAIN;
}

int JoystickWaiterCallback(const TQBehaviorContext& context) {
  TQBehavior* behavior = context.Behavior;
  switch (context.CallbackMessage) {
    case CB_CREATE:
    case CB_SETTINGS_EDITED:
      if (behavior->GetVersion() >= JW_VERSION_2) RebuildOutputs(behavior);
      break;
    case CB_LOAD:
      if (behavior->GetVersion() < JW_VERSION_2) behavior->SetFunction(JoystickWaiterVersion1);
      break;
    default:
      break;
  }
  return 0;
}
