// Input String: the layout, the indices by which the block (input_string.cpp)
// and its tests address its pins and parameters, in the order its prototype
// declares them. Locals and settings share one index range: settings 0 to 4,
// then the block's own state.
#pragma once

constexpr int IS_IN_ON = 0;
constexpr int IS_IN_OFF = 1;

constexpr int IS_OUT_ON = 0;
constexpr int IS_OUT_OFF = 1;
constexpr int IS_OUT_UPDATED_STRING = 2;

constexpr int IS_PIN_RESET_STRING = 0;
constexpr int IS_PIN_END_KEY = 1;

constexpr int IS_POUT_STRING = 0;
constexpr int IS_POUT_KEY = 1;

constexpr int IS_LOCAL_MAX_SIZE = 0;  // settings 0..4
constexpr int IS_LOCAL_KEYBOARD_REPETITION = 1;
constexpr int IS_LOCAL_MULTILINE = 2;
constexpr int IS_LOCAL_DISABLED_SECTIONS = 3;
constexpr int IS_LOCAL_USE_CARET = 4;
constexpr int IS_LOCAL_CARET = 5;   // k of the text buffer
constexpr int IS_LOCAL_TEXT = 6;    // the text buffer's storage, Max Size + 2 bytes
constexpr int IS_LOCAL_ACTIVE = 7;  // TRUE from "On" until "Off", create, reset or load
constexpr int IS_LOCAL_LEGACY = 8;  // present, TRUE, only on an instance upgraded from 1.0
