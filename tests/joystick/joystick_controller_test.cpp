// Joystick Controller and the standard joystick message set: buttons 1 to 6
// and the four directions sent to the target, owner as sender, every frame
// while they hold, in a fixed order.
#include "blocks/joystick/joystick_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/messages/joystick_messages.h"
#include "support/block_harness.h"

namespace {

// Ordered comparisons with NaN are false, which is what makes both the reading and the threshold
// cases below send nothing.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

using Names = std::vector<std::string>;

// Runs the block in a harness with joystick 0 attached. Tests change the device or the parameters,
// step a frame, then look at messages, result and outputs.
class JoystickControllerTest : public ::testing::Test {
 protected:
  JoystickControllerTest() { Stick().attached = true; }

  // Returns a reference into the simulated device, so a change made through it is what the block
  // reads on its next step.
  TQJoystickSnapshot& Stick(int joystick = 0) { return *h.device.Joystick(joystick); }
  // Advances the block by one frame on each call, so calling it twice tests two frames and not the
  // same one again.
  Names StepMessages() {
    h.Step();
    return h.MessageNames();
  }
  // The identifier table as the instance holds it.
  std::vector<int32_t> Identifiers() {
    std::vector<int32_t> ids(JOYSTICK_MESSAGE_COUNT, -1);
    TQParameterLocal* local = h.behavior->GetLocalParameter(JC_LOCAL_MESSAGES);
    // A missing or wrongly sized table gives an empty vector, so the copy below never reads past
    // the stored data and the callers' comparisons fail.
    if (!local || local->GetDataSize() != JOYSTICK_MESSAGE_TABLE_SIZE) return {};
    std::memcpy(ids.data(), local->GetReadDataPtr(), JOYSTICK_MESSAGE_TABLE_SIZE);
    return ids;
  }
  // Asking for a name that is already registered returns its existing identifier, so this gives
  // the numbers an up-to-date table must hold.
  std::vector<int32_t> RegisteredNow() {
    std::vector<int32_t> ids;
    for (const char* name : JOYSTICK_MESSAGE_NAMES) {
      ids.push_back(h.ctx.GetMessageManager()->AddMessageType(name));
    }
    return ids;
  }

  // Members are built before the constructor's body runs, so the device already exists when that
  // body attaches the joystick.
  BlockHarness h{CreateJoystickControllerDeclaration};
};

TEST(JoystickMessages, TenNamesInTheirOrder) {
  const Names names(JOYSTICK_MESSAGE_NAMES, JOYSTICK_MESSAGE_NAMES + JOYSTICK_MESSAGE_COUNT);
  EXPECT_EQ(names,
            (Names{"Joy_Left", "Joy_Right", "Joy_Up", "Joy_Down", "Joy_Button1", "Joy_Button2",
                   "Joy_Button3", "Joy_Button4", "Joy_Button5", "Joy_Button6"}));
}

TEST_F(JoystickControllerTest, CreateFillsTheTableWithTheManagersIdentifiers) {
  const std::vector<int32_t> ids = Identifiers();
  ASSERT_EQ(ids.size(), 10u);
  EXPECT_EQ(ids, RegisteredNow());
  // Registered in index order, so the numbers follow each other.
  for (int i = 1; i < JOYSTICK_MESSAGE_COUNT; ++i) EXPECT_EQ(ids[i], ids[0] + i);
}

TEST_F(JoystickControllerTest, RegisteringTheSetTwiceGivesTheSameIdentifiers) {
  // Both instances live in one context and so share its message manager; registering the ten names
  // again must not hand out new numbers.
  TQBehavior* second = h.ctx.CreateBehavior(h.declaration.get(), "Second");
  ASSERT_TRUE(second);
  std::vector<int32_t> theirs(JOYSTICK_MESSAGE_COUNT);
  second->GetLocalParameterValue(JC_LOCAL_MESSAGES, theirs.data());
  EXPECT_EQ(theirs, Identifiers());
}

TEST_F(JoystickControllerTest, LoadReplacesAStaleTable) {
  // Numbers saved by another run mean nothing to this message manager.
  TQSavedBehavior saved = h.ctx.SaveBehavior(h.behavior);
  for (TQSavedParameter& local : saved.locals) {
    // Every 32-bit entry becomes 0x7F7F7F7F, so a load that kept the saved bytes can't match the
    // manager's identifiers.
    if (local.type == PTYPE_VOIDBUF) local.data.assign(JOYSTICK_MESSAGE_TABLE_SIZE, 0x7F);
  }
  std::string error;
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, saved, &error), TQ_OK) << error;
  EXPECT_EQ(Identifiers(), RegisteredNow());
}

TEST_F(JoystickControllerTest, AtRestSendsNothingAndPublishesThePosition) {
  // Quarters are exact in binary, so the outputs can be compared for equality. The position is
  // published even though no message goes out.
  Stick().position = {0.25f, -0.25f, 0.75f};
  h.Activate(JC_IN_ON);
  // One activation covers both frames: the block returns BR_AGAIN and writes its position again
  // each time.
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_TRUE(StepMessages().empty()) << "frame " << frame;
    EXPECT_EQ(h.Result(), BR_AGAIN);
    EXPECT_EQ(h.WrittenOutputParameters(), std::vector<int>{JC_POUT_POSITION});
    const auto position = h.Output<LuVector3>(JC_POUT_POSITION);
    EXPECT_EQ(position.x, 0.25f);
    EXPECT_EQ(position.y, -0.25f);
    EXPECT_EQ(position.z, 0.75f);
  }
}

TEST_F(JoystickControllerTest, DirectionsHoldBeyondTheirThresholdsOnly) {
  struct Case {
    const char* what;
    LuVector3 sensitivity;
    LuVector3 position;
    Names sent;
  };
  // A direction needs a reading strictly past its threshold: 0.5 against 0.5 sends nothing, 0.51
  // sends Joy_Right. With a threshold of -0.2 and a reading of 0, both 0 > -0.2 and 0 < 0.2 are
  // true, so left and right go out together.
  const Case cases[] = {
      {"x exactly at the threshold", {0.5f, 0.5f, 0.5f}, {0.5f, 0, 0}, {}},
      {"x exactly at the negative threshold", {0.5f, 0.5f, 0.5f}, {-0.5f, 0, 0}, {}},
      {"x just beyond", {0.5f, 0.5f, 0.5f}, {0.51f, 0, 0}, {"Joy_Right"}},
      {"x just beyond, negative", {0.5f, 0.5f, 0.5f}, {-0.51f, 0, 0}, {"Joy_Left"}},
      {"up is negative y", {0.5f, 0.5f, 0.5f}, {0, -0.8f, 0}, {"Joy_Up"}},
      {"down is positive y", {0.5f, 0.5f, 0.5f}, {0, 0.8f, 0}, {"Joy_Down"}},
      {"each axis has its own threshold", {0.9f, 0.1f, 0.5f}, {0.5f, 0.5f, 0}, {"Joy_Down"}},
      {"z of the sensitivity changes nothing", {0.5f, 0.5f, -1}, {0, 0, 0.9f}, {}},
      {"zero threshold, zero reading", {0, 0, 0}, {0, 0, 0}, {}},
      {"zero threshold, tiny readings", {0, 0, 0}, {1e-6f, -1e-6f, 0}, {"Joy_Up", "Joy_Right"}},
      {"negative threshold sends both ways",
       {-0.2f, 0.5f, 0.5f},
       {0, 0, 0},
       {"Joy_Left", "Joy_Right"}},
      {"NaN readings never send", {0.5f, 0.5f, 0.5f}, {kNaN, kNaN, 0}, {}},
      {"NaN thresholds never send", {kNaN, kNaN, 0.5f}, {0.9f, -0.9f, 0}, {}},
  };
  // Activated once for all cases: sensitivity and position change while the block runs, so it must
  // read both afresh each frame.
  h.Activate(JC_IN_ON);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.behavior->SetLocalParameterValue(JC_SET_SENSITIVITY, &c.sensitivity);
    Stick().position = c.position;
    // The second frame shows that a held direction is sent again and not just when it starts.
    for (int frame = 0; frame < 2; ++frame) {
      EXPECT_EQ(StepMessages(), c.sent) << "frame " << frame;
    }
  }
}

TEST_F(JoystickControllerTest, SensitivitySettingIsRead) {
  // The reading of 0.9 stays below this x threshold of 0.95, so it sends nothing.
  h.SetLocal(JC_SET_SENSITIVITY, "0.95,0.5,0.5");
  Stick().position = {0.9f, 0, 0};
  h.Activate(JC_IN_ON);
  EXPECT_TRUE(StepMessages().empty());
}

TEST_F(JoystickControllerTest, SendsButtonsThenUpDownLeftRight) {
  Stick().buttons = 1u | 4u;  // buttons 1 and 3
  Stick().position = {0.9f, -0.9f, 0};
  h.Activate(JC_IN_ON);
  // Buttons come first in number order, then the vertical direction, then the horizontal one; this
  // differs from the table, where left and right precede up and down.
  EXPECT_EQ(StepMessages(), (Names{"Joy_Button1", "Joy_Button3", "Joy_Up", "Joy_Right"}));
  for (const TQMessage& m : h.Messages()) {
    EXPECT_EQ(m.receiver, h.target);
    EXPECT_EQ(m.sender, h.owner);
  }
}

TEST_F(JoystickControllerTest, OnlyButtonsOneToSixHaveMessages) {
  // With all 32 bits set, only the lowest six may turn into messages.
  Stick().buttons = 0xFFFFFFFFu;
  Stick().position = {-0.9f, 0.9f, 0};
  h.Activate(JC_IN_ON);
  EXPECT_EQ(StepMessages(), (Names{"Joy_Button1", "Joy_Button2", "Joy_Button3", "Joy_Button4",
                                   "Joy_Button5", "Joy_Button6", "Joy_Down", "Joy_Left"}));
  Stick().buttons = 0xFFFFFFC0u;  // buttons 7 to 32
  Stick().position = {0, 0, 0};
  EXPECT_TRUE(StepMessages().empty());
}

TEST_F(JoystickControllerTest, MissingJoystickSendsNothingAndKeepsThePosition) {
  Stick().position = {0.9f, 0, 0};
  h.Activate(JC_IN_ON);
  // One good frame publishes 0.9, so the loop can tell a kept output from one that was never
  // written.
  h.Step();
  Stick().attached = false;
  // A pressed button in the detached snapshot would send Joy_Button1 if the block still used its
  // contents.
  Stick().buttons = 1;
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_TRUE(StepMessages().empty());
    EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
    EXPECT_EQ(h.ConsoleLines(), Names{"Joystick not attached"});
    // The old position stays readable, but the output is not written again.
    EXPECT_TRUE(h.WrittenOutputParameters().empty());
    EXPECT_EQ(h.Output<LuVector3>(JC_POUT_POSITION).x, 0.9f);
  }
}

TEST_F(JoystickControllerTest, JoystickNumberChoosesTheJoystick) {
  h.SetInputParameter(0, "2");
  Stick(2).attached = true;
  Stick(2).buttons = 2;
  // Joystick 0 is attached as well and holds another button, so reading the wrong device would
  // show as Joy_Button1.
  Stick(0).buttons = 1;
  h.Activate(JC_IN_ON);
  EXPECT_EQ(StepMessages(), Names{"Joy_Button2"});
}

TEST_F(JoystickControllerTest, MissingInputManagerReportsEachFrame) {
  h.ctx.SetInputManagerPresent(false);
  h.Activate(JC_IN_ON);
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_TRUE(StepMessages().empty());
    EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
    // The same single line is expected in both frames, so the error is neither reported once only
    // nor piled up.
    EXPECT_EQ(h.ConsoleLines(), Names{"Can't get the Input Manager"});
  }
}

TEST_F(JoystickControllerTest, WithoutTargetGivesOwnerErrorSilently) {
  h.behavior->SetTarget(nullptr);
  Stick().buttons = 1;
  h.Activate(JC_IN_ON);
  EXPECT_TRUE(StepMessages().empty());
  // The missing target ends the frame before anything is sent, logged or written, with a button
  // held to prove it.
  EXPECT_EQ(h.Result(), BR_OWNER_ERROR);
  EXPECT_TRUE(h.ConsoleLines().empty());
  EXPECT_TRUE(h.WrittenOutputParameters().empty());
}

TEST_F(JoystickControllerTest, WithoutOwnerStillSendsToTheTarget) {
  h.behavior->SetOwner(nullptr);
  Stick().buttons = 1;
  h.Activate(JC_IN_ON);
  EXPECT_EQ(StepMessages(), Names{"Joy_Button1"});
  EXPECT_EQ(h.Messages()[0].receiver, h.target);
  // The owner serves only as the sender here, so losing it leaves a null sender and doesn't stop
  // the message.
  EXPECT_EQ(h.Messages()[0].sender, nullptr);
}

TEST_F(JoystickControllerTest, OffWinsOverOn) {
  Stick().buttons = 1;
  h.Activate(JC_IN_ON);
  // Both inputs are active in the same frame. Off must end the block before the held button is
  // sent, and it is cleared on the way.
  h.Activate(JC_IN_OFF);
  EXPECT_TRUE(StepMessages().empty());
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_FALSE(h.behavior->IsInputActive(JC_IN_OFF));
  EXPECT_TRUE(h.behavior->IsInputActive(JC_IN_ON)) << "the block never clears On";
  EXPECT_TRUE(h.WrittenOutputParameters().empty());
}

TEST_F(JoystickControllerTest, OtherCallbackCodesLeaveTheTableAlone) {
  // Only create and load register the set; a table that other codes rewrote
  // would show up here as fresh identifiers.
  std::vector<uint8_t> stale(JOYSTICK_MESSAGE_TABLE_SIZE, 0x7F);
  h.behavior->SetLocalParameterValue(JC_LOCAL_MESSAGES, stale.data(), JOYSTICK_MESSAGE_TABLE_SIZE);
  for (uint32_t code : {CB_PRERESET, CB_RESET, CB_EDITED, CB_SETTINGS_EDITED, CB_POSTCREATE}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(h.behavior->CallCallback(code), 0);
    TQParameterLocal* local = h.behavior->GetLocalParameter(JC_LOCAL_MESSAGES);
    ASSERT_EQ(local->GetDataSize(), JOYSTICK_MESSAGE_TABLE_SIZE);
    // Compares the raw bytes, so even one rewritten identifier shows.
    const auto* data = static_cast<const uint8_t*>(local->GetReadDataPtr());
    EXPECT_EQ(std::vector<uint8_t>(data, data + JOYSTICK_MESSAGE_TABLE_SIZE), stale);
  }
}

TEST_F(JoystickControllerTest, InstanceWithoutItsTableSendsNothing) {
  // An instance restored from a layout that lacks the identifier table: there
  // is nothing to send with, and nothing is read past the parameters.
  TQSavedBehavior saved = h.ctx.SaveBehavior(h.behavior);
  // This removes the sensitivity setting along with the table, so the block has to cope without
  // either.
  saved.locals.clear();
  std::string error;
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, saved, &error), TQ_OK) << error;
  Stick().buttons = 1;
  Stick().position = {0.9f, 0, 0};
  h.Activate(JC_IN_ON);
  EXPECT_TRUE(StepMessages().empty());
  // The lack of a table is not an error: the block keeps running and still publishes the position,
  // and only the messages are left out.
  EXPECT_EQ(h.Result(), BR_AGAIN);
  EXPECT_EQ(h.Output<LuVector3>(JC_POUT_POSITION).x, 0.9f);
}

}  // namespace
