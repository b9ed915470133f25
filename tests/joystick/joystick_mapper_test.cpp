// Joystick Mapper and the shared mapping table: bindings of joystick commands
// to messages, the shared callback (re-registering names on load, handing the
// block to the editing manager on edit), and reading bounded by the buffer.
#include "blocks/joystick/joystick_mapper.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/messages/mapping_table.h"
#include "support/block_harness.h"
#include "support/mapper_rig.h"

namespace {

// Steps one mapper block through simulated frames and checks which messages it sends, what it
// returns and what its callback does to the mapping table. A test stores a table of 40-byte
// entries and an entry count in two local parameters, sets the joystick snapshot, activates an
// input and steps. Messages, console lines and written outputs are then read back for that step.
// Table size and count are stored separately, and several tests make them disagree to show that
// the smaller one limits what is used.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

using Names = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so a table or a held button set in one test does
// not reach the next.
class JoystickMapperTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so the device can be reached. Without an
  // attached joystick 0, steps would add the "Joystick not attached" console line that many tests
  // expect to be absent.
  JoystickMapperTest() { Stick().attached = true; }

  // Gives a reference into the device, so what a test writes between two steps is what the next
  // step reads.
  TQJoystickSnapshot& Stick(int joystick = 0) { return *h.device.Joystick(joystick); }

  // Keeps the stored bytes in table_ so that a test can copy them and plant outdated identifiers.
  // With the default count all the given bindings are in use; an explicit count is stored even if
  // it disagrees with the table, such as 5 for two entries. extraBytes lengthens the table beyond
  // its last whole entry.
  void Bind(const std::vector<MappingBinding>& bindings, int count = -1, int extraBytes = 0) {
    table_ = BindMappings(h, bindings, count, extraBytes);
  }
  void Store(const std::vector<uint8_t>& table, int count) { StoreMappingTable(h, table, count); }
  // Copies the bytes out, so a result taken before a callback can still be compared with the table
  // after it.
  std::vector<uint8_t> Table() {
    TQParameterLocal* local = h.behavior->GetLocalParameter(MAPPER_TABLE_LOCAL);
    const auto* data = static_cast<const uint8_t*>(local->GetReadDataPtr());
    std::vector<uint8_t> table(data, data + local->GetDataSize());
    return table;
  }
  // Adding a name that is already known gives its existing identifier, so this also serves to look
  // one up.
  int Register(const char* name) { return h.ctx.GetMessageManager()->AddMessageType(name); }
  // The names are those of this one step: tests that run two frames expect the same short list
  // from each.
  Names StepMessages() {
    h.Step();
    return h.MessageNames();
  }

  BlockHarness h{CreateJoystickMapperDeclaration};
  std::vector<uint8_t> table_;
};

TEST_F(JoystickMapperTest, NewInstanceSendsNothingAndPublishesThePosition) {
  EXPECT_EQ(h.Local<int>(MAPPER_COUNT_LOCAL), 0);
  Stick().position = {0.9f, -0.9f, 0.5f};
  Stick().buttons = 0xFFFFFFFFu;
  h.Activate(JM_IN_ON);
  // The second frame shows that the block keeps running and writes its position again, with the
  // list of written outputs starting afresh for each step.
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_TRUE(StepMessages().empty());
    EXPECT_EQ(h.Result(), BR_AGAIN);
    EXPECT_EQ(h.WrittenOutputParameters(), std::vector<int>{JM_POUT_POSITION});
    const auto position = h.Output<LuVector3>(JM_POUT_POSITION);
    EXPECT_EQ(position.x, 0.9f);
    EXPECT_EQ(position.y, -0.9f);
    EXPECT_EQ(position.z, 0.5f);
  }
}

// Button codes wrap: the bit is (command - 1012) modulo 32, taken as non-negative. For 1000 that
// is -12, which becomes 20, so button 21; for 0 it is -20, which becomes 12, so button 13. INT_MIN
// is a multiple of 32 and lands on the same bit as 0. Directions compare strictly with the
// threshold, so 0.5 against 0.5 does not hold.
TEST_F(JoystickMapperTest, CommandsHoldByTheirRule) {
  struct Case {
    const char* what;
    int32_t command;
    LuVector3 position;
    uint32_t buttons;
    bool sends;
  };
  const Case cases[] = {
      {"button 1 held", JOYSTICK_COMMAND_BUTTON1, {}, 1u, true},
      {"button 1 not held", JOYSTICK_COMMAND_BUTTON1, {}, 2u, false},
      {"button 32 held", JOYSTICK_COMMAND_BUTTON1 + 31, {}, 0x80000000u, true},
      {"1012 + 32 is button 1 again", JOYSTICK_COMMAND_BUTTON1 + 32, {}, 1u, true},
      {"1000 is button 21", 1000, {}, 1u << 20, true},
      {"1000 is not button 1", 1000, {}, 1u, false},
      {"0 is button 13", 0, {}, 1u << 12, true},
      {"the lowest code is button 13", INT_MIN, {}, 1u << 12, true},
      {"the highest code is button 12", INT_MAX, {}, 1u << 11, true},
      {"right, exactly at the threshold", JOYSTICK_COMMAND_RIGHT, {0.5f, 0, 0}, 0, false},
      {"right, just beyond", JOYSTICK_COMMAND_RIGHT, {0.51f, 0, 0}, 0, true},
      {"left, exactly at the threshold", JOYSTICK_COMMAND_LEFT, {-0.5f, 0, 0}, 0, false},
      {"left, just beyond", JOYSTICK_COMMAND_LEFT, {-0.51f, 0, 0}, 0, true},
      {"up is negative y", JOYSTICK_COMMAND_UP, {0, -0.8f, 0}, 0, true},
      {"up is not positive y", JOYSTICK_COMMAND_UP, {0, 0.8f, 0}, 0, false},
      {"down is positive y", JOYSTICK_COMMAND_DOWN, {0, 0.8f, 0}, 0, true},
      {"a direction is not a button", JOYSTICK_COMMAND_RIGHT, {0, 0, 0}, 0xFFFFFFFFu, false},
      {"NaN never holds", JOYSTICK_COMMAND_RIGHT, {kNaN, kNaN, 0}, 0, false},
      {"z plays no part", JOYSTICK_COMMAND_DOWN, {0, 0, 0.9f}, 0, false},
  };
  h.Activate(JM_IN_ON);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case replaces the whole table while the block keeps running, so the new binding has to
    // take effect on the very next step.
    Bind({{c.command, "Go"}});
    Stick().position = c.position;
    Stick().buttons = c.buttons;
    for (int frame = 0; frame < 2; ++frame) {  // level, not edge
      EXPECT_EQ(StepMessages(), c.sends ? Names{"Go"} : Names{}) << "frame " << frame;
    }
  }
}

// Left and right use the x threshold, up and down the y threshold. Left holds when x is below
// minus the threshold, right when x is above it. With x = 0.6 and a threshold of -0.7, both 0.6 <
// 0.7 and 0.6 > -0.7 are true, so both messages go out.
TEST_F(JoystickMapperTest, SensitivityIsReadPerAxis) {
  struct Case {
    const char* what;
    LuVector3 sensitivity;
    Names sent;
  };
  const Case cases[] = {
      {"default", {0.5f, 0.5f, 0.5f}, {"Right", "Down"}},
      {"x raised", {0.7f, 0.5f, 0.5f}, {"Down"}},
      {"y raised", {0.5f, 0.7f, 0.5f}, {"Right"}},
      {"negative sends both ways", {-0.7f, 0.7f, 0.5f}, {"Left", "Right"}},
      {"NaN thresholds never hold", {kNaN, kNaN, 0.5f}, {}},
  };
  Bind({{JOYSTICK_COMMAND_LEFT, "Left"},
        {JOYSTICK_COMMAND_RIGHT, "Right"},
        {JOYSTICK_COMMAND_UP, "Up"},
        {JOYSTICK_COMMAND_DOWN, "Down"}});
  Stick().position = {0.6f, 0.6f, 0};
  h.Activate(JM_IN_ON);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.behavior->SetLocalParameterValue(JM_SET_SENSITIVITY, &c.sensitivity);
    EXPECT_EQ(StepMessages(), c.sent);
  }
}

// Nothing is merged or cut short: two entries may share a command, as "Jump" and "Shout" do, and
// two may share a message. Buttons 1 and 2 are both held, so "Fire" is sent twice, first and last,
// in the places its entries have in the table.
TEST_F(JoystickMapperTest, EntriesAreJudgedOneByOneInTableOrder) {
  Bind({{JOYSTICK_COMMAND_BUTTON1 + 1, "Fire"},
        {JOYSTICK_COMMAND_UP, "Jump"},
        {JOYSTICK_COMMAND_UP, "Shout"},
        {JOYSTICK_COMMAND_BUTTON1, "Fire"}});
  Stick().position = {0, -0.9f, 0};
  Stick().buttons = 1u | 2u;
  h.Activate(JM_IN_ON);
  EXPECT_EQ(StepMessages(), (Names{"Fire", "Jump", "Shout", "Fire"}));
  for (const TQMessage& m : h.Messages()) {
    EXPECT_EQ(m.receiver, h.target);
    EXPECT_EQ(m.sender, h.owner);
  }
}

TEST_F(JoystickMapperTest, MissingJoystickIsReportedButBindingsStillRun) {
  // Joystick 20 does not exist and reads as at rest; a negative threshold
  // makes "left" hold at rest, which shows the bindings are still judged.
  h.SetInputParameter(0, "20");
  // At rest x is 0, and left holds for x below minus the threshold, here 0 < 0.1. The button entry
  // stays silent because no button reads as held.
  const LuVector3 sensitivity{-0.1f, 0.5f, 0.5f};
  h.behavior->SetLocalParameterValue(JM_SET_SENSITIVITY, &sensitivity);
  Bind({{JOYSTICK_COMMAND_LEFT, "Left"}, {JOYSTICK_COMMAND_BUTTON1, "Fire"}});
  h.Activate(JM_IN_ON);
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(StepMessages(), Names{"Left"});
    EXPECT_EQ(h.Result(), BR_AGAIN);
    EXPECT_EQ(h.ConsoleLines(), Names{"Joystick not attached"});
    EXPECT_EQ(h.WrittenOutputParameters(), std::vector<int>{JM_POUT_POSITION});
  }
}

TEST_F(JoystickMapperTest, MissingOwnerOrTargetGivesOwnerErrorSilently) {
  Bind({{JOYSTICK_COMMAND_BUTTON1, "Fire"}});
  Stick().buttons = 1;
  h.Activate(JM_IN_ON);
  for (const char* missing : {"owner", "target"}) {
    SCOPED_TRACE(missing);
    // Each pass also puts the other object back, so exactly one of the two is missing at a time.
    h.behavior->SetOwner(std::string(missing) == "owner" ? nullptr : h.owner);
    h.behavior->SetTarget(std::string(missing) == "target" ? nullptr : h.target);
    EXPECT_TRUE(StepMessages().empty());
    EXPECT_EQ(h.Result(), BR_OWNER_ERROR);
    EXPECT_TRUE(h.ConsoleLines().empty());
    EXPECT_TRUE(h.WrittenOutputParameters().empty());
  }
}

TEST_F(JoystickMapperTest, MissingInputManagerReportsEachFrame) {
  Bind({{JOYSTICK_COMMAND_BUTTON1, "Fire"}});
  // The input is activated once, yet the error is expected on both frames, so a failed step does
  // not stop the block from being called.
  h.ctx.SetInputManagerPresent(false);
  h.Activate(JM_IN_ON);
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_TRUE(StepMessages().empty());
    EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
    EXPECT_EQ(h.ConsoleLines(), Names{"Can't get the Input Manager"});
    EXPECT_TRUE(h.WrittenOutputParameters().empty());
  }
}

// With both inputs active, Off is handled first: it is consumed, the step ends with BR_DONE before
// anything is sent or written, and the pending On stays active.
TEST_F(JoystickMapperTest, OffWinsOverOnAndLeavesOn) {
  Bind({{JOYSTICK_COMMAND_BUTTON1, "Fire"}});
  Stick().buttons = 1;
  h.Activate(JM_IN_ON);
  h.Activate(JM_IN_OFF);
  EXPECT_TRUE(StepMessages().empty());
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_FALSE(h.behavior->IsInputActive(JM_IN_OFF));
  EXPECT_TRUE(h.behavior->IsInputActive(JM_IN_ON));
  EXPECT_TRUE(h.WrittenOutputParameters().empty());
}

// On is consumed by the first step; after that the block runs on because it returned BR_AGAIN.
TEST_F(JoystickMapperTest, OnIsClearedOnceRunning) {
  h.Activate(JM_IN_ON);
  h.Step();
  EXPECT_FALSE(h.behavior->IsInputActive(JM_IN_ON));
  h.Step();  // still called: it asked to be
  EXPECT_EQ(h.Result(), BR_AGAIN);
}

// --- Reading bounded by the buffer.

TEST_F(JoystickMapperTest, OnlyWholeEntriesInsideTheBufferAreUsed) {
  struct Case {
    const char* what;
    int count;
    int extraBytes;
    Names sent;
  };
  const Case cases[] = {
      {"count beyond the buffer", 5, 0, {"One", "Two"}},
      {"a partial third entry", 3, 39, {"One", "Two"}},
      {"count below the buffer", 1, 0, {"One"}},
      {"count zero", 0, 0, {}},
      {"negative count", -3, 0, {}},
      {"lowest count", INT_MIN, 0, {}},
  };
  Stick().buttons = 1;
  h.Activate(JM_IN_ON);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table is stored first and the count of the case written over it afterwards, so the two
    // can disagree.
    Bind({{JOYSTICK_COMMAND_BUTTON1, "One"}, {JOYSTICK_COMMAND_BUTTON1, "Two"}}, 0, c.extraBytes);
    h.behavior->SetLocalParameterValue(MAPPER_COUNT_LOCAL, &c.count);
    EXPECT_EQ(StepMessages(), c.sent);
    EXPECT_EQ(h.Result(), BR_AGAIN);
    EXPECT_TRUE(h.ConsoleLines().empty());  // no identifier read from outside the table
  }
}

TEST_F(JoystickMapperTest, LoadRegistersOnlyEntriesInsideTheBuffer) {
  // Two entries and a count of 5: load rewrites the two identifiers and
  // touches nothing else.
  Bind({{JOYSTICK_COMMAND_BUTTON1, "One"}, {JOYSTICK_COMMAND_BUTTON1, "Two"}}, 5);
  std::vector<uint8_t> stale = table_;
  // 9999 and 9998 stand for identifiers that are out of date; load has to replace them by looking
  // up the names stored beside them.
  SetMappingMessage(stale.data(), 0, 9999);
  SetMappingMessage(stale.data(), 1, 9998);
  Store(stale, 5);
  const int typesBefore = h.ctx.GetMessageManager()->GetMessageTypeCount();

  EXPECT_EQ(h.behavior->CallCallback(CB_LOAD), 0);
  const std::vector<uint8_t> after = Table();
  ASSERT_EQ(after.size(), 2u * MAPPING_ENTRY_SIZE);
  EXPECT_EQ(MappingMessage(after.data(), 0), Register("One"));
  EXPECT_EQ(MappingMessage(after.data(), 1), Register("Two"));
  // Both names were known before the load, so an unchanged total means that no further name was
  // made up from bytes behind the table.
  EXPECT_EQ(h.ctx.GetMessageManager()->GetMessageTypeCount(), typesBefore);
  EXPECT_EQ(h.Local<int>(MAPPER_COUNT_LOCAL), 5);
}

// An entry is 4 bytes of command, 4 of message identifier and 32 of name, so this name ends
// exactly where the buffer ends.
TEST_F(JoystickMapperTest, NameWithoutItsZeroIsReadWithinItsField) {
  // One 40-byte entry whose name field is 32 letters and no zero: the name
  // read is those 32 letters, never a byte past the buffer.
  std::vector<uint8_t> table(MAPPING_ENTRY_SIZE, 0);
  WriteMappingInt(table.data(), JOYSTICK_COMMAND_BUTTON1);
  WriteMappingInt(table.data() + 4, 9999);
  // Runs through A to Z and then A to F, 26 + 6 = 32 letters, which leaves no room for a
  // terminating zero.
  for (int i = 0; i < MAPPING_NAME_SIZE; ++i) {
    table[MAPPING_NAME_OFFSET + i] = static_cast<uint8_t>('A' + i % 26);
  }
  Store(table, 1);
  const std::string fullField = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF";

  EXPECT_EQ(h.behavior->CallCallback(CB_LOAD), 0);
  const std::vector<uint8_t> after = Table();
  const int id = MappingMessage(after.data(), 0);
  ASSERT_NE(h.ctx.GetMessageManager()->GetMessageTypeName(id), nullptr);
  EXPECT_EQ(std::string(h.ctx.GetMessageManager()->GetMessageTypeName(id)), fullField);
  // The name field itself is left as it was.
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + MAPPING_NAME_OFFSET, after.end()),
            std::vector<uint8_t>(table.begin() + MAPPING_NAME_OFFSET, table.end()));

  Stick().buttons = 1;
  h.Activate(JM_IN_ON);
  EXPECT_EQ(StepMessages(), Names{fullField});
}

// --- The shared callback.

TEST_F(JoystickMapperTest, LoadRefreshesStaleIdentifiersAndKeepsNames) {
  Bind({{JOYSTICK_COMMAND_UP, "Jump"}, {JOYSTICK_COMMAND_BUTTON1, "Fire"}});
  TQSavedBehavior saved = h.ctx.SaveBehavior(h.behavior);
  // Numbers that another run's message manager gave.
  std::vector<uint8_t>& savedTable = saved.locals[MAPPER_TABLE_LOCAL].data;
  SetMappingMessage(savedTable.data(), 0, 4242);
  SetMappingMessage(savedTable.data(), 1, 4243);
  // A fresh engine, in which the names are registered in another order.
  BlockHarness other(CreateJoystickMapperDeclaration);
  other.device.Joystick(0)->attached = true;
  // Registering "Fire" first gives it an identifier ahead of "Jump", the reverse of the table
  // order, so identifiers have to be found by name and not by position.
  const int fire = other.ctx.GetMessageManager()->AddMessageType("Fire");
  std::string error;
  ASSERT_EQ(other.ctx.LoadBehavior(other.behavior, saved, &error), TQ_OK) << error;

  TQParameterLocal* local = other.behavior->GetLocalParameter(MAPPER_TABLE_LOCAL);
  const auto* table = static_cast<const uint8_t*>(local->GetReadDataPtr());
  ASSERT_EQ(local->GetDataSize(), 2 * MAPPING_ENTRY_SIZE);
  EXPECT_EQ(MappingMessage(table, 0), other.ctx.GetMessageManager()->AddMessageType("Jump"));
  EXPECT_EQ(MappingMessage(table, 1), fire);
  // One byte more than the field, so that a name filling all 32 bytes still has room for its
  // terminating zero.
  char name[MAPPING_NAME_SIZE + 1];
  MappingName(table, 0, name);
  EXPECT_STREQ(name, "Jump");
  MappingName(table, 1, name);
  EXPECT_STREQ(name, "Fire");
  EXPECT_EQ(MappingCommand(table, 0), JOYSTICK_COMMAND_UP);

  other.device.Joystick(0)->buttons = 1;
  other.device.Joystick(0)->position = {0, -0.9f, 0};
  other.Activate(JM_IN_ON);
  other.Step();
  EXPECT_EQ(other.MessageNames(), (Names{"Jump", "Fire"}));
}

// The stale identifier 4242 and the count of 3 for a single entry would show any rewrite. These
// callback codes must leave both as they are; identifiers are refreshed on load.
TEST_F(JoystickMapperTest, CreateAndResetLeaveTheTableAlone) {
  Bind({{JOYSTICK_COMMAND_UP, "Jump"}});
  std::vector<uint8_t> stale = table_;
  SetMappingMessage(stale.data(), 0, 4242);
  Store(stale, 3);
  for (uint32_t code : {CB_CREATE, CB_RESET, CB_PRERESET, CB_SETTINGS_EDITED, CB_POSTCREATE}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(h.behavior->CallCallback(code), 0);
    EXPECT_EQ(Table(), stale);
    EXPECT_EQ(h.Local<int>(MAPPER_COUNT_LOCAL), 3);
  }
}

TEST_F(JoystickMapperTest, EditedHandsTheBlockToTheEditingManager) {
  Bind({{JOYSTICK_COMMAND_UP, "Jump"}});
  const std::vector<uint8_t> before = Table();
  // No editing manager: nothing happens.
  EXPECT_EQ(h.behavior->CallCallback(CB_EDITED), 0);
  EXPECT_EQ(Table(), before);

  RecordingEditor editor(7);  // whatever it gives is not looked at
  h.ctx.RegisterManager(&editor);
  EXPECT_EQ(h.behavior->CallCallback(CB_EDITED), 0);
  // The manager was registered by address and is a local of this test, while the fixture lives
  // longer, so it is taken out before it goes out of scope.
  h.ctx.UnregisterManager(EDITOR_MANAGER_GUID);
  EXPECT_EQ(editor.edited, std::vector<TQBehavior*>{h.behavior});
  EXPECT_EQ(editor.lastFlags, 0);
  EXPECT_EQ(Table(), before);
}

}  // namespace
