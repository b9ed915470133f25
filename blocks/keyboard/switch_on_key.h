// Switch On Key: the layout, the indices by which the block (switch_on_key.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
// Outputs and input parameters pair by index from 0.
#pragma once

constexpr int SK_IN_ON = 0;
constexpr int SK_IN_OFF = 1;
constexpr int SK_FIRST_PAIR = 0;
