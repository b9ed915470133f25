// The joystick direction rule on its own: strict thresholds on each side, up
// as negative y, NaN never pushing, negative thresholds letting both sides of
// an axis hold.
#include "blocks/joystick/joystick_direction.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct DirectionCase {
  const char* name;
  LuVector3 position;
  LuVector3 threshold;
  bool up, down, left, right;  // what holds
};

void PrintTo(const DirectionCase& c, std::ostream* os) {
  *os << c.name << ": position (" << c.position.x << ", " << c.position.y << ", " << c.position.z
      << "), threshold (" << c.threshold.x << ", " << c.threshold.y << ")";
}

class JoystickDirectionRule : public testing::TestWithParam<DirectionCase> {};

TEST_P(JoystickDirectionRule, HoldsOnlyBeyondTheThresholdOnItsSide) {
  const DirectionCase& c = GetParam();
  EXPECT_EQ(IsStickPushed(JoystickDirection::kUp, c.position, c.threshold), c.up) << "up";
  EXPECT_EQ(IsStickPushed(JoystickDirection::kDown, c.position, c.threshold), c.down) << "down";
  EXPECT_EQ(IsStickPushed(JoystickDirection::kLeft, c.position, c.threshold), c.left) << "left";
  EXPECT_EQ(IsStickPushed(JoystickDirection::kRight, c.position, c.threshold), c.right) << "right";
}

constexpr LuVector3 kHalf{0.5f, 0.5f, 0.5f};

const DirectionCase kDirectionCases[] = {
    {"centred", {0, 0, 0}, kHalf, false, false, false, false},
    {"up is negative y", {0, -0.6f, 0}, kHalf, true, false, false, false},
    {"down is positive y", {0, 0.6f, 0}, kHalf, false, true, false, false},
    {"left is negative x", {-0.6f, 0, 0}, kHalf, false, false, true, false},
    {"right is positive x", {0.6f, 0, 0}, kHalf, false, false, false, true},
    {"diagonal holds both", {0.6f, -0.6f, 0}, kHalf, true, false, false, true},
    {"equal to the threshold is no push", {0.5f, -0.5f, 0}, kHalf, false, false, false, false},
    {"each axis has its own threshold",
     {0.3f, 0.3f, 0},
     {0.2f, 0.4f, 0},
     false,
     false,
     false,
     true},
    {"z plays no part", {0, 0, 1.0f}, kHalf, false, false, false, false},
    {"NaN position never holds", {kNaN, kNaN, 0}, kHalf, false, false, false, false},
    {"NaN threshold never holds", {1.0f, 1.0f, 0}, {kNaN, kNaN, kNaN}, false, false, false, false},
    {"negative threshold holds both sides", {0, 0, 0}, {-0.1f, -0.1f, 0}, true, true, true, true},
    {"zero threshold, centred", {0, 0, 0}, {0, 0, 0}, false, false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, JoystickDirectionRule, testing::ValuesIn(kDirectionCases));

}  // namespace
