// Mouse Waiter: turns mouse moves, button presses and releases and wheel turns
// into outputs.
//
// Each frame the block reads the mouse, publishes the absolute pointer
// position, the wheel value and the three button states in its output
// parameters, and fires one output for each enabled event of the frame. Three
// settings shape it: "Outputs" chooses which events have an output, "Stay
// Active" chooses between a block that runs from "On" until "Off" and a
// one-shot waiter on "In" that finishes on the first frame an event fires, and
// "Notify Only if Action Inside 3D Window" suppresses the button and wheel
// events while the pointer is outside the 3D view.
//
// INVARIANTS (kept by the callback, relied on by the block's steps,
// MouseWaiterSteps in mouse_waiter.h):
// - Output layout: one output per bit set in "Outputs", in ascending bit
//   order, from index 0; nothing after them. The steps never look an output
//   up by name: they find each event's index by walking the same bits in the
//   same order, and skip an event whose index has no output, so a
//   layout built around the callback can make events go missing but never
//   reach a pin that is not there.
// - Input layout: "Stay Active" TRUE gives 0 "On" and 1 "Off"; FALSE gives
//   the single input 0 "In".
// - Memory between frames: the previous position and button states are the
//   values of output parameters 0, 2, 3 and 4 when a frame starts. Each frame
//   reads them back before it overwrites them; the block keeps nothing else.
//   Button states are stored even while events are suppressed, so a press
//   outside the window is remembered and its release inside is reported.
//
// The frame path allocates nothing. On the default prototype's layout
// (MOUSE_WAITER_SHAPE) a call runs direct on the instance's storage.
#include "blocks/mouse/mouse_waiter.h"

#include <cstdint>

#include "blocks/block_common.h"
#include "blocks/blocks.h"
#include "blocks/flags_types.h"
#include "blocks/mouse/mouse_common.h"

namespace {

// --- Layout (mouse_waiter.h) ------------------------------------------------

constexpr uint32_t MOUSE_WAITER_BEHAVIOR_FLAGS = 0x0B000000;
constexpr uint32_t ALL_CALLBACK_CODES = 0xFFFFFFFF;

}  // namespace

// --- Declaration ------------------------------------------------------------

TQObjectDeclaration* CreateMouseWaiterDeclaration() {
  return CreateBlockDeclaration({"Mouse Waiter",
                                 "Activates different outputs according to mouse actions.",
                                 "Controllers/Mouse", TQGUID(0x014D010B, 0x015D010B), 0x00010000,
                                 CreateMouseWaiterPrototype});
}

// --- Prototype --------------------------------------------------------------

int CreateMouseWaiterPrototype(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Mouse Waiter");
  if (!proto) return TQ_PROTOTYPE_NOT_CREATED;

  proto->DeclareInput("On");
  proto->DeclareInput("Off");

  // The default layout of all eight events, under the names a new instance
  // keeps until its first reset or settings edit.
  proto->DeclareOutput("Move");
  proto->DeclareOutput("Left Button Down");
  proto->DeclareOutput("Left Button Up");
  proto->DeclareOutput("Right Button Down");
  proto->DeclareOutput("Right Button Up");
  proto->DeclareOutput("Middle Button Down");
  proto->DeclareOutput("Middle Button Up");
  proto->DeclareOutput("Roll Received");

  proto->DeclareOutParameter("Mouse Position", PTYPE_2DVECTOR);
  proto->DeclareOutParameter("Wheel Direction", PTYPE_FLOAT, "0");
  proto->DeclareOutParameter("Left Button", PTYPE_BOOL, "FALSE");
  proto->DeclareOutParameter("Middle Button", PTYPE_BOOL, "FALSE");
  proto->DeclareOutParameter("Right Button", PTYPE_BOOL, "FALSE");

  proto->DeclareSetting("Stay Active", PTYPE_BOOL, "TRUE");
  proto->DeclareSetting("Outputs", PTYPE_MOUSE_EVENT,
                        "Move,Left Button Down,Left Button Up,Right Button Down,"
                        "Right Button Up,Middle Button Down,Middle Button Up,Roll Received");
  proto->DeclareSetting("Notify Only if Action Inside 3D Window", PTYPE_BOOL, "FALSE");

  proto->SetBehaviorFlags(MOUSE_WAITER_BEHAVIOR_FLAGS);
  proto->SetFlags(TQ_PROTOTYPE_FLAGS);
  proto->SetFunction(MouseWaiter);
  proto->SetBehaviorCallbackFct(MouseWaiterCallback, ALL_CALLBACK_CODES, nullptr);
  *out = proto;
  return 0;
}

// --- Behavior ---------------------------------------------------------------

// The steps: MouseWaiterSteps in mouse_waiter.h.
int MouseWaiter(const TQBehaviorContext& context) {
  return TQRunBlock<MOUSE_WAITER_SHAPE>(context, [](auto& view) { return MouseWaiterSteps(view); });
}

// --- Callback ---------------------------------------------------------------

namespace {

uint32_t ReadOutputFlags(TQBehavior* beh) {
  return ReadLocal<uint32_t>(beh, MW_LOCAL_OUTPUTS, MW_OUTPUTS_UNREAD);
}

void RenameInput(TQBehavior* beh, int index, const char* name) { beh->RenameInput(index, name); }

void RebuildInputs(TQBehavior* beh) {
  if (ReadLocalBool(beh, MW_LOCAL_STAY_ACTIVE, true)) {
    RenameInput(beh, MW_IN_ON, "On");
    if (beh->GetInputCount() <= MW_IN_OFF) beh->AppendInput("Off");
    RenameInput(beh, MW_IN_OFF, "Off");
    return;
  }
  RenameInput(beh, MW_IN_ON, "In");
  if (beh->GetInputCount() > MW_IN_OFF) beh->DeleteInput(MW_IN_OFF);
}

// Renames in place rather than rebuilding, so links stay at their positions;
// only surplus outputs at the end are deleted.
void RebuildOutputs(TQBehavior* beh) {
  const uint32_t enabled = ReadOutputFlags(beh);
  int index = 0;
  for (const MouseEventOutput& event : MW_EVENT_OUTPUTS) {
    if (enabled & event.bit) PlaceOutput(beh, index++, event.name);
  }
  DeleteOutputsFrom(beh, index);
}

void RebuildFromSettings(TQBehavior* beh) {
  RebuildInputs(beh);
  RebuildOutputs(beh);
}

// A button held when the block starts again then gives its button-down event
// on the first frame. Position and wheel are kept.
void ForgetButtons(TQBehavior* beh) {
  const int32_t up = 0;
  beh->SetOutputParameterValue(MW_POUT_LEFT, &up, sizeof(up));
  beh->SetOutputParameterValue(MW_POUT_MIDDLE, &up, sizeof(up));
  beh->SetOutputParameterValue(MW_POUT_RIGHT, &up, sizeof(up));
}

}  // namespace

// Creation does not rebuild: a new instance keeps the prototype's names until
// its first reset or settings edit.
int MouseWaiterCallback(const TQBehaviorContext& context) {
  TQBehavior* beh = context.Behavior;
  switch (context.CallbackMessage) {
    case CB_PRERESET:
    case CB_RESET:
      ForgetButtons(beh);
      RebuildFromSettings(beh);
      break;
    case CB_SETTINGS_EDITED:
      RebuildFromSettings(beh);
      break;
    default:
      break;
  }
  return 0;
}
