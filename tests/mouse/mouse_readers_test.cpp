// Get Mouse Position and Get Mouse Displacement driven through the engine with
// the scripted device: one reading per activation, "Out" before the reading,
// integers by truncation toward zero (saturating), then the unrounded vector.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/mouse/mouse_common.h"
#include "support/block_harness.h"
#include "support/case_table.h"

namespace {

using Names = std::vector<std::string>;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Min = std::numeric_limits<int32_t>::min();

// What both readers do alike, and what differs (their declarations are in
// tests/blocks/declarations_test.cpp).
struct ReaderCase {
  const char* name;
  TQDeclarationFunction makeDeclaration;
  // Also tells SetReading whether this reader is fed by the pointer's position or by its motion.
  bool hasWindowedMode;
};

const ReaderCase kReaders[] = {
    {"MousePosition", CreateMousePositionDeclaration, true},
    {"MouseDisplacement", CreateMouseDisplacementDeclaration, false},
};

// GoogleTest finds this by the argument's type and shows the name in failures in place of the raw
// bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// Runs each test once per row of kReaders, so a rule checked here holds for both readers. What
// only one of them does is tested on its own further down.
class MouseReader : public testing::TestWithParam<ReaderCase> {
 protected:
  // One activation of "In" and its frame.
  void Read() {
    h.Activate(MOUSE_READER_IN_IN);
    h.Step();
  }
  // Sets what the reader reads this frame: the position, or the motion.
  void SetReading(float x, float y) {
    if (GetParam().hasWindowedMode) {
      h.device.SetMousePosition(x, y);
    } else {
      h.device.SetMouseMotion(x, y);
    }
  }

  // GoogleTest sets the parameter before it constructs the fixture, so this initializer may call
  // GetParam(). Each test gets a new harness, and no reading carries over from another test.
  BlockHarness h{GetParam().makeDeclaration};
};

TEST_P(MouseReader, FiresOutOnceAndIsDone) {
  SetReading(3, 4);
  Read();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{MOUSE_READER_OUT_OUT});
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_FALSE(h.behavior->IsInputActive(MOUSE_READER_IN_IN));
  // A frame without an activation. The -1 expected next stands for "the block was not called",
  // which is how a finished block differs from one that returned BR_DONE again.
  h.Step();
  EXPECT_EQ(h.Result(), -1) << "never asks to be called again";
  EXPECT_TRUE(h.FiredOutputs().empty());
}

// The expected list is compared in order, so writing the right values with the vector first would
// still fail.
TEST_P(MouseReader, WritesXThenYThenVector) {
  Read();
  EXPECT_EQ(h.WrittenOutputParameters(),
            (std::vector<int>{MOUSE_READER_POUT_X, MOUSE_READER_POUT_Y, MOUSE_READER_POUT_VECTOR}));
}

// The integers and the vector come from one reading but are rounded differently: (-640.25, 480.75)
// gives -640 and 480, while the vector still holds -640.25 and 480.75.
TEST_P(MouseReader, TruncatesTowardZeroAndKeepsTheVectorUnrounded) {
  struct Case {
    float x, y;
    int32_t ix, iy;
  };
  const Case cases[] = {
      {12.7f, -3.7f, 12, -3},
      {-0.5f, 2.5f, 0, 2},
      {0.9f, -0.9f, 0, 0},
      {0, 0, 0, 0},
      {-640.25f, 480.75f, -640, 480},
      {3e9f, -3e9f, Max, Min},  // outside the 32-bit range: saturated
      {NaN, 5.5f, 0, 5},        // not a number: 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "reading (" << c.x << ", " << c.y << ")");
    SetReading(c.x, c.y);
    Read();  // a fresh reading every activation
    EXPECT_EQ(h.Output<int32_t>(MOUSE_READER_POUT_X), c.ix);
    EXPECT_EQ(h.Output<int32_t>(MOUSE_READER_POUT_Y), c.iy);
    const auto v = h.Output<LuVector2>(MOUSE_READER_POUT_VECTOR);
    // False for NaN alone. EXPECT_EQ would fail on a NaN that was kept correctly, so that row
    // checks instead that the stored value is unequal to itself.
    if (c.x == c.x) {
      EXPECT_EQ(v.x, c.x);
    } else {
      EXPECT_NE(v.x, v.x) << "NaN kept in the vector";
    }
    EXPECT_EQ(v.y, c.y);
  }
}

// The first read leaves 21 and 42 behind. The second is set to (1, 2) with the manager gone, so a
// 1 or a 2 in the outputs would mean that the block wrote something on its error path. "Out" fires
// all the same, so blocks linked after the reader still run.
TEST_P(MouseReader, WithoutInputManagerFiresOutAndKeepsPreviousValues) {
  SetReading(21.5f, 42.5f);
  Read();
  h.ctx.SetInputManagerPresent(false);
  SetReading(1, 2);
  Read();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{MOUSE_READER_OUT_OUT});
  EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
  EXPECT_EQ(h.ConsoleLines(), Names{"Can't get the Input Manager"});
  EXPECT_FALSE(h.behavior->IsInputActive(MOUSE_READER_IN_IN));
  EXPECT_TRUE(h.WrittenOutputParameters().empty());
  EXPECT_EQ(h.Output<int32_t>(MOUSE_READER_POUT_X), 21);
  EXPECT_EQ(h.Output<int32_t>(MOUSE_READER_POUT_Y), 42);
  EXPECT_EQ(h.Output<LuVector2>(MOUSE_READER_POUT_VECTOR).x, 21.5f);
}

INSTANTIATE_TEST_SUITE_P(BothReaders, MouseReader, testing::ValuesIn(kReaders), CaseName());

// The expected window position is asked of the input manager and not written out as numbers, so
// this test checks which of the two positions the block picks, not how the manager converts one
// into the other.
TEST(MousePosition, ReadsScreenPositionByDefaultAndWindowPositionInWindowedMode) {
  BlockHarness h(CreateMousePositionDeclaration);
  h.ctx.RenderContext().SetWindowRect(LuRect{100, 50, 740, 530});
  h.device.SetMousePosition(150.5f, 120.25f);
  h.Activate(MOUSE_READER_IN_IN);
  h.Step();
  EXPECT_EQ(h.Output<int32_t>(MOUSE_READER_POUT_X), 150);
  EXPECT_EQ(h.Output<int32_t>(MOUSE_READER_POUT_Y), 120);

  h.SetLocal(MOUSE_POSITION_SET_WINDOWED_MODE, "TRUE");
  h.Activate(MOUSE_READER_IN_IN);
  h.Step();
  LuVector2 windowed;
  h.ctx.GetInputManager()->GetMousePosition(windowed, /*absolute=*/false);
  // If both positions were equal, the checks below would pass even for a block that ignored the
  // setting, so the test stops here.
  ASSERT_NE(windowed.x, 150.5f) << "the setup must tell the two positions apart";
  const auto v = h.Output<LuVector2>(MOUSE_READER_POUT_VECTOR);
  EXPECT_EQ(v.x, windowed.x);
  EXPECT_EQ(v.y, windowed.y);
  EXPECT_EQ(h.Output<int32_t>(MOUSE_READER_POUT_X), static_cast<int32_t>(windowed.x));
}

// The wheel is turned in the very frame that is read, and neither the integers nor the vector may
// show the 120.
TEST(MouseDisplacement, IgnoresTheWheel) {
  BlockHarness h(CreateMouseDisplacementDeclaration);
  h.device.TurnWheel(120);
  h.Activate(MOUSE_READER_IN_IN);
  h.Step();
  EXPECT_EQ(h.Output<int32_t>(MOUSE_READER_POUT_X), 0);
  EXPECT_EQ(h.Output<int32_t>(MOUSE_READER_POUT_Y), 0);
  const auto v = h.Output<LuVector2>(MOUSE_READER_POUT_VECTOR);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
}

// The (7, -9) belongs to the first frame, which no activation reads. The second frame has no
// motion of its own, so a reader that summed motion between activations would give 7 and -9 here
// instead of 0.
TEST(MouseDisplacement, ReadsOnlyThisFramesMotion) {
  BlockHarness h(CreateMouseDisplacementDeclaration);
  h.device.MoveMouse(7, -9);
  h.Step();  // a frame with motion, the block not activated
  h.Activate(MOUSE_READER_IN_IN);
  h.Step();
  EXPECT_EQ(h.Output<int32_t>(MOUSE_READER_POUT_X), 0);
  EXPECT_EQ(h.Output<int32_t>(MOUSE_READER_POUT_Y), 0);
}

}  // namespace
