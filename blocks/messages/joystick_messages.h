// The standard joystick message set: ten message type names in a fixed order,
// and the 40-byte table of their identifiers (ten int32 in index order) that
// the Joystick Controller and the Keyboard Controller keep in local parameter 0.
// Identifiers are run-time numbers of the message manager, so the table is
// filled anew whenever an instance is created or loaded.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/block_interface.h"

enum JoystickMessage : int {
  JOY_LEFT = 0,
  JOY_RIGHT = 1,
  JOY_UP = 2,
  JOY_DOWN = 3,
  JOY_BUTTON1 = 4,  // JOY_BUTTON1 + n for button n + 1, n from 0 to 5
  JOYSTICK_MESSAGE_COUNT = 10
};

constexpr int JOYSTICK_MESSAGE_TABLE_SIZE = JOYSTICK_MESSAGE_COUNT * 4;  // bytes
constexpr int JOYSTICK_MESSAGE_TABLE_LOCAL = 0;

// "Joy_Left", "Joy_Right", "Joy_Up", "Joy_Down", "Joy_Button1" .. "Joy_Button6".
extern const char* const JOYSTICK_MESSAGE_NAMES[JOYSTICK_MESSAGE_COUNT];

// Registers the ten names with the context's MessageManager, in index order,
// and stores the identifiers as the behavior's local parameter 0 (40 bytes).
void RegisterJoystickMessages(const TQBehaviorContext& context);

// The identifier table in place, over a view of the instance
// (blocks/block_view.h), or null when the instance holds no whole table (one
// restored from a layout without it): nothing can be sent then, rather than
// reading past the buffer. The table is only read, where it lies.
template <typename View>
[[gnu::always_inline]] inline const uint8_t* JoystickMessageTable(View& view) {
  if (view.LocalDataSize(JOYSTICK_MESSAGE_TABLE_LOCAL) < JOYSTICK_MESSAGE_TABLE_SIZE)
    return nullptr;
  return static_cast<const uint8_t*>(view.LocalReadData(JOYSTICK_MESSAGE_TABLE_LOCAL));
}

// The identifier of one message of a whole table.
inline int32_t JoystickMessageIdentifier(const uint8_t* table, JoystickMessage message) {
  int32_t identifier = 0;
  std::memcpy(&identifier, table + message * sizeof(int32_t), sizeof(identifier));
  return identifier;
}
