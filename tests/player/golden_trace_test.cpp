// Golden traces: a run compared with its stored trace. A matching run exits
// 0; a block that behaves otherwise than when the trace was stored gives a
// unified diff of exactly the lines that changed, and exit 1. The diff
// itself, with and without colour, is tested on its own below.
#include "player/output/golden_trace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/player_process.h"

namespace {

// Tests stored traces at two levels. The first tests run the player on the input_string_typing
// scenario with --expect-trace or --write-trace and check the exit code: 0 when the trace matches
// or is written, 1 when it differs, 2 when the files given cannot be used. The later ones call
// UnifiedDiff and SplitLines directly with small line lists, where hunk borders and colours are
// easy to follow.
std::string Golden(const std::string& name) {
  return std::string(TQ_SOURCE_DIR) + "/tests/golden/" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(GoldenTrace, MatchingRunExitsZeroAndSaysSo) {
  const PlayerRun run = RunPlayer({"--expect-trace", Golden("input_string_typing.trace"),
                                   TQ_PLUGIN_PATH, Golden("input_string_typing.yaml")});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The output is compared whole, so a matching run prints this line in place of its trace. The 14
  // counts the stored file's lines, with the closing expectations line among them, and changes
  // with that file.
  EXPECT_EQ(run.output, "trace matches " + Golden("input_string_typing.trace") + " (14 lines)\n");
}

TEST(GoldenTrace, WrittenTraceIsWhatTheRunPrints) {
  TempFile trace("", ".trace");
  const PlayerRun run = RunPlayer(
      {"--write-trace", trace.Path(), TQ_PLUGIN_PATH, Golden("input_string_typing.yaml")}, false);
  EXPECT_EQ(run.exitCode, 0);
  // The written file must equal the printed output byte for byte, and then the stored trace, so a
  // file made by --write-trace can serve as a golden trace as it is.
  EXPECT_EQ(ReadFile(trace.Path()), run.output);
  EXPECT_EQ(ReadFile(trace.Path()), ReadFile(Golden("input_string_typing.trace")));
}

TEST(GoldenTrace, ChangedBlockBehaviourFailsWithTheLinesThatDiffer) {
  // The same instance, loaded as saved by version 1.0: its older behaviour
  // says so on the console and reports text updates on "Off".
  std::string text = ReadFile(Golden("input_string_typing.yaml"));
  const std::string block = "    block: Input String\n";
  // The saved fields go right after the block line at the same indentation, which makes them
  // fields of the same instance. The scenario must contain that line exactly, or find gives npos
  // and replace throws.
  text.replace(text.find(block), block.size(),
               block + "    saved:\n      version: 0x00010000\n      drop_locals_from: 5\n");
  TempFile older(text);
  const std::string stored = Golden("input_string_typing.trace");
  const PlayerRun run = RunPlayer({"--expect-trace", stored, TQ_PLUGIN_PATH, older.Path()});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  const std::string expected =
      "--- " + stored +
      "\n"
      "+++ this run\n"
      "@@ -1,4 +1,5 @@\n"
      " frame 1  line  activated \"On\" by host\n"
      "+frame 1  line  console \"The behavior Input String is not compatible with the version "
      "1.0\"\n"
      " frame 1  line  wrote \"String\" = \n"
      " frame 1  line  result BR_AGAIN (1)\n"
      " frame 1  line  fired \"On\"\n"
      "@@ -5,10 +6,10 @@\n"
      " frame 2  line  wrote \"Key\" = O\n"
      " frame 2  line  wrote \"Key\" = K\n"
      " frame 2  line  wrote \"String\" = ok\n"
      "-frame 2  line  fired \"Updated String\"\n"
      "+frame 2  line  fired \"Off\"\n"
      " frame 3  line  wrote \"Key\" = Space\n"
      " frame 3  line  wrote \"Key\" = G\n"
      " frame 3  line  wrote \"Key\" = O\n"
      " frame 3  line  wrote \"String\" = ok go\n"
      "-frame 3  line  fired \"Updated String\"\n"
      "+frame 3  line  fired \"Off\"\n"
      " expectations: 0 passed, 0 failed\n"
      "trace differs from " +
      stored + "\n";
  EXPECT_EQ(run.output, expected);
}

TEST(GoldenTrace, MissingStoredTraceIsBadInputBeforeAnyFrame) {
  const PlayerRun run = RunPlayer({"--expect-trace", Golden("no_such.trace"), TQ_PLUGIN_PATH,
                                   Golden("input_string_typing.yaml")});
  EXPECT_EQ(run.exitCode, 2);
  // The stored trace is read before the scenario runs, so a mistyped path costs no run and leaves
  // no trace output.
  EXPECT_EQ(run.output.find("frame 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("tqplayer: --expect-trace '" + Golden("no_such.trace") +
                            "': cannot read the stored trace: No such file or directory"),
            std::string::npos)
      << run.output;
}

TEST(GoldenTrace, WriteTraceNeverOverwritesTheScenario) {
  // Works on a temporary copy, because the scenario is also the file to be written: if the refusal
  // ever broke, the stored scenario would survive and the comparison below would show the damage.
  TempFile scenario(ReadFile(Golden("input_string_typing.yaml")));
  const PlayerRun run =
      RunPlayer({"--write-trace", scenario.Path(), TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(ReadFile(scenario.Path()), ReadFile(Golden("input_string_typing.yaml")));
}

TEST(UnifiedDiff, SameLinesGiveNothing) {
  // Equal inputs give an empty string even with colour on, without the two header lines.
  EXPECT_EQ(UnifiedDiff({"a", "b"}, {"a", "b"}, "old", "new", true), "");
}

TEST(UnifiedDiff, ColourMarksRemovedAddedAndHunksOnly) {
  const std::string diff = UnifiedDiff({"a", "b", "c"}, {"a", "x", "c"}, "old", "new", true);
  // Bold for the file headers, cyan for the hunk line, red for removed and green for added;
  // context lines carry no codes. Each reset comes before the newline, so no colour runs into the
  // next line.
  EXPECT_EQ(diff,
            "\x1b[1m--- old\x1b[0m\n"
            "\x1b[1m+++ new\x1b[0m\n"
            "\x1b[36m@@ -1,3 +1,3 @@\x1b[0m\n"
            " a\n"
            "\x1b[31m-b\x1b[0m\n"
            "\x1b[32m+x\x1b[0m\n"
            " c\n");
  EXPECT_EQ(UnifiedDiff({"a", "b", "c"}, {"a", "x", "c"}, "old", "new", false),
            "--- old\n+++ new\n@@ -1,3 +1,3 @@\n a\n-b\n+x\n c\n");
}

TEST(UnifiedDiff, FarApartChangesAreSeparateHunksWithThreeLinesOfContext) {
  std::vector<std::string> stored, actual;
  for (int i = 0; i < 20; ++i) stored.push_back("line " + std::to_string(i));
  actual = stored;
  actual[2] = "changed 2";
  actual[17] = "changed 17";
  const std::string diff = UnifiedDiff(stored, actual, "old", "new", false);
  EXPECT_NE(diff.find("@@ -1,6 +1,6 @@\n line 0\n line 1\n-line 2\n+changed 2\n line 3\n"),
            std::string::npos)
      << diff;
  EXPECT_NE(diff.find("@@ -15,6 +15,6 @@\n line 14\n"), std::string::npos) << diff;
  EXPECT_EQ(diff.find("line 9"), std::string::npos) << diff;
}

TEST(SplitLines, FinalNewlineEndsTheLastLine) {
  // A final newline opens no extra empty line, a blank line in the middle is kept, and a last line
  // without a newline still counts.
  EXPECT_EQ(SplitLines("a\nb\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitLines("").empty());
}

}  // namespace
