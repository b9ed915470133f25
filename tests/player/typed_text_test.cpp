// `type:` through the player, end to end: a block reads Shift from the
// frame's last key state, so a typed text gives each run of one Shift state
// a frame of its own, and Input String ends up holding exactly the text as
// written; a text that cannot be typed so is refused with the file and line.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/case_table.h"
#include "support/player_process.h"

namespace {

constexpr int kExitBadInput = 2;

// A YAML double-quoted scalar of text.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\t') {
      quoted += "\\t";
    } else {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
  }
  return quoted + "\"";
}

struct TypingCase {
  const char* name;
  // Each frame's keys, as a YAML flow map; the first at frame 2.
  std::vector<std::pair<int, std::string>> keys;
  // What Input String holds after each frame from frame 2 on.
  std::vector<std::string> strings;
};

void PrintTo(const TypingCase& c, std::ostream* os) {
  for (const auto& [frame, keys] : c.keys) *os << "frame " << frame << ": " << keys << "; ";
  *os << "then " << c.strings.size() << " frames of String";
}

// Input String started in frame 1, the keys, and the String after each frame.
std::string TypingScenario(const TypingCase& c) {
  std::string text =
      "instances: [{name: line, block: Input String}]\n"
      "frames:\n  - frame: 1\n    do: [{activate: line.On}]\n";
  for (size_t n = 0; n < c.strings.size(); ++n) {
    const int frame = 2 + static_cast<int>(n);
    text += "  - frame: " + std::to_string(frame) + "\n";
    for (const auto& [at, keys] : c.keys) {
      if (at == frame) text += "    keys: " + keys + "\n";
    }
    text += "    expect: [{value: {line.String: " + Quoted(c.strings[n]) + "}}]\n";
  }
  return text;
}

class TypedText : public testing::TestWithParam<TypingCase> {};

TEST_P(TypedText, GivesTheTextAsWrittenAFrameForEachShiftState) {
  TempFile scenario(TypingScenario(GetParam()));
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("expectations: " + std::to_string(GetParam().strings.size()) +
                            " passed, 0 failed"),
            std::string::npos)
      << run.output;
}

const TypingCase kTypingCases[] = {
    {"CapitalsAndASymbol",
     {{2, "{type: \"Hello, World!\"}"}},
     {"H", "Hello, ", "Hello, W", "Hello, World", "Hello, World!", "Hello, World!"}},
    {"LowerCaseInOneFrame", {{2, "{type: \"hello, world\"}"}}, {"hello, world", "hello, world"}},
    // Space and Tab type the same with Shift or without: they join either run.
    {"SpaceAndTabJoinEitherRun", {{2, "{type: \"AB C\\tD\"}"}}, {"AB C\tD", "AB C\tD"}},
    // The keypad's signs need no Shift; the digits' row does for "!".
    {"SymbolsOfBothRows", {{2, "{type: \"x=1+2*3!\"}"}}, {"x=1+2*3", "x=1+2*3!"}},
    // Under a Shift the scenario holds, typing leaves Shift alone.
    {"UnderAHeldShift", {{2, "{press: [LeftShift], type: \"HI!\"}"}}, {"HI!", "HI!"}},
    // Shift going down would change the key pressed before it in the frame.
    {"KeyPressedBeforeAShiftedRun", {{2, "{press: [Q], type: \"W\"}"}}, {"q", "qW"}},
    // What follows a text comes after the Shift it pressed is up again.
    {"EventsAfterAText",
     {{2, "{events: [{type: \"A\"}, {type: \"b\"}, {press: [C]}]}"}},
     {"A", "Abc"}},
    // A later entry's keys may start in the frame where that Shift goes up.
    {"NextTextInTheFrameOfTheShiftRelease",
     {{2, "{type: \"hI\"}"}, {4, "{type: \"x\"}"}},
     {"h", "hI", "hIx"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TypedText, testing::ValuesIn(kTypingCases), CaseName());

struct TypingRefusal {
  const char* name;
  std::string frames;  // the frame entries, after line 3
  std::string message;
};

void PrintTo(const TypingRefusal& c, std::ostream* os) { *os << c.frames; }

class TypedTextRefused : public testing::TestWithParam<TypingRefusal> {};

TEST_P(TypedTextRefused, WithTheFileAndLineBeforeAnyFrame) {
  TempFile scenario(
      "instances: [{name: line, block: Input String}]\n"
      "frames:\n  - frame: 1\n    do: [{activate: line.On}]\n" +
      GetParam().frames);
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, kExitBadInput) << run.output;
  EXPECT_EQ(run.output, scenario.Path() + GetParam().message + "\n");
}

const TypingRefusal kRefusals[] = {
    {"LowerCaseUnderAHeldShift", "  - frame: 2\n    keys: {press: [LeftShift], type: Ab}\n",
     ":6: 'b' would come out as 'B' under the Shift the scenario holds; write 'B', or release "
     "Shift before the text"},
    {"DigitUnderAShiftHeldSinceAnEarlierFrame",
     "  - frame: 2\n    keys: {press: [RightShift]}\n  - frame: 3\n    keys: {type: \"1\"}\n",
     ":8: '1' would come out as '!' under the Shift the scenario holds; write '!', or release "
     "Shift before the text"},
    {"KeysInsideATypedText",
     "  - frame: 2\n    keys: {type: \"Hello, World!\"}\n"
     "  - frame: 4\n    keys: {press: [Space]}\n",
     ":8: expected keys after frame 6: the text typed at line 6 takes frames 2 to 6"},
    {"RunEndsInsideATypedText", "  - frame: 2\n    keys: {type: \"Hi!\"}\nrun_frames: 3\n",
     ": expected run_frames of at least 5, the last frame named or typed into"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TypedTextRefused, testing::ValuesIn(kRefusals), CaseName());

}  // namespace
