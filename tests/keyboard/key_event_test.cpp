// Key Event driven through the engine with the scripted device.
#include "blocks/keyboard/key_event.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "engine/key_codes.h"
#include "support/block_harness.h"

namespace {

// The block compares the keys held at each frame with its "Key State" output, so the helpers read
// and write that output directly. Each test has a harness of its own, and the device state set
// before a step is what that step sees.
class KeyEventTest : public testing::Test {
 protected:
  KeyEventTest() : h(CreateKeyEventDeclaration) {}

  int KeyState() { return h.Output<int>(KE_PARAM_KEY_STATE); }
  // Writes the block's memory from outside, which changes what the next frame compares against.
  void SetKeyState(int state) { h.behavior->SetOutputParameterValue(KE_PARAM_KEY_STATE, &state); }
  void SetKey(int index, uint32_t code) { h.behavior->SetInputParameterValue(index, &code); }
  // New parameters go to the end, so the last index is the one just created.
  void AddKey(uint32_t code) {
    h.behavior->CreateInputParameter("Extra Key", PTYPE_KEY);
    SetKey(h.behavior->GetInputParameterCount() - 1, code);
  }
  void RemoveAllKeys() {
    // Index 0 is removed each time because the rest move down. The removed parameter is handed
    // back to the caller, who destroys it.
    while (h.behavior->GetInputParameterCount() > 0) {
      TQDestroyObject(h.behavior->RemoveInputParameter(0), 0, nullptr);
    }
  }
  // Starts the block with "On" in a frame of its own.
  void Start() {
    h.Activate(KE_IN_ON);
    h.Step();
  }

  BlockHarness h;
};

TEST_F(KeyEventTest, FiresPressedOnceWhileHeldAndReleasedOnce) {
  h.SetInputParameter(0, "Space");
  // Started with the key up, so the press below is a change seen by a running block.
  Start();
  EXPECT_TRUE(h.FiredOutputs().empty());
  EXPECT_EQ(h.Result(), BR_AGAIN);
  EXPECT_EQ(KeyState(), 0);

  h.device.PressKey(KEY_SPACE);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{KE_OUT_PRESSED});
  EXPECT_NE(KeyState(), 0);

  // The key is down and "Key State" is already true, so there is no change to report. The block
  // still returns BR_AGAIN, as it has to be called to notice the release.
  for (int frame = 0; frame < 5; ++frame) {
    h.Step();
    EXPECT_TRUE(h.FiredOutputs().empty()) << "held, frame " << frame;
    EXPECT_NE(KeyState(), 0);
    EXPECT_EQ(h.Result(), BR_AGAIN);
  }

  h.device.ReleaseKey(KEY_SPACE);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{KE_OUT_RELEASED});
  EXPECT_EQ(KeyState(), 0);
  h.Step();
  EXPECT_TRUE(h.FiredOutputs().empty());
}

TEST_F(KeyEventTest, IgnoresOtherKeys) {
  h.SetInputParameter(0, "Space");
  Start();
  h.device.PressKey(KEY_C);
  // A code that differs from Space only by 0x80, which would pass for it if that bit were dropped
  // from the comparison.
  h.device.PressKey(KEY_SPACE + 0x80);
  h.Step();
  EXPECT_TRUE(h.FiredOutputs().empty());
  EXPECT_EQ(KeyState(), 0);
}

// Two keys: the combination counts only while both are down.
TEST_F(KeyEventTest, CombinationIsHeldOnlyWhileEveryKeyIsDown) {
  SetKey(0, KEY_LEFT_CTRL);
  AddKey(KEY_C);
  Start();
  // Each row builds on the keys left down by the rows before it, and 0 stands for no event. After
  // the first Ctrl release C is still down, so Ctrl alone completes the pair again; by the last
  // row both have been let go, and C by itself is not enough.
  const struct {
    const char* step;
    uint32_t press, release;
    std::vector<int> fired;
  } frames[] = {
      {"press Ctrl", KEY_LEFT_CTRL, 0, {}},
      {"press C", KEY_C, 0, {KE_OUT_PRESSED}},
      {"release Ctrl", 0, KEY_LEFT_CTRL, {KE_OUT_RELEASED}},
      {"press Ctrl again", KEY_LEFT_CTRL, 0, {KE_OUT_PRESSED}},
      {"release C", 0, KEY_C, {KE_OUT_RELEASED}},
      {"release Ctrl", 0, KEY_LEFT_CTRL, {}},
      {"press C alone", KEY_C, 0, {}},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.step);
    if (f.press) h.device.PressKey(f.press);
    if (f.release) h.device.ReleaseKey(f.release);
    h.Step();
    EXPECT_EQ(h.FiredOutputs(), f.fired);
  }
}

TEST_F(KeyEventTest, KeyAlreadyHeldAtOnFiresPressedInThatCall) {
  h.SetInputParameter(0, "Space");
  h.device.PressKey(KEY_SPACE);
  h.Step();
  EXPECT_EQ(h.Result(), -1) << "not started yet";
  // "On" sets "Key State" to FALSE and compares in the same call, so a key that is already down
  // counts as a fresh press.
  Start();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{KE_OUT_PRESSED});
  EXPECT_NE(KeyState(), 0);
}

TEST_F(KeyEventTest, PressAndReleaseBetweenFramesAreNotSeen) {
  h.SetInputParameter(0, "Space");
  Start();
  // Both events come before the step, so the key is up again when the block looks. It reads the
  // state of the keys and not the list of events, and a tap shorter than a frame is lost.
  h.device.PressKey(KEY_SPACE);
  h.device.ReleaseKey(KEY_SPACE);
  h.Step();
  EXPECT_TRUE(h.FiredOutputs().empty());
  h.Step();
  EXPECT_TRUE(h.FiredOutputs().empty());
  EXPECT_EQ(KeyState(), 0);
}

TEST_F(KeyEventTest, OffStopsAndKeepsKeyStateAndOnStartsAgainFromFalse) {
  h.SetInputParameter(0, "Space");
  Start();
  h.device.PressKey(KEY_SPACE);
  h.Step();
  ASSERT_TRUE(h.Fired(KE_OUT_PRESSED));

  h.Activate(KE_IN_OFF);
  h.device.ReleaseKey(KEY_SPACE);
  h.Step();
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_TRUE(h.FiredOutputs().empty()) << "a release under Off fires nothing";
  EXPECT_NE(KeyState(), 0) << "Off leaves Key State as it was";
  EXPECT_EQ(h.behavior->IsInputActive(KE_IN_OFF), 0);
  h.Step();
  EXPECT_EQ(h.Result(), -1) << "stopped: not called again";

  // Held for a frame before "On". "Key State" is still true from the first run, so without the
  // reset that "On" makes, held would be compared with held and nothing would fire.
  h.device.PressKey(KEY_SPACE);
  h.Step();
  Start();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{KE_OUT_PRESSED}) << "On compares against FALSE";
}

TEST_F(KeyEventTest, OffWinsOverOnInTheSameFrame) {
  h.SetInputParameter(0, "Space");
  h.device.PressKey(KEY_SPACE);
  // Preset to true, so that a FALSE written by "On" would show in the last check.
  SetKeyState(1);
  h.Activate(KE_IN_ON);
  h.Activate(KE_IN_OFF);
  h.Step();
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_TRUE(h.FiredOutputs().empty());
  EXPECT_NE(KeyState(), 0) << "Key State is not written under Off";
}

// The block remembers nothing but "Key State": whatever writes it changes the
// next comparison.
TEST_F(KeyEventTest, KeyStateIsTheOnlyMemoryBetweenFrames) {
  h.SetInputParameter(0, "Space");
  Start();
  h.device.PressKey(KEY_SPACE);
  h.Step();
  ASSERT_TRUE(h.Fired(KE_OUT_PRESSED));
  // The key is still down, so forcing the state to false makes the next frame look like a new
  // press. The second half does the reverse: a forced true with the key up looks like a release.
  SetKeyState(0);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{KE_OUT_PRESSED});

  h.device.ReleaseKey(KEY_SPACE);
  h.Step();
  ASSERT_TRUE(h.Fired(KE_OUT_RELEASED));
  SetKeyState(1);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{KE_OUT_RELEASED});
}

TEST_F(KeyEventTest, WithoutInputParametersTheCombinationIsAlwaysHeld) {
  // With no keys to test, none is up, so the combination counts as held. "Pressed" fires once at
  // the start and nothing follows, since the state cannot change.
  RemoveAllKeys();
  Start();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{KE_OUT_PRESSED});
  for (int frame = 0; frame < 3; ++frame) {
    h.Step();
    EXPECT_TRUE(h.FiredOutputs().empty());
    EXPECT_NE(KeyState(), 0);
  }
}

TEST_F(KeyEventTest, WithoutInputManagerReportsEachFrameAndFiresNothing) {
  h.SetInputParameter(0, "Space");
  h.device.PressKey(KEY_SPACE);
  // Starts as true so that the FALSE written by "On" is visible even though the call then fails.
  SetKeyState(1);
  h.ctx.SetInputManagerPresent(false);
  Start();
  EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
  EXPECT_EQ(h.ConsoleLines(), std::vector<std::string>{"Can't get the Input Manager"});
  EXPECT_TRUE(h.FiredOutputs().empty());
  EXPECT_EQ(KeyState(), 0) << "On has written FALSE before the fetch";

  // The error does not stop the block: it is called again without a new "On" and reports the line
  // once more.
  h.Step();
  EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
  EXPECT_EQ(h.ConsoleLines(), std::vector<std::string>{"Can't get the Input Manager"});

  h.ctx.SetInputManagerPresent(true);
  // Space has been down all along and "Key State" is FALSE, so the first frame with a manager sees
  // a press.
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{KE_OUT_PRESSED}) << "back once the manager is there";
}

// CB_EDITED makes every input parameter a key; keys keep the user's names.
TEST_F(KeyEventTest, EditedCallbackTurnsNewParametersIntoNamedKeys) {
  // One parameter that is already a key, then three of other types, one of them with no name and
  // an empty type.
  h.behavior->CreateInputParameter("Mine", PTYPE_KEY);
  h.behavior->CreateInputParameter("Count", PTYPE_INT);
  h.behavior->CreateInputParameter(nullptr, TQGUID());
  h.behavior->CreateInputParameter("Ratio", PTYPE_FLOAT);

  for (uint32_t code : {CB_CREATE, CB_LOAD, CB_RESET, CB_SETTINGS_EDITED}) {
    EXPECT_EQ(h.behavior->CallCallback(code), 0);
  }
  EXPECT_EQ(h.behavior->GetInputParameter(2)->GetGUID(), PTYPE_INT) << "only CB_EDITED edits";

  EXPECT_EQ(h.behavior->CallCallback(CB_EDITED), 0);
  // "Mine" is a key already and keeps its name. Those at index 2, 3 and 4 are retyped and lose
  // theirs, "Count" and "Ratio" included.
  const char* expected[] = {"Key Waited", "Mine", "Key Waited 2", "Key Waited 3", "Key Waited 4"};
  ASSERT_EQ(h.behavior->GetInputParameterCount(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    TQParameterIn* parameter = h.behavior->GetInputParameter(i);
    ASSERT_NE(parameter->GetName(), nullptr);
    EXPECT_STREQ(parameter->GetName(), expected[i]);
    EXPECT_EQ(parameter->GetGUID(), PTYPE_KEY);
  }

  // The retyped parameters take part in the combination.
  for (int i = 0; i < 5; ++i) SetKey(i, 0x10 + static_cast<uint32_t>(i));
  Start();
  // Four of the five keys are down, which must not be enough; 0x14 is the code given to the fifth,
  // 0x10 + 4.
  for (uint32_t i = 0; i < 4; ++i) h.device.PressKey(0x10 + i);
  h.Step();
  EXPECT_TRUE(h.FiredOutputs().empty());
  h.device.PressKey(0x14);
  h.Step();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{KE_OUT_PRESSED});
}

// A parameter the host added, or one restored from a save in another layout,
// may hold more than a key (here 12 bytes of a vector). Only its first 4 bytes
// are the key; the rest is never copied into the block's key.
TEST_F(KeyEventTest, AWiderParameterIsReadAsAKeyOfItsFirstFourBytes) {
  // The first four bytes, read as a little-endian integer, are the code of Space. The braces also
  // require that code to be a constant that fits in one byte.
  const uint8_t wide[12] = {KEY_SPACE, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  // Both parameters name Space, so one press completes the combination only if the wide one is
  // read as that key.
  SetKey(0, KEY_SPACE);
  h.behavior->CreateInputParameter("Wide", PTYPE_VOIDBUF)->SetValue(wide, sizeof wide);
  h.device.PressKey(KEY_SPACE);
  Start();
  EXPECT_EQ(h.FiredOutputs(), std::vector<int>{KE_OUT_PRESSED});
  EXPECT_EQ(h.Result(), BR_AGAIN);
}

}  // namespace
