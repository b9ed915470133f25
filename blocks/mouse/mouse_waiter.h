// Mouse Waiter: the layout, the indices by which the block (mouse_waiter.cpp)
// and its tests address its pins and parameters, in the order its prototype
// declares them. Outputs follow the "Outputs" flags (see mouse_waiter.cpp).
#pragma once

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
