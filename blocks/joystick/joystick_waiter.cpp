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

// Layout and frame steps: joystick_waiter.h.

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

// The steps are large, so the lambda says it is inlined (blocks/block_view.h).
int JoystickWaiter(const TQBehaviorContext& context) {
  return TQRunBlock<JOYSTICK_WAITER_SHAPE>(
      context, [](auto& view) __attribute__((always_inline)) { return JoystickWaiterSteps(view); });
}

int JoystickWaiterVersion1(const TQBehaviorContext& context) {
  JoystickFrameStart start;
  TQCheckedView view(context);
  StartJoystickFrame(view, start);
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
