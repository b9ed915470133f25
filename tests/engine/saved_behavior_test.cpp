// Saving instances, loading them back (also in older layouts), and the saved
// form as text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine_interface.h"
#include "engine/probe_block.h"

namespace {

// Checks that a block instance can be saved, turned into text and back, and loaded again,
// including when the saved layout differs from the block's declaration. The tests work on the two
// Probe instances of one context, and many edit the saved struct between SaveBehavior and
// LoadBehavior to imitate an older or foreign state. A successful load runs the probe's CB_LOAD
// callback, which adds 1000 to its "Calls" local, so expected counts include that. A refused load
// or text must leave its target unchanged. The function below serves as a replacement block
// function, so a test can see that loading puts the prototype's back.
int Other(const TQBehaviorContext& /*context*/) { return BR_AGAIN; }

class Saving : public probe::TwoProbes {
 protected:
  // Every byte value, so nothing is lost to text or terminators.
  static std::vector<uint8_t> AllBytes() {
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
    return bytes;
  }
};

TEST_F(Saving, SaveTextAndLoadRoundTripByteForByte) {
  std::vector<uint8_t> bytes = AllBytes();
  // Created without a name, this local lands at index 6, after the six the probe declares, and
  // covers the null name as well as binary data.
  a->CreateLocalParameter(nullptr, PTYPE_VOIDBUF)->SetValue(bytes.data(), 256);
  a->GetInputParameter(probe::VALUE)->ModifyObjectFlags(TQ_PARAMETER_DISABLED, 0);
  // Five bytes and the terminator. The last two letters' bytes lie outside ASCII, so the data must
  // survive as bytes.
  a->GetLocalParameter(probe::TEXT)->SetValue("caf\xc3\xa9", 6);
  a->ActivateInput(probe::OFF);
  // Differs from the declared 0x00020000, so the checks can tell the instance's own version from
  // its declaration's.
  a->SetVersion(0x00010000);

  TQSavedBehavior saved = ctx.SaveBehavior(a);
  EXPECT_EQ(saved.declaration, probe::GUID);
  EXPECT_EQ(saved.declarationName, "Probe");
  EXPECT_EQ(saved.version, 0x00010000u);
  ASSERT_EQ(saved.locals.size(), 7u);
  EXPECT_FALSE(saved.locals[6].hasName);
  EXPECT_TRUE(saved.locals[probe::FLAG].isSetting);
  EXPECT_EQ(saved.inputs[probe::OFF].flags & TQ_PIN_ACTIVE, TQ_PIN_ACTIVE);

  std::string text = TQSavedBehaviorToText(saved);
  // rfind with position 0 matches at the start alone, so this is a prefix test: the format name
  // and version must come first.
  EXPECT_EQ(text.rfind("{\n  \"format\": \"tq-saved-behavior\",\n  \"format_version\": 1,", 0), 0u);
  EXPECT_NE(text.find("\"declaration\": [\n    \"0x7E570001\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"name\": null"), std::string::npos);
  TQSavedBehavior back;
  std::string error;
  ASSERT_TRUE(TQSavedBehaviorFromText(text, "a.json", back, error)) << error;
  EXPECT_EQ(back.locals[6].data, bytes);
  // Comparing the texts covers each field the text form holds, without a check per field.
  EXPECT_EQ(TQSavedBehaviorToText(back), text);

  ASSERT_EQ(ctx.LoadBehavior(b, back, &error), TQ_OK) << error;
  TQSavedBehavior loaded = ctx.SaveBehavior(b);
  EXPECT_EQ(loaded.name, "B") << "the instance keeps its own name";
  // The name and the call count are the two expected differences after loading into another
  // instance. Both are set to the saved values, the count after it has been checked, so that the
  // rest can be compared as one text.
  loaded.name = saved.name;
  EXPECT_EQ(probe::Calls(b), 1000) << "CB_LOAD ran";
  loaded.locals[probe::CALLS].data = saved.locals[probe::CALLS].data;
  EXPECT_EQ(TQSavedBehaviorToText(loaded), text);
  EXPECT_TRUE(b->IsInputActive(probe::OFF));
  EXPECT_EQ(b->GetVersion(), 0x00010000u);
}

TEST_F(Saving, LoadingKeepsPinObjectsSoLinksStay) {
  ctx.LinkPins(a, probe::OUT, b, probe::IN);
  TQBehaviorIO* out = a->GetOutput(probe::OUT);
  TQSavedBehavior saved = ctx.SaveBehavior(a);
  // Changing the name proves that the load updated the pin, while the address check below proves
  // that it kept the object.
  saved.outputs[probe::OUT].name = "Renamed";
  std::string error;
  ASSERT_EQ(ctx.LoadBehavior(a, saved, &error), TQ_OK);
  EXPECT_EQ(a->GetOutput(probe::OUT), out);
  EXPECT_STREQ(out->GetName(), "Renamed");
  // Fatal, because the next line reads the first link.
  ASSERT_EQ(out->GetLinks().size(), 1u);
  EXPECT_EQ(out->GetLinks()[0], b->GetInput(probe::IN));
}

TEST_F(Saving, ADifferentLayoutLoadsAsSavedThenTheLoadCallbackRuns) {
  TQSavedBehavior saved = ctx.SaveBehavior(a);
  saved.version = 0x00010000;
  // Keeps indexes 0 to 3, "Result" to "Calls", so the callback still finds its counter.
  saved.locals.resize(4);  // an old version without "Text" and the setting
  saved.outputs = {{"Only", 0}};
  saved.inParams.push_back({"Extra", true, PTYPE_VOIDBUF, 0, false, {1, 2, 3}});
  // The saved state has no output parameters, while the link made below lets B's "Value" read A's
  // "Seen". Loading must therefore cut that link as it removes the parameter.
  saved.outParams.clear();
  saved.locals[probe::RESULT].type = PTYPE_BOOL;  // retyped in place
  ctx.LinkParameter(b, probe::VALUE, a, probe::SEEN);
  // The state was saved before this point, when the instance was idle and had its own function.
  // Swapping the function and running a frame gives the load something to undo.
  a->SetFunction(Other);
  probe::Set(a, probe::RESULT, BR_AGAIN);
  a->ActivateInput(probe::IN);
  ctx.RunFrame(16);
  // Without this check, the later one that the instance is no longer scheduled could pass for an
  // instance that never was.
  ASSERT_TRUE(a->IsScheduled());

  std::string error;
  ASSERT_EQ(ctx.LoadBehavior(a, saved, &error), TQ_OK) << error;
  EXPECT_EQ(a->GetVersion(), 0x00010000u);
  EXPECT_EQ(a->GetLocalParameterCount(), 4);
  ASSERT_EQ(a->GetOutputCount(), 1);
  EXPECT_STREQ(a->GetOutput(0)->GetName(), "Only");
  EXPECT_EQ(a->GetOutputParameterCount(), 0);
  EXPECT_EQ(b->GetInputParameter(probe::VALUE)->GetDirectSource(), nullptr)
      << "the removed output parameter no longer feeds B";
  ASSERT_EQ(a->GetInputParameterCount(), 2);
  EXPECT_EQ(a->GetInputParameter(1)->GetValueText(), "010203");
  EXPECT_EQ(a->GetLocalParameter(probe::RESULT)->GetGUID(), PTYPE_BOOL);
  EXPECT_EQ(a->GetFunction(), &probe::Behave) << "the function is the prototype's again";
  EXPECT_FALSE(a->IsScheduled());
  // The order matters: had the callback run first, the saved 0 would have overwritten its 1000.
  EXPECT_EQ(probe::Calls(a), 1000) << "CB_LOAD ran after the saved calls count (0) was loaded";
}

TEST_F(Saving, ALargerTypeLoadedAtADeclaredIndexNeverOverflowsTheBlocksRead) {
  TQSavedBehavior saved = ctx.SaveBehavior(a);
  // An older layout where "Calls" (an int) sits where a vector was saved.
  saved.locals[probe::CALLS] = {"Old", true,  PTYPE_VECTOR,
                                0,     false, std::vector<uint8_t>(12, 0x11)};
  // A 40-byte buffer now sits where the block declares a 12-byte vector and reads into a variable
  // of that size.
  saved.inParams[probe::VALUE].type = PTYPE_VOIDBUF;
  saved.inParams[probe::VALUE].data.assign(40, 0x22);
  std::string error;
  ASSERT_EQ(ctx.LoadBehavior(a, saved, &error), TQ_OK) << error;
  EXPECT_EQ(a->GetLocalParameter(probe::CALLS)->GetOwnDataSize(), 12);

  // The guard directly follows the int, so copying the stored 12 bytes instead of 4 would put 0x11
  // into it.
  struct {
    int32_t value;
    uint8_t guard[8];
  } read = {0, {0, 0, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(a->GetLocalParameterValue(probe::CALLS, &read.value), TQ_OK);
  // The first four bytes are equal, so they read as 0x11111111 in either byte order. The callback
  // reads them as an int, adds 1000 and writes back 0x111114F9.
  EXPECT_EQ(read.value, 0x11111111 + 1000) << "CB_LOAD added to the first 4 bytes";
  EXPECT_EQ(read.guard[0], 0);
  // Looks at the stored data itself: byte 4 is the first after the int and byte 11 the last of the
  // saved vector.
  const auto* stored = static_cast<const uint8_t*>(a->GetLocalParameterReadDataPtr(probe::CALLS));
  EXPECT_EQ(stored[4], 0x11) << "the callback's int write kept the bytes past the int";
  EXPECT_EQ(stored[11], 0x11);
  // The same trick for a vector: the guard starts at byte 12, where a longer copy would leave
  // 0x22.
  struct {
    float v[3];
    uint8_t guard[4];
  } vector = {{0, 0, 0}, {0, 0, 0, 0}};
  EXPECT_EQ(a->GetInputParameterValue(probe::VALUE, vector.v), TQ_OK);
  EXPECT_EQ(vector.guard[0], 0) << "a 40-byte buffer read as the declared vector copies 12 bytes";
}

TEST_F(Saving, ASettingSavedAsAPlainLocalLoadsAsOne) {
  TQSavedBehavior saved = ctx.SaveBehavior(a);
  // The two kinds are swapped against the declaration, where "Flag" is the setting and "Text" a
  // plain local. The saved kind must win, with value and owner kept.
  saved.locals[probe::FLAG].isSetting = false;
  saved.locals[probe::TEXT].isSetting = true;
  std::string error;
  ASSERT_EQ(ctx.LoadBehavior(a, saved, &error), TQ_OK);
  EXPECT_FALSE(a->GetLocalParameter(probe::FLAG)->IsSetting());
  EXPECT_TRUE(a->GetLocalParameter(probe::TEXT)->IsSetting());
  EXPECT_EQ(a->GetLocalParameter(probe::TEXT)->GetValueText(), "hello");
  EXPECT_EQ(a->GetLocalParameter(probe::FLAG)->GetOwnerBehavior(), a);
}

TEST_F(Saving, ASavedStateOfAnotherBlockIsRefusedAndChangesNothing) {
  TQSavedBehavior saved = ctx.SaveBehavior(a);
  saved.declaration = TQGUID{0x1AF2274B, 0x6B8C1524};
  saved.declarationName = "Key Event";
  // Gives the refused state a visible difference, so a load that was partly applied would show in
  // the text comparison below.
  saved.outputs.clear();
  // Snapshot of the whole instance as text, taken before the attempt.
  std::string before = TQSavedBehaviorToText(ctx.SaveBehavior(a));
  std::string error;
  EXPECT_EQ(ctx.LoadBehavior(a, saved, &error), TQ_ERR_INVALID_ARGUMENT);
  EXPECT_NE(error.find("Key Event"), std::string::npos) << error;
  EXPECT_NE(error.find("Probe"), std::string::npos) << error;
  EXPECT_EQ(TQSavedBehaviorToText(ctx.SaveBehavior(a)), before);
  EXPECT_EQ(probe::Calls(a), 0) << "no CB_LOAD";
  EXPECT_EQ(ctx.LoadBehavior(nullptr, saved, &error), TQ_ERR_INVALID_ARGUMENT);
}

// A saved document with one line replaced.
std::string Damaged(const std::string& good, const std::string& from, const std::string& to) {
  std::string text = good;
  size_t at = text.find(from);
  // If the wanted text were missing, the row would quietly test an undamaged document, so that
  // counts as a failure. EXPECT is needed because gtest's ASSERT macros return without a value and
  // can't be used in a function that returns one.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_F(Saving, DamagedTextIsRefusedSayingWhereAndWhatWasExpected) {
  TQSavedBehavior saved = ctx.SaveBehavior(a);
  const std::string good = TQSavedBehaviorToText(saved);
  struct Case {
    const char* label;
    std::string text;
    const char* error;
  };
  // Text that doesn't parse as JSON is reported by file, with the line for plain syntax errors;
  // once it parses, errors give the path of the member instead. The data 68656c6c6f00 is "hello"
  // with its terminator, held by local 4, "Text". Damaged replaces the first match, which for
  // "setting": true is local 5, the one setting the probe declares.
  const Case cases[] = {
      {"not JSON", "{\n  \"format\": \"tq-saved-behavior\",\n  oops\n}",
       "s.json:3: expected a JSON document"},
      {"empty", "", "s.json:1: expected a JSON document"},
      {"number out of range", "6E874", "s.json: expected a JSON document"},
      {"not an object", "[1, 2]", "s.json: /: expected an object"},
      {"foreign format", Damaged(good, "tq-saved-behavior", "other"),
       "s.json: /format: expected \"tq-saved-behavior\""},
      {"newer format", Damaged(good, "\"format_version\": 1", "\"format_version\": 2"),
       "s.json: /format_version: expected 1"},
      {"odd hex data", Damaged(good, "\"data\": \"68656c6c6f00\"", "\"data\": \"68656c6c6f0\""),
       "s.json: /local_parameters/4/data: expected an even number of hex digits"},
      {"not hex data", Damaged(good, "\"data\": \"68656c6c6f00\"", "\"data\": \"68656c6c6fzz\""),
       "s.json: /local_parameters/4/data: expected hex digits"},
      {"bad guid", Damaged(good, "\"0x7E570001\"", "\"7E570001\""),
       "s.json: /declaration/0: expected a 32-bit unsigned number"},
      {"misspelt member", Damaged(good, "\"declaration_name\"", "\"declaration_title\""),
       "s.json: /declaration_title: unknown member"},
      {"missing member", Damaged(good, "  \"version\": \"0x00020000\",\n", ""),
       "s.json: /: expected a member \"version\""},
      {"pin flags text",
       Damaged(good, "\"In\",\n      \"flags\": 0", "\"In\",\n      \"flags\": \"x\""),
       "s.json: /inputs/0/flags: expected a 32-bit unsigned number"},
      {"setting not bool", Damaged(good, "\"setting\": true", "\"setting\": 1"),
       "s.json: /local_parameters/5/setting: expected true or false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TQSavedBehavior out;
    // A marker: the parser must not touch its output unless the whole document is good.
    out.name = "untouched";
    std::string error;
    EXPECT_FALSE(TQSavedBehaviorFromText(c.text, "s.json", out, error));
    // A prefix match, so the message may go on after the expected words.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(out.name, "untouched");
    EXPECT_TRUE(out.locals.empty());
  }
}

}  // namespace

TEST_F(Saving, ARunningInstanceGoesOnRunningAfterLoadAndAStoppedOneWaits) {
  // The probe returns this local from its function, so it asks to be called again in the next
  // frame.
  probe::Set(a, probe::RESULT, BR_AGAIN);
  a->ActivateInput(probe::IN);
  ctx.RunFrame(16);
  ASSERT_EQ(probe::Calls(a), 1);
  probe::Set(b, probe::RESULT, BR_DONE);  // never started

  // Each instance is loaded with its own state after a trip through text, so whether it is running
  // has to survive in the text too.
  for (TQBehavior* x : {a, b}) {
    TQSavedBehavior saved;
    std::string error;
    ASSERT_TRUE(
        TQSavedBehaviorFromText(TQSavedBehaviorToText(ctx.SaveBehavior(x)), "mem", saved, error))
        << error;
    ASSERT_EQ(ctx.LoadBehavior(x, saved, &error), TQ_OK) << error;
  }
  // No input is activated before this frame, and the probe cleared "In" during its first call. A
  // second call can therefore come just from the restored running state.
  ctx.RunFrame(16);
  // The probe's load callback adds 1000 to its call count.
  EXPECT_EQ(probe::Calls(a), 1002) << "a running instance is still running after a round trip";
  EXPECT_EQ(probe::Calls(b), 1000) << "a stopped instance waits for an input";
}
