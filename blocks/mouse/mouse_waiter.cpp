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
// INVARIANTS (kept by the callback, relied on by the behavior function):
// - Output layout: one output per bit set in "Outputs", in ascending bit
//   order, from index 0; nothing after them. The behavior function never looks
//   an output up by name: it finds each event's index by walking the same bits
//   in the same order, and skips an event whose index has no output, so a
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
// The frame path allocates nothing.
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
// What "Outputs" is taken as when it cannot be read.
constexpr uint32_t OUTPUTS_UNREAD = 0xFFFF;

// Input manager button numbers.
constexpr int BUTTON_LEFT = 0;
constexpr int BUTTON_RIGHT = 1;
constexpr int BUTTON_MIDDLE = 2;

struct EventOutput {
  uint32_t bit;
  const char* name;  // given by the callback
  bool windowApplies;
};

// Ascending bit order: this order is the output order.
constexpr EventOutput EVENT_OUTPUTS[] = {
    {MOUSE_EVENT_MOVE, "Move Received", false},
    {MOUSE_EVENT_LEFT_DOWN, "Left Button Down Received", true},
    {MOUSE_EVENT_LEFT_UP, "Left Button Up Received", true},
    {MOUSE_EVENT_RIGHT_DOWN, "Right Button Down Received", true},
    {MOUSE_EVENT_RIGHT_UP, "Right Button Up Received", true},
    {MOUSE_EVENT_MIDDLE_DOWN, "Middle Button Down Received", true},
    {MOUSE_EVENT_MIDDLE_UP, "Middle Button Up Received", true},
    {MOUSE_EVENT_ROLL, "Roll Received", true},
};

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

namespace {

uint32_t ReadOutputFlags(TQBehavior* beh) {
  return ReadLocal<uint32_t>(beh, MW_LOCAL_OUTPUTS, OUTPUTS_UNREAD);
}

// A button's state before this frame and now.
struct ButtonStates {
  int32_t before = 0;
  int32_t now = 0;
};

// Reads the stored state back, then stores this frame's reading in its place.
ButtonStates UpdateButton(TQBehavior* beh, TQInputManager& input, int pout, int button) {
  ButtonStates states;
  states.before = ReadOutput<int32_t>(beh, pout, 0);
  states.now = input.IsMouseButtonDown(button);
  beh->SetOutputParameterValue(pout, &states.now, sizeof(states.now));
  return states;
}

LuVector2 UpdatePosition(TQBehavior* beh, TQInputManager& input, LuVector2& previous) {
  previous = ReadOutput(beh, MW_POUT_POSITION, LuVector2{0, 0});
  LuVector2 position{0, 0};
  input.GetMousePosition(position, /*absolute=*/true);
  beh->SetOutputParameterValue(MW_POUT_POSITION, &position, sizeof(position));
  return position;
}

float UpdateWheel(TQBehavior* beh, TQInputManager& input) {
  LuVector3 motion{0, 0, 0};
  input.GetMouseRelativePosition(motion);
  beh->SetOutputParameterValue(MW_POUT_WHEEL, &motion.z, sizeof(motion.z));
  return motion.z;
}

// Whether button and wheel events are suppressed this frame: only when the
// option is on and the pointer lies outside the 3D view. The rectangle is
// taken in screen coordinates, as the position is. Without a render context
// the test cannot be made; events are then not suppressed rather than lost.
bool EventsBlocked(const TQBehaviorContext& context, LuVector2 position) {
  if (!ReadLocalBool(context.Behavior, MW_LOCAL_INSIDE_WINDOW_ONLY, false)) return false;
  TQRenderContext* render = context.Context->GetPlayerRenderContext();
  if (!render) return false;
  LuRect window{0, 0, 0, 0};
  render->GetWindowRect(window, /*screenRelative=*/1);
  return !PointInsideRect(window, position);
}

// The events of one frame, as "Mouse Event" bits.
struct FrameReading {
  LuVector2 previousPosition;
  LuVector2 position;
  float wheel = 0;
  ButtonStates left, middle, right;
};

uint32_t HappenedEvents(const FrameReading& r) {
  uint32_t events = 0;
  if (PositionMoved(r.previousPosition, r.position)) events |= MOUSE_EVENT_MOVE;
  if (ButtonWentDown(r.left.before, r.left.now)) events |= MOUSE_EVENT_LEFT_DOWN;
  if (ButtonWentUp(r.left.before, r.left.now)) events |= MOUSE_EVENT_LEFT_UP;
  if (ButtonWentDown(r.right.before, r.right.now)) events |= MOUSE_EVENT_RIGHT_DOWN;
  if (ButtonWentUp(r.right.before, r.right.now)) events |= MOUSE_EVENT_RIGHT_UP;
  if (ButtonWentDown(r.middle.before, r.middle.now)) events |= MOUSE_EVENT_MIDDLE_DOWN;
  if (ButtonWentUp(r.middle.before, r.middle.now)) events |= MOUSE_EVENT_MIDDLE_UP;
  if (WheelTurned(r.wheel)) events |= MOUSE_EVENT_ROLL;
  return events;
}

// Fires the output of each enabled event that happened and is not blocked,
// walking the output layout. Whether anything fired.
bool FireEvents(TQBehavior* beh, uint32_t enabled, uint32_t happened, bool blocked) {
  bool fired = false;
  int index = 0;
  for (const EventOutput& event : EVENT_OUTPUTS) {
    if (!(enabled & event.bit)) continue;
    const int at = index++;
    if (!(happened & event.bit)) continue;  // the common case: no lookup
    if (at >= beh->GetOutputCount()) continue;
    if (blocked && event.windowApplies) continue;
    beh->ActivateOutput(at);
    fired = true;
  }
  return fired;
}

}  // namespace

[[gnu::flatten]] int MouseWaiter(const TQBehaviorContext& context) {
  TQBehavior* beh = context.Behavior;
  const bool stayActive = ReadLocalBool(beh, MW_LOCAL_STAY_ACTIVE, true);
  ConsumeInput(beh, MW_IN_ON);
  if (stayActive && ConsumeInput(beh, MW_IN_OFF)) return BR_DONE;

  TQInputManager* input = FetchInputManager(context);
  if (!input) return BR_GENERIC_ERROR;

  FrameReading reading;
  reading.position = UpdatePosition(beh, *input, reading.previousPosition);
  const uint32_t enabled = ReadOutputFlags(beh);
  const bool blocked = EventsBlocked(context, reading.position);
  reading.wheel = UpdateWheel(beh, *input);
  reading.left = UpdateButton(beh, *input, MW_POUT_LEFT, BUTTON_LEFT);
  reading.middle = UpdateButton(beh, *input, MW_POUT_MIDDLE, BUTTON_MIDDLE);
  reading.right = UpdateButton(beh, *input, MW_POUT_RIGHT, BUTTON_RIGHT);

  const bool fired = FireEvents(beh, enabled, HappenedEvents(reading), blocked);
  if (stayActive) return BR_AGAIN;
  return fired ? BR_DONE : BR_AGAIN;
}

// --- Callback ---------------------------------------------------------------

namespace {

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
  for (const EventOutput& event : EVENT_OUTPUTS) {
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
