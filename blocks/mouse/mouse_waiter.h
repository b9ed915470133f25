// Mouse Waiter: the layout, the indices by which the block (mouse_waiter.cpp)
// and its tests address its pins and parameters, in the order its prototype
// declares them, and the block's steps over a view of its instance
// (blocks/block_view.h). Outputs follow the "Outputs" flags (see
// mouse_waiter.cpp).
#pragma once

#include <cstdint>

#include "blocks/block_view.h"
#include "blocks/flags_types.h"
#include "blocks/mouse/mouse_common.h"

constexpr int MW_IN_ON = 0;  // "In" while "Stay Active" is FALSE
constexpr int MW_IN_OFF = 1;

// Output parameters run left, middle, right; the events run left, right, middle.
constexpr int MW_POUT_POSITION = 0;
constexpr int MW_POUT_WHEEL = 1;
constexpr int MW_POUT_LEFT = 2;
constexpr int MW_POUT_MIDDLE = 3;
constexpr int MW_POUT_RIGHT = 4;

constexpr int MW_LOCAL_STAY_ACTIVE = 0;  // settings 0..2
constexpr int MW_LOCAL_OUTPUTS = 1;
constexpr int MW_LOCAL_INSIDE_WINDOW_ONLY = 2;

// What "Outputs" is taken as when it cannot be read.
constexpr uint32_t MW_OUTPUTS_UNREAD = 0xFFFF;

// Input manager button numbers.
constexpr int MW_BUTTON_LEFT = 0;
constexpr int MW_BUTTON_RIGHT = 1;
constexpr int MW_BUTTON_MIDDLE = 2;

// The default prototype's storage: "On" and "Off", the eight event outputs,
// the position, the wheel and the three buttons, then the three settings.
// An instance with other "Outputs" or "Stay Active" FALSE has another layout
// and runs checked.
inline constexpr TQBlockShape MOUSE_WAITER_SHAPE = TQMakeBlockShape(
    2, 8, {}, {sizeof(LuVector2), sizeof(float), sizeof(int32_t), sizeof(int32_t), sizeof(int32_t)},
    {sizeof(int32_t), sizeof(uint32_t), sizeof(int32_t)});

struct MouseEventOutput {
  uint32_t bit;
  const char* name;  // given by the callback
  bool windowApplies;
};

// Ascending bit order: this order is the output order.
inline constexpr MouseEventOutput MW_EVENT_OUTPUTS[] = {
    {MOUSE_EVENT_MOVE, "Move Received", false},
    {MOUSE_EVENT_LEFT_DOWN, "Left Button Down Received", true},
    {MOUSE_EVENT_LEFT_UP, "Left Button Up Received", true},
    {MOUSE_EVENT_RIGHT_DOWN, "Right Button Down Received", true},
    {MOUSE_EVENT_RIGHT_UP, "Right Button Up Received", true},
    {MOUSE_EVENT_MIDDLE_DOWN, "Middle Button Down Received", true},
    {MOUSE_EVENT_MIDDLE_UP, "Middle Button Up Received", true},
    {MOUSE_EVENT_ROLL, "Roll Received", true},
};

// A button's state before this frame and now.
struct MouseButtonStates {
  int32_t before = 0;
  int32_t now = 0;
};

// The events of one frame, as "Mouse Event" bits.
struct MouseWaiterReading {
  LuVector2 previousPosition;
  LuVector2 position;
  float wheel = 0;
  MouseButtonStates left, middle, right;
};

inline uint32_t MouseWaiterEvents(const MouseWaiterReading& r) {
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

// Reads the stored state back, then stores this frame's reading in its place.
template <typename View>
[[gnu::always_inline]] inline MouseButtonStates UpdateMouseWaiterButton(View& view,
                                                                        TQInputManager& input,
                                                                        int pout, int button) {
  MouseButtonStates states;
  states.before = view.ReadOut(pout, int32_t{0});
  states.now = input.IsMouseButtonDown(button);
  view.WriteOut(pout, states.now, sizeof(states.now));
  return states;
}

template <typename View>
[[gnu::always_inline]] inline LuVector2 UpdateMouseWaiterPosition(View& view, TQInputManager& input,
                                                                  LuVector2& previous) {
  previous = view.ReadOut(MW_POUT_POSITION, LuVector2{0, 0});
  LuVector2 position{0, 0};
  input.GetMousePosition(position, /*absolute=*/true);
  view.WriteOut(MW_POUT_POSITION, position, sizeof(position));
  return position;
}

template <typename View>
[[gnu::always_inline]] inline float UpdateMouseWaiterWheel(View& view, TQInputManager& input) {
  LuVector3 motion{0, 0, 0};
  input.GetMouseRelativePosition(motion);
  view.WriteOut(MW_POUT_WHEEL, motion.z, sizeof(motion.z));
  return motion.z;
}

// Whether the pointer lies outside the 3D view, the rectangle taken in screen
// coordinates, as the position is. Without a render context the test cannot
// be made; events are then not suppressed rather than lost. Out of line: only
// a block with the window option asks, and the frame's common path makes no
// call.
template <typename View>
[[gnu::noinline, gnu::cold]] bool MouseWaiterOutsideWindow(View& view, LuVector2 position) {
  TQRenderContext* render = view.RenderContext();
  if (!render) return false;
  LuRect window{0, 0, 0, 0};
  render->GetWindowRect(window, /*screenRelative=*/1);
  return !PointInsideRect(window, position);
}

// Whether button and wheel events are suppressed this frame: only when the
// option is on and the pointer lies outside the 3D view.
template <typename View>
[[gnu::always_inline]] inline bool MouseWaiterEventsBlocked(View& view, LuVector2 position) {
  if (view.ReadLocal(MW_LOCAL_INSIDE_WINDOW_ONLY, int32_t{0}) == 0) return false;
  return MouseWaiterOutsideWindow(view, position);
}

// Fires the output of each enabled event that happened and is not blocked,
// walking the output layout. Whether anything fired.
template <typename View>
[[gnu::always_inline]] inline bool FireMouseWaiterEvents(View& view, uint32_t enabled,
                                                         uint32_t happened, bool blocked) {
  bool fired = false;
  int index = 0;
  for (const MouseEventOutput& event : MW_EVENT_OUTPUTS) {
    if (!(enabled & event.bit)) continue;
    const int at = index++;
    if (!(happened & event.bit)) continue;  // the common case: no lookup
    if (at >= view.OutputCount()) continue;
    if (blocked && event.windowApplies) continue;
    view.FireOutput(at);
    fired = true;
  }
  return fired;
}

// One frame: "On" cleared, "Off" stops a block that stays active; then the
// readings against the stored ones, and the events they make.
template <typename View>
[[gnu::always_inline]] inline int MouseWaiterSteps(View& view) {
  const bool stayActive = view.ReadLocal(MW_LOCAL_STAY_ACTIVE, int32_t{1}) != 0;
  ConsumeInput(view, MW_IN_ON);
  if (stayActive && ConsumeInput(view, MW_IN_OFF)) return BR_DONE;

  TQInputManager* input = view.Input();
  if (!input) return BR_GENERIC_ERROR;

  MouseWaiterReading reading;
  reading.position = UpdateMouseWaiterPosition(view, *input, reading.previousPosition);
  const uint32_t enabled = view.ReadLocal(MW_LOCAL_OUTPUTS, MW_OUTPUTS_UNREAD);
  const bool blocked = MouseWaiterEventsBlocked(view, reading.position);
  reading.wheel = UpdateMouseWaiterWheel(view, *input);
  reading.left = UpdateMouseWaiterButton(view, *input, MW_POUT_LEFT, MW_BUTTON_LEFT);
  reading.middle = UpdateMouseWaiterButton(view, *input, MW_POUT_MIDDLE, MW_BUTTON_MIDDLE);
  reading.right = UpdateMouseWaiterButton(view, *input, MW_POUT_RIGHT, MW_BUTTON_RIGHT);

  const bool fired = FireMouseWaiterEvents(view, enabled, MouseWaiterEvents(reading), blocked);
  if (stayActive) return BR_AGAIN;
  return fired ? BR_DONE : BR_AGAIN;
}
