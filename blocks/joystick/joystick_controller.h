// Joystick Controller: the layout, the indices by which the block (joystick_controller.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
#pragma once

#include "blocks/messages/joystick_messages.h"

constexpr int JC_IN_ON = 0;  // never cleared by the block
constexpr int JC_IN_OFF = 1;
constexpr int JC_PIN_JOYSTICK = 0;                               // "Joystick Number"
constexpr int JC_POUT_POSITION = 0;                              // "Analog Position"
constexpr int JC_LOCAL_MESSAGES = JOYSTICK_MESSAGE_TABLE_LOCAL;  // the identifier table, 40 bytes
constexpr int JC_SET_SENSITIVITY = 1;                            // "Axis Sensitivity"
