// Mouse Waiter driven through the engine with the scripted device: its
// declared layout, the events against the previous frame's readings, the
// window option, the two input layouts and the outputs built from "Outputs".
#include "blocks/mouse/mouse_waiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "support/block_harness.h"
#include "support/case_table.h"

namespace {

using Names = std::vector<std::string>;

// The default layout, by index.
constexpr int OUT_MOVE = 0;
constexpr int OUT_LEFT_DOWN = 1;
constexpr int OUT_LEFT_UP = 2;
constexpr int OUT_RIGHT_DOWN = 3;
constexpr int OUT_RIGHT_UP = 4;
constexpr int OUT_MIDDLE_DOWN = 5;
constexpr int OUT_MIDDLE_UP = 6;
constexpr int OUT_ROLL = 7;

// The device's button numbers. They are neither output indexes nor parameter indexes: the right
// button is 1 here but fires outputs 3 and 4, and its state is written after the middle button's.
constexpr int BUTTON_LEFT = 0;
constexpr int BUTTON_RIGHT = 1;
constexpr int BUTTON_MIDDLE = 2;

// The names that the block gives its outputs when it rebuilds them from the settings, in flag
// order. They differ from the prototype's names in all but the last, "Roll Received".
const Names kReceivedNames = {"Move Received",
                              "Left Button Down Received",
                              "Left Button Up Received",
                              "Right Button Down Received",
                              "Right Button Up Received",
                              "Middle Button Down Received",
                              "Middle Button Up Received",
                              "Roll Received"};

// Each test gets a new waiter in the default layout. It is not started by the fixture, so that a
// test can first change settings or take a manager away; Start then makes (10, 10) the position
// that later frames are compared with.
class MouseWaiterTest : public testing::Test {
 protected:
  // Started with "On", the pointer at rest at (10, 10), one frame run.
  void Start() {
    // The stored position begins at (0, 0), so the frame run here already sees a move. Tests that
    // need a first frame without events put the pointer at (0, 0) and don't use Start.
    h.device.SetMousePosition(10, 10);
    h.Activate(0);
    h.Step();
  }
  // The window option on, the view at (100, 50)-(300, 250) on the screen.
  void UseWindowOption() {
    h.ctx.RenderContext().SetWindowRect(LuRect{100, 50, 300, 250});
    h.SetLocal(MW_LOCAL_INSIDE_WINDOW_ONLY, "TRUE");
  }
  // The position that the block wrote when it last ran, not what the device holds now.
  LuVector2 StoredPosition() { return h.Output<LuVector2>(MW_POUT_POSITION); }

  BlockHarness h{CreateMouseWaiterDeclaration};
};

// The edit selects the same eight events that the prototype has, so the names change only because
// the callback rebuilds the outputs. The inputs keep their names, as the waiter still stays
// active.
TEST_F(MouseWaiterTest, NewInstanceKeepsPrototypeNamesUntilSettingsAreEdited) {
  EXPECT_EQ(h.OutputNames(),
            (Names{"Move", "Left Button Down", "Left Button Up", "Right Button Down",
                   "Right Button Up", "Middle Button Down", "Middle Button Up", "Roll Received"}));
  h.EditSetting(MW_LOCAL_OUTPUTS,
                "Move,Left Button Down,Left Button Up,Right Button Down,Right Button Up,"
                "Middle Button Down,Middle Button Up,Roll Received");
  EXPECT_EQ(h.OutputNames(), kReceivedNames);
  EXPECT_EQ(h.InputNames(), (Names{"On", "Off"}));
}

// The waiter keeps going because it returns BR_AGAIN, not because "On" stays set: the input is
// cleared in the first frame and the block is still called in the following ones.
TEST_F(MouseWaiterTest, RunsFromOnUntilOff) {
  Start();
  EXPECT_EQ(h.Result(), BR_AGAIN);
  EXPECT_FALSE(h.behavior->IsInputActive(0));  // "On" cleared
  for (int frame = 0; frame < 3; ++frame) {
    h.Step();
    EXPECT_EQ(h.Result(), BR_AGAIN);
  }
  h.Activate(1);
  h.Step();
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_FALSE(h.behavior->IsInputActive(1));
  h.device.MoveMouse(5, 5);
  h.Step();
  EXPECT_EQ(h.Result(), -1) << "not called after Off";
}

// A move and a press are waiting in the same frame as "Off". Neither an output nor a parameter may
// show them, which means that "Off" has to be looked at before the mouse is read.
TEST_F(MouseWaiterTest, OffStopsBeforeReadingTheMouse) {
  Start();
  h.device.MoveMouse(5, 0);
  h.device.SetMouseButton(BUTTON_LEFT, true);
  h.Activate(1);
  h.Step();
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_TRUE(h.FiredOutputs().empty());
  EXPECT_TRUE(h.WrittenOutputParameters().empty());
}

TEST_F(MouseWaiterTest, MoveFiresOnEveryChangeInXOrYAndNeverWhileStill) {
  Start();
  struct Case {
    const char* what;
    float dx, dy;
    bool fires;
  };
  // From (10, 10) the stored position goes to (13, 10), then (13, 8), then (13.25, 8.25), and
  // stays there in each still row. A change in one coordinate is enough to fire.
  const Case cases[] = {{"still", 0, 0, false},       {"x only", 3, 0, true},
                        {"still again", 0, 0, false}, {"y only", 0, -2, true},
                        {"both", 0.25f, 0.25f, true}, {"still for long", 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LuVector2 before = StoredPosition();
    h.device.MoveMouse(c.dx, c.dy);
    h.Step();
    EXPECT_EQ(h.Fired(OUT_MOVE), c.fires);
    EXPECT_FLOAT_EQ(StoredPosition().x, before.x + c.dx);
    EXPECT_FLOAT_EQ(StoredPosition().y, before.y + c.dy);
  }
  for (int frame = 0; frame < 5; ++frame) {
    h.Step();
    EXPECT_FALSE(h.Fired(OUT_MOVE)) << "frame " << frame << " without a move";
  }
}

// The comparison itself is covered by the MouseEdgeRules tests. Here the NaN must also survive
// being stored from one frame to the next, as the device isn't touched between the two steps.
TEST_F(MouseWaiterTest, NaNCoordinateCountsAsAMoveEveryFrame) {
  Start();
  h.device.SetMousePosition(std::numeric_limits<float>::quiet_NaN(), 10);
  h.Step();
  EXPECT_TRUE(h.Fired(OUT_MOVE));
  h.Step();  // still NaN: unequal to itself
  EXPECT_TRUE(h.Fired(OUT_MOVE));
}

// Ties a device button to its state parameter and its two outputs. All four are spelled out
// because the orders differ and one can't be computed from another.
struct ButtonCase {
  const char* name;
  int button;
  int pout;
  int downOutput;
  int upOutput;
};

void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name << " button"; }

// WithParamInterface and not TestWithParam: the fixture already brings testing::Test in, and
// TestWithParam would add it a second time.
class MouseWaiterButtons : public MouseWaiterTest,
                           public testing::WithParamInterface<ButtonCase> {};

// The lists are compared whole, so an event of another button fails the test too. The pointer
// rests at (10, 10) after Start, which keeps "Move" out of them.
TEST_P(MouseWaiterButtons, FireDownOnceWhileHeldAndUpOnceOnRelease) {
  const ButtonCase& c = GetParam();
  Start();
  h.device.SetMouseButton(c.button, true);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{c.downOutput});
  // The stored state is only promised to be nonzero while held; no particular value is expected.
  EXPECT_NE(h.Output<int32_t>(c.pout), 0);
  for (int frame = 0; frame < 4; ++frame) {
    h.Step();
    EXPECT_TRUE(h.FiredOutputs().empty()) << "held, frame " << frame;
  }
  h.device.SetMouseButton(c.button, false);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{c.upOutput});
  EXPECT_EQ(h.Output<int32_t>(c.pout), 0);
  h.Step();
  EXPECT_TRUE(h.FiredOutputs().empty());
}

INSTANTIATE_TEST_SUITE_P(
    EachButton, MouseWaiterButtons,
    testing::Values(ButtonCase{"Left", BUTTON_LEFT, MW_POUT_LEFT, OUT_LEFT_DOWN, OUT_LEFT_UP},
                    ButtonCase{"Right", BUTTON_RIGHT, MW_POUT_RIGHT, OUT_RIGHT_DOWN, OUT_RIGHT_UP},
                    ButtonCase{"Middle", BUTTON_MIDDLE, MW_POUT_MIDDLE, OUT_MIDDLE_DOWN,
                               OUT_MIDDLE_UP}),
    CaseName());

// The wheel fires on its value and not on a change of it: the second -120 in a row must fire
// again, unlike a button that stays held.
TEST_F(MouseWaiterTest, WheelFiresOnEveryFrameWithAValueButZero) {
  Start();
  struct Case {
    float wheel;
    bool fires;
  };
  const Case cases[] = {{120, true},    {0, false},
                        {-120, true},   {-120, true},
                        {0.001f, true}, {std::numeric_limits<float>::quiet_NaN(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wheel " << c.wheel);
    // The row with 0 leaves the device alone and so also checks that the 120 of the frame before
    // is gone. NaN is unequal to 0, so its row does turn the wheel.
    if (c.wheel != 0) h.device.TurnWheel(c.wheel);
    h.Step();
    EXPECT_EQ(h.Fired(OUT_ROLL), c.fires);
    const auto stored = h.Output<float>(MW_POUT_WHEEL);
    if (std::isnan(c.wheel)) {
      EXPECT_TRUE(std::isnan(stored));
    } else {
      EXPECT_EQ(stored, c.wheel);
    }
  }
  h.Step();  // the wheel goes back to still
  EXPECT_FALSE(h.Fired(OUT_ROLL));
  EXPECT_EQ(h.Output<float>(MW_POUT_WHEEL), 0.0f);
}

TEST_F(MouseWaiterTest, WritesEveryOutputParameterEachFrame) {
  Start();
  EXPECT_EQ(h.WrittenOutputParameters(),
            (std::vector<int>{MW_POUT_POSITION, MW_POUT_WHEEL, MW_POUT_LEFT, MW_POUT_MIDDLE,
                              MW_POUT_RIGHT}));
  // Nothing has changed since the last frame, yet all five parameters are written again.
  h.Step();
  EXPECT_EQ(h.WrittenOutputParameters().size(), 5u);
}

// Each row presses and turns in one frame and releases in the next at the same point, so down,
// roll and up are all tested against the same edge.
TEST_F(MouseWaiterTest, WindowOptionCountsEdgesAsInsideForButtonsAndWheel) {
  UseWindowOption();
  Start();
  struct Case {
    const char* where;
    float x, y;
    bool fires;
  };
  const Case cases[] = {{"centre", 200, 150, true},        {"left edge", 100, 150, true},
                        {"right edge", 300, 150, true},    {"top edge", 200, 50, true},
                        {"bottom edge", 200, 250, true},   {"bottom right", 300, 250, true},
                        {"left of it", 99.5f, 150, false}, {"right of it", 300.5f, 150, false},
                        {"above", 200, 49.5f, false},      {"below", 200, 250.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    h.device.SetMousePosition(c.x, c.y);
    h.device.SetMouseButton(BUTTON_LEFT, true);
    h.device.TurnWheel(1);
    h.Step();
    EXPECT_EQ(h.Fired(OUT_LEFT_DOWN), c.fires);
    EXPECT_EQ(h.Fired(OUT_ROLL), c.fires);
    // The release also puts the stored state back to up. Without it the next row would start with
    // a held button and see no press.
    h.device.SetMouseButton(BUTTON_LEFT, false);
    h.Step();
    EXPECT_EQ(h.Fired(OUT_LEFT_UP), c.fires);
  }
}

// The option holds back outputs, not the stored state. Held outside and still held inside is
// therefore no edge, while the release inside is one, so an up can fire without a down before it.
// Blocks linked to these outputs can't count on pairs.
TEST_F(MouseWaiterTest, WindowOptionRemembersPressOutsideAndReportsReleaseInside) {
  UseWindowOption();
  Start();  // pointer at (10, 10): outside
  h.device.SetMouseButton(BUTTON_RIGHT, true);
  h.Step();
  EXPECT_FALSE(h.Fired(OUT_RIGHT_DOWN));
  EXPECT_NE(h.Output<int32_t>(MW_POUT_RIGHT), 0) << "state stored while blocked";
  h.device.SetMousePosition(200, 150);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{OUT_MOVE}) << "no late button-down";
  h.device.SetMouseButton(BUTTON_RIGHT, false);
  h.Step();
  EXPECT_TRUE(h.Fired(OUT_RIGHT_UP));
}

// Only buttons and wheel are held back by the option; a move is reported wherever the pointer is.
TEST_F(MouseWaiterTest, WindowOptionLeavesMoveFiringOutside) {
  UseWindowOption();
  Start();
  h.device.MoveMouse(5, 5);  // (15, 15): still outside
  h.Step();
  EXPECT_TRUE(h.Fired(OUT_MOVE));
}

TEST_F(MouseWaiterTest, WindowOptionComparesInScreenCoordinates) {
  // The window's own coordinates put (20, 20) inside a 200 x 200 view; the
  // screen puts it outside the view that starts at (100, 50).
  UseWindowOption();
  Start();
  h.device.SetMousePosition(20, 20);
  h.device.SetMouseButton(BUTTON_LEFT, true);
  h.Step();
  EXPECT_FALSE(h.Fired(OUT_LEFT_DOWN));
}

// The rectangle is set and the option turned on before the context goes away, so only its absence
// can let the events at (10, 10) through. With no view to compare with, the waiter reports
// everything and carries on without an error.
TEST_F(MouseWaiterTest, WindowOptionWithoutRenderContextSuppressesNothing) {
  UseWindowOption();
  h.ctx.SetRenderContextPresent(false);
  Start();  // (10, 10) would be outside the view
  h.device.SetMouseButton(BUTTON_MIDDLE, true);
  h.device.TurnWheel(-1);
  h.Step();
  EXPECT_TRUE(h.Fired(OUT_MIDDLE_DOWN));
  EXPECT_TRUE(h.Fired(OUT_ROLL));
  EXPECT_EQ(h.Result(), BR_AGAIN);
}

TEST_F(MouseWaiterTest, WithoutInputManagerReportsAndLeavesParametersAlone) {
  h.ctx.SetInputManagerPresent(false);
  h.device.SetMouseButton(BUTTON_LEFT, true);
  h.Activate(0);
  h.Step();
  EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
  EXPECT_EQ(h.ConsoleLines(), Names{"Can't get the Input Manager"});
  EXPECT_FALSE(h.behavior->IsInputActive(0));
  EXPECT_TRUE(h.WrittenOutputParameters().empty());
  EXPECT_TRUE(h.FiredOutputs().empty());
  // No new activation comes before this step: the failed frame cleared "On" but didn't end the
  // waiter.
  h.Step();  // reported each time
  EXPECT_EQ(h.ConsoleLines(), Names{"Can't get the Input Manager"});
}

// A one-shot waiter runs on through frames without events and ends with the first that has some,
// but only after firing all of them: the move must not hide the press that comes in the same
// frame.
TEST_F(MouseWaiterTest, OneShotFinishesOnFirstFrameWithAnEventFiringAllOfThem) {
  h.EditSetting(MW_LOCAL_STAY_ACTIVE, "FALSE");
  EXPECT_EQ(h.InputNames(), Names{"In"});
  h.device.SetMousePosition(0, 0);  // where the stored position starts: no move
  h.Activate(0);
  h.Step();
  EXPECT_EQ(h.Result(), BR_AGAIN) << "nothing happened";
  h.Step();
  EXPECT_EQ(h.Result(), BR_AGAIN) << "still nothing";
  h.device.MoveMouse(1, 0);
  h.device.SetMouseButton(BUTTON_LEFT, true);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), (std::vector<int>{OUT_MOVE, OUT_LEFT_DOWN}));
  EXPECT_EQ(h.Result(), BR_DONE);
  // A running waiter would fire "Left Button Up" for this release.
  h.device.SetMouseButton(BUTTON_LEFT, false);
  h.Step();
  EXPECT_EQ(h.Result(), -1) << "finished";
}

TEST_F(MouseWaiterTest, OneShotDoesNotLookAtInputOne) {
  // "Stay Active" turned off without the callback: the pins are still "On"
  // and "Off", but a one-shot waiter has no "Off" to obey.
  h.SetLocal(MW_LOCAL_STAY_ACTIVE, "FALSE");
  // Keeps the first frame free of a move, which would end the one-shot waiter with BR_DONE and
  // hide what this test looks for.
  h.device.SetMousePosition(0, 0);
  h.Activate(0);
  h.Activate(1);
  h.Step();
  EXPECT_EQ(h.Result(), BR_AGAIN);
  EXPECT_TRUE(h.behavior->IsInputActive(1));
  // The five writes show that the block read the mouse in spite of the active input 1, where a
  // waiter with "Off" would have stopped before that.
  EXPECT_EQ(h.WrittenOutputParameters().size(), 5u);
}

// The callback must rebuild the inputs in both directions: "On" and "Off" become the single "In",
// then two inputs again.
TEST_F(MouseWaiterTest, StayActiveTurnedBackOnRestoresOff) {
  h.EditSetting(MW_LOCAL_STAY_ACTIVE, "FALSE");
  h.EditSetting(MW_LOCAL_STAY_ACTIVE, "TRUE");
  EXPECT_EQ(h.InputNames(), (Names{"On", "Off"}));
}

// An output's index is the number of selected events with lower bits, whatever the order of the
// text: "Roll Received,Move" puts the move at 0 and the roll at 1. The rows edit one and the same
// block, so outputs are added as well as removed, from none up to all eight in the last step.
TEST_F(MouseWaiterTest, OutputsBuiltFromFlagsInBitOrder) {
  struct Case {
    const char* flags;
    Names outputs;
  };
  const Case cases[] = {
      {"Roll Received", {"Roll Received"}},
      {"Roll Received,Move", {"Move Received", "Roll Received"}},
      {"Middle Button Up,Right Button Down",
       {"Right Button Down Received", "Middle Button Up Received"}},
      {"0", {}},
      {"255", kReceivedNames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    h.EditSetting(MW_LOCAL_OUTPUTS, c.flags);
    EXPECT_EQ(h.OutputNames(), c.outputs);
  }
}

// With one event selected, index 0 belongs to the wheel. A move fired at its default index 0 would
// show up here as a false roll.
TEST_F(MouseWaiterTest, WheelOnlyOutputFiresAtIndexZero) {
  h.EditSetting(MW_LOCAL_OUTPUTS, "Roll Received");
  Start();
  h.device.MoveMouse(4, 4);
  h.device.SetMouseButton(BUTTON_LEFT, true);
  h.Step();
  EXPECT_TRUE(h.FiredOutputs().empty());
  h.device.TurnWheel(1);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{0});
}

// What ends a one-shot waiter is an event that has an output, not the event alone. With none
// selected it runs until something else stops it.
TEST_F(MouseWaiterTest, NoOutputsMeansOneShotNeverFinishes) {
  h.EditSetting(MW_LOCAL_OUTPUTS, "0");
  h.EditSetting(MW_LOCAL_STAY_ACTIVE, "FALSE");
  Start();
  for (int frame = 0; frame < 3; ++frame) {
    h.device.MoveMouse(1, 1);
    // Down, up, down over the three frames, so each of them has a button edge besides the move and
    // the turn.
    h.device.SetMouseButton(BUTTON_LEFT, frame % 2 == 0);
    h.device.TurnWheel(1);
    h.Step();
    EXPECT_TRUE(h.FiredOutputs().empty());
    EXPECT_EQ(h.Result(), BR_AGAIN);
  }
}

// Links stay with the pin at an index and don't follow the event. Output 1 was "Left Button Down"
// and is now "Right Button Down Received", so whatever was linked to the left press now runs on
// the right one.
TEST_F(MouseWaiterTest, TurningLeftFlagsOffRenamesInPlaceKeepingLinks) {
  std::unique_ptr<TQObjectDeclaration> other(CreateMouseDisplacementDeclaration());
  TQBehavior* reader = h.ctx.CreateBehavior(other.get(), "reader");
  ASSERT_NE(reader, nullptr);
  std::vector<TQBehaviorIO*> pins;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(h.ctx.LinkPins(h.behavior, i, reader, 0), TQ_OK);
    pins.push_back(h.behavior->GetOutput(i));
  }
  h.EditSetting(MW_LOCAL_OUTPUTS,
                "Move,Right Button Down,Right Button Up,Middle Button Down,Middle Button Up,"
                "Roll Received");
  EXPECT_EQ(h.OutputNames(),
            (Names{"Move Received", "Right Button Down Received", "Right Button Up Received",
                   "Middle Button Down Received", "Middle Button Up Received", "Roll Received"}));
  // Up to 6 and not 8: two outputs are removed by the edit, and the pointers kept for indexes 6
  // and 7 must not be used any more.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(testing::Message() << "output " << i);
    EXPECT_EQ(h.behavior->GetOutput(i), pins[i]) << "the same pin, renamed";
    EXPECT_EQ(h.behavior->GetOutput(i)->GetLinks().size(), 1u);
  }
  // The right button now fires the output at index 1.
  Start();
  h.device.SetMouseButton(BUTTON_RIGHT, true);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{1});
}

TEST_F(MouseWaiterTest, MissingOutputSkipsItsEventOnly) {
  // Outputs taken away around the callback: the layout says eight, the block
  // has six. Events past the end are skipped; the others fire as laid out.
  Start();
  // The higher index goes first. Deleting 6 before 7 would move "Roll Received" down to 6 and
  // leave nothing at 7 to delete.
  h.behavior->DeleteOutput(OUT_ROLL);
  h.behavior->DeleteOutput(OUT_MIDDLE_UP);
  h.device.TurnWheel(1);
  h.device.MoveMouse(1, 0);
  h.device.SetMouseButton(BUTTON_MIDDLE, true);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), (std::vector<int>{OUT_MOVE, OUT_MIDDLE_DOWN}));
  EXPECT_EQ(h.Result(), BR_AGAIN);
}

// The parameter is the callback code, so that both kinds of reset are held to the same result.
class MouseWaiterReset : public MouseWaiterTest, public testing::WithParamInterface<uint32_t> {};

// The buttons are forgotten but the position is not. After the restart the three held buttons look
// newly pressed, while a pointer still at (17, 13) gives no move; a reset that cleared the
// position too would add OUT_MOVE to the last list.
TEST_P(MouseWaiterReset, ForgetsButtonsSoAHeldButtonFiresDownAgain) {
  Start();
  h.device.SetMouseButton(BUTTON_LEFT, true);
  h.device.SetMouseButton(BUTTON_RIGHT, true);
  h.device.SetMouseButton(BUTTON_MIDDLE, true);
  h.device.MoveMouse(7, 3);
  h.Step();
  // "Off" ends the waiter before it reads or writes anything, so the held states of the frame
  // before are still stored when the callback runs.
  h.Activate(1);
  h.Step();  // stopped, buttons stored as held
  ASSERT_NE(h.Output<int32_t>(MW_POUT_LEFT), 0);

  h.behavior->CallCallback(GetParam());
  EXPECT_EQ(h.Output<int32_t>(MW_POUT_LEFT), 0);
  EXPECT_EQ(h.Output<int32_t>(MW_POUT_MIDDLE), 0);
  EXPECT_EQ(h.Output<int32_t>(MW_POUT_RIGHT), 0);
  EXPECT_FLOAT_EQ(StoredPosition().x, 17) << "position kept";
  EXPECT_EQ(h.OutputNames(), kReceivedNames) << "rebuilt from the settings";

  h.Activate(0);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), (std::vector<int>{OUT_LEFT_DOWN, OUT_RIGHT_DOWN, OUT_MIDDLE_DOWN}));
}

INSTANTIATE_TEST_SUITE_P(PreResetAndReset, MouseWaiterReset,
                         testing::Values(CB_PRERESET, CB_RESET));

// "Outputs" is set to "Move" without its callback, so the setting and the pins disagree on
// purpose. A code that rebuilt the outputs would leave one instead of eight, and one that reset
// the buttons would clear the left button's state.
TEST_F(MouseWaiterTest, OtherCallbackCodesChangeNothing) {
  h.SetLocal(MW_LOCAL_OUTPUTS, "Move");
  h.device.SetMouseButton(BUTTON_LEFT, true);
  Start();
  for (uint32_t code : {CB_CREATE, CB_LOAD, CB_EDITED, CB_POSTCREATE, 0u, 31u}) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    EXPECT_EQ(h.behavior->CallCallback(code), 0);
    EXPECT_EQ(h.behavior->GetOutputCount(), 8);
    EXPECT_NE(h.Output<int32_t>(MW_POUT_LEFT), 0);
  }
}

}  // namespace
