// Keyboard Mapper: mapping-table entries keyed by scan code, each sending its
// message to the target (owner as sender) every frame while its key is held.
#include "blocks/keyboard/keyboard_mapper.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/messages/mapping_table.h"
#include "engine/key_codes.h"
#include "support/block_harness.h"
#include "support/mapper_rig.h"

namespace {

// Checks the keyboard mapper, whose two local parameters hold a buffer of entries and the number
// of entries in use. An entry joins a scan code to a message name and identifier. Bind fills both
// parameters, and a test then presses keys, activates "On", steps a frame and compares the names
// sent. Since buffer and count are stored apart, they can disagree, and several tests make them do
// so. The last tests check which callbacks refresh the identifiers, open the editor or leave the
// table alone.
class KeyboardMapperTest : public ::testing::Test {
 protected:
  BlockHarness h{CreateKeyboardMapperDeclaration};

  // With the default count the number of bindings is stored, so one binding gives a count of 1.
  // The extra bytes lengthen the buffer past its last whole entry.
  void Bind(const std::vector<MappingBinding>& bindings, int count = -1, int extraBytes = 0) {
    BindMappings(h, bindings, count, extraBytes);
  }
  void Start() { h.Activate(KM_IN_ON); }
};

TEST_F(KeyboardMapperTest, NewInstanceSendsNothing) {
  // With a count of zero, the held key has no entry to match.
  EXPECT_EQ(h.Local<int>(MAPPER_COUNT_LOCAL), 0);
  h.device.PressKey(KEY_SPACE);
  Start();
  h.Step();
  EXPECT_EQ(h.Result(), BR_AGAIN);
  EXPECT_TRUE(h.MessageNames().empty());
}

TEST_F(KeyboardMapperTest, HeldKeySendsEveryFrameToTargetFromOwner) {
  Bind({{static_cast<int32_t>(KEY_SPACE), "Jump"}});
  Start();
  h.Step();
  EXPECT_TRUE(h.MessageNames().empty());  // not held yet
  h.device.PressKey(KEY_SPACE);
  for (int frame = 0; frame < 3; ++frame) {
    h.Step();
    ASSERT_EQ(h.MessageNames(), std::vector<std::string>{"Jump"}) << "frame " << frame;
    EXPECT_EQ(h.Messages()[0].receiver, h.target);
    // The owner is the sender here, so a receiver can tell it from the target.
    EXPECT_EQ(h.Messages()[0].sender, h.owner);
  }
  h.device.ReleaseKey(KEY_SPACE);
  h.Step();
  EXPECT_TRUE(h.MessageNames().empty());
}

TEST_F(KeyboardMapperTest, EntriesAreJudgedOneByOneInTableOrder) {
  // Space bound twice, and "Fire" bound to both Space and Enter.
  Bind({{static_cast<int32_t>(KEY_ENTER), "Fire"},
        {static_cast<int32_t>(KEY_SPACE), "Jump"},
        {0x1E, "Left"},  // A, not held
        {static_cast<int32_t>(KEY_SPACE), "Fire"}});
  h.device.PressKey(KEY_SPACE);
  h.device.PressKey(KEY_ENTER);
  Start();
  h.Step();
  // The first "Fire" comes from Enter, whose entry leads the table although Space was pressed
  // first. Space then sends "Jump" and the second "Fire": entries sharing a key or a message are
  // not merged.
  EXPECT_EQ(h.MessageNames(), (std::vector<std::string>{"Fire", "Jump", "Fire"}));
}

TEST_F(KeyboardMapperTest, CodeOutsideTheKeyStateNeverHolds) {
  // With every key held, a read outside the 256 bytes could only be a fault.
  for (uint32_t code = 0; code < 256; ++code) h.device.PressKey(code);
  // One start serves every pass, because the block asks to be called again each time.
  Start();
  for (int32_t code : {-1, -256, 256, 257, 0x1000, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(code);
    // "Ghost" leads the table, so a block that stopped at a bad code would miss the other two,
    // which use the last and first valid codes. As every key is held, a code cut to its low byte
    // would send "Ghost" as well: 257 would become 1.
    Bind({{code, "Ghost"}, {255, "Last"}, {0, "First"}});
    h.Step();
    EXPECT_EQ(h.Result(), BR_AGAIN);
    EXPECT_EQ(h.MessageNames(), (std::vector<std::string>{"Last", "First"}));
  }
}

TEST_F(KeyboardMapperTest, OnlyEntriesInsideTheBufferAreUsed) {
  struct Case {
    const char* what;
    int count;
    int extraBytes;
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases = {
      {"count beyond the buffer", 5, 0, {"One", "Two"}},
      {"a partial third entry", 3, 20, {"One", "Two"}},
      {"count below the buffer", 1, 0, {"One"}},
      {"count zero", 0, 0, {}},
      {"negative count", -3, 0, {}},
  };
  h.device.PressKey(KEY_SPACE);
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both entries use the held key, so the names sent show just how many entries were read. In
    // the second case the count says 3, but the 20 bytes after two whole entries do not make a
    // third.
    Bind({{static_cast<int32_t>(KEY_SPACE), "One"}, {static_cast<int32_t>(KEY_SPACE), "Two"}}, 0,
         c.extraBytes);
    // Written after Bind, over the 0 passed there, so the parameter holds exactly the number of
    // the case, even a negative one.
    h.behavior->SetLocalParameterValue(MAPPER_COUNT_LOCAL, &c.count);
    h.Step();
    EXPECT_EQ(h.Result(), BR_AGAIN);
    EXPECT_EQ(h.MessageNames(), c.sent);
  }
}

TEST_F(KeyboardMapperTest, EmptyBufferWithCountSendsNothing) {
  const int count = 4;
  h.behavior->SetLocalParameterValue(MAPPER_COUNT_LOCAL, &count);
  // Holds the key with code 0, so an entry wrongly read as zeros would match a held key.
  h.device.PressKey(0);
  Start();
  h.Step();
  EXPECT_EQ(h.Result(), BR_AGAIN);
  EXPECT_TRUE(h.MessageNames().empty());
}

TEST_F(KeyboardMapperTest, OnIsClearedOnceRunning) {
  Start();
  h.Step();
  EXPECT_EQ(h.Result(), BR_AGAIN);
  // The block clears "On" itself and lives on through its BR_AGAIN result, so the next step still
  // calls it.
  EXPECT_FALSE(h.behavior->IsInputActive(KM_IN_ON));
  h.Step();  // still called: it asked to be
  EXPECT_EQ(h.Result(), BR_AGAIN);
}

TEST_F(KeyboardMapperTest, OffStopsAndLeavesOnAsItWas) {
  Bind({{static_cast<int32_t>(KEY_SPACE), "Jump"}});
  h.device.PressKey(KEY_SPACE);
  Start();
  h.Activate(KM_IN_OFF);
  h.Step();
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_TRUE(h.MessageNames().empty());
  EXPECT_FALSE(h.behavior->IsInputActive(KM_IN_OFF));
  // "Off" is dealt with before "On" is cleared, so a frame with both active ends with "On" still
  // set.
  EXPECT_TRUE(h.behavior->IsInputActive(KM_IN_ON));
}

TEST_F(KeyboardMapperTest, MissingOwnerOrTargetGivesOwnerErrorSilently) {
  struct Case {
    const char* what;
    bool owner;
    bool target;
  };
  const Case cases[] = {
      {"no owner", false, true}, {"no target", true, false}, {"neither", false, false}};
  Bind({{static_cast<int32_t>(KEY_SPACE), "Jump"}});
  h.device.PressKey(KEY_SPACE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Owner and target are both set anew in each pass, so a null from one case does not leak into
    // the next.
    h.behavior->SetOwner(c.owner ? h.owner : nullptr);
    h.behavior->SetTarget(c.target ? h.target : nullptr);
    Start();
    h.Step();
    EXPECT_EQ(h.Result(), BR_OWNER_ERROR);
    EXPECT_TRUE(h.MessageNames().empty());
    // A missing owner or target leaves no console line; a missing input manager, in the next test,
    // does.
    EXPECT_TRUE(h.ConsoleLines().empty());
  }
}

TEST_F(KeyboardMapperTest, WithoutInputManagerSaysSo) {
  Bind({{static_cast<int32_t>(KEY_SPACE), "Jump"}});
  h.device.PressKey(KEY_SPACE);
  h.ctx.SetInputManagerPresent(false);
  Start();
  h.Step();
  EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
  EXPECT_EQ(h.ConsoleLines(), std::vector<std::string>{"Can't get the Input Manager"});
  EXPECT_TRUE(h.MessageNames().empty());
}

TEST_F(KeyboardMapperTest, LoadingRefreshesStaleIdentifiersFromNames) {
  Bind({{static_cast<int32_t>(KEY_SPACE), "Jump"}, {static_cast<int32_t>(KEY_ENTER), "Fire"}});
  TQSavedBehavior saved = h.ctx.SaveBehavior(h.behavior);
  ASSERT_GE(saved.locals.size(), 1u);
  ASSERT_EQ(saved.locals[0].data.size(), 2u * MAPPING_ENTRY_SIZE);
  // Identifiers from an earlier run: another type, and one that does not exist.
  SetMappingMessage(saved.locals[0].data.data(), 0, 12345);
  // This identifier is valid but belongs to another name. Without the refresh, Enter would send
  // "Unrelated" instead of "Fire".
  SetMappingMessage(saved.locals[0].data.data(), 1,
                    h.ctx.GetMessageManager()->AddMessageType("Unrelated"));
  std::string error;
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, saved, &error), TQ_OK) << error;

  const auto* table =
      static_cast<const uint8_t*>(h.behavior->GetLocalParameterReadDataPtr(MAPPER_TABLE_LOCAL));
  ASSERT_TRUE(table);
  // The extra byte leaves room for the closing zero when a name fills all its bytes.
  char name[MAPPING_NAME_SIZE + 1];
  MappingName(table, 0, name);
  EXPECT_STREQ(name, "Jump");
  MappingName(table, 1, name);
  EXPECT_STREQ(name, "Fire");
  // The names are the lasting part of an entry. Loading looks each one up and stores the
  // identifier it has now.
  EXPECT_EQ(MappingMessage(table, 0), h.ctx.GetMessageManager()->AddMessageType("Jump"));
  EXPECT_EQ(MappingMessage(table, 1), h.ctx.GetMessageManager()->AddMessageType("Fire"));

  h.device.PressKey(KEY_SPACE);
  h.device.PressKey(KEY_ENTER);
  Start();
  h.Step();
  EXPECT_EQ(h.MessageNames(), (std::vector<std::string>{"Jump", "Fire"}));
}

TEST_F(KeyboardMapperTest, EditHandsTheBlockToTheEditorWhenThereIsOne) {
  h.behavior->CallCallback(CB_EDITED);  // no editor: nothing happens
  EXPECT_EQ(h.Local<int>(MAPPER_COUNT_LOCAL), 0);

  RecordingEditor editor;
  h.ctx.RegisterManager(&editor);
  EXPECT_EQ(h.behavior->CallCallback(CB_EDITED), 0);
  h.behavior->CallCallback(CB_SETTINGS_EDITED);
  // The editor is a local object, so it is taken out of the context before it goes out of scope.
  h.ctx.UnregisterManager(EDITOR_MANAGER_GUID);
  // Only one call was recorded although two callbacks ran with the editor present: the settings
  // edit does not open it.
  EXPECT_EQ(editor.edited, std::vector<TQBehavior*>{h.behavior});
  EXPECT_EQ(editor.lastFlags, 0);
}

TEST_F(KeyboardMapperTest, CreateAndResetLeaveTheTableAlone) {
  Bind({{static_cast<int32_t>(KEY_SPACE), "Jump"}});
  // Puts a marker over the real identifier. A callback that looked the name up again, as loading
  // does, would replace the 777.
  SetMappingMessage(
      static_cast<uint8_t*>(h.behavior->GetLocalParameterWriteDataPtr(MAPPER_TABLE_LOCAL)), 0, 777);
  for (uint32_t code : {CB_CREATE, CB_RESET, CB_POSTCREATE}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(h.behavior->CallCallback(code), 0);
    const auto* table =
        static_cast<const uint8_t*>(h.behavior->GetLocalParameterReadDataPtr(MAPPER_TABLE_LOCAL));
    EXPECT_EQ(MappingMessage(table, 0), 777);
    EXPECT_EQ(h.Local<int>(MAPPER_COUNT_LOCAL), 1);
  }
}

}  // namespace
