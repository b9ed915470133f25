// Keyboard Controller: ten fixed keys sending the standard joystick messages
// to the target, every frame while held, in the key table's order.
#include "blocks/keyboard/keyboard_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/messages/joystick_messages.h"
#include "support/block_harness.h"

namespace {

// Checks that ten fixed scan codes are turned into joystick messages by way of a table of message
// identifiers kept in a local parameter of the behavior. The rows below give the expected code and
// message name. The fixture reads the stored identifiers, asks the message manager for the current
// ones and can overwrite the stored ones with junk. Sending tests press keys, activate "On", step
// a frame and compare names, while table tests run callbacks or a save and load and compare
// identifiers.
struct KeyRow {
  uint32_t code;
  // Only labels a failure; the checks use the code and the message.
  const char* key;
  const char* message;
};

// The key table in its order of testing and sending.
const KeyRow kKeyTable[] = {
    {0xD2, "Insert", "Joy_Button1"},  {0xC7, "Home", "Joy_Button2"},
    {0xC9, "Page Up", "Joy_Button3"}, {0xD3, "Delete", "Joy_Button4"},
    {0xCF, "End", "Joy_Button5"},     {0xD1, "Page Down", "Joy_Button6"},
    {0x48, "keypad 8", "Joy_Up"},     {0x50, "keypad 2", "Joy_Down"},
    {0x4B, "keypad 4", "Joy_Left"},   {0x4D, "keypad 6", "Joy_Right"},
};

class KeyboardControllerTest : public ::testing::Test {
 protected:
  BlockHarness h{CreateKeyboardControllerDeclaration};

  // Copies the stored identifiers out of the local parameter. A missing parameter or one of
  // another size gives an empty list, so a comparison fails instead of the copy reading past the
  // data.
  std::vector<int32_t> Table() {
    std::vector<int32_t> table(JOYSTICK_MESSAGE_COUNT, -7);
    TQParameterLocal* local = h.behavior->GetLocalParameter(KC_LOCAL_MESSAGES);
    if (!local || local->GetDataSize() != JOYSTICK_MESSAGE_TABLE_SIZE) return {};
    std::memcpy(table.data(), h.behavior->GetLocalParameterReadDataPtr(KC_LOCAL_MESSAGES),
                JOYSTICK_MESSAGE_TABLE_SIZE);
    return table;
  }
  // Asks for the identifiers in the order of the name list, which is also the order of the stored
  // table. Asking again for a registered name gives the identifier it already has, so calling this
  // does not disturb the table under test.
  std::vector<int32_t> IdentifiersNow() {
    std::vector<int32_t> ids;
    for (const char* name : JOYSTICK_MESSAGE_NAMES) {
      ids.push_back(h.ctx.GetMessageManager()->AddMessageType(name));
    }
    return ids;
  }
  // Overwrites every entry with 999, so a table that a callback refilled can be told from one it
  // left alone.
  void SpoilTable() {
    const std::vector<int32_t> junk(JOYSTICK_MESSAGE_COUNT, 999);
    h.behavior->SetLocalParameterValue(KC_LOCAL_MESSAGES, junk.data(), JOYSTICK_MESSAGE_TABLE_SIZE);
  }
};

TEST_F(KeyboardControllerTest, EachKeySendsItsMessageToTheTargetFromTheTarget) {
  h.Activate(KC_IN_ON);
  for (const KeyRow& row : kKeyTable) {
    SCOPED_TRACE(row.key);
    h.device.PressKey(row.code);
    h.Step();
    EXPECT_EQ(h.Result(), BR_AGAIN);
    ASSERT_EQ(h.MessageNames(), std::vector<std::string>{row.message});
    EXPECT_EQ(h.Messages()[0].receiver, h.target);
    // The target is the sender as well as the receiver; the owner plays no part in the message.
    EXPECT_EQ(h.Messages()[0].sender, h.target);
    // The release needs no step of its own. The next row's key goes down before the next step, and
    // only keys held at that step send, so each pass sees one message.
    h.device.ReleaseKey(row.code);
  }
}

TEST_F(KeyboardControllerTest, HeldKeySendsEveryFrameAndStopsOnRelease) {
  h.Activate(KC_IN_ON);
  h.device.PressKey(0xD2);  // Insert
  for (int frame = 0; frame < 3; ++frame) {
    h.Step();
    EXPECT_EQ(h.MessageNames(), std::vector<std::string>{"Joy_Button1"}) << "frame " << frame;
  }
  h.device.ReleaseKey(0xD2);
  h.Step();
  EXPECT_TRUE(h.MessageNames().empty());
  // With no key held the block still asks to be called again; only "Off" ends it.
  EXPECT_EQ(h.Result(), BR_AGAIN);
}

TEST_F(KeyboardControllerTest, AllKeysHeldSendInKeyTableOrder) {
  // Pressed in reverse, so the order seen can only come from the table.
  for (int i = 9; i >= 0; --i) h.device.PressKey(kKeyTable[i].code);
  h.Activate(KC_IN_ON);
  h.Step();
  std::vector<std::string> expected;
  for (const KeyRow& row : kKeyTable) expected.emplace_back(row.message);
  EXPECT_EQ(h.MessageNames(), expected);
}

TEST_F(KeyboardControllerTest, OppositeDirectionsHeldTogetherBothSend) {
  h.device.PressKey(0x50);  // keypad 2
  h.device.PressKey(0x48);  // keypad 8
  h.Activate(KC_IN_ON);
  h.Step();
  // Keypad 2 was pressed first, yet "Joy_Up" comes first because its row does. Neither direction
  // cancels the other.
  EXPECT_EQ(h.MessageNames(), (std::vector<std::string>{"Joy_Up", "Joy_Down"}));
}

TEST_F(KeyboardControllerTest, KeysOutsideTheTableSendNothing) {
  // The arrow keys are not the directions; neither are Enter or Space.
  for (uint32_t code : {0xC8u, 0xD0u, 0xCBu, 0xCDu, 0x1Cu, 0x39u, 0x9Cu}) h.device.PressKey(code);
  h.Activate(KC_IN_ON);
  h.Step();
  // BR_AGAIN shows that the block ran in this frame, so the empty list comes from the keys and not
  // from a block that was never called.
  EXPECT_EQ(h.Result(), BR_AGAIN);
  EXPECT_TRUE(h.MessageNames().empty());
}

TEST_F(KeyboardControllerTest, OffStopsBeforeAnythingElse) {
  h.device.PressKey(0xD2);
  h.Activate(KC_IN_ON);
  // Both inputs are active in the same frame. "Off" wins, and nothing is sent although Insert is
  // held.
  h.Activate(KC_IN_OFF);
  h.Step();
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_TRUE(h.MessageNames().empty());
  EXPECT_FALSE(h.behavior->IsInputActive(KC_IN_OFF));
}

TEST_F(KeyboardControllerTest, OffEndsARunningBlockForGood) {
  h.device.PressKey(0xD2);
  h.Activate(KC_IN_ON);
  h.Step();
  h.Step();
  EXPECT_EQ(h.MessageNames(), std::vector<std::string>{"Joy_Button1"});
  h.Activate(KC_IN_OFF);
  h.Step();
  EXPECT_EQ(h.Result(), BR_DONE);
  // "On" is still active here, so it is the BR_DONE result that keeps the block from being called
  // in the frames below, not a cleared input.
  EXPECT_TRUE(h.behavior->IsInputActive(KC_IN_ON)) << "the block never clears \"On\"";
  for (int frame = 0; frame < 2; ++frame) {
    h.Step();
    EXPECT_EQ(h.Result(), -1) << "called again after Off";
    EXPECT_TRUE(h.MessageNames().empty());
  }
  h.Activate(KC_IN_ON);  // and "On" starts it again
  h.Step();
  EXPECT_EQ(h.MessageNames(), std::vector<std::string>{"Joy_Button1"});
}

TEST_F(KeyboardControllerTest, WithoutTargetGivesOwnerErrorSilently) {
  h.behavior->SetTarget(nullptr);
  h.device.PressKey(0xD2);
  h.Activate(KC_IN_ON);
  h.Step();
  EXPECT_EQ(h.Result(), BR_OWNER_ERROR);
  EXPECT_TRUE(h.MessageNames().empty());
  // This error leaves the console empty, unlike the missing input manager in the next test.
  EXPECT_TRUE(h.ConsoleLines().empty());
}

TEST_F(KeyboardControllerTest, WithoutInputManagerSaysSoEachFrame) {
  h.ctx.SetInputManagerPresent(false);
  h.device.PressKey(0xD2);
  h.Activate(KC_IN_ON);
  for (int frame = 0; frame < 2; ++frame) {
    h.Step();
    // Getting this result in the second frame too shows that the error does not end the block: a
    // block no longer called would give -1.
    EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
    EXPECT_EQ(h.ConsoleLines(), std::vector<std::string>{"Can't get the Input Manager"});
    EXPECT_TRUE(h.MessageNames().empty());
  }
}

TEST_F(KeyboardControllerTest, CreationStoresTheIdentifiersOfTheMessageManager) {
  // Nothing has been activated or stepped, so creation alone must have filled the table.
  EXPECT_EQ(Table(), IdentifiersNow());
}

TEST_F(KeyboardControllerTest, CallbackRefillsTheTableOnCreateLoadAndPostCreateOnly) {
  struct Case {
    uint32_t code;
    bool refills;
  };
  const Case cases[] = {{CB_CREATE, true},          {CB_LOAD, true},   {CB_POSTCREATE, true},
                        {CB_PRERESET, false},       {CB_RESET, false}, {CB_EDITED, false},
                        {CB_SETTINGS_EDITED, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Spoiled again before each code, so a refill by one callback cannot pass for the work of the
    // next.
    SpoilTable();
    EXPECT_EQ(h.behavior->CallCallback(c.code), 0);
    if (c.refills) {
      EXPECT_EQ(Table(), IdentifiersNow());
    } else {
      EXPECT_EQ(Table(), std::vector<int32_t>(JOYSTICK_MESSAGE_COUNT, 999));
    }
  }
}

TEST_F(KeyboardControllerTest, LoadingReplacesASavedStaleTable) {
  TQSavedBehavior saved = h.ctx.SaveBehavior(h.behavior);
  ASSERT_EQ(saved.locals.size(), 1u);
  // Every entry now reads 0x55555555, which is 1431655765. Loading must put the current
  // identifiers in its place, because saved ones need not match those of the present message
  // manager.
  saved.locals[0].data.assign(JOYSTICK_MESSAGE_TABLE_SIZE, 0x55);
  std::string error;
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, saved, &error), TQ_OK) << error;
  EXPECT_EQ(Table(), IdentifiersNow());

  h.device.PressKey(0x4D);  // keypad 6
  h.Activate(KC_IN_ON);
  h.Step();
  EXPECT_EQ(h.MessageNames(), std::vector<std::string>{"Joy_Right"});
}

TEST_F(KeyboardControllerTest, MessagesAlreadyRegisteredKeepTheirIdentifiers) {
  // Names registered before (by another block, in another order) are not
  // registered anew: a second instance sends the same identifiers.
  TQMessageManager* mm = h.ctx.GetMessageManager();
  // The name was registered when the fixture's own instance was created, so this gives back the
  // existing identifier.
  const int right = mm->AddMessageType("Joy_Right");
  TQBehavior* second = h.ctx.CreateBehavior(h.declaration.get(), "Second");
  ASSERT_TRUE(second);
  const auto* table = static_cast<const int32_t*>(second->GetLocalParameterReadDataPtr(0));
  ASSERT_TRUE(table);
  // JOY_RIGHT is the position in the table and the value stored there is the identifier; the two
  // numbers are not interchangeable.
  EXPECT_EQ(table[JOY_RIGHT], right);
  EXPECT_EQ(Table(), IdentifiersNow());
  for (int i = 0; i < JOYSTICK_MESSAGE_COUNT; ++i) EXPECT_EQ(table[i], Table()[i]) << i;
}

TEST_F(KeyboardControllerTest, SendsWhatAJoystickControllerOfTheSameContextSends) {
  // Scripts written for the joystick react to the keyboard unchanged: same
  // names, same identifiers, same table layout.
  std::unique_ptr<TQObjectDeclaration> joystick(CreateJoystickControllerDeclaration());
  TQBehavior* controller = h.ctx.CreateBehavior(joystick.get(), "Joystick");
  ASSERT_TRUE(controller);
  TQParameterLocal* local = controller->GetLocalParameter(0);
  ASSERT_TRUE(local);
  ASSERT_EQ(local->GetDataSize(), JOYSTICK_MESSAGE_TABLE_SIZE);
  std::vector<int32_t> joystickTable(JOYSTICK_MESSAGE_COUNT);
  // Copied out so that the two stored tables are compared entry by entry, including the order of
  // the entries.
  std::memcpy(joystickTable.data(), local->GetReadDataPtr(), JOYSTICK_MESSAGE_TABLE_SIZE);
  EXPECT_EQ(Table(), joystickTable);

  h.device.PressKey(0xD2);  // Insert: "Joy_Button1"
  h.Activate(KC_IN_ON);
  h.Step();
  ASSERT_EQ(h.Messages().size(), 1u);
  // Compares the identifier that was really sent with the joystick's own entry, which a comparison
  // of names would not do.
  EXPECT_EQ(h.Messages()[0].type, joystickTable[JOY_BUTTON1]);
}

TEST_F(KeyboardControllerTest, InstanceRestoredWithoutItsTableSendsNothing) {
  TQSavedBehavior saved = h.ctx.SaveBehavior(h.behavior);
  // Loading this save leaves the block without identifiers. With all ten keys held it must send
  // nothing, and it keeps running instead of giving an error.
  saved.locals.clear();
  std::string error;
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, saved, &error), TQ_OK) << error;
  for (const KeyRow& row : kKeyTable) h.device.PressKey(row.code);
  h.Activate(KC_IN_ON);
  h.Step();
  EXPECT_EQ(h.Result(), BR_AGAIN);
  EXPECT_TRUE(h.MessageNames().empty());
}

}  // namespace
