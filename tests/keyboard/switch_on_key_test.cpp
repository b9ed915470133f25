// Switch On Key: output i fires every frame while the key of input parameter i
// is down; the edit callback keeps one key parameter per output.
#include "blocks/keyboard/switch_on_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "engine/key_codes.h"
#include "support/block_harness.h"

namespace {

constexpr const char* kMismatch = "Input parameter / Output mismatch";

class SwitchOnKeyTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test starts from a freshly made block.
  // That block has two outputs and two key parameters, which is why the first output a test adds
  // is "Out 2".
  BlockHarness h{CreateSwitchOnKeyDeclaration};

  // Lists the input parameters in index order. A null name becomes an empty string, since
  // std::string cannot be built from a null pointer, and the entry still counts in the comparison.
  std::vector<std::string> KeyNames() {
    std::vector<std::string> names;
    for (int i = 0; i < h.behavior->GetInputParameterCount(); ++i) {
      const char* n = h.behavior->GetInputParameter(i)->GetName();
      names.emplace_back(n ? n : "");
    }
    return names;
  }
  // Three outputs keyed A, S, D, as the host would set them up.
  void UseThreeOutputs() {
    h.behavior->AddOutput("Out 2");
    // Must run before the keys are set: this callback creates the third parameter, and index 2
    // does not exist until then.
    h.behavior->CallCallback(CB_EDITED);
    h.SetInputParameter(0, "A");
    h.SetInputParameter(1, "S");
    h.SetInputParameter(2, "D");
  }
};

TEST_F(SwitchOnKeyTest, FiresTheOutputsOfTheKeysDownEachFrame) {
  // Keys stay down between frames, so each row depends on those before it. S, pressed in frame 1,
  // is still down when A and D join it in frame 3, giving 0, 1, 2; its release in frame 4 leaves 0
  // and 2.
  struct Frame {
    std::vector<uint32_t> press, release;
    std::vector<int> fired;
  };
  const std::vector<Frame> frames = {
      {{}, {}, {}},                     // nothing down: nothing fires, still running
      {{KEY_S}, {}, {1}},               // one key
      {{}, {}, {1}},                    // held: fires again
      {{KEY_A, KEY_D}, {}, {0, 1, 2}},  // several in one frame, in index order
      {{}, {KEY_S}, {0, 2}},
      {{}, {KEY_A, KEY_D}, {}},
  };
  UseThreeOutputs();
  h.Activate(SK_IN_ON);
  for (size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    for (uint32_t k : frames[f].press) h.device.PressKey(k);
    for (uint32_t k : frames[f].release) h.device.ReleaseKey(k);
    h.Step();
    EXPECT_EQ(h.Result(), BR_AGAIN);
    EXPECT_EQ(h.FiredOutputs(), frames[f].fired);
    EXPECT_TRUE(h.Exception().empty());
  }
}

TEST_F(SwitchOnKeyTest, OffStopsWithoutFiringWhateverTheCounts) {
  h.behavior->AddOutput("Out 2");  // counts differ, not yet edited
  h.SetInputParameter(0, "A");
  h.device.PressKey(KEY_A);
  h.Activate(SK_IN_ON);
  // On and Off are now active in the same step, with A down and three outputs against two keys.
  // Off has to be handled before the key test and the count check, or the step would fire output 0
  // or raise the mismatch.
  h.Activate(SK_IN_OFF);
  h.Step();
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_TRUE(h.FiredOutputs().empty());
  EXPECT_TRUE(h.Exception().empty());
  EXPECT_FALSE(h.behavior->IsInputActive(SK_IN_OFF));
  h.Step();
  EXPECT_EQ(h.Result(), -1) << "called again after Off";
}

TEST_F(SwitchOnKeyTest, RunsFromOnUntilOff) {
  h.SetInputParameter(0, "A");
  h.device.PressKey(KEY_A);
  h.Activate(SK_IN_ON);
  for (int frame = 0; frame < 3; ++frame) {
    h.Step();
    EXPECT_EQ(h.FiredOutputs(), std::vector<int>{0}) << "frame " << frame;
  }
  h.Activate(SK_IN_OFF);
  h.Step();
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_TRUE(h.FiredOutputs().empty());
  EXPECT_TRUE(h.behavior->IsInputActive(SK_IN_ON)) << "the block never clears \"On\"";
  // A is still down and "On" is still active, so a block that was called again would fire here.
  for (int frame = 0; frame < 2; ++frame) {
    h.Step();
    EXPECT_EQ(h.Result(), -1) << "called again after Off";
    EXPECT_TRUE(h.FiredOutputs().empty());
  }
}

TEST_F(SwitchOnKeyTest, EditingOutputsKeepsOneKeyParameterEach) {
  h.behavior->AddOutput("Out 2");
  EXPECT_EQ(h.behavior->CallCallback(CB_EDITED), 0);
  EXPECT_EQ(KeyNames(), (std::vector<std::string>{"Key 0", "Key 1", "Key 2"}));
  EXPECT_EQ(h.behavior->GetInputParameter(2)->GetGUID(), PTYPE_KEY);

  // Two outputs come before one callback, so the callback has to add parameters until the counts
  // agree, not one per call.
  h.behavior->AddOutput("Out 3");
  h.behavior->AddOutput("Out 4");
  h.behavior->CallCallback(CB_EDITED);
  EXPECT_EQ(KeyNames(), (std::vector<std::string>{"Key 0", "Key 1", "Key 2", "Key 3", "Key 4"}));

  h.behavior->DeleteOutput(4);
  h.behavior->DeleteOutput(3);
  h.behavior->DeleteOutput(2);
  h.behavior->DeleteOutput(1);
  h.behavior->CallCallback(CB_EDITED);
  EXPECT_EQ(KeyNames(), std::vector<std::string>{"Key 0"});

  h.behavior->DeleteOutput(0);
  h.behavior->CallCallback(CB_EDITED);
  EXPECT_TRUE(KeyNames().empty());
  h.Activate(SK_IN_ON);
  h.Step();
  EXPECT_EQ(h.Result(), BR_AGAIN);  // nothing to test, nothing wrong
}

TEST_F(SwitchOnKeyTest, RemovingTheFirstOutputRepairsByPosition) {
  UseThreeOutputs();
  // Taken before the edit because names alone would not tell a kept parameter from one deleted and
  // created again as "Key 0".
  TQParameterIn* key0 = h.behavior->GetInputParameter(0);
  // The outputs become "Out 1" and "Out 2" while the keys are still A, S, D. The callback then
  // drops the last key, leaving A for "Out 1" and S for "Out 2".
  h.behavior->DeleteOutput(0);
  h.behavior->CallCallback(CB_EDITED);
  EXPECT_EQ(KeyNames(), (std::vector<std::string>{"Key 0", "Key 1"}));
  EXPECT_EQ(h.behavior->GetInputParameter(0), key0);  // kept, not renamed nor remade
  EXPECT_EQ(h.OutputNames(), (std::vector<std::string>{"Out 1", "Out 2"}));

  // A, once "Out 0"'s key, now fires the first output left, "Out 1".
  h.device.PressKey(KEY_A);
  h.device.PressKey(KEY_D);  // D's parameter went with the last slot
  h.Activate(SK_IN_ON);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{0});
}

TEST_F(SwitchOnKeyTest, MismatchRaisesOnEachCallUntilAnEditRepairsIt) {
  h.SetInputParameter(0, "A");
  h.device.PressKey(KEY_A);
  h.behavior->AddOutput("Out 2");  // three outputs, two keys
  // Activated once for all the steps below: an error result does not stop the block, so it raises
  // again and later recovers without a new "On".
  h.Activate(SK_IN_ON);
  for (int frame = 0; frame < 2; ++frame) {
    h.Step();
    EXPECT_EQ(h.Exception(), kMismatch) << "frame " << frame;
    EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
    EXPECT_TRUE(h.FiredOutputs().empty());
  }
  h.behavior->CallCallback(CB_EDITED);
  h.Step();
  EXPECT_TRUE(h.Exception().empty());
  EXPECT_EQ(h.Result(), BR_AGAIN);
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{0});
}

TEST_F(SwitchOnKeyTest, MismatchComesBeforeTheInputManager) {
  h.behavior->DeleteOutput(1);  // one output, two keys
  h.ctx.SetInputManagerPresent(false);
  h.Activate(SK_IN_ON);
  h.Step();
  EXPECT_EQ(h.Exception(), kMismatch);
  const std::vector<std::string> lines = h.ConsoleLines();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Can't get the Input Manager"), lines.end());
}

TEST_F(SwitchOnKeyTest, WithoutInputManagerSaysSoAndFiresNothing) {
  h.SetInputParameter(0, "A");
  h.device.PressKey(KEY_A);
  h.ctx.SetInputManagerPresent(false);
  h.Activate(SK_IN_ON);
  h.Step();
  EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
  EXPECT_EQ(h.ConsoleLines(), std::vector<std::string>{"Can't get the Input Manager"});
  EXPECT_TRUE(h.FiredOutputs().empty());
}

// An instance restored from a save in another layout may hold a key slot of a
// wider type (here 12 bytes). Only its first 4 bytes are the key.
TEST_F(SwitchOnKeyTest, AWiderKeyParameterIsReadAsItsFirstFourBytes) {
  // No edit callback follows: it would create the third key itself, and the wide parameter would
  // then be a fourth.
  h.behavior->AddOutput("Out 2");
  // On a little-endian machine the first four bytes read as KEY_D. The 0xAA bytes after them would
  // spoil the value if more were read.
  const uint8_t wide[12] = {KEY_D, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  h.behavior->CreateInputParameter("Wide", PTYPE_VOIDBUF)->SetValue(wide, sizeof wide);
  h.SetInputParameter(0, "A");
  h.SetInputParameter(1, "S");
  h.device.PressKey(KEY_D);
  h.Activate(SK_IN_ON);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{2});
  EXPECT_EQ(h.Result(), BR_AGAIN);
}

TEST_F(SwitchOnKeyTest, OnlyTheEditCallbackTouchesTheKeys) {
  // Leaves three outputs against two keys, so any callback below that adjusted the keys would show
  // up as a third name.
  h.behavior->AddOutput("Out 2");
  for (uint32_t code : {CB_CREATE, CB_RESET, CB_LOAD, CB_SETTINGS_EDITED, CB_POSTCREATE}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(h.behavior->CallCallback(code), 0);
    EXPECT_EQ(KeyNames(), (std::vector<std::string>{"Key 0", "Key 1"}));
  }
}

}  // namespace
