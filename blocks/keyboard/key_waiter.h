// Key Waiter: the layout, the indices by which the block (key_waiter.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
#pragma once

constexpr int KW_IN_IN = 0;
constexpr int KW_OUT_OUT = 0;
constexpr int KW_PARAM_KEY = 0;        // input parameter (FALSE) or output parameter (TRUE)
constexpr int KW_SETTING_ANY_KEY = 0;  // "Wait For Any Key", local parameter 0
