// The flags of the three flags parameter types that the blocks' settings use,
// written once: the plug-in's start-up registers each type from its table
// (frame/plugin.cpp), and the blocks test the same bits (the Mouse Waiter's
// "Outputs", the Joystick Waiter's "Axis Outputs" and "Relative Moves", Input
// String's "Disable Keyboard Section").
//
// A table lists a type's flags in ascending bit order, one bit each; the
// flag-driven output layouts of the two waiters follow that order.
#pragma once

#include <cstdint>
#include <string>

// One flag: the name the engine shows and parses, and its bit.
struct FlagName {
  const char* name;
  uint32_t bit;
};

// "Mouse Event"
constexpr uint32_t MOUSE_EVENT_MOVE = 1;
constexpr uint32_t MOUSE_EVENT_LEFT_DOWN = 2;
constexpr uint32_t MOUSE_EVENT_LEFT_UP = 4;
constexpr uint32_t MOUSE_EVENT_RIGHT_DOWN = 8;
constexpr uint32_t MOUSE_EVENT_RIGHT_UP = 16;
constexpr uint32_t MOUSE_EVENT_MIDDLE_DOWN = 32;
constexpr uint32_t MOUSE_EVENT_MIDDLE_UP = 64;
constexpr uint32_t MOUSE_EVENT_ROLL = 128;

constexpr FlagName MOUSE_EVENT_FLAGS[] = {
    {"Move", MOUSE_EVENT_MOVE},
    {"Left Button Down", MOUSE_EVENT_LEFT_DOWN},
    {"Left Button Up", MOUSE_EVENT_LEFT_UP},
    {"Right Button Down", MOUSE_EVENT_RIGHT_DOWN},
    {"Right Button Up", MOUSE_EVENT_RIGHT_UP},
    {"Middle Button Down", MOUSE_EVENT_MIDDLE_DOWN},
    {"Middle Button Up", MOUSE_EVENT_MIDDLE_UP},
    {"Roll Received", MOUSE_EVENT_ROLL},
};

// "Joy Axis"
constexpr uint32_t JOY_AXIS_X = 1;
constexpr uint32_t JOY_AXIS_Y = 2;
constexpr uint32_t JOY_AXIS_Z = 4;
constexpr uint32_t JOY_ROTATION_X = 8;
constexpr uint32_t JOY_ROTATION_Y = 16;
constexpr uint32_t JOY_ROTATION_Z = 32;
constexpr uint32_t JOY_SLIDER_1 = 64;
constexpr uint32_t JOY_SLIDER_2 = 128;
constexpr uint32_t JOY_POV = 256;

constexpr FlagName JOY_AXIS_FLAGS[] = {
    {"Axis X", JOY_AXIS_X},         {"Axis Y", JOY_AXIS_Y},         {"Axis Z", JOY_AXIS_Z},
    {"Rotation X", JOY_ROTATION_X}, {"Rotation Y", JOY_ROTATION_Y}, {"Rotation Z", JOY_ROTATION_Z},
    {"Slider 1", JOY_SLIDER_1},     {"Slider 2", JOY_SLIDER_2},     {"Pov", JOY_POV},
};

// "Keyboard Section"
constexpr uint32_t KEYBOARD_SECTION_NUMPAD = 1;
constexpr uint32_t KEYBOARD_SECTION_ARROWS = 2;

constexpr FlagName KEYBOARD_SECTION_FLAGS[] = {
    {"NumPad", KEYBOARD_SECTION_NUMPAD},
    {"Arrows", KEYBOARD_SECTION_ARROWS},
};

// The definition text the parameter manager registers a flags type from:
// "Name=bit" in table order, joined by commas ("NumPad=1,Arrows=2").
template <size_t N>
std::string FlagsDefinition(const FlagName (&flags)[N]) {
  std::string definition;
  for (const FlagName& flag : flags) {
    if (!definition.empty()) definition += ',';
    definition += flag.name;
    definition += '=';
    definition += std::to_string(flag.bit);
  }
  return definition;
}
