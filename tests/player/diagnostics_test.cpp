// What a bad scenario is told: every problem, in file order, each with its
// file:line and what was expected; a hint where a name is of another kind;
// the valid names where none is close; JSON objects with --json. The
// problems of the file's shape, of its names and of its frame order come in
// one run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_table.h"
#include "support/player_process.h"

namespace {

// Splits on newlines. A newline at the very end adds no empty element, so the result has one entry
// for each printed line. A blank line in the middle is kept and would make the whole-list
// comparisons below fail.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Problems the reader finds: each item read on its own, so one bad item
// hides nothing after it.
constexpr const char* kBadShape =
    "instances:\n"
    "  - {name: a, block: Key Event, colour: red}\n"
    "frames:\n"
    "  - frame: 1\n"
    "    keys: {press: [Spcae]}\n"
    "    expect:\n"
    "      - fird: a.Pressed\n"
    "      - value: {a}\n"
    "  - frame: 2\n"
    "    ms: -1\n";

// Problems the check finds against the plug-in; the names of an instance
// that could not be made give nothing more.
constexpr const char* kBadNames =
    "instances:\n"
    "  - {name: look, block: Key Waiter}\n"
    "  - {name: m, block: Mouse Waiter, settings: {Outputs: \"Move,Roll Received\"}}\n"
    "  - {name: gone, block: Key Wiater}\n"
    "links:\n"
    "  - gone.Out -> look.In\n"
    "frames:\n"
    "  - frame: 1\n"
    "    do:\n"
    "      - activate: look.Out\n"
    "      - activate: gone.In\n"
    "    expect:\n"
    "      - fired: m.Click\n"
    "      - fired: gone.Out\n"
    "      - value: {look.Wait For Any Key: MAYBE}\n";

TEST(Diagnostics, ReaderReportsEveryProblemInFileOrder) {
  TempFile scenario(kBadShape);
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  // Exit code 2 means the scenario was refused as bad input. A scenario that runs but whose
  // expectations fail exits with 1 instead.
  EXPECT_EQ(run.exitCode, 2) << run.output;
  const std::string file = scenario.Path();
  const std::vector<std::string> want = {
      file +
          ":2: unknown field 'colour' (valid: 'name', 'block', 'owner', 'target', "
          "'add_inputs', 'add_outputs', 'add_input_parameters', 'add_output_parameters', "
          "'input_parameters', 'output_parameters', 'settings', 'locals' and 5 more) in an "
          "instance",
      file + ":5: unknown key name 'Spcae' (did you mean 'Space'?)",
      file + ":7: unknown expectation 'fird' (did you mean 'fired'?)",
      file + ":8: expected a parameter or pin as instance.Name, got 'a'",
      file + ":10: expected a frame time in ms (a finite number, 0 or more), got '-1'",
  };
  EXPECT_EQ(Lines(run.output), want) << run.output;
}

TEST(Diagnostics, CheckReportsEveryBadNameInFileOrderWithHints) {
  TempFile scenario(kBadNames);
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, 2) << run.output;
  const std::string file = scenario.Path();
  const std::vector<std::string> want = {
      file + ":4: unknown block 'Key Wiater' (did you mean 'Key Waiter'?)",
      file + ":10: 'Out' is an output of look, not an input",
      file +
          ":13: unknown output 'Click' (valid: 'Move Received', 'Roll Received') of m "
          "(Mouse Waiter)",
      file +
          ":15: bad expected value 'MAYBE' for look.Wait For Any Key (Boolean): expected "
          "TRUE, FALSE, 1 or 0",
  };
  EXPECT_EQ(Lines(run.output), want) << run.output;
}

TEST(Diagnostics, JsonGivesEachProblemAsAnObject) {
  TempFile scenario(kBadNames);
  const PlayerRun run = RunPlayer({"--json", TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, 2) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  // An assertion that stops the test, because the lines are indexed below and a shorter list would
  // be read out of bounds.
  ASSERT_EQ(lines.size(), 4u) << run.output;
  const nlohmann::json first = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(first["event"], "error");
  EXPECT_EQ(first["file"], scenario.Path());
  EXPECT_EQ(first["line"], 4);
  EXPECT_EQ(first["message"], "unknown block 'Key Wiater' (did you mean 'Key Waiter'?)");
  EXPECT_EQ(nlohmann::json::parse(lines[1])["line"], 10);
}

TEST(Diagnostics, StopsAtTwentyProblems) {
  std::string text = "instances:\n";
  for (int i = 0; i < 25; ++i) text += "  - {name: k" + std::to_string(i) + ", blok: x}\n";
  TempFile scenario(text);
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, 2) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  // Exactly 20 lines: each instance gives a single problem, and nothing is printed after the last
  // one kept.
  ASSERT_EQ(lines.size(), 20u) << run.output;
  EXPECT_NE(lines.front().find(":2: unknown field 'blok' (did you mean 'block'?)"),
            std::string::npos)
      << run.output;
  EXPECT_NE(lines.back().find(":21: unknown field 'blok'"), std::string::npos) << run.output;
}

// Problems of every kind in one run: what the reader finds, what the check
// finds of the names against the module, the frame order; in file order,
// and nothing that only follows from a part that could not be read.
struct OneRunCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;  // each after "FILE:"
};

void PrintTo(const OneRunCase& c, std::ostream* os) { *os << c.name << ":\n" << c.text; }

class DiagnosticsInOneRun : public testing::TestWithParam<OneRunCase> {};

TEST_P(DiagnosticsInOneRun, ReportsEveryKindOfProblemTogether) {
  TempFile scenario(GetParam().text);
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, 2) << run.output;
  std::vector<std::string> want;
  for (const std::string& line : GetParam().lines) want.push_back(scenario.Path() + ":" + line);
  EXPECT_EQ(Lines(run.output), want) << run.output;
}

// Ten unknown blocks, then fifteen unknown keys: the first twenty in file
// order are the blocks the check finds and ten of the keys the reader finds.
std::string BlocksThenKeys() {
  std::string text = "instances:\n";
  for (int i = 0; i < 10; ++i) text += "  - {name: k" + std::to_string(i) + ", block: Key Evnt}\n";
  text += "frames:\n";
  for (int i = 1; i <= 15; ++i) {
    text += "  - frame: " + std::to_string(i) + "\n    keys: {press: [Spcae]}\n";
  }
  return text;
}

std::vector<std::string> BlocksThenKeysLines() {
  std::vector<std::string> lines;
  for (int line = 2; line <= 11; ++line) {
    lines.push_back(std::to_string(line) +
                    ": unknown block 'Key Evnt' (did you mean 'Key Event'?)");
  }
  for (int line = 14; line <= 32; line += 2) {
    lines.push_back(std::to_string(line) + ": unknown key name 'Spcae' (did you mean 'Space'?)");
  }
  return lines;
}

const OneRunCase kOneRunCases[] = {
    {"BlockAndKeyNames",
     "objects: [Player]\n"
     "instances:\n"
     "  - name: jump\n"
     "    owner: Player\n"
     "    block: Key Evnt\n"
     "frames:\n"
     "  - frame: 1\n"
     "    do: [activate: jump.On]\n"
     "    keys: {press: [Spacebar]}\n",
     {"5: unknown block 'Key Evnt' (did you mean 'Key Event'?)",
      "9: unknown key name 'Spacebar' (did you mean 'Space'?)"}},
    {"EveryFieldOfAnItemAndTheFrameOrder",
     "instances:\n"
     "  - {name: m, block: Mouse Waiter}\n"
     "  - {name: k, block: Key Event}\n"
     "frames:\n"
     "  - frame: 2\n"
     "    mouse: {left: pressed, wheel: up}\n"
     "    expect: [fired: m.Moved]\n"
     "  - frame: 1\n"
     "    keys: {press: [Spcae]}\n"
     "  - frame: 3\n"
     "    do: [activate: k.Onn]\n",
     {"6: expected a button state (down or up) (true or false), got 'pressed'",
      "6: expected a wheel amount, got 'up'",
      "7: unknown output 'Moved' (did you mean 'Move'?) of m (Mouse Waiter)",
      "8: expected frame entries in increasing order without overlap (frame 1 after frame 2)",
      "9: unknown key name 'Spcae' (did you mean 'Space'?)",
      "11: unknown input 'Onn' (did you mean 'On'?) of k (Key Event)"}},
    {"NothingThatFollowsFromWhatWasNotRead",
     "instances:\n"
     "  - name: gone\n"
     "    blok: Key Event\n"
     "  - name: k\n"
     "    block: Key Event\n"
     "frames:\n"
     "  - frame: 1\n"
     "    do:\n"
     "      - activate: gone.On\n"
     "      - activate: k.Onn\n"
     "      - add_output: {instance: k, name: Late, colour: red}\n"
     "    expect:\n"
     "      - fired: gone.Pressed\n"
     "      - fired: k.Late\n"
     "      - fired: k.Presed\n"
     "  - frame: x\n"
     "    do: [add_output: {instance: k, name: Later}]\n"
     "  - frame: 3\n"
     "    expect: [fired: k.Later]\n",
     {"3: unknown field 'blok' (did you mean 'block'?) in an instance",
      "10: unknown input 'Onn' (did you mean 'On'?) of k (Key Event)",
      "11: unknown field 'colour' (valid: 'instance', 'name') in add_output",
      "15: unknown output 'Presed' (did you mean 'Pressed'?) of k (Key Event)",
      "16: expected a frame number, got 'x'"}},
    {"TheFirstTwentyInFileOrder", BlocksThenKeys(), BlocksThenKeysLines()},
};

INSTANTIATE_TEST_SUITE_P(Cases, DiagnosticsInOneRun, testing::ValuesIn(kOneRunCases), CaseName());

}  // namespace
