// The joystick direction rule on its own: strict thresholds on each side, up
// as negative y, NaN never pushing, negative thresholds letting both sides of
// an axis hold.
#include "blocks/joystick/joystick_direction.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "support/case_table.h"

namespace {

// Comparisons such as greater or less are false with NaN on either side, so it can stand in for a
// reading or a threshold.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct DirectionCase {
  const char* name;
  LuVector3 position;
  LuVector3 threshold;
  // The four are independent: a diagonal sets two, and a negative threshold can set both sides of
  // one axis.
  bool up, down, left, right;  // what holds
};

// gtest finds this overload by argument type when it prints a parameter, so a failure shows
// readable values. When no direction holds it prints "nothing".
void PrintTo(const DirectionCase& c, std::ostream* os) {
  *os << c.name << ": position (" << c.position.x << ", " << c.position.y << ", " << c.position.z
      << "), threshold (" << c.threshold.x << ", " << c.threshold.y << ") holds"
      << (c.up ? " up" : "") << (c.down ? " down" : "") << (c.left ? " left" : "")
      << (c.right ? " right" : "") << (c.up || c.down || c.left || c.right ? "" : " nothing");
}

class JoystickDirectionRule : public testing::TestWithParam<DirectionCase> {};

TEST_P(JoystickDirectionRule, HoldsOnlyBeyondTheThresholdOnItsSide) {
  const DirectionCase& c = GetParam();
  // Each row asks about all four directions, so one that holds when it should not fails as well as
  // one that is missing.
  EXPECT_EQ(IsStickPushed(JoystickDirection::kUp, c.position, c.threshold), c.up) << "up";
  EXPECT_EQ(IsStickPushed(JoystickDirection::kDown, c.position, c.threshold), c.down) << "down";
  EXPECT_EQ(IsStickPushed(JoystickDirection::kLeft, c.position, c.threshold), c.left) << "left";
  EXPECT_EQ(IsStickPushed(JoystickDirection::kRight, c.position, c.threshold), c.right) << "right";
}

constexpr LuVector3 kHalf{0.5f, 0.5f, 0.5f};

// In EachAxisHasItsOwnThreshold both readings are 0.3: x passes 0.2 and holds right, y stays under
// 0.4 and holds nothing. In NegativeThresholdHoldsBothSides a centred stick satisfies 0 > -0.1 and
// 0 < 0.1 on both axes, so all four hold.
const DirectionCase kDirectionCases[] = {
    {"Centred", {0, 0, 0}, kHalf, false, false, false, false},
    {"UpIsNegativeY", {0, -0.6f, 0}, kHalf, true, false, false, false},
    {"DownIsPositiveY", {0, 0.6f, 0}, kHalf, false, true, false, false},
    {"LeftIsNegativeX", {-0.6f, 0, 0}, kHalf, false, false, true, false},
    {"RightIsPositiveX", {0.6f, 0, 0}, kHalf, false, false, false, true},
    {"DiagonalHoldsBoth", {0.6f, -0.6f, 0}, kHalf, true, false, false, true},
    {"EqualToTheThresholdIsNoPush", {0.5f, -0.5f, 0}, kHalf, false, false, false, false},
    {"EachAxisHasItsOwnThreshold", {0.3f, 0.3f, 0}, {0.2f, 0.4f, 0}, false, false, false, true},
    {"ZPlaysNoPart", {0, 0, 1.0f}, kHalf, false, false, false, false},
    {"NaNPositionNeverHolds", {kNaN, kNaN, 0}, kHalf, false, false, false, false},
    {"NaNThresholdNeverHolds", {1.0f, 1.0f, 0}, {kNaN, kNaN, kNaN}, false, false, false, false},
    {"NegativeThresholdHoldsBothSides", {0, 0, 0}, {-0.1f, -0.1f, 0}, true, true, true, true},
    {"ZeroThresholdCentred", {0, 0, 0}, {0, 0, 0}, false, false, false, false},
};

// Makes a separate test of each row, so one failing case doesn't hide the others.
INSTANTIATE_TEST_SUITE_P(Cases, JoystickDirectionRule, testing::ValuesIn(kDirectionCases),
                         CaseName());

}  // namespace
