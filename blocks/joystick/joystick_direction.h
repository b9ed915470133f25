// The joystick direction rule, shared by the Joystick Controller, the
// Joystick Mapper and the Joystick Waiter's version 1: when the stick counts
// as pushed up, down, left or right.
//
// A direction holds when the stick's coordinate lies beyond the threshold on
// that side: up is y below -threshold.y, down is y above threshold.y, left is
// x below -threshold.x, right is x above threshold.x. The tests are strict, so
// a coordinate equal to its threshold never holds, and a NaN (coordinate or
// threshold) never holds. Each side is tested on its own: with a negative
// threshold both sides of an axis can hold at once. z plays no part.
#pragma once

#include "engine/block_interface.h"

enum class JoystickDirection { kUp, kDown, kLeft, kRight };

// The order in which the blocks test the directions and send or fire for them.
constexpr JoystickDirection JOYSTICK_DIRECTIONS[] = {
    JoystickDirection::kUp, JoystickDirection::kDown, JoystickDirection::kLeft,
    JoystickDirection::kRight};

constexpr bool IsStickPushed(JoystickDirection direction, const LuVector3& position,
                             const LuVector3& threshold) {
  switch (direction) {
    case JoystickDirection::kUp:
      return position.y < -threshold.y;
    case JoystickDirection::kDown:
      return position.y > threshold.y;
    case JoystickDirection::kLeft:
      return position.x < -threshold.x;
    case JoystickDirection::kRight:
      return position.x > threshold.x;
  }
  return false;
}
