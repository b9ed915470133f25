// Input String driven through the engine with the scripted keyboard: start a
// capture, type keys in a frame, read what was published and what fired.
#include "blocks/keyboard/input_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/keyboard/text_entry_buffer.h"
#include "engine/key_codes.h"
#include "support/block_harness.h"
#include "support/case_table.h"

namespace {

// A key code as the failure messages show it.
std::string KeyCode(uint32_t key) {
  // Sixteen bytes are enough for any 32-bit key: "0x", at most eight digits and the terminating
  // zero make eleven. Codes below 0x10 are padded, so 0x0F prints as "0x0F".
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(key));
  return text;
}

// The tests compare whole console lines, and the number of them, so a change to the wording or a
// second copy of the line fails them.
const std::string kVersion1Line =
    "The behavior Input String is not compatible with the version 1.0";
const std::string kClampLine = "Input String: Max Size below 1, taken as 1";

// GoogleTest builds a new fixture for each test, so each one starts with a harness, a block and a
// scripted keyboard of its own. Settings that shape a capture are edited before Start(), which
// loads the text under them.
class InputStringTest : public testing::Test {
 protected:
  // "On" with this "Reset String", and the frame run.
  void Start(const char* resetString = "") {
    // The parameter is written before the frame runs, because the "On" frame is the one that loads
    // it. Keys pressed before that frame are not read, so a test types only after Start() has
    // returned.
    h.SetInputParameter(IS_PIN_RESET_STRING, resetString);
    h.Activate(IS_IN_ON);
    h.Step();
  }

  // One frame in which each key is pressed and released, in order.
  void Type(std::initializer_list<uint32_t> keys) {
    // The release after each press lets one key come twice in the same frame: the input manager
    // drops a press of a key still held, so without it {KEY_BACKSPACE, KEY_BACKSPACE} would erase
    // one character instead of two.
    for (uint32_t key : keys) {
      h.device.PressKey(key);
      h.device.ReleaseKey(key);
    }
    h.Step();
  }

  // "String" as published: its bytes before the terminating zero, which the
  // size must count.
  std::string Published() {
    TQParameterOut* p = h.behavior->GetOutputParameter(0);
    const auto* data = static_cast<const char*>(p->GetReadDataPtr());
    const int size = p->GetDataSize();
    // The order of the checks matters: the size test keeps the index from going below zero, and
    // the zero found at the end bounds the strlen on the next line. For "hi" the size is 3 and the
    // text is the first 2 bytes. A malformed value comes back as a message that no test expects as
    // text.
    if (size < 1 || data[size - 1] != 0) return "<not zero-terminated>";
    if (std::strlen(data) != static_cast<size_t>(size - 1)) return "<zero inside>";
    return {data, static_cast<size_t>(size - 1)};
  }

  // The stored text with its marker shown as '|'.
  std::string Stored() {
    // Reads up to the first zero, so whatever the storage holds after the text is not compared;
    // StoredSize() checks the storage itself. With "hi" typed the result is "hi|", which shows
    // text and caret in one string.
    TQParameterLocal* p = h.behavior->GetLocalParameter(IS_LOCAL_TEXT);
    std::string text(static_cast<const char*>(p->GetReadDataPtr()));
    const size_t marker = text.find(CARET_MARKER);
    if (marker != std::string::npos) text[marker] = '|';
    return text;
  }

  // The storage has room for Max Size characters, the marker and the terminating zero, whatever
  // the length of the text: 512 gives 514 bytes, and 5 gives 7.
  int StoredSize() { return h.behavior->GetLocalParameter(IS_LOCAL_TEXT)->GetOwnDataSize(); }

  // Fired() only tells whether an output fired. This counts the entries of the frame's list, so
  // that a block firing once per key instead of once per frame is noticed.
  int TimesFired(int output) {
    int times = 0;
    for (int fired : h.FiredOutputs()) times += fired == output;
    return times;
  }

  // Repetition is a switch of the context's input manager, not of the block, so a test can set it
  // beforehand and see whether the block touches it.
  bool Repeating() { return h.ctx.GetInputManager()->IsKeyboardRepetitionEnabled(); }

  BlockHarness h{CreateInputStringDeclaration};
};

// --- Declaration and prototype ------------------------------------------------

// --- Starting and typing ------------------------------------------------------

TEST_F(InputStringTest, OnPublishesTheResetStringAndTurnsRepetitionOn) {
  Start();
  EXPECT_EQ(Published(), "");
  EXPECT_TRUE(h.Fired(IS_OUT_ON));
  EXPECT_EQ(h.Result(), BR_AGAIN);
  EXPECT_TRUE(Repeating());
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_ACTIVE), 1);
}

TEST_F(InputStringTest, OnFollowsKeyboardRepetitionOff) {
  // Repetition is turned on first, so that the check below proves "On" switches it off when the
  // setting is FALSE, and does not merely leave it alone.
  h.ctx.GetInputManager()->EnableKeyboardRepetition(true);
  h.EditSetting(IS_LOCAL_KEYBOARD_REPETITION, "FALSE");
  Start();
  EXPECT_FALSE(Repeating());
}

TEST_F(InputStringTest, TypedKeysArePublishedAndUpdatedFiresOnce) {
  Start();
  // Two keys in one frame give one publication with both letters. "Key" holds the last key
  // pressed, and the caret is a character index, 2 being after the "i".
  Type({KEY_H, KEY_I});
  EXPECT_EQ(Published(), "hi");
  EXPECT_EQ(TimesFired(IS_OUT_UPDATED_STRING), 1);
  EXPECT_FALSE(h.Fired(IS_OUT_OFF));
  EXPECT_EQ(h.Output<uint32_t>(IS_POUT_KEY), KEY_I);
  EXPECT_EQ(h.Result(), BR_AGAIN);
  EXPECT_EQ(Stored(), "hi|");
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_CARET), 2);
}

// A second press with no release between is no keystroke: the device
// reports it, the input manager drops it, so "a" is typed once, as on a live
// keyboard.
TEST_F(InputStringTest, APressOfAHeldKeyTypesNothing) {
  Start();
  h.device.PressKey(KEY_A);
  h.Step();
  h.device.PressKey(KEY_A);
  h.Step();
  EXPECT_EQ(Published(), "a");
  h.device.ReleaseKey(KEY_A);
  h.device.PressKey(KEY_A);
  h.Step();
  EXPECT_EQ(Published(), "aa") << "after a release the key types again";
}

TEST_F(InputStringTest, HeldShiftTypesCapitals) {
  Start();
  h.device.PressKey(KEY_LEFT_SHIFT);  // Shift held across the frame
  Type({KEY_H});
  h.device.ReleaseKey(KEY_LEFT_SHIFT);
  Type({KEY_I});
  EXPECT_EQ(Published(), "Hi");
}

// The key goes down and up in the same frame as "On". The frame that starts the capture publishes
// "Reset String" alone, and the second frame shows that the key was dropped, not kept for later.
TEST_F(InputStringTest, KeysOfTheOnFrameAreNotRead) {
  h.SetInputParameter(IS_PIN_RESET_STRING, "a");
  h.Activate(IS_IN_ON);
  h.device.PressKey(KEY_B);
  h.device.ReleaseKey(KEY_B);
  h.Step();
  EXPECT_EQ(Published(), "a");
  EXPECT_FALSE(h.Fired(IS_OUT_UPDATED_STRING));
  h.Step();  // the events of the "On" frame are gone
  EXPECT_EQ(Published(), "a");
  EXPECT_FALSE(h.Fired(IS_OUT_UPDATED_STRING));
}

TEST_F(InputStringTest, ReleasedEventsNeitherEditNorSetKey) {
  Start();
  h.device.PressKey(KEY_H);
  h.Step();
  EXPECT_EQ(h.Output<uint32_t>(IS_POUT_KEY), KEY_H);
  // H is still held from the frame before, so this frame carries one press and then one release.
  // Only the press may edit the text or set "Key"; a block that took the last event of either kind
  // would report H.
  h.device.PressKey(KEY_I);
  h.device.ReleaseKey(KEY_H);  // released last: must not become "Key"
  h.Step();
  EXPECT_EQ(Published(), "hi");
  EXPECT_EQ(h.Output<uint32_t>(IS_POUT_KEY), KEY_I);
  h.device.ReleaseKey(KEY_I);
  h.Step();
  EXPECT_FALSE(h.Fired(IS_OUT_UPDATED_STRING));
  EXPECT_EQ(h.Output<uint32_t>(IS_POUT_KEY), KEY_I);
}

// All the cases run in one capture on an empty text, where the caret is at the start and at the
// end at once. The check of the stored text at the end of each pass also guarantees that the next
// case starts from "|".
TEST_F(InputStringTest, KeysThatChangeNothingFireNothing) {
  const struct {
    const char* name;
    uint32_t key;
  } cases[] = {{"Backspace at the start", KEY_BACKSPACE},
               {"Delete at the end", KEY_DELETE},
               {"Escape", KEY_ESCAPE},
               {"Up arrow", KEY_UP},
               {"Down arrow", KEY_DOWN},
               {"Left at the start", KEY_LEFT},
               {"Home at the start", KEY_HOME}};
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Type({c.key});
    EXPECT_FALSE(h.Fired(IS_OUT_UPDATED_STRING));
    EXPECT_EQ(h.Result(), BR_AGAIN);
    EXPECT_EQ(Stored(), "|");
  }
}

// Whether a frame publishes depends on any of its keys having changed something, not on the last
// one, so the Right that does nothing must not cancel the A before it.
TEST_F(InputStringTest, AChangeThenNoChangeStillPublishesOnce) {
  Start();
  Type({KEY_A, KEY_RIGHT});  // Right at the end changes nothing
  EXPECT_EQ(Published(), "a");
  EXPECT_EQ(TimesFired(IS_OUT_UPDATED_STRING), 1);
}

// A full text keeps its caret before the last character, not after it. "abcdefgh" is cut to
// "abcde" and stored as "abcd|e"; X then takes the place of the e and the caret stays at 4. The
// storage is 5 characters, the marker and the zero, 7 bytes.
TEST_F(InputStringTest, MaxSizeCutsTheResetStringAndTypingReplacesTheLast) {
  h.EditSetting(IS_LOCAL_MAX_SIZE, "5");
  Start("abcdefgh");
  EXPECT_EQ(Published(), "abcde");
  Type({KEY_X});
  EXPECT_EQ(Published(), "abcdx");
  EXPECT_EQ(Stored(), "abcd|x");
  EXPECT_EQ(StoredSize(), 7);
}

TEST_F(InputStringTest, ResetStringIsReadNoFurtherThanItsData) {
  const char raw[] = {'a', 'b', 'c'};  // no terminating zero
  // The size passed is 3, so the value ends right after the c. A block that looked for a
  // terminating zero instead of using the size would read past the data.
  h.behavior->GetInputParameter(IS_PIN_RESET_STRING)->SetValue(raw, sizeof(raw));
  h.Activate(IS_IN_ON);
  h.Step();
  EXPECT_EQ(Published(), "abc");
}

TEST_F(InputStringTest, ResetStringThroughALinkIsLoaded) {
  // The source block never runs; its string output is only written by hand and linked. The size
  // passed counts the terminating zero, 7 bytes for "linked".
  TQBehavior* source = h.ctx.CreateBehavior(h.declaration.get(), "source");
  const char text[] = "linked";
  source->SetOutputParameterValue(0, text, sizeof(text));
  ASSERT_EQ(h.ctx.LinkParameter(h.behavior, IS_PIN_RESET_STRING, source, 0), TQ_OK);
  h.Activate(IS_IN_ON);
  h.Step();
  EXPECT_EQ(Published(), "linked");
}

// --- Keys and their operations -------------------------------------------------

struct KeyCase {
  const char* name;
  bool multiline;
  const char* start;  // "Reset String"
  uint32_t key;
  // Start() leaves the caret after the text, so each row describes one key pressed at the end of
  // `start`; "abc" with Left gives "ab|c".
  const char* after;  // stored, the marker as '|'
};

// GoogleTest finds this overload by the type of its argument and uses it to describe the parameter
// in failure messages, so it has to stay in the namespace of KeyCase.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name << ": key " << KeyCode(c.key) << (c.multiline ? ", multiline" : "") << ", \""
      << c.start << "\" gives \"" << c.after << "\"";
}

class InputStringKeys : public InputStringTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(InputStringKeys, ApplyTheirOperation) {
  const KeyCase& c = GetParam();
  // The mode is set before the capture starts because it decides what a key means: Enter adds a
  // line in multiline mode and ends the capture otherwise.
  h.EditSetting(IS_LOCAL_MULTILINE, c.multiline ? "TRUE" : "FALSE");
  Start(c.start);
  Type({c.key});
  EXPECT_EQ(Stored(), c.after) << "from " << c.start;
}

// Home depends on the mode and Page Up does not. From the end of "ab\ncd", Home goes to the start
// of the current line in multiline mode, giving "ab\n|cd", and to the start of the whole text in
// single-line mode. Page Up goes to the start of the whole text in both.
const KeyCase kKeyCases[] = {
    {"Backspace", false, "abc", KEY_BACKSPACE, "ab|"},
    {"Left", false, "abc", KEY_LEFT, "ab|c"},
    {"Home", false, "ab\ncd", KEY_HOME, "|ab\ncd"},
    {"PageUp", false, "abc", KEY_PAGE_UP, "|abc"},
    {"HomeMultiline", true, "ab\ncd", KEY_HOME, "ab\n|cd"},
    {"PageUpMultiline", true, "ab\ncd", KEY_PAGE_UP, "|ab\ncd"},
    {"EnterMultiline", true, "ab", KEY_ENTER, "ab\n|"},
    {"PadEnterMultiline", true, "ab", KEY_NUMPAD_ENTER, "ab\n|"},
    {"Tab", false, "a", KEY_TAB, "a\t|"},
    {"PadStar", false, "", 0x37, "*|"},
    {"PadMinus", false, "", 0x4A, "-|"},
    {"PadPlus", false, "", 0x4E, "+|"},
    {"PadPoint", false, "", 0x53, ".|"},
    {"PadComma", false, "", 0xB3, ",|"},
    {"PadSlash", false, "", 0xB5, "/|"},
    {"PadEquals", false, "", 0x8D, "=|"},
    {"Pad0", false, "", 0x52, "0|"},
    {"Pad1", false, "", 0x4F, "1|"},
    {"Pad2", false, "", 0x50, "2|"},
    {"Pad3", false, "", 0x51, "3|"},
    {"Pad4", false, "", 0x4B, "4|"},
    {"Pad5", false, "", 0x4C, "5|"},
    {"Pad6", false, "", 0x4D, "6|"},
    {"Pad7", false, "", 0x47, "7|"},
    {"Pad8", false, "", 0x48, "8|"},
    {"Pad9", false, "", 0x49, "9|"},
};
INSTANTIATE_TEST_SUITE_P(Keys, InputStringKeys, testing::ValuesIn(kKeyCases), CaseName());

// Moves from the start of the text, where Left and Home have nothing to do.
TEST_F(InputStringTest, NavigationKeysMoveTheCaret) {
  // The steps share one capture, so each `after` is the start of the next step, and their order
  // cannot change without recomputing the rows. Right makes "a|bc", for example, and Delete then
  // removes the b to leave "a|c". Moves count as updates too, so "Updated String" fires in each
  // frame.
  const struct {
    uint32_t key;
    const char* after;
  } steps[] = {{KEY_PAGE_UP, "|abc"}, {KEY_RIGHT, "a|bc"}, {KEY_DELETE, "a|c"},
               {KEY_END, "ac|"},      {KEY_LEFT, "a|c"},   {KEY_PAGE_DOWN, "ac|"}};
  Start("abc");
  for (const auto& step : steps) {
    SCOPED_TRACE(step.after);
    Type({step.key});
    EXPECT_EQ(Stored(), step.after);
    EXPECT_TRUE(h.Fired(IS_OUT_UPDATED_STRING));
  }
}

// A 64 KiB text of two lines, the second starting in the middle, where Home
// (multiline) puts the caret. Keys typed there, several in a frame and over
// several frames, edit the middle of the text: with room for more, and at a
// Max Size the text fills, where typing drops the last character.
struct LongTextCase {
  const char* name;
  // Either twice the length of the text, which leaves room for typing, or exactly its length, so
  // that each character typed without an erasure before it pushes one out at the end.
  int32_t maxSize;
  std::vector<std::vector<uint32_t>> frames;  // the keys of each frame after Home's
  // The published text, from the two lines as loaded ("...\n" and "...").
  std::string (*expected)(const std::string& first, const std::string& second);
  // Counted from the start of the second line, so it is negative when the keys erase back into the
  // first line.
  int32_t caretFromTheMiddle;
};

void PrintTo(const LongTextCase& c, std::ostream* os) {
  *os << c.name << ": max size " << c.maxSize << ", " << c.frames.size() << " frames";
}

class InputStringLongText : public InputStringTest,
                            public testing::WithParamInterface<LongTextCase> {};

constexpr int32_t k64KiB = 64 * 1024;

TEST_P(InputStringLongText, EditsTheMiddle) {
  const LongTextCase& c = GetParam();
  // The first line is 32767 letters and a newline, the second 32768 letters, together exactly
  // k64KiB. Lower case in one and upper case in the other, both running through the alphabet, make
  // a lost, doubled or shifted character show up in the comparison.
  std::string first(k64KiB / 2 - 1, 'a');
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>('a' + i % 26);
  first += '\n';
  std::string second(k64KiB / 2, 'b');
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<char>('A' + i % 26);
  h.EditSetting(IS_LOCAL_MULTILINE, "TRUE");
  // Max Size is set before the text is loaded, since loading cuts the text to it: with the default
  // of 512 almost nothing of the two lines would be left.
  h.EditSetting(IS_LOCAL_MAX_SIZE, std::to_string(c.maxSize).c_str());
  Start((first + second).c_str());
  // Loading leaves the caret near the end of the second line, and in multiline mode Home takes it
  // to the start of that line, index 32768. The assertion stops the test here if it is elsewhere,
  // as every expected text counts from that place.
  Type({KEY_HOME});
  ASSERT_EQ(h.Local<int32_t>(IS_LOCAL_CARET), static_cast<int32_t>(first.size()));
  for (const std::vector<uint32_t>& keys : c.frames) {
    // Type() takes an initializer list, which cannot be made from a vector, so its loop is
    // repeated here. Each frame of the table changes the text or the caret, and must therefore
    // fire "Updated String".
    for (uint32_t key : keys) {
      h.device.PressKey(key);
      h.device.ReleaseKey(key);
    }
    h.Step();
    EXPECT_TRUE(h.Fired(IS_OUT_UPDATED_STRING));
  }
  const std::string expected = c.expected(first, second);
  // The sizes are compared first because they make a short message. The texts are compared inside
  // EXPECT_TRUE, since EXPECT_EQ would print both 64 KiB strings on a failure.
  ASSERT_EQ(Published().size(), expected.size());
  EXPECT_TRUE(Published() == expected) << "the published text is not the expected one";
  const auto caret = h.Local<int32_t>(IS_LOCAL_CARET);
  EXPECT_EQ(caret, static_cast<int32_t>(first.size()) + c.caretFromTheMiddle);
  std::string stored = expected;
  // "Use Caret" is not turned on here, so the published text has no marker; putting one in at the
  // caret's index gives what the block must have stored.
  stored.insert(static_cast<size_t>(caret), 1, '|');
  EXPECT_TRUE(Stored() == stored) << "the stored text is not the published one with its caret";
}

// `count` must not exceed the length of the text: the unsigned subtraction would wrap around and
// substr would return the whole text.
std::string WithoutLast(const std::string& text, size_t count) {
  return text.substr(0, text.size() - count);
}

// The expected texts follow the keys one by one, from a caret between the newline that ends the
// first line and the A that starts the second. A row split into several frames also checks that
// text and caret carry over from one frame to the next.
const LongTextCase kLongTextCases[] = {
    {"TypeOverTwoFrames",
     2 * k64KiB,
     {{KEY_X, KEY_Y}, {KEY_A}},
     [](const std::string& first, const std::string& second) { return first + "xya" + second; },
     3},
    {"TypeAndErase",
     2 * k64KiB,
     {{KEY_X, KEY_Y, KEY_BACKSPACE}, {KEY_BACKSPACE, KEY_BACKSPACE}},
     [](const std::string& first, const std::string& second) {
       // The first frame types x and y and erases the y. The second erases the x and then the
       // newline before it, which joins the lines and leaves the caret one place before the
       // middle.
       return WithoutLast(first, 1) + second;
     },
     -1},
    {"DeleteThenType",
     2 * k64KiB,
     {{KEY_DELETE, KEY_DELETE}, {KEY_X}},
     [](const std::string& first, const std::string& second) {
       return first + "x" + second.substr(2);
     },
     1},
    {"MoveAndType",
     2 * k64KiB,
     {{KEY_LEFT, KEY_X, KEY_RIGHT, KEY_Y}, {KEY_RIGHT, KEY_BACKSPACE}},
     [](const std::string& first, const std::string& second) {
       // Left steps over the newline, x goes in before it, Right steps back over it and y follows.
       // In the second frame Right passes the A and Backspace erases it. The caret ends after
       // "x\ny", at 32767 + 3 = 32770, which is 2 from the middle.
       return WithoutLast(first, 1) + "x\ny" + second.substr(1);
     },
     2},
    {"FullTypeDropsTheLast",
     k64KiB,
     {{KEY_X, KEY_Y}},
     [](const std::string& first, const std::string& second) {
       // Nothing was erased before typing, so both x and y push a character out at the end, and
       // the length stays at 64 KiB.
       return first + "xy" + WithoutLast(second, 2);
     },
     2},
    {"FullEraseThenType",
     k64KiB,
     {{KEY_BACKSPACE}, {KEY_X, KEY_Y}},
     [](const std::string& first, const std::string& second) {
       // Erasing the newline makes room for one character: x fills it, and only y drops the last
       // one. The caret is at 32767 + 2, which is 1 from the middle.
       return WithoutLast(first, 1) + "xy" + WithoutLast(second, 1);
     },
     1},
    {"FullDeleteThenType",
     k64KiB,
     {{KEY_DELETE}, {KEY_X}, {KEY_Y}},
     [](const std::string& first, const std::string& second) {
       // Delete removes the A after the caret without moving it. The x takes the free place and
       // the y drops the last character, so the second line loses one at each end.
       return first + "xy" + WithoutLast(second.substr(1), 1);
     },
     2},
};
INSTANTIATE_TEST_SUITE_P(LongText, InputStringLongText, testing::ValuesIn(kLongTextCases),
                         CaseName());

struct SectionCase {
  const char* name;
  const char* disabled;
  uint32_t key;
  // Judged by "Updated String" firing, which covers caret moves as well as edits.
  bool changes;
};

void PrintTo(const SectionCase& c, std::ostream* os) {
  *os << c.name << ": key " << KeyCode(c.key) << " with \"" << c.disabled << "\" disabled "
      << (c.changes ? "edits" : "does nothing");
}

class InputStringSections : public InputStringTest,
                            public testing::WithParamInterface<SectionCase> {};

TEST_P(InputStringSections, DisabledSectionKeysDoNothing) {
  const SectionCase& c = GetParam();
  h.EditSetting(IS_LOCAL_MULTILINE, "TRUE");  // so that Enter edits instead of finishing
  Start("ab\ncd");
  // From the start of the text Left and Home would do nothing even when enabled, and from its end
  // Right and Delete would do nothing. At "a|b\ncd" a key that has no effect can only have been
  // stopped by its section.
  Type({KEY_PAGE_UP, KEY_RIGHT});  // the caret inside the text, where every key has work to do
  ASSERT_EQ(Stored(), "a|b\ncd");
  h.EditSetting(IS_LOCAL_DISABLED_SECTIONS, c.disabled);  // keeps the text and the caret
  Type({c.key});
  EXPECT_EQ(h.Fired(IS_OUT_UPDATED_STRING), c.changes) << "disabled: " << c.disabled;
}

// The rows come in both senses: keys a section must silence, and keys it must leave working.
// "NumPad" covers the keypad's characters and its Enter but not the main Enter, Backspace or
// Delete; "Arrows" covers the four moves Home, End, Page Up and Page Down as well as Left and
// Right.
const SectionCase kSectionCases[] = {
    {"NumPadDigit", "NumPad", 0x48, false},
    {"NumPadSign", "NumPad", 0x4E, false},
    {"NumPadEnter", "NumPad", KEY_NUMPAD_ENTER, false},
    {"NumPadLeavesBackspace", "NumPad", KEY_BACKSPACE, true},
    {"NumPadLeavesDelete", "NumPad", KEY_DELETE, true},
    {"NumPadLeavesEnter", "NumPad", KEY_ENTER, true},
    {"NumPadLeavesArrows", "NumPad", KEY_LEFT, true},
    {"ArrowsHome", "Arrows", KEY_HOME, false},
    {"ArrowsEnd", "Arrows", KEY_END, false},
    {"ArrowsPageUp", "Arrows", KEY_PAGE_UP, false},
    {"ArrowsPageDown", "Arrows", KEY_PAGE_DOWN, false},
    {"ArrowsLeft", "Arrows", KEY_LEFT, false},
    {"ArrowsRight", "Arrows", KEY_RIGHT, false},
    {"ArrowsLeavesKeypad", "Arrows", 0x48, true},
    {"BothDisabled", "NumPad,Arrows", 0x48, false},
    {"NoneDisabledHome", "0", KEY_HOME, true},
};
INSTANTIATE_TEST_SUITE_P(Sections, InputStringSections, testing::ValuesIn(kSectionCases),
                         CaseName());

// --- Finishing ----------------------------------------------------------------

struct EndCase {
  const char* name;
  bool multiline;
  // A key code written as text, because it goes in through the parameter's string form; "0" means
  // that no end key is set.
  const char* endKey;
  const char* disabled;
  uint32_t key;
  bool finishes;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name << ": key " << KeyCode(c.key) << (c.multiline ? ", multiline" : "") << ", end key "
      << (c.endKey ? c.endKey : "none") << ", \"" << c.disabled << "\" disabled "
      << (c.finishes ? "finishes" : "does not finish");
}

class InputStringEnd : public InputStringTest, public testing::WithParamInterface<EndCase> {};

TEST_P(InputStringEnd, EndKeyFinishesAndIgnoresTheRestOfTheFrame) {
  const EndCase& c = GetParam();
  h.EditSetting(IS_LOCAL_MULTILINE, c.multiline ? "TRUE" : "FALSE");
  h.EditSetting(IS_LOCAL_DISABLED_SECTIONS, c.disabled);
  // With the marker published during the capture, the two outcomes differ in the text as well: a
  // finished one reads "a", a running one still ends in the marker.
  h.EditSetting(IS_LOCAL_USE_CARET, "TRUE");
  h.SetInputParameter(IS_PIN_END_KEY, c.endKey);
  Start();
  // The key under test stands between two letters. The a shows that keys before it were still
  // applied, and a missing b that the rest of the frame was skipped.
  Type({KEY_A, c.key, KEY_B});
  if (c.finishes) {
    EXPECT_EQ(Published(), "a");  // without the caret, and without the b after it
    EXPECT_TRUE(h.Fired(IS_OUT_OFF));
    EXPECT_FALSE(h.Fired(IS_OUT_UPDATED_STRING));
    EXPECT_EQ(h.Result(), BR_DONE);
    EXPECT_EQ(h.Output<uint32_t>(IS_POUT_KEY), c.key);
    EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_CARET), 1);
  } else {
    // This branch expects the key to have added a line, so a row that does not finish has to use
    // one of the two Enter keys in multiline mode.
    EXPECT_EQ(Published(), "a\nb\x08");
    EXPECT_FALSE(h.Fired(IS_OUT_OFF));
    EXPECT_EQ(h.Result(), BR_AGAIN);
  }
}

// In single-line mode either Enter finishes, even with another end key set or with the keypad
// disabled. In multiline mode only the end key finishes, and the two Enter keys are told apart:
// with "0x1C" the main one ends the capture and the keypad's still adds a line.
const EndCase kEndCases[] = {
    {"SingleLineEnter", false, "0", "0", KEY_ENTER, true},
    {"SingleLinePadEnter", false, "0", "0", KEY_NUMPAD_ENTER, true},
    {"SingleLinePadEnterWithNumPadDisabled", false, "0", "NumPad", KEY_NUMPAD_ENTER, true},
    {"SingleLineIgnoresEndKey", false, "0x0F", "0", KEY_ENTER, true},
    {"MultilineNoEndKeyEnter", true, "0", "0", KEY_ENTER, false},
    {"MultilineNoEndKeyPadEnter", true, "0", "0", KEY_NUMPAD_ENTER, false},
    {"MultilineEndKeyEnter", true, "0x1C", "0", KEY_ENTER, true},
    {"MultilineEndKeyEnterLeavesPadEnter", true, "0x1C", "0", KEY_NUMPAD_ENTER, false},
    {"MultilineEndKeyTab", true, "0x0F", "0", KEY_TAB, true},
};
INSTANTIATE_TEST_SUITE_P(End, InputStringEnd, testing::ValuesIn(kEndCases), CaseName());

TEST_F(InputStringTest, MultilineWithoutEndKeyEndsOnlyByOff) {
  h.EditSetting(IS_LOCAL_MULTILINE, "TRUE");
  Start();
  Type({KEY_A, KEY_ENTER, KEY_B});
  EXPECT_EQ(Published(), "a\nb");
  h.Activate(IS_IN_OFF);
  h.Step();
  EXPECT_EQ(Published(), "a\nb");
  EXPECT_TRUE(h.Fired(IS_OUT_OFF));
  EXPECT_EQ(h.Result(), BR_DONE);
}

TEST_F(InputStringTest, FinishKeepsCaptureMarkedSoOffPublishesAgain) {
  Start("ab");
  Type({KEY_ENTER});
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_ACTIVE), 1);
  EXPECT_TRUE(Repeating());
  // The finish has already published "ab", so a second publication of the same text could not be
  // seen. Overwriting the output with "x" makes it visible.
  h.behavior->SetOutputParameterValue(0, "x", 2);  // to see the second publish
  h.Activate(IS_IN_OFF);
  h.Step();
  EXPECT_EQ(Published(), "ab");
  EXPECT_TRUE(h.Fired(IS_OUT_OFF));
  EXPECT_FALSE(Repeating());
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_ACTIVE), 0);
}

TEST_F(InputStringTest, UseCaretPublishesTheMarkerButNotInTheFinalText) {
  h.EditSetting(IS_LOCAL_USE_CARET, "TRUE");
  Start("ab");
  EXPECT_EQ(Published(), "ab\x08");
  Type({KEY_LEFT});
  // The literal is in two pieces because a hex escape takes in every hex digit after it, and the b
  // would otherwise become part of the marker's code.
  EXPECT_EQ(Published(),
            "a\x08"
            "b");
  Type({KEY_X});
  EXPECT_EQ(Published(),
            "ax\x08"
            "b");
  h.Activate(IS_IN_OFF);
  h.Step();
  EXPECT_EQ(Published(), "axb");
}

// "Off" fires its output and stops repetition even when no capture runs, but it publishes only the
// text of a capture. The stored text is empty here, so publishing it would wipe "keep".
TEST_F(InputStringTest, OffWithoutCaptureLeavesStringAndStopsRepetition) {
  h.behavior->SetOutputParameterValue(0, "keep", 5);
  h.ctx.GetInputManager()->EnableKeyboardRepetition(true);
  h.Activate(IS_IN_OFF);
  h.Step();
  EXPECT_EQ(Published(), "keep");
  EXPECT_TRUE(h.Fired(IS_OUT_OFF));
  EXPECT_EQ(h.Result(), BR_DONE);
  EXPECT_FALSE(Repeating());
}

TEST_F(InputStringTest, OffLeavesRepetitionWhenTheSettingIsFalse) {
  h.EditSetting(IS_LOCAL_KEYBOARD_REPETITION, "FALSE");
  // The switch is shared by whatever uses this input manager. With the setting at FALSE, "Off"
  // must leave it as it finds it, whereas "On" turns it off.
  h.ctx.GetInputManager()->EnableKeyboardRepetition(true);  // another block's
  h.Activate(IS_IN_OFF);
  h.Step();
  EXPECT_TRUE(Repeating());
}

TEST_F(InputStringTest, OffAndOnTogetherHandleOffAndKeepOn) {
  h.behavior->SetOutputParameterValue(0, "keep", 5);
  h.Activate(IS_IN_ON);
  h.Activate(IS_IN_OFF);
  h.Step();
  EXPECT_TRUE(h.Fired(IS_OUT_OFF));
  EXPECT_FALSE(h.Fired(IS_OUT_ON));
  EXPECT_EQ(Published(), "keep");
  // "Off" is handled first and ends the call, so "On" is not consumed. It stays active but wakes
  // nothing in the next frame; only a new activation starts the block again.
  EXPECT_TRUE(h.behavior->IsInputActive(IS_IN_ON));
  EXPECT_FALSE(h.behavior->IsInputActive(IS_IN_OFF));
  h.Step();
  EXPECT_FALSE(h.Fired(IS_OUT_ON)) << "the block stopped; \"On\" left active does not restart it";
  h.Activate(IS_IN_ON);
  h.Step();
  EXPECT_TRUE(h.Fired(IS_OUT_ON));
  EXPECT_EQ(Published(), "");
}

// The missing manager is reported before anything else happens: no output fires and no output
// parameter is written, so a graph behind the block sees nothing.
TEST_F(InputStringTest, NoInputManagerWritesTheLineAndNothingElse) {
  h.ctx.SetInputManagerPresent(false);
  h.Activate(IS_IN_ON);
  h.Step();
  EXPECT_EQ(h.Result(), BR_GENERIC_ERROR);
  EXPECT_EQ(h.ConsoleLines(), (std::vector<std::string>{"Can't get the Input Manager"}));
  EXPECT_TRUE(h.FiredOutputs().empty());
  EXPECT_TRUE(h.WrittenOutputParameters().empty());
}

// --- Callback -----------------------------------------------------------------

TEST_F(InputStringTest, CreateSizesAnEmptyText) {
  EXPECT_EQ(StoredSize(), 514);
  EXPECT_EQ(Stored(), "|");
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_CARET), 0);
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_ACTIVE), 0);
}

TEST_F(InputStringTest, ResetEmptiesTheTextAndEndsTheCapture) {
  Start("abc");
  h.behavior->CallCallback(CB_RESET);
  EXPECT_EQ(Stored(), "|");
  EXPECT_EQ(StoredSize(), 514);
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_CARET), 0);
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_ACTIVE), 0);
  // Without the reset, "Off" would publish the stored text, which is now empty. "String" still
  // holding "abc" shows that the reset ended the capture and did not publish either.
  h.Activate(IS_IN_OFF);  // no capture runs now: "String" stays as it was
  h.Step();
  EXPECT_EQ(Published(), "abc");
}

TEST_F(InputStringTest, LoadEmptiesTheText) {
  Start("abc");
  std::string error;
  // The instance is saved in the middle of a capture and loaded back onto itself, so the save
  // holds a text and an active mark, and loading has to clear both.
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, h.ctx.SaveBehavior(h.behavior), &error), TQ_OK) << error;
  EXPECT_EQ(Stored(), "|");
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_ACTIVE), 0);
}

TEST_F(InputStringTest, SmallerMaxSizeCutsTheTextAndKeepsTheCapture) {
  Start("abcdefgh");
  // The caret was at 8, after the h. The cut leaves "abcd", which fills the new size exactly, so
  // the caret goes to 3, before the d, and the X typed next replaces it.
  h.EditSetting(IS_LOCAL_MAX_SIZE, "4");
  EXPECT_EQ(Stored(), "abc|d");
  EXPECT_EQ(StoredSize(), 6);
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_CARET), 3);
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_ACTIVE), 1);
  Type({KEY_X});
  EXPECT_EQ(Published(), "abcx");
}

TEST_F(InputStringTest, LargerMaxSizeKeepsTextAndCaret) {
  Start("abc");
  Type({KEY_LEFT});
  h.EditSetting(IS_LOCAL_MAX_SIZE, "1000");
  EXPECT_EQ(Stored(), "ab|c");
  EXPECT_EQ(StoredSize(), 1002);
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_CARET), 2);
}

// A text exactly as long as the new Max Size, the caret after it: the caret
// goes before the last character, so the next key replaces it in place.
TEST_F(InputStringTest, MaxSizeOfTheTextLengthRestoresTheCaretRule) {
  Start("abcd");
  h.EditSetting(IS_LOCAL_MAX_SIZE, "4");
  EXPECT_EQ(Stored(), "abc|d");
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_CARET), 3);
  // Both keys meet a full text: x turns "abc|d" into "abc|x", and b then replaces the x. The
  // length never passes 4, nor the storage 6 bytes.
  Type({KEY_X, KEY_B});
  EXPECT_EQ(Published(), "abcb");
  EXPECT_EQ(StoredSize(), 6);
}

TEST_F(InputStringTest, MaxSizeBelowOneIsOneWithOneLinePerSizing) {
  h.EditSetting(IS_LOCAL_MAX_SIZE, "0");
  EXPECT_EQ(h.ConsoleLines(), (std::vector<std::string>{kClampLine}));
  // A Max Size of 0 counts as 1, so the storage is one character, the marker and the zero. The
  // caret then always stands before the only character, and each key typed replaces it.
  EXPECT_EQ(StoredSize(), 3);
  Start("xyz");
  EXPECT_EQ(Published(), "x");
  EXPECT_TRUE(h.ConsoleLines().empty()) << "frames size nothing";
  Type({KEY_A, KEY_B});
  EXPECT_EQ(Published(), "b");
  h.behavior->CallCallback(CB_RESET);
  EXPECT_EQ(h.ConsoleLines(), (std::vector<std::string>{kClampLine}));
}

// "Max Size" written without CB_SETTINGS_EDITED: the storage keeps the size of
// the old Max Size. The frame resizes the text as the settings edit would,
// keeping it, and never edits past the storage.
TEST_F(InputStringTest, MaxSizeWrittenWithoutTheCallbackNeverOverrunsTheText) {
  const struct {
    const char* maxSize;
    const char* start;
    uint32_t key;
    int storedSize;
    const char* published;
  } cases[] = {
      {"1000", "ab", KEY_C, 1002, "abc"},  // storage of 514 bytes, room for 1000 wanted
      {"3", "abcdefgh", KEY_X, 5, "abx"},  // cut to 3, the caret before the last
      {"2", "ab", KEY_BACKSPACE, 4, "a"},  // exactly full: the caret rule restored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxSize);
    // The setting edit runs the callback and brings the storage back to 514 bytes, so that each
    // case starts from a size that does not match the Max Size written next.
    h.EditSetting(IS_LOCAL_MAX_SIZE, "512");
    Start(c.start);
    // Only the local's value changes here; no callback tells the block. In the second case the
    // next frame cuts "abcdefgh" to "abc" with the caret before the c, and the X replaces it to
    // give "abx".
    h.SetLocal(IS_LOCAL_MAX_SIZE, c.maxSize);
    Type({c.key});
    EXPECT_EQ(StoredSize(), c.storedSize);
    EXPECT_EQ(Published(), c.published);
  }
}

// A save whose text local has a fixed-size type: its 4 bytes cannot hold the
// text, so the block makes it a text again before it edits anything.
TEST_F(InputStringTest, TextLocalRestoredWithAnotherTypeIsMadeATextAgain) {
  // The repair has to work by each route: on load, on a settings edit, and in the frame itself
  // when no callback came before it. The storage is back at 514 bytes in every case.
  for (uint32_t code : {CB_LOAD, CB_SETTINGS_EDITED, 0u}) {  // 0: no callback at all
    SCOPED_TRACE(code);
    h.behavior->GetLocalParameter(IS_LOCAL_TEXT)->SetGUID(PTYPE_INT, 0, nullptr);
    if (code) h.behavior->CallCallback(code);
    Start("ab");
    Type({KEY_C, KEY_X});
    EXPECT_EQ(h.behavior->GetLocalParameter(IS_LOCAL_TEXT)->GetGUID(), PTYPE_STRING);
    EXPECT_EQ(StoredSize(), 514);
    EXPECT_EQ(Published(), "abcx");
  }
}

TEST_F(InputStringTest, CaretWrittenWithoutTheCallbackNeverOverrunsTheText) {
  Start("ab");
  // Far beyond the 514 bytes of storage, so using it as an index would write outside the text. The
  // expected "c" shows that the old "ab" does not survive a caret that lies outside it.
  const int32_t wild = 100000;
  h.behavior->SetLocalParameterValue(IS_LOCAL_CARET, &wild, sizeof(wild));
  Type({KEY_C});
  EXPECT_EQ(Published(), "c");
}

TEST_F(InputStringTest, EndKeyIsEnabledOnlyInMultilineMode) {
  auto disabled = [this] {
    return (h.behavior->GetInputParameter(IS_PIN_END_KEY)->GetObjectFlags() &
            TQ_PARAMETER_DISABLED) != 0;
  };
  EXPECT_TRUE(disabled()) << "on creation";
  h.EditSetting(IS_LOCAL_MULTILINE, "TRUE");
  EXPECT_FALSE(disabled()) << "in the settings edit that turns Multiline on";
  h.behavior->CallCallback(CB_RESET);
  EXPECT_FALSE(disabled()) << "reset, multiline";
  h.EditSetting(IS_LOCAL_MULTILINE, "FALSE");
  EXPECT_TRUE(disabled()) << "settings edit, single line";
  // Clears the flag by hand, so that the check after the callback proves the callback set it again
  // and did not just find it as the settings edit left it. The same is done before the load.
  h.behavior->GetInputParameter(IS_PIN_END_KEY)->ModifyObjectFlags(0, TQ_PARAMETER_DISABLED);
  h.behavior->CallCallback(CB_RESET);
  EXPECT_TRUE(disabled()) << "reset, single line";
  h.behavior->GetInputParameter(IS_PIN_END_KEY)->ModifyObjectFlags(0, TQ_PARAMETER_DISABLED);
  std::string error;
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, h.ctx.SaveBehavior(h.behavior), &error), TQ_OK) << error;
  EXPECT_TRUE(disabled()) << "load, single line";
}

// --- Version 1.0 ----------------------------------------------------------------

// Loads the instance as version 1.0 saved it: without the locals from `from` on.
void LoadAsVersion1(BlockHarness& h, size_t from) {
  TQSavedBehavior saved = h.ctx.SaveBehavior(h.behavior);
  saved.version = 0x00010000;
  // Used only to shorten the list: 5 keeps the five settings and drops what follows them, and 0
  // drops everything.
  saved.locals.resize(from);
  std::string error;
  // A fatal assertion in a helper returns from the helper only. The calling test goes on, so its
  // own first checks have to catch a load that failed.
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, saved, &error), TQ_OK) << error;
}

TEST_F(InputStringTest, Version1IsUpgradedOnItsFirstCall) {
  h.EditSetting(IS_LOCAL_MAX_SIZE, "8");
  LoadAsVersion1(h, 5);
  // Loading alone adds no locals: the five saved ones are still all there are until the block's
  // first call, made by Start(), upgrades the instance.
  ASSERT_EQ(h.behavior->GetLocalParameterCount(), 5);
  Start("abcdefghij");
  EXPECT_EQ(h.ConsoleLines(), (std::vector<std::string>{kVersion1Line}));
  ASSERT_GE(h.behavior->GetLocalParameterCount(), 8);
  EXPECT_EQ(StoredSize(), 10) << "sized at once from the kept Max Size";
  EXPECT_EQ(Published(), "abcdefgh");
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_ACTIVE), 1);
  EXPECT_EQ(h.behavior->GetLocalParameter(IS_LOCAL_CARET)->GetGUID(), PTYPE_INT);
  EXPECT_EQ(h.behavior->GetLocalParameter(IS_LOCAL_TEXT)->GetGUID(), PTYPE_STRING);
  EXPECT_EQ(h.behavior->GetLocalParameter(IS_LOCAL_ACTIVE)->GetGUID(), PTYPE_BOOL);
  Type({KEY_BACKSPACE});
  EXPECT_TRUE(h.ConsoleLines().empty()) << "the message comes once";
}

TEST_F(InputStringTest, Version1WithoutSettingsGetsTheUpgradeValues) {
  LoadAsVersion1(h, 0);
  // "Off" makes the first call, and so the upgrade, without starting a capture. The values checked
  // below are therefore the upgrade's own and not those of a running block.
  h.Activate(IS_IN_OFF);
  h.Step();
  EXPECT_EQ(h.ConsoleLines(), (std::vector<std::string>{kVersion1Line}));
  const struct {
    int index;
    const char* name;
    int32_t value;
  } expected[] = {{0, "Max Size", 512}, {1, "Keyboard Repetition", 1},
                  {2, "Multiline", 0},  {3, "Disable Keyboard Section", 0},
                  {4, "Use Caret", 0},  {5, nullptr, 0},
                  {7, nullptr, 0}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.index);
    const TQParameterLocal* p = h.behavior->GetLocalParameter(e.index);
    ASSERT_NE(p, nullptr);
    if (e.name) {
      ASSERT_NE(p->GetName(), nullptr);
      EXPECT_STREQ(p->GetName(), e.name);
    } else {
      // The locals that are not settings are made without a name, and the table says so with a
      // null one; comparing it as a string would not be valid.
      EXPECT_EQ(p->GetName(), nullptr);
    }
    EXPECT_EQ(h.Local<int32_t>(e.index), e.value);
  }
  EXPECT_EQ(StoredSize(), 514);
  EXPECT_EQ(Stored(), "|");
}

// A save in another layout may carry a wider local where the legacy mark
// sits; only its first 4 bytes are the mark.
TEST_F(InputStringTest, AWiderLegacyMarkIsReadAsItsFirstFourBytes) {
  TQSavedBehavior saved = h.ctx.SaveBehavior(h.behavior);
  // Pins the number of locals of a new instance, so that the one appended next lands at index 8,
  // where the mark is looked for.
  ASSERT_EQ(saved.locals.size(), 8u);
  TQSavedParameter wide;
  wide.type = PTYPE_VOIDBUF;
  // The first four bytes are zero, meaning not upgraded, and the others are not. Reading the whole
  // value as the mark would make this instance report its updates on "Off", and copying all 12
  // bytes into a 4-byte variable would overrun it.
  wide.data = {0, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  saved.locals.push_back(wide);
  std::string error;
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, saved, &error), TQ_OK) << error;
  Start();
  Type({KEY_A});
  EXPECT_TRUE(h.Fired(IS_OUT_UPDATED_STRING));
  EXPECT_FALSE(h.Fired(IS_OUT_OFF));
}

TEST_F(InputStringTest, UpgradedInstanceReportsUpdatesOnOffAfterSaveAndLoad) {
  LoadAsVersion1(h, 5);
  Start();
  Type({KEY_A});
  // An upgraded instance reports each update on "Off" instead of "Updated String", so the output
  // alone no longer tells an update from the end; the result does, being BR_AGAIN while the
  // capture goes on.
  EXPECT_TRUE(h.Fired(IS_OUT_OFF));
  EXPECT_FALSE(h.Fired(IS_OUT_UPDATED_STRING));
  EXPECT_EQ(h.Result(), BR_AGAIN) << "an update, not a finish";

  std::string error;
  ASSERT_EQ(h.ctx.LoadBehavior(h.behavior, h.ctx.SaveBehavior(h.behavior), &error), TQ_OK) << error;
  // The mark is one of the locals and is saved with them, which is how the instance keeps
  // reporting on "Off" after a load without being upgraded a second time.
  EXPECT_EQ(h.Local<int32_t>(IS_LOCAL_LEGACY), 1);
  Start();
  Type({KEY_B});
  EXPECT_TRUE(h.Fired(IS_OUT_OFF));
  EXPECT_FALSE(h.Fired(IS_OUT_UPDATED_STRING));
  EXPECT_TRUE(h.ConsoleLines().empty()) << "a saved upgraded instance is not upgraded again";
}

TEST_F(InputStringTest, AnUpgradeLeavesOtherInstancesOnUpdatedString) {
  LoadAsVersion1(h, 5);
  Start();
  // Made after the upgrade has run, so anything the upgrade had changed outside its own instance
  // would show here. The new block has 8 locals, none of them the mark.
  BlockHarness other(CreateInputStringDeclaration);
  other.Activate(IS_IN_ON);
  other.Step();
  other.device.PressKey(KEY_A);
  other.Step();
  EXPECT_TRUE(other.Fired(IS_OUT_UPDATED_STRING));
  EXPECT_FALSE(other.Fired(IS_OUT_OFF));
  EXPECT_EQ(other.behavior->GetLocalParameterCount(), 8);
}

}  // namespace
