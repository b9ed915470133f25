// Key Waiter: waits for one key (input parameter "Key") or for any key press
// (output parameter "Key"), the setting "Wait For Any Key" switching the
// layout and the behavior function.
#include "blocks/keyboard/key_waiter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "engine/engine_internal.h"
#include "engine/key_codes.h"
#include "support/block_harness.h"

namespace {

// Drives the key waiter through a harness that supplies the keyboard device, the frame steps and
// the console, and checks both of its forms. A test picks the form, activates the input, changes
// the device's keys and steps a frame, then reads the result, the output and the parameters. The
// form has to be chosen before its "Key" parameter is used, because each form has only its own: an
// input for one key, an output for any key. The later tests follow the switch between the forms
// through settings edits, other callbacks, and save and load.
class KeyWaiterTest : public ::testing::Test {
 protected:
  BlockHarness h{CreateKeyWaiterDeclaration};

  void WaitForKey(const char* key) {
    h.SetInputParameter(KW_PARAM_KEY, key);
    h.Activate(KW_IN_IN);
  }
  // The setting is edited before the activation, so the any-key function and its output are in
  // place when the next step runs.
  void WaitForAnyKey() {
    h.EditSetting(KW_SETTING_ANY_KEY, "TRUE");
    h.Activate(KW_IN_IN);
  }
};

// The layout's parameters by name, to compare whole layouts at once.
std::vector<std::string> Names(const std::vector<TQParameter*>& params) {
  std::vector<std::string> names;
  // A null name becomes an empty string, because building a std::string from a null pointer is
  // undefined.
  for (TQParameter* p : params) names.emplace_back(p->GetName() ? p->GetName() : "");
  return names;
}
// Gives the parameter objects in index order. Comparing two of these lists therefore compares
// identity, which tells a kept parameter from a new one with the same name.
std::vector<TQParameter*> InParams(TQBehavior* b) {
  std::vector<TQParameter*> ps;
  for (int i = 0; i < b->GetInputParameterCount(); ++i) ps.push_back(b->GetInputParameter(i));
  return ps;
}
std::vector<TQParameter*> OutParams(TQBehavior* b) {
  std::vector<TQParameter*> ps;
  for (int i = 0; i < b->GetOutputParameterCount(); ++i) ps.push_back(b->GetOutputParameter(i));
  return ps;
}

TEST_F(KeyWaiterTest, WaitsUntilItsKeyIsDownThenFiresOnceAndStops) {
  WaitForKey("Space");
  h.device.PressKey(KEY_A);  // another key does not end the wait
  // Two frames show that the wait goes on after the first call and that A, held all the while,
  // does not end it.
  for (int frame = 0; frame < 2; ++frame) {
    h.Step();
    EXPECT_EQ(h.Result(), BR_AGAIN);
    EXPECT_FALSE(h.Fired(KW_OUT_OUT));
  }
  h.device.PressKey(KEY_SPACE);
  h.Step();
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_TRUE(h.Fired(KW_OUT_OUT));
  EXPECT_FALSE(h.behavior->IsInputActive(KW_IN_IN));
  h.Step();  // done: not called again while the key stays down
  // Here -1 stands for a frame in which the block was not called, as opposed to the BR_DONE of the
  // frame before.
  EXPECT_EQ(h.Result(), -1);
  EXPECT_FALSE(h.Fired(KW_OUT_OUT));
}

TEST_F(KeyWaiterTest, KeyAlreadyHeldEndsTheWaitInTheFirstCall) {
  h.device.PressKey(KEY_ENTER);
  // This step puts the press in a frame before the wait starts, so only the held state of Enter
  // can end it. The any-key form differs: it needs a new press.
  h.Step();
  WaitForKey("Enter");
  h.Step();
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_TRUE(h.Fired(KW_OUT_OUT));
}

TEST_F(KeyWaiterTest, AnyKeyFiresOnAPressAndPublishesTheKey) {
  WaitForAnyKey();
  h.Step();
  EXPECT_EQ(h.Result(), BR_AGAIN);
  EXPECT_FALSE(h.Fired(KW_OUT_OUT));
  h.device.PressKey(KEY_ENTER);
  h.Step();
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_TRUE(h.Fired(KW_OUT_OUT));
  EXPECT_EQ(h.Output<uint32_t>(KW_PARAM_KEY), KEY_ENTER);
  EXPECT_FALSE(h.behavior->IsInputActive(KW_IN_IN));
}

TEST_F(KeyWaiterTest, AnyKeyLooksOnlyAtTheFirstBufferedEvent) {
  h.device.PressKey(KEY_A);
  // Passes the frame in which A went down, so that press is not among the events the block meets
  // once it waits.
  h.Step();
  WaitForAnyKey();
  // This frame's events: A released, then Space pressed.
  h.device.ReleaseKey(KEY_A);
  // The release of A is first in the buffer and hides this press. Space then counts as merely held
  // in the next frame, so it takes the later press of Enter to end the wait.
  h.device.PressKey(KEY_SPACE);
  h.Step();
  EXPECT_EQ(h.Result(), BR_AGAIN);
  EXPECT_FALSE(h.Fired(KW_OUT_OUT));
  // A key held from before gives no press: still waiting.
  h.Step();
  EXPECT_EQ(h.Result(), BR_AGAIN);
  h.device.PressKey(KEY_ENTER);
  h.Step();
  EXPECT_TRUE(h.Fired(KW_OUT_OUT));
  EXPECT_EQ(h.Output<uint32_t>(KW_PARAM_KEY), KEY_ENTER);
}

TEST(KeyWaiter, WithoutInputManagerKeepsWaitingAndSaysSo) {
  for (const char* anyKey : {"FALSE", "TRUE"}) {
    SCOPED_TRACE(anyKey);
    // Each form gets a fresh harness, so neither the console nor the missing manager carries over
    // from the first pass.
    BlockHarness h(CreateKeyWaiterDeclaration);
    h.EditSetting(KW_SETTING_ANY_KEY, anyKey);
    // The any-key form has no input "Key", so the key is set only where the parameter exists.
    if (h.behavior->GetInputParameter(KW_PARAM_KEY)) h.SetInputParameter(KW_PARAM_KEY, "Space");
    h.ctx.SetInputManagerPresent(false);
    h.device.PressKey(KEY_SPACE);
    h.Activate(KW_IN_IN);
    h.Step();
    EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
    EXPECT_EQ(h.ConsoleLines(), std::vector<std::string>{"Can't get the Input Manager"});
    EXPECT_FALSE(h.Fired(KW_OUT_OUT));
    // The input stays active, so the error does not count as the end of the wait.
    EXPECT_TRUE(h.behavior->IsInputActive(KW_IN_IN));
  }
}

TEST_F(KeyWaiterTest, TurningAnyKeyOnAndOffSwapsTheKeyParameterAndItsLink) {
  // Another instance's output "Key" feeds this one's input "Key".
  TQBehavior* source = h.ctx.CreateBehavior(h.declaration.get(), "Source");
  ASSERT_TRUE(source);
  const int32_t on = 1;
  // Writing the value alone would not switch the layout; the settings callback after it does, and
  // gives the source the output that is linked below.
  source->SetLocalParameterValue(KW_SETTING_ANY_KEY, &on);
  source->CallCallback(CB_SETTINGS_EDITED);
  ASSERT_EQ(source->GetOutputParameterCount(), 1);
  ASSERT_EQ(h.ctx.LinkParameter(h.behavior, KW_PARAM_KEY, source, KW_PARAM_KEY), TQ_OK);
  ASSERT_EQ(h.behavior->GetInputParameter(KW_PARAM_KEY)->GetDirectSource(),
            source->GetOutputParameter(KW_PARAM_KEY));

  h.EditSetting(KW_SETTING_ANY_KEY, "TRUE");
  EXPECT_EQ(h.behavior->GetFunction(), &KeyWaiterAnyKey);
  EXPECT_TRUE(InParams(h.behavior).empty());
  ASSERT_EQ(Names(OutParams(h.behavior)), std::vector<std::string>{"Key"});
  EXPECT_EQ(h.behavior->GetOutputParameter(KW_PARAM_KEY)->GetGUID(), PTYPE_KEY);
  // Removing the input must also take it out of the source's dependents, or the source would go on
  // listing a parameter that has left the layout.
  EXPECT_TRUE(TQEngineAccess::Dependents(*source->GetOutputParameter(KW_PARAM_KEY)).empty());

  h.EditSetting(KW_SETTING_ANY_KEY, "FALSE");
  EXPECT_EQ(h.behavior->GetFunction(), &KeyWaiter);
  EXPECT_TRUE(OutParams(h.behavior).empty());
  ASSERT_EQ(Names(InParams(h.behavior)), std::vector<std::string>{"Key"});
  EXPECT_EQ(h.behavior->GetInputParameter(KW_PARAM_KEY)->GetGUID(), PTYPE_KEY);
  // Switching back makes a new input, and the old link does not return with it.
  EXPECT_EQ(h.behavior->GetInputParameter(KW_PARAM_KEY)->GetDirectSource(), nullptr);

  // The new parameter works: the block waits for the key it holds.
  WaitForKey("A");
  h.device.PressKey(KEY_A);
  h.Step();
  EXPECT_TRUE(h.Fired(KW_OUT_OUT));
}

TEST_F(KeyWaiterTest, EditKeepingTheSettingKeepsTheParameter) {
  for (const char* setting : {"FALSE", "TRUE"}) {
    SCOPED_TRACE(setting);
    h.EditSetting(KW_SETTING_ANY_KEY, setting);
    // Taken after the first edit, so the second edit is the one that changes nothing. It must keep
    // the same objects, since a replaced parameter would lose its link, as the test above shows.
    const std::vector<TQParameter*> in = InParams(h.behavior);
    const std::vector<TQParameter*> out = OutParams(h.behavior);
    h.EditSetting(KW_SETTING_ANY_KEY, setting);
    EXPECT_EQ(InParams(h.behavior), in);
    EXPECT_EQ(OutParams(h.behavior), out);
    // One parameter in all, on either side: 1 + 0 for "FALSE" and 0 + 1 for "TRUE".
    EXPECT_EQ(in.size() + out.size(), 1u);
  }
}

TEST_F(KeyWaiterTest, OnlyLoadAndSettingsEditsSwitchTheLayout) {
  h.SetLocal(KW_SETTING_ANY_KEY, "TRUE");  // changed, no settings edit yet
  for (uint32_t code : {CB_CREATE, CB_RESET, CB_EDITED, CB_POSTCREATE, CB_PRERESET}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(h.behavior->CallCallback(code), 0);
    // The setting already says "TRUE", yet function and layout stay in the one-key form for every
    // code in the list.
    EXPECT_EQ(h.behavior->GetFunction(), &KeyWaiter);
    EXPECT_EQ(Names(InParams(h.behavior)), std::vector<std::string>{"Key"});
    EXPECT_TRUE(OutParams(h.behavior).empty());
  }
}

TEST_F(KeyWaiterTest, LoadingAnAnyKeyInstanceWaitsForAnyKeyAgain) {
  h.EditSetting(KW_SETTING_ANY_KEY, "TRUE");
  const TQSavedBehavior saved = h.ctx.SaveBehavior(h.behavior);
  // The fresh instance starts in the one-key form, so loading has to switch both function and
  // layout from the saved setting.
  BlockHarness fresh(CreateKeyWaiterDeclaration);
  std::string error;
  ASSERT_EQ(fresh.ctx.LoadBehavior(fresh.behavior, saved, &error), TQ_OK) << error;
  EXPECT_EQ(fresh.behavior->GetFunction(), &KeyWaiterAnyKey);
  EXPECT_TRUE(InParams(fresh.behavior).empty());
  EXPECT_EQ(Names(OutParams(fresh.behavior)), std::vector<std::string>{"Key"});

  fresh.Activate(KW_IN_IN);
  fresh.device.PressKey(KEY_A);
  fresh.Step();
  EXPECT_TRUE(fresh.Fired(KW_OUT_OUT));
  EXPECT_EQ(fresh.Output<uint32_t>(KW_PARAM_KEY), KEY_A);
}

// A save in another layout may give the any-key form an output "Key" of a
// wider type (here a vector); the block writes its 4 bytes of key and no more.
TEST_F(KeyWaiterTest, AnyKeyWritesOnlyTheKeyIntoAWiderOutput) {
  h.EditSetting(KW_SETTING_ANY_KEY, "TRUE");
  TQSavedBehavior saved = h.ctx.SaveBehavior(h.behavior);
  ASSERT_EQ(saved.outParams.size(), 1u);
  saved.outParams[0].type = PTYPE_VECTOR;
  // Fills all 12 bytes with a marker, so any byte the block writes can be seen.
  saved.outParams[0].data.assign(12, 0xAA);
  std::string error;
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, saved, &error), TQ_OK) << error;
  h.Activate(KW_IN_IN);
  h.device.PressKey(KEY_A);
  h.Step();
  ASSERT_TRUE(h.Fired(KW_OUT_OUT));
  const auto* data =
      static_cast<const uint8_t*>(h.behavior->GetOutputParameter(KW_PARAM_KEY)->GetReadDataPtr());
  uint32_t key = 0;
  std::memcpy(&key, data, sizeof key);
  EXPECT_EQ(key, KEY_A);
  // Bytes 4 to 11 must still hold the marker; a write of the parameter's full size would have
  // changed these eight.
  EXPECT_EQ(std::vector<uint8_t>(data + 4, data + 12), std::vector<uint8_t>(8, 0xAA));
}

TEST_F(KeyWaiterTest, LoadingAnOldOneKeyInstanceKeepsItsKey) {
  h.SetInputParameter(KW_PARAM_KEY, "Enter");
  const TQSavedBehavior saved = h.ctx.SaveBehavior(h.behavior);
  BlockHarness fresh(CreateKeyWaiterDeclaration);
  std::string error;
  ASSERT_EQ(fresh.ctx.LoadBehavior(fresh.behavior, saved, &error), TQ_OK) << error;
  EXPECT_EQ(fresh.behavior->GetFunction(), &KeyWaiter);
  // No key is set on the fresh instance, so firing on Enter proves that the value came from the
  // save.
  fresh.Activate(KW_IN_IN);
  fresh.device.PressKey(KEY_ENTER);
  fresh.Step();
  EXPECT_TRUE(fresh.Fired(KW_OUT_OUT));
}

}  // namespace
