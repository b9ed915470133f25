// Key Event: the layout, the indices by which the block (key_event.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
#pragma once

constexpr int KE_IN_ON = 0;
constexpr int KE_IN_OFF = 1;
constexpr int KE_OUT_PRESSED = 0;
constexpr int KE_OUT_RELEASED = 1;
constexpr int KE_PARAM_KEY_STATE = 0;  // output parameter; input parameters are all keys
