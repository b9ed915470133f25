// Joystick Waiter: the layout, the indices by which the block (joystick_waiter.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
#pragma once

constexpr int JW_IN_ON = 0;  // never cleared by the block
constexpr int JW_IN_OFF = 1;
constexpr int JW_PIN_JOYSTICK = 0;        // "Joystick Number"
constexpr int JW_OUT_IDLE = 0;            // "Joystick Idle"
constexpr int JW_OUT_FIRST_FLAGGED = 1;   // the flag-driven outputs start here
constexpr int JW_POUT_POSITION = 0;       // "Analog Position"
constexpr int JW_POUT_ROTATION = 1;       // "Rotation"
constexpr int JW_POUT_SLIDERS = 2;        // "Sliders"
constexpr int JW_POUT_POV = 3;            // "Point Of View"
constexpr int JW_SET_SENSITIVITY = 0;     // x: position threshold, y: move threshold
constexpr int JW_SET_AXIS_OUTPUTS = 1;    // "Joy Axis" flags
constexpr int JW_SET_BUTTON_OUTPUTS = 2;  // bit i: button i + 1
constexpr int JW_SET_RELATIVE_MOVES = 3;  // "Joy Axis" flags

// The fixed outputs of instances saved below version 2.0.
constexpr int JW1_OUT_UP = 0;       // y beyond the negative threshold
constexpr int JW1_OUT_DOWN = 1;     // y beyond the positive threshold
constexpr int JW1_OUT_LEFT = 2;     // x beyond the negative threshold
constexpr int JW1_OUT_RIGHT = 3;    // x beyond the positive threshold
constexpr int JW1_OUT_BUTTON1 = 4;  // buttons 1 to 6: outputs 4 to 9
constexpr int JW1_BUTTONS = 6;
