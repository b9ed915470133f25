// Joystick Controller: the layout, the indices by which the block (joystick_controller.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
#pragma once

#include <cstdint>

#include "blocks/block_view.h"
#include "blocks/joystick/joystick_direction.h"
#include "blocks/messages/joystick_messages.h"

constexpr int JC_IN_ON = 0;  // never cleared by the block
constexpr int JC_IN_OFF = 1;
constexpr int JC_PIN_JOYSTICK = 0;                               // "Joystick Number"
constexpr int JC_POUT_POSITION = 0;                              // "Analog Position"
constexpr int JC_LOCAL_MESSAGES = JOYSTICK_MESSAGE_TABLE_LOCAL;  // the identifier table, 40 bytes
constexpr int JC_SET_SENSITIVITY = 1;                            // "Axis Sensitivity"

constexpr int JC_MESSAGE_BUTTONS = 6;  // buttons 1 to 6 have a message

// "On", "Off", the joystick number, the analog position, the identifier
// table (held) and the sensitivity.
inline constexpr TQBlockShape JC_SHAPE = TQMakeBlockShape(
    2, 0, {sizeof(int32_t)}, {sizeof(LuVector3)}, {TQBlockShape::kHeld, sizeof(LuVector3)});

// The standard message of each direction.
constexpr JoystickMessage JoystickDirectionMessage(JoystickDirection direction) {
  switch (direction) {
    case JoystickDirection::kUp:
      return JOY_UP;
    case JoystickDirection::kDown:
      return JOY_DOWN;
    case JoystickDirection::kLeft:
      return JOY_LEFT;
    case JoystickDirection::kRight:
      return JOY_RIGHT;
  }
  return JOY_UP;
}

// The block's steps, over a view of the instance (blocks/block_view.h). A
// missing joystick is said on the console and ends the frame in an error;
// an instance without a whole table sends nothing but still publishes the
// position.
template <typename View>
[[gnu::always_inline]] inline int JoystickControllerSteps(View& view) {
  if (ConsumeInput(view, JC_IN_OFF)) return BR_DONE;
  TQObject* target = view.Target();
  if (!target) return BR_OWNER_ERROR;
  TQObject* owner = view.Owner();  // the sender only; may be missing
  TQInputManager* input = view.Input();
  if (!input) return BR_GENERIC_ERROR;

  const int joystick = view.ReadIn(JC_PIN_JOYSTICK, int32_t{0});
  if (!input->IsJoystickAttached(joystick)) {
    view.Console("Joystick not attached");
    return BR_GENERIC_ERROR;
  }
  const LuVector3 sensitivity = view.ReadLocal(JC_SET_SENSITIVITY, LuVector3{0.5f, 0.5f, 0.5f});
  LuVector3 position{0, 0, 0};
  input->GetJoystickPosition(joystick, &position);
  const uint32_t buttons = input->GetJoystickButtonsState(joystick);

  if (const uint8_t* table = JoystickMessageTable(view)) {
    auto send = [&](JoystickMessage message) {
      view.Send(JoystickMessageIdentifier(table, message), target, owner);
    };
    // Unrolled, as the Keyboard Controller's keys are: each test a constant.
#pragma GCC unroll 8
    for (int n = 0; n < JC_MESSAGE_BUTTONS; ++n) {
      if (buttons & (1u << n)) send(static_cast<JoystickMessage>(JOY_BUTTON1 + n));
    }
#pragma GCC unroll 4
    for (JoystickDirection direction : JOYSTICK_DIRECTIONS) {
      if (IsStickPushed(direction, position, sensitivity))
        send(JoystickDirectionMessage(direction));
    }
  }
  view.WriteOut(JC_POUT_POSITION, position);
  return BR_AGAIN;
}
