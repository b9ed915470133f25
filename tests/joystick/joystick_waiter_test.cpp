// Joystick Waiter: flag-driven outputs for axes, point of view and buttons,
// absolute and relative thresholds, "Joystick Idle", and the version 1
// behavior of old saved instances.
#include "blocks/joystick/joystick_waiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "support/block_harness.h"

namespace {

// Steps a waiter block through simulated frames and checks which outputs fire, what is published
// and how the settings shape the list of outputs. Output 0 is "Joystick Idle", followed by the
// selected axes in flag order and then the selected buttons, so the expected indexes depend on the
// settings in force. An axis is judged by its value or by its change since the previous step,
// depending on its bit in "Relative Moves". The last tests load a save marked as version 1, which
// runs a different function with ten fixed outputs.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

using Names = std::vector<std::string>;

// Compares exactly, without a tolerance, since readings are expected to pass through the block
// unchanged. A NaN component would fail even against NaN.
void ExpectVector3(const LuVector3& got, const LuVector3& want) {
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.z, want.z);
}

// Every test starts from a new block whose previous readings are zero, which matters for relative
// mode, where the first step already compares against them.
class JoystickWaiterTest : public ::testing::Test {
 protected:
  // Joystick 0 has to be attached, or each step would end in an error and fire nothing, not even
  // Idle.
  JoystickWaiterTest() { Stick().attached = true; }

  TQJoystickSnapshot& Stick(int joystick = 0) { return *h.device.Joystick(joystick); }
  // One activation is enough for a whole test: the block returns BR_AGAIN and is called on later
  // steps without On being set again.
  void Start() { h.Activate(JW_IN_ON); }
  // Runs one frame with the stick as set and gives what fired, by index.
  std::vector<int> StepFired() {
    h.Step();
    std::vector<int> fired = h.FiredOutputs();
    // Sorting makes the comparison independent of the order in which the outputs were fired.
    std::sort(fired.begin(), fired.end());
    return fired;
  }

  BlockHarness h{CreateJoystickWaiterDeclaration};
};

TEST_F(JoystickWaiterTest, NewInstanceHasFourOutputsAndIdlesAtRest) {
  EXPECT_EQ(h.OutputNames(),
            (Names{"Joystick Idle", "Axis X Moved", "Axis Y Moved", "Button 1 Pressed"}));
  Start();
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(StepFired(), std::vector<int>{JW_OUT_IDLE}) << "frame " << frame;
    EXPECT_EQ(h.Result(), BR_AGAIN);
  }
}

TEST_F(JoystickWaiterTest, RelativeMovesDefaultSetsSlidersAndPointOfView) {
  // The default spells the last flag "POV"; flag names are matched without
  // regard to case, so it stands for "Pov", bit 256.
  EXPECT_EQ(h.Local<uint32_t>(JW_SET_RELATIVE_MOVES), 64u | 128u | 256u);
}

// Read before any step, so this is the value the parameter starts with. The same 0 is what the
// first relative comparison is made against.
TEST_F(JoystickWaiterTest, PointOfViewStartsAtZero) {
  EXPECT_EQ(h.Output<float>(JW_POUT_POV), 0.0f);
}

// --- Axis rule, absolute mode: |value| > sensitivity x, strictly.
struct AbsoluteCase {
  const char* what;
  // Three numbers as text. The first is the threshold for absolute mode and the second the one for
  // relative mode; the last case but one and the last show that the second and third do not affect
  // this rule.
  const char* sensitivity;
  float x;
  bool fires;
};

// The test is |x| > threshold. With a threshold of -0.2 even |0| is greater, so the axis fires at
// rest, and a NaN reading fails the comparison and counts as not moved.
TEST_F(JoystickWaiterTest, AbsoluteAxisFiresBeyondThePositionThreshold) {
  const AbsoluteCase cases[] = {
      {"at rest", "0.5,0.1,0.5", 0.0f, false},
      {"exactly at the threshold", "0.5,0.1,0.5", 0.5f, false},
      {"exactly at the negative threshold", "0.5,0.1,0.5", -0.5f, false},
      {"just beyond", "0.5,0.1,0.5", 0.51f, true},
      {"just beyond, negative", "0.5,0.1,0.5", -0.51f, true},
      {"NaN reading", "0.5,0.1,0.5", kNaN, false},
      {"zero threshold, zero reading", "0,0.1,0.5", 0.0f, false},
      {"zero threshold, tiny reading", "0,0.1,0.5", 1e-6f, true},
      {"negative threshold fires at rest", "-0.2,0.1,0.5", 0.0f, true},
      {"the move threshold is not the position threshold", "0.9,0.1,0.5", 0.5f, false},
      {"the third component changes nothing", "0.5,0.1,0", 0.3f, false},
  };
  // All axes are put into absolute mode. EditSetting, unlike a step, is what makes the block
  // rebuild its outputs, here to Idle, Axis X at index 1 and Button 1 at index 2.
  h.SetLocal(JW_SET_RELATIVE_MOVES, "0");
  h.EditSetting(JW_SET_AXIS_OUTPUTS, "Axis X");
  Start();
  for (const AbsoluteCase& c : cases) {
    SCOPED_TRACE(c.what);
    h.SetLocal(JW_SET_SENSITIVITY, c.sensitivity);
    Stick().position = {c.x, 0, 0};
    // Level, not edge: twice in a row gives the same answer.
    for (int frame = 0; frame < 2; ++frame) {
      const std::vector<int> fired = StepFired();
      // Idle fires exactly when no other output does, so each case expects one output or the
      // other.
      EXPECT_EQ(fired, c.fires ? std::vector<int>{1} : std::vector<int>{JW_OUT_IDLE})
          << "frame " << frame;
    }
  }
}

// --- Axis rule, relative mode: |new - previous| > sensitivity y, strictly.
TEST_F(JoystickWaiterTest, RelativeAxisFiresOnChangesBeyondTheMoveThreshold) {
  struct Frame {
    float x;
    bool fires;
  };
  struct Case {
    const char* what;
    const char* sensitivity;
    std::vector<Frame> frames;  // the first compares with the initial 0
  };
  const Case cases[] = {
      {"moves by exactly the threshold do not count",
       "0.5,0.25,0.5",
       {{0.25f, false}, {0.5f, false}, {0.75f, false}}},
      {"the second component is the threshold, not the first",
       "0.5,0.1,0.5",
       {{0.3f, true}, {0.3f, false}, {0.0f, true}, {0.05f, false}}},
      {"a first reading far from the initial value fires once",
       "0.5,0.1,0.5",
       {{-0.9f, true}, {-0.9f, false}, {-0.9f, false}}},
      {"NaN readings never count, nor the change after them",
       "0.5,0.1,0.5",
       {{kNaN, false}, {0.9f, false}, {0.0f, true}}},
      {"a negative threshold fires while still", "0.5,-0.1,0.5", {{0.0f, true}, {0.0f, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Previous readings stay with the instance, so each case needs a new block to begin from 0
    // again.
    BlockHarness fresh(CreateJoystickWaiterDeclaration);
    fresh.device.Joystick(0)->attached = true;
    fresh.SetLocal(JW_SET_RELATIVE_MOVES, "Axis X");
    fresh.SetLocal(JW_SET_SENSITIVITY, c.sensitivity);
    fresh.Activate(JW_IN_ON);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      fresh.device.Joystick(0)->position = {c.frames[i].x, 0, 0};
      fresh.Step();
      EXPECT_EQ(fresh.Fired(1), c.frames[i].fires) << "frame " << i;
      // The new block also has Axis Y and Button 1 outputs, but y and the buttons stay at rest, so
      // Idle depends on x alone.
      EXPECT_EQ(fresh.Fired(JW_OUT_IDLE), !c.frames[i].fires) << "frame " << i;
    }
  }
}

TEST_F(JoystickWaiterTest, RelativeAxesCompareWithTheirOwnPreviousReading) {
  // Every axis but the point of view in relative mode, each at a value of its
  // own: an axis compared with another axis's previous reading would fire on
  // the frames where nothing moved.
  const char* axes = "Axis X,Axis Y,Axis Z,Rotation X,Rotation Y,Rotation Z,Slider 1,Slider 2";
  h.SetLocal(JW_SET_RELATIVE_MOVES, axes);
  // Set before the edit below, whose rebuild then picks up both settings and leaves Idle and eight
  // axes, at indexes 1 to 8.
  h.SetLocal(JW_SET_BUTTON_OUTPUTS, "0");
  h.EditSetting(JW_SET_AXIS_OUTPUTS, axes);
  struct Frame {
    const char* what;
    LuVector3 position, rotation;
    LuVector2 sliders;
    std::vector<int> fired;
  };
  // Neighbouring axes start 0.2 apart, twice the default move threshold of 0.1, so a mix-up
  // between previous readings would show in the "nothing moved" frame. In the later frames one
  // reading changes at a time, such as rotation z from 1.2 to 0.5, and just its own output may
  // fire.
  const Frame frames[] = {
      {"all moved from the initial zeros",
       {0.2f, 0.4f, 0.6f},
       {0.8f, 1.0f, 1.2f},
       {1.4f, 1.6f},
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"nothing moved", {0.2f, 0.4f, 0.6f}, {0.8f, 1.0f, 1.2f}, {1.4f, 1.6f}, {JW_OUT_IDLE}},
      {"rotation z alone", {0.2f, 0.4f, 0.6f}, {0.8f, 1.0f, 0.5f}, {1.4f, 1.6f}, {6}},
      {"slider 2 alone", {0.2f, 0.4f, 0.6f}, {0.8f, 1.0f, 0.5f}, {1.4f, 1.0f}, {8}},
      {"position y alone", {0.2f, 0.0f, 0.6f}, {0.8f, 1.0f, 0.5f}, {1.4f, 1.0f}, {2}},
  };
  Start();
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    Stick().position = f.position;
    Stick().rotation = f.rotation;
    Stick().sliders = f.sliders;
    EXPECT_EQ(StepFired(), f.fired);
  }
}

// On the first step x = 0.9 exceeds the position threshold 0.5, and the slider has changed by 0.9,
// more than 0.1. On the next steps the slider's change is 0, while x is still beyond its
// threshold.
TEST_F(JoystickWaiterTest, EachAxisFollowsItsOwnRelativeMovesBit) {
  // The default "Relative Moves" holds the sliders: slider 1 fires once for a
  // held reading, while absolute-mode X fires on every frame it is held.
  h.EditSetting(JW_SET_AXIS_OUTPUTS, "Axis X,Slider 1");
  ASSERT_EQ(h.OutputNames(),
            (Names{"Joystick Idle", "Axis X Moved", "Slider 1 Moved", "Button 1 Pressed"}));
  Stick().position = {0.9f, 0, 0};
  Stick().sliders = {0.9f, 0};
  Start();
  EXPECT_EQ(StepFired(), (std::vector<int>{1, 2}));
  EXPECT_EQ(StepFired(), std::vector<int>{1});
  EXPECT_EQ(StepFired(), std::vector<int>{1});
}

// Pov takes two outputs, so nine axis flags fill indexes 1 to 10 and the first selected button
// gets 11. The value 6 has bits 1 and 2 set, which select buttons 2 and 3, and those keep their
// own numbers in the output names.
TEST_F(JoystickWaiterTest, EachAxisFiresItsOwnOutput) {
  // Every axis, in flag order; buttons after them. Each reading is pushed
  // beyond both thresholds, in absolute mode.
  h.SetLocal(JW_SET_RELATIVE_MOVES, "0");
  h.EditSetting(JW_SET_AXIS_OUTPUTS,
                "Axis X,Axis Y,Axis Z,Rotation X,Rotation Y,Rotation Z,Slider 1,"
                "Slider 2,Pov");
  h.EditSetting(JW_SET_BUTTON_OUTPUTS, "6");  // buttons 2 and 3
  ASSERT_EQ(h.OutputNames(),
            (Names{"Joystick Idle", "Axis X Moved", "Axis Y Moved", "Axis Z Moved",
                   "Rotation X Moved", "Rotation Y Moved", "Rotation Z Moved", "Slider 1 Moved",
                   "Slider 2 Moved", "Point Of View Moved", "Point Of View Centered",
                   "Button 2 Pressed", "Button 3 Pressed"}));
  struct Case {
    const char* what;
    // A plain function pointer is enough, since the lambdas capture nothing. Each one disturbs a
    // single reading of a snapshot that is otherwise at rest.
    void (*set)(TQJoystickSnapshot&);
    int output;
  };
  const Case cases[] = {
      {"position x", [](TQJoystickSnapshot& j) { j.position.x = 0.9f; }, 1},
      {"position y", [](TQJoystickSnapshot& j) { j.position.y = -0.9f; }, 2},
      {"position z", [](TQJoystickSnapshot& j) { j.position.z = 0.9f; }, 3},
      {"rotation x", [](TQJoystickSnapshot& j) { j.rotation.x = 0.9f; }, 4},
      {"rotation y", [](TQJoystickSnapshot& j) { j.rotation.y = 0.9f; }, 5},
      {"rotation z", [](TQJoystickSnapshot& j) { j.rotation.z = -0.9f; }, 6},
      {"slider 1", [](TQJoystickSnapshot& j) { j.sliders.x = 0.9f; }, 7},
      {"slider 2", [](TQJoystickSnapshot& j) { j.sliders.y = 0.9f; }, 8},
      {"button 2", [](TQJoystickSnapshot& j) { j.buttons = 2; }, 11},
      {"button 3", [](TQJoystickSnapshot& j) { j.buttons = 4; }, 12},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQJoystickSnapshot rest;
    rest.attached = true;
    rest.pointOfView = -1.0f;  // "Point Of View Centered" (10) fires every frame
    c.set(rest);
    // The whole snapshot is replaced, which also clears what the previous case had set.
    Stick() = rest;
    std::vector<int> want{c.output, 10};
    // The button cases expect output 11 or 12 together with 10, so the wanted list needs the same
    // sorting as the fired one.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(StepFired(), want);
  }
}

// All readings are published whether or not an axis output is selected: rotation, sliders and
// point of view have none in the default layout. The same values are written again on the second
// step although nothing changed.
TEST_F(JoystickWaiterTest, PublishesEveryReadingEachFrame) {
  Stick().position = {0.1f, -0.2f, 0.3f};
  Stick().rotation = {1.0f, 2.0f, 3.0f};
  Stick().sliders = {0.25f, 0.75f};
  Stick().pointOfView = 9000.0f;
  Start();
  for (int frame = 0; frame < 2; ++frame) {
    h.Step();
    ExpectVector3(h.Output<LuVector3>(JW_POUT_POSITION), {0.1f, -0.2f, 0.3f});
    ExpectVector3(h.Output<LuVector3>(JW_POUT_ROTATION), {1, 2, 3});
    EXPECT_EQ(h.Output<LuVector2>(JW_POUT_SLIDERS).x, 0.25f);
    EXPECT_EQ(h.Output<LuVector2>(JW_POUT_SLIDERS).y, 0.75f);
    EXPECT_EQ(h.Output<float>(JW_POUT_POV), 9000.0f);
    std::vector<int> written = h.WrittenOutputParameters();
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<int>{0, 1, 2, 3}));
  }
}

// --- Point-of-view rule.
TEST_F(JoystickWaiterTest, AbsolutePointOfViewFiresEveryFrame) {
  struct Case {
    const char* what;
    float angle;
    int output;  // 1 Moved, 2 Centered
  };
  const Case cases[] = {
      {"centered", -1.0f, 2},          {"up", 0.0f, 1},
      {"right", 9000.0f, 1},           {"NaN is centered", kNaN, 2},
      {"just below zero", -0.001f, 2},
  };
  h.EditSetting(JW_SET_AXIS_OUTPUTS, "Pov");
  h.EditSetting(JW_SET_BUTTON_OUTPUTS, "0");
  // The default "Relative Moves" contains Pov, so it has to be cleared to reach the absolute rule.
  h.SetLocal(JW_SET_RELATIVE_MOVES, "0");
  ASSERT_EQ(h.OutputNames(),
            (Names{"Joystick Idle", "Point Of View Moved", "Point Of View Centered"}));
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stick().pointOfView = c.angle;
    for (int frame = 0; frame < 2; ++frame) {
      EXPECT_EQ(StepFired(), std::vector<int>{c.output}) << "frame " << frame;
    }
  }
}

// The new angle is compared with the previous one, and on a change its sign picks Moved or
// Centered. NaN differs from every value, itself included, so it counts as a change on each step.
// This is the reverse of the other axes, where a NaN difference fails the threshold test.
TEST_F(JoystickWaiterTest, RelativePointOfViewFiresOnChangesOnly) {
  struct Frame {
    const char* what;
    float angle;
    std::vector<int> fired;  // 0 Idle, 1 Moved, 2 Centered
  };
  const Frame frames[] = {
      {"centered on the first frame differs from the initial 0", -1.0f, {2}},
      {"still centered", -1.0f, {JW_OUT_IDLE}},
      {"pushed up", 0.0f, {1}},
      {"held up", 0.0f, {JW_OUT_IDLE}},
      {"moved right", 9000.0f, {1}},
      {"released", -1.0f, {2}},
      {"NaN counts as changed and centered", kNaN, {2}},
      {"NaN again still counts as changed", kNaN, {2}},
  };
  h.EditSetting(JW_SET_AXIS_OUTPUTS, "Pov");
  h.EditSetting(JW_SET_BUTTON_OUTPUTS, "0");  // "Relative Moves" keeps its default, with Pov
  Start();
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    Stick().pointOfView = f.angle;
    EXPECT_EQ(StepFired(), f.fired);
  }
}

// In absolute mode an angle of 0 would fire Moved. Here it equals the initial previous reading, so
// a stick held up from the start goes unnoticed until it changes.
TEST_F(JoystickWaiterTest, RelativePointOfViewAtZeroOnTheFirstFrameIsNoChange) {
  h.EditSetting(JW_SET_AXIS_OUTPUTS, "Pov");
  Stick().pointOfView = 0.0f;
  Start();
  EXPECT_EQ(StepFired(), std::vector<int>{JW_OUT_IDLE});
}

// --- Buttons.
TEST_F(JoystickWaiterTest, HeldButtonFiresEveryFrameInsteadOfIdle) {
  Stick().buttons = 1u | 2u;  // button 2 has no output
  Start();
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(StepFired(), std::vector<int>{3}) << "frame " << frame;
  }
  Stick().buttons = 2u;
  EXPECT_EQ(StepFired(), std::vector<int>{JW_OUT_IDLE});
}

// 2147483648 is 2 to the power 31, the top bit and more than a signed 32-bit integer can hold, so
// the setting has to be read as unsigned. The first step holds the 31 other buttons, which must
// not fire this output.
TEST_F(JoystickWaiterTest, ButtonThirtyTwoAlone) {
  h.EditSetting(JW_SET_AXIS_OUTPUTS, "0");
  h.EditSetting(JW_SET_BUTTON_OUTPUTS, "2147483648");
  ASSERT_EQ(h.OutputNames(), (Names{"Joystick Idle", "Button 32 Pressed"}));
  Stick().buttons = 0x7FFFFFFFu;
  Start();
  EXPECT_EQ(StepFired(), std::vector<int>{JW_OUT_IDLE});
  Stick().buttons = 0x80000000u;
  EXPECT_EQ(StepFired(), std::vector<int>{1});
}

// --- Flag-driven outputs.
TEST_F(JoystickWaiterTest, SettingsEditsRebuildTheOutputs) {
  struct Case {
    const char* axes;
    const char* buttons;
    Names names;
  };
  const Case cases[] = {
      {"0", "0", {"Joystick Idle"}},
      {"Axis X,Axis Y,Axis Z,Pov",
       "1",
       {"Joystick Idle", "Axis X Moved", "Axis Y Moved", "Axis Z Moved", "Point Of View Moved",
        "Point Of View Centered", "Button 1 Pressed"}},
      {"Slider 2,Rotation X",
       "5",
       {"Joystick Idle", "Rotation X Moved", "Slider 2 Moved", "Button 1 Pressed",
        "Button 3 Pressed"}},
      {"Axis Y", "1", {"Joystick Idle", "Axis Y Moved", "Button 1 Pressed"}},
      {"Axis X,Axis Y", "1", {"Joystick Idle", "Axis X Moved", "Axis Y Moved", "Button 1 Pressed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.axes) + " / " + c.buttons);
    // The axis flags are stored first and the edit of the button flags comes second, so the
    // rebuild it causes sees both new values.
    h.SetLocal(JW_SET_AXIS_OUTPUTS, c.axes);
    h.EditSetting(JW_SET_BUTTON_OUTPUTS, c.buttons);
    EXPECT_EQ(h.OutputNames(), c.names);
  }
}

// 511 sets all nine axis flags, which give ten outputs because Pov has two. With Idle and 32
// buttons that makes 43, so the axes end at index 10 and the buttons run from 11 to 42.
TEST_F(JoystickWaiterTest, AllFlagsGiveFortyThreeOutputs) {
  h.SetLocal(JW_SET_BUTTON_OUTPUTS, "4294967295");
  h.EditSetting(JW_SET_AXIS_OUTPUTS, "511");
  const Names names = h.OutputNames();
  ASSERT_EQ(names.size(), 1u + 10u + 32u);
  EXPECT_EQ(names[10], "Point Of View Centered");
  EXPECT_EQ(names[11], "Button 1 Pressed");
  EXPECT_EQ(names[42], "Button 32 Pressed");
}

// Readings without a selected output are not judged at all: a fully pushed stick and 32 held
// buttons still leave the block idle.
TEST_F(JoystickWaiterTest, NoFlagsLeaveOnlyIdleWhichFiresEveryFrame) {
  h.SetLocal(JW_SET_AXIS_OUTPUTS, "0");
  h.EditSetting(JW_SET_BUTTON_OUTPUTS, "0");
  ASSERT_EQ(h.OutputNames(), Names{"Joystick Idle"});
  Stick().position = {1, 1, 1};
  Stick().buttons = 0xFFFFFFFFu;
  Start();
  EXPECT_EQ(StepFired(), std::vector<int>{JW_OUT_IDLE});
  EXPECT_EQ(StepFired(), std::vector<int>{JW_OUT_IDLE});
}

// Outputs are reused by position: existing ones get new names and the surplus at the end is
// deleted. Here 1, 2, 3 go from X, Y, Button 1 to Y, Button 1 and nothing. A link therefore stays
// with its position and not with its meaning, so the link that followed Axis X now follows Axis Y.
TEST_F(JoystickWaiterTest, RebuildRenamesInPlaceSoLinksStay) {
  TQBehavior* other = h.ctx.CreateBehavior(h.declaration.get(), "Listener");
  ASSERT_TRUE(other);
  ASSERT_EQ(h.ctx.LinkPins(h.behavior, 1, other, JW_IN_ON), TQ_OK);
  ASSERT_EQ(h.ctx.LinkPins(h.behavior, 2, other, JW_IN_OFF), TQ_OK);
  ASSERT_EQ(h.ctx.LinkPins(h.behavior, 3, other, JW_IN_ON), TQ_OK);
  // The addresses are kept to show that the rebuild leaves these very objects in place and does
  // not create new ones with the same names.
  TQBehaviorIO* first = h.behavior->GetOutput(1);
  TQBehaviorIO* second = h.behavior->GetOutput(2);

  h.EditSetting(JW_SET_AXIS_OUTPUTS, "Axis Y");  // removes "Axis X"
  EXPECT_EQ(h.OutputNames(), (Names{"Joystick Idle", "Axis Y Moved", "Button 1 Pressed"}));
  EXPECT_EQ(h.behavior->GetOutput(1), first);
  EXPECT_EQ(h.behavior->GetOutput(2), second);
  EXPECT_EQ(first->GetLinks(), std::vector<TQBehaviorIO*>{other->GetInput(JW_IN_ON)});
  EXPECT_EQ(second->GetLinks(), std::vector<TQBehaviorIO*>{other->GetInput(JW_IN_OFF)});
  // The deleted surplus took its link with it.
  EXPECT_EQ(other->GetInput(JW_IN_ON)->GetLinkedFrom(), std::vector<TQBehaviorIO*>{first});

  // The behavior walks the new layout: y fires output 1, button 1 output 2.
  Stick().position = {0.9f, 0.9f, 0};
  Stick().buttons = 1;
  Start();
  EXPECT_EQ(StepFired(), (std::vector<int>{1, 2}));
}

TEST_F(JoystickWaiterTest, CallbacksGiveEveryScratchBufferBack) {
  // The allocator is shared by the whole program, so the count is compared with its value at the
  // start and not with zero.
  const int before = LuAllocator::Instance().ScratchBuffersOut();
  // The list goes from no button output to all 32 and back to 16, so both growing and shrinking
  // rebuilds are covered.
  for (const char* buttons : {"0", "1", "4294967295", "65535"}) {
    h.EditSetting(JW_SET_BUTTON_OUTPUTS, buttons);
    EXPECT_EQ(LuAllocator::Instance().ScratchBuffersOut(), before) << buttons;
  }
  BlockHarness another(CreateJoystickWaiterDeclaration);  // CB_CREATE
  EXPECT_EQ(LuAllocator::Instance().ScratchBuffersOut(), before);
}

// --- Failures.
TEST_F(JoystickWaiterTest, MissingJoystickReportsEachFrameAndFiresNothing) {
  Stick().position = {0.9f, 0.9f, 0};
  Start();
  h.Step();  // publishes the reading
  Stick().attached = false;
  // A reading different from the published one, so that the last check would notice if the
  // detached joystick were still read out. The position output must keep its values from the last
  // good step.
  Stick().position = {-0.3f, 0, 0};
  for (int frame = 0; frame < 2; ++frame) {
    h.Step();
    EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
    EXPECT_EQ(h.ConsoleLines(), Names{"Joystick not attached"});
    EXPECT_TRUE(h.FiredOutputs().empty());
    EXPECT_TRUE(h.WrittenOutputParameters().empty());
    ExpectVector3(h.Output<LuVector3>(JW_POUT_POSITION), {0.9f, 0.9f, 0});
  }
}

// Joystick 0 is attached too but at rest, so Axis X can fire only if the number given as input is
// used.
TEST_F(JoystickWaiterTest, JoystickNumberChoosesTheJoystick) {
  h.SetInputParameter(0, "3");
  Stick(3).attached = true;
  Stick(3).position = {0.9f, 0, 0};
  Start();
  EXPECT_EQ(StepFired(), std::vector<int>{1});
}

TEST_F(JoystickWaiterTest, MissingInputManagerReportsEachFrame) {
  h.ctx.SetInputManagerPresent(false);
  Start();
  for (int frame = 0; frame < 2; ++frame) {
    h.Step();
    EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
    EXPECT_EQ(h.ConsoleLines(), Names{"Can't get the Input Manager"});
    EXPECT_TRUE(h.FiredOutputs().empty());
    EXPECT_TRUE(h.WrittenOutputParameters().empty());
  }
}

// This test stands outside the fixture because its block has to be created without an owner, which
// the second argument asks for.
TEST(JoystickWaiter, WithoutOwnerGivesOwnerErrorSilently) {
  BlockHarness h(CreateJoystickWaiterDeclaration, false);
  h.device.Joystick(0)->attached = true;
  h.Activate(JW_IN_ON);
  h.Step();
  EXPECT_EQ(h.Result(), BR_OWNER_ERROR);
  EXPECT_TRUE(h.ConsoleLines().empty());
  EXPECT_TRUE(h.FiredOutputs().empty());
  EXPECT_TRUE(h.WrittenOutputParameters().empty());
}

// The stick is pushed beyond its threshold, so a step that went on to read it would have fired
// Axis X and written the outputs.
TEST_F(JoystickWaiterTest, OffStopsBeforeReadingTheJoystick) {
  Stick().position = {0.9f, 0, 0};
  h.Activate(JW_IN_ON);
  h.Activate(JW_IN_OFF);
  h.Step();
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_FALSE(h.behavior->IsInputActive(JW_IN_OFF));
  EXPECT_TRUE(h.behavior->IsInputActive(JW_IN_ON)) << "the block never clears On";
  EXPECT_TRUE(h.FiredOutputs().empty());
  EXPECT_TRUE(h.WrittenOutputParameters().empty());
}

// --- Saved instances.

// A saved instance as an earlier version wrote it: ten fixed outputs.
TQSavedBehavior VersionOneSave(BlockHarness& h) {
  // Starts from a save of the current block, so the settings keep their present values, among them
  // the sensitivity of "0.5,0.1,0.5". The version number and the list of outputs are what is
  // replaced.
  TQSavedBehavior saved = h.ctx.SaveBehavior(h.behavior);
  saved.version = 0x00010000;
  saved.outputs.clear();
  for (const char* name : {"Up", "Down", "Left", "Right", "Button 1", "Button 2", "Button 3",
                           "Button 4", "Button 5", "Button 6"}) {
    saved.outputs.push_back({name, 0});
  }
  return saved;
}

TEST_F(JoystickWaiterTest, OldInstanceRunsVersionOne) {
  std::string error;
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, VersionOneSave(h), &error), TQ_OK) << error;
  // The version in the save decides which function the loaded block runs.
  EXPECT_EQ(h.behavior->GetFunction(), &JoystickWaiterVersion1);
  ASSERT_EQ(h.behavior->GetOutputCount(), 10);

  // Version 1 tests x against the first component, y against the second
  // ("0.5,0.1,0.5"), and has no idle output.
  struct Case {
    const char* what;
    LuVector3 position;
    uint32_t buttons;
    std::vector<int> fired;
  };
  // Output indexes follow the saved names: 0 to 3 are up, down, left and right, 4 to 9 are buttons
  // 1 to 6. The mask 0x8000007F holds buttons 1 to 7 and 32, of which six have an output. At rest
  // the list is empty, where the current version would fire Idle.
  const Case cases[] = {
      {"at rest", {0, 0, 0}, 0, {}},
      {"up", {0, -0.2f, 0}, 0, {0}},
      {"down", {0, 0.2f, 0}, 0, {1}},
      {"y exactly at its threshold", {0, 0.1f, 0}, 0, {}},
      {"x below its threshold", {0.2f, 0, 0}, 0, {}},
      {"left", {-0.6f, 0, 0}, 0, {2}},
      {"right", {0.6f, 0, 0}, 0, {3}},
      {"NaN", {kNaN, kNaN, 0}, 0, {}},
      {"buttons 1 to 6; 7 and 32 have no output", {0, 0, 0}, 0x8000007Fu, {4, 5, 6, 7, 8, 9}},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stick().position = c.position;
    Stick().buttons = c.buttons;
    EXPECT_EQ(StepFired(), c.fired);
    EXPECT_EQ(h.Result(), BR_AGAIN);
  }
}

// Rotation, sliders and point of view are far from rest, yet no output fires: version 1 passes
// these readings on but judges just x, y and the buttons.
TEST_F(JoystickWaiterTest, OldInstancePublishesReadingsWithoutComparing) {
  std::string error;
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, VersionOneSave(h), &error), TQ_OK) << error;
  Stick().rotation = {1, 2, 3};
  Stick().sliders = {0.5f, 0.25f};
  Stick().pointOfView = 18000.0f;
  Start();
  h.Step();
  ExpectVector3(h.Output<LuVector3>(JW_POUT_ROTATION), {1, 2, 3});
  EXPECT_EQ(h.Output<LuVector2>(JW_POUT_SLIDERS).x, 0.5f);
  EXPECT_EQ(h.Output<LuVector2>(JW_POUT_SLIDERS).y, 0.25f);
  EXPECT_EQ(h.Output<float>(JW_POUT_POV), 18000.0f);
  EXPECT_TRUE(h.FiredOutputs().empty());
}

// The same edits on a current block would give Idle and 32 buttons. A version 1 block keeps its
// ten outputs, whose fixed positions its function relies on.
TEST_F(JoystickWaiterTest, OldInstanceKeepsItsOutputsThroughSettingsEdits) {
  std::string error;
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, VersionOneSave(h), &error), TQ_OK) << error;
  const Names names = h.OutputNames();
  h.EditSetting(JW_SET_AXIS_OUTPUTS, "0");
  h.EditSetting(JW_SET_BUTTON_OUTPUTS, "4294967295");
  EXPECT_EQ(h.OutputNames(), names);
}

TEST_F(JoystickWaiterTest, OldInstanceFailsLikeTheCurrentOne) {
  std::string error;
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, VersionOneSave(h), &error), TQ_OK) << error;
  Stick().attached = false;
  Start();
  h.Step();
  EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
  EXPECT_EQ(h.ConsoleLines(), Names{"Joystick not attached"});
  // The joystick is still detached, so a result of BR_DONE shows that Off is handled before the
  // joystick is looked at, as in the current version.
  h.Activate(JW_IN_OFF);
  h.Step();
  EXPECT_EQ(h.Result(), BR_DONE);
}

// The edited layout differs from the default one, so equal names after loading show that the saved
// layout came back. The counterpart to the old saves: the current version number keeps the current
// function.
TEST_F(JoystickWaiterTest, CurrentInstanceReloadsUnchanged) {
  h.EditSetting(JW_SET_AXIS_OUTPUTS, "Pov");
  const Names names = h.OutputNames();
  std::string error;
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, h.ctx.SaveBehavior(h.behavior), &error), TQ_OK) << error;
  EXPECT_EQ(h.behavior->GetFunction(), &JoystickWaiter);
  EXPECT_EQ(h.OutputNames(), names);
}

}  // namespace
