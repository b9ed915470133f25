// The mouse blocks' rules, case by case: the float-to-integer conversion and
// the edge tests of moves, buttons, wheel and window.
#include "blocks/mouse/mouse_common.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr int32_t Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Min = std::numeric_limits<int32_t>::min();

// The rows sit on both sides of each limit. Floats just below 2^31 are 128 apart, so 2147483520 is
// the last one that fits and the next, 2147483648, must become Max. A plain cast of such a value,
// or of NaN, has no defined result in C++.
TEST(TruncateToInt32, TruncatesTowardZeroAndSaturatesOutsideTheRange) {
  struct Case {
    float value;
    int32_t expected;
  };
  const Case cases[] = {
      {12.7f, 12},
      {-3.7f, -3},
      {0.9f, 0},
      {-0.9f, 0},
      {-0.0f, 0},
      {2.5f, 2},
      {-2.5f, -2},
      {2147483520.0f, 2147483520},  // the largest float below 2^31
      {-2147483648.0f, Min},        // -2^31 is in range
      {2147483648.0f, Max},         // 2^31 is not
      {3e9f, Max},
      {-3e9f, Min},
      {1e30f, Max},
      {-1e30f, Min},
      {Inf, Max},
      {-Inf, Min},
      {NaN, 0},
      {-NaN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value);
    EXPECT_EQ(TruncateToInt32(c.value), c.expected);
  }
}

// Held means nonzero, so 1 -> 0x80 is no edge although the number changes. A rule that compared
// the two values instead of their held states would fail on that row.
TEST(MouseEdgeRules, ButtonEdgesFollowHeldStateOnly) {
  struct Case {
    int32_t before, now;
    bool down, up;
  };
  const Case cases[] =
      {
          {0, 0, false, false},    {0, 1, true, false},  {1, 1, false, false},
          {1, 0, false, true},     {0, -1, true, false}, {0x80, 0, false, true},
          {1, 0x80, false, false},  // any nonzero value is held
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "before " << c.before << ", now " << c.now);
    EXPECT_EQ(ButtonWentDown(c.before, c.now), c.down);
    EXPECT_EQ(ButtonWentUp(c.before, c.now), c.up);
  }
}

// The comparison must be of float values, without tolerance and not of bytes. Bytes would report a
// move from 0 to -0.0 and none from NaN to the same NaN; the table expects the reverse of both.
TEST(MouseEdgeRules, MoveIsAnyExactChangeInXOrYAndNaNCounts) {
  struct Case {
    LuVector2 before, now;
    bool moved;
  };
  const Case cases[] =
      {
          {{10, 20}, {10, 20}, false},  {{10, 20}, {11, 20}, true},
          {{10, 20}, {10, 19}, true},   {{10, 20}, {10.0001f, 20}, true},
          {{0, 0}, {-0.0f, 0}, false},  // equal values, different bits
          {{10, 20}, {NaN, 20}, true},  {{10, 20}, {10, NaN}, true},
          {{NaN, 20}, {NaN, 20}, true}, {{NaN, 20}, {10, 20}, true},
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.before.x << ", " << c.before.y << ") -> ("
                                    << c.now.x << ", " << c.now.y << ")");
    EXPECT_EQ(PositionMoved(c.before, c.now), c.moved);
  }
}

// 1e-40 lies below the smallest normal float, so a test against a small threshold would miss it.
// NaN counts because it compares unequal to 0.
TEST(MouseEdgeRules, WheelTurnsOnAnyValueButZero) {
  struct Case {
    float wheel;
    bool turned;
  };
  const Case cases[] = {
      {0.0f, false},   {-0.0f, false}, {120.0f, true},
      {-120.0f, true}, {1e-40f, true},  // a denormal is not 0
      {NaN, true},     {Inf, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wheel " << c.wheel);
    EXPECT_EQ(WheelTurned(c.wheel), c.turned);
  }
}

// The rectangle is left 100, top 50, right 300, bottom 250, and all four limits belong to it.
// Comparisons with NaN are false, so a rule phrased as "not left of it and not right of it" would
// wrongly take a NaN point as inside.
TEST(MouseEdgeRules, WindowEdgesCountAsInside) {
  const LuRect window{100, 50, 300, 250};
  struct Case {
    LuVector2 point;
    bool inside;
  };
  const Case cases[] = {
      {{200, 150}, true},     {{100, 150}, true},    {{300, 150}, true},     {{200, 50}, true},
      {{200, 250}, true},     {{300, 250}, true},    {{100, 50}, true},      {{99.9f, 150}, false},
      {{300.1f, 150}, false}, {{200, 49.9f}, false}, {{200, 250.1f}, false}, {{-200, -150}, false},
      {{NaN, 150}, false},    {{200, NaN}, false},
  };
  // EXPECT_EQ lets the loop go on after a failure, so the trace is what tells which point failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "point (" << c.point.x << ", " << c.point.y << ")");
    EXPECT_EQ(PointInsideRect(window, c.point), c.inside);
  }
}

}  // namespace
