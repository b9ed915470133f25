// Keyboard Controller: the layout, the indices by which the block (keyboard_controller.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
#pragma once

#include "blocks/messages/joystick_messages.h"

constexpr int KC_IN_ON = 0;
constexpr int KC_IN_OFF = 1;
constexpr int KC_LOCAL_MESSAGES = JOYSTICK_MESSAGE_TABLE_LOCAL;  // the identifier table, 40 bytes
