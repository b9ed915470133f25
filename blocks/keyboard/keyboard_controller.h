// Keyboard Controller: the layout, the indices by which the block (keyboard_controller.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
#pragma once

#include <cstdint>

#include "blocks/block_view.h"
#include "blocks/messages/joystick_messages.h"
#include "engine/key_codes.h"

constexpr int KC_IN_ON = 0;
constexpr int KC_IN_OFF = 1;
constexpr int KC_LOCAL_MESSAGES = JOYSTICK_MESSAGE_TABLE_LOCAL;  // the identifier table, 40 bytes

// "On", "Off" and the identifier table (held).
inline constexpr TQBlockShape KC_SHAPE = TQMakeBlockShape(2, 0, {}, {}, {TQBlockShape::kHeld});

// The keys in the order they are tested and their messages sent: the
// Joystick Controller's order, buttons 1 to 6 first, then up, down, left,
// right. Directions are the keypad digits, not the arrow keys.
struct KeyboardControllerKey {
  uint32_t scanCode;
  JoystickMessage message;
};

constexpr KeyboardControllerKey KC_KEY_TABLE[] = {
    {KEY_INSERT, static_cast<JoystickMessage>(JOY_BUTTON1 + 0)},
    {KEY_HOME, static_cast<JoystickMessage>(JOY_BUTTON1 + 1)},
    {KEY_PAGE_UP, static_cast<JoystickMessage>(JOY_BUTTON1 + 2)},
    {KEY_DELETE, static_cast<JoystickMessage>(JOY_BUTTON1 + 3)},
    {KEY_END, static_cast<JoystickMessage>(JOY_BUTTON1 + 4)},
    {KEY_PAGE_DOWN, static_cast<JoystickMessage>(JOY_BUTTON1 + 5)},
    {KEY_NUMPAD_8, JOY_UP},
    {KEY_NUMPAD_2, JOY_DOWN},
    {KEY_NUMPAD_4, JOY_LEFT},
    {KEY_NUMPAD_6, JOY_RIGHT},
};

// The block's steps, over a view of the instance (blocks/block_view.h). "On"
// is never cleared: the engine runs the block again only when an input is
// activated anew. The target is both receiver and sender.
template <typename View>
[[gnu::always_inline]] inline int KeyboardControllerSteps(View& view) {
  if (ConsumeInput(view, KC_IN_OFF)) return BR_DONE;
  TQObject* target = view.Target();
  if (!target) return BR_OWNER_ERROR;
  TQInputManager* input = view.Input();
  if (!input) return BR_GENERIC_ERROR;

  const unsigned char* keys = input->GetKeyboardState();
  const uint8_t* table = JoystickMessageTable(view);
  if (!table) return BR_AGAIN;
    // Unrolled, the ten tests take their keys' offsets from the code, where a
    // loop walks the table in memory.
#pragma GCC unroll 10
  for (const KeyboardControllerKey& binding : KC_KEY_TABLE) {
    if (keys[binding.scanCode])
      view.Send(JoystickMessageIdentifier(table, binding.message), target, target);
  }
  return BR_AGAIN;
}
