// The player on careless and hostile input, end to end: outputs that cannot
// be written, scenarios without end, names of any length. Each case stops
// with the path (or file and line) and the reason, and a non-zero exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/player_process.h"

namespace {

namespace fs = std::filesystem;

const std::string kDemo = std::string(TQ_SOURCE_DIR) + "/examples/key_event.yaml";
constexpr int kExitBadInput = 2;
constexpr int kExitWriteFailed = 3;

// --- write errors -------------------------------------------------------------

struct OutputCase {
  const char* what;
  std::vector<std::string> args;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << c.what << ":";
  for (const std::string& arg : c.args) *os << " " << arg;
}

class PlayerWriteError : public testing::TestWithParam<OutputCase> {};

// Standard output on a full device: every kind of output says so and fails.
TEST_P(PlayerWriteError, FullStandardOutputIsNamedWithItsReason) {
  const PlayerRun run = RunPlayer(GetParam().args, true, "/dev/full");
  EXPECT_EQ(run.exitCode, kExitWriteFailed) << run.output;
  EXPECT_NE(run.output.find("tqplayer: cannot write the standard output: No space left on device"),
            std::string::npos)
      << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PlayerWriteError,
    testing::Values(OutputCase{"trace", {TQ_PLUGIN_PATH, kDemo}},
                    OutputCase{"json_trace", {"--json", TQ_PLUGIN_PATH, kDemo}},
                    OutputCase{"listing", {"--list", TQ_PLUGIN_PATH}},
                    OutputCase{"json_listing", {"--list", "--json", TQ_PLUGIN_PATH}}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.what); });

TEST(PlayerWriteError, FailedExpectationsAndAFullOutputStillNameTheOutput) {
  TempFile scenario(
      "instances: [{name: k, block: Key Event}]\n"
      "frames:\n  - frame: 1\n    expect: [{fired: k.Pressed}]\n");
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()}, true, "/dev/full");
  EXPECT_EQ(run.exitCode, kExitWriteFailed) << run.output;
  EXPECT_NE(run.output.find("cannot write the standard output"), std::string::npos) << run.output;
}

// A stored trace that cannot be written is named, and the target is left
// as it was: written beside it and renamed only when whole.
TEST(PlayerWriteError, StoredTraceOnAFullDeviceIsNamed) {
  const PlayerRun run = RunPlayer({"--write-trace", "/dev/full", TQ_PLUGIN_PATH, kDemo});
  EXPECT_EQ(run.exitCode, kExitWriteFailed) << run.output;
  EXPECT_NE(run.output.find("tqplayer: cannot write /dev/full: No space left on device"),
            std::string::npos)
      << run.output;
}

// --- scenario size ------------------------------------------------------------

// A valid scenario padded with a comment to at least size bytes.
std::string PaddedDemo(size_t size) {
  std::ifstream in(kDemo);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string padding = "# ";
  padding.append(size, 'x');
  return text + padding + "\n";
}

TEST(PlayerScenarioSize, EndlessInputIsRefusedAtTheLimit) {
  const PlayerRun run = RunPlayer({"--max-scenario-mb", "1", TQ_PLUGIN_PATH, "/dev/zero"});
  EXPECT_EQ(run.exitCode, kExitBadInput) << run.output;
  EXPECT_NE(run.output.find("/dev/zero: the scenario file is larger than the limit of 1 MiB"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("frame 1"), std::string::npos) << run.output;
}

TEST(PlayerScenarioSize, DefaultLimitIs256MiBAndTheOptionRaisesIt) {
  // A sparse file: its size is known without reading it.
  TempFile huge("");
  std::ofstream(huge.Path()).flush();
  fs::resize_file(huge.Path(), (size_t{256} << 20) + 1);
  const PlayerRun refused = RunPlayer({TQ_PLUGIN_PATH, huge.Path()});
  EXPECT_EQ(refused.exitCode, kExitBadInput) << refused.output;
  EXPECT_NE(
      refused.output.find(huge.Path() + ": the scenario file is larger than the limit of 256 MiB "
                                        "(--max-scenario-mb raises it)"),
      std::string::npos)
      << refused.output;

  TempFile padded(PaddedDemo(size_t{3} << 20));
  EXPECT_EQ(RunPlayer({"--max-scenario-mb", "2", TQ_PLUGIN_PATH, padded.Path()}).exitCode,
            kExitBadInput);
  const PlayerRun raised = RunPlayer({"--max-scenario-mb", "4", TQ_PLUGIN_PATH, padded.Path()});
  EXPECT_EQ(raised.exitCode, 0) << raised.output.substr(0, 2000);
}

// What aliases name counts as written out: a scene object of a MiB, named
// twice more, makes a file of a little more than 3 MiB.
TEST(PlayerScenarioSize, AliasesCountAgainstTheLimitAndTheOptionRaisesIt) {
  TempFile scenario("objects: [&n " + std::string(1 << 20, 'q') +
                    "]\ninstances:\n  - name: k\n    block: Key Event\n    owner: *n\n"
                    "    target: *n\n");
  const PlayerRun refused = RunPlayer({"--max-scenario-mb", "3", TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(refused.exitCode, kExitBadInput) << refused.output.substr(0, 500);
  EXPECT_EQ(refused.output, scenario.Path() +
                                ":6: the aliases expand the file past the size limit of 3 MiB "
                                "(--max-scenario-mb raises it)\n");
  const PlayerRun raised = RunPlayer({"--max-scenario-mb", "4", TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(raised.exitCode, 0) << raised.output.substr(0, 500);
}

// --- long names -----------------------------------------------------------------

// An unknown name of a megabyte is refused like a short one, without a
// suggestion and without being echoed whole.
TEST(PlayerLongNames, UnknownNameIsCutInTheMessage) {
  const std::string name(1 << 20, 'q');
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"key name",
       "instances: [{name: k, block: Key Event}]\nframes:\n  - frame: 1\n"
       "    keys: {press: [" +
           name + "]}\n"},
      {"block", "instances: [{name: k, block: " + name + "}]\n"},
      // A key this long must be an explicit one ("? KEY" then ": VALUE").
      {"field", "instances:\n  - name: k\n    block: Key Event\n    ? " + name + "\n    : 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile scenario(c.text);
    const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
    EXPECT_EQ(run.exitCode, kExitBadInput) << run.output.substr(0, 500);
    EXPECT_NE(run.output.find("unknown " + std::string(c.what) + " 'qqqq"), std::string::npos)
        << run.output.substr(0, 500);
    EXPECT_NE(run.output.find("(1048576 characters)"), std::string::npos)
        << run.output.substr(0, 500);
    EXPECT_LT(run.output.size(), 1000u) << run.output.substr(0, 500);
    EXPECT_EQ(run.output.find("did you mean"), std::string::npos) << run.output.substr(0, 500);
  }
}

// A text of a megabyte where a number, a reference or a link is expected is
// echoed cut, like an unknown name.
TEST(PlayerLongNames, LongTextsWhereOthersAreExpectedAreCut) {
  const std::string text(1 << 20, 'q');
  const struct {
    const char* what;
    std::string scenario;
  } cases[] = {
      {"expected a frame number, got 'qqqq",
       "instances: [{name: k, block: Key Event}]\nframes:\n  - frame: " + text + "\n"},
      {"expected a link 'a.Out -> b.In', got 'qqqq",
       "instances: [{name: k, block: Key Event}]\nlinks:\n  - " + text + "\n"},
      {"expected an output or input as instance.Name, got 'qqqq",
       "instances: [{name: k, block: Key Event}]\nframes:\n  - frame: 1\n"
       "    expect: [{fired: " +
           text + "}]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile scenario(c.scenario);
    const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
    EXPECT_EQ(run.exitCode, kExitBadInput) << run.output.substr(0, 500);
    EXPECT_NE(run.output.find(c.what), std::string::npos) << run.output.substr(0, 500);
    EXPECT_NE(run.output.find("(1048576 characters)"), std::string::npos)
        << run.output.substr(0, 500);
    EXPECT_LT(run.output.size(), 2000u) << run.output.substr(0, 500);
  }
}

// A name from the file is cut wherever a message shows it: in the valid
// names listed, in the instance a message names, in a repeat.
TEST(PlayerLongNames, NamesFromTheFileAreCutWhereverTheyAreShown) {
  const std::string name(1 << 20, 'q');
  TempFile scenario("instances:\n  - {name: &n " + name + ", block: Key Event}\n" +
                    "  - {name: *n, block: Key Event}\nframes:\n  - frame: 1\n    do:\n" +
                    "      - activate: " + name + ".Onn\n      - activate: jupm.On\n");
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, kExitBadInput) << run.output.substr(0, 500);
  const std::string shown = std::string(60, 'q') + "...";
  for (const std::string& part :
       {":3: expected each instance name once: '" + shown + "' (1048576 characters) again",
        ":7: unknown input 'Onn' (did you mean 'On'?) of " + shown +
            " (1048576 characters) (Key Event)",
        ":8: unknown instance 'jupm' (valid: '" + shown + "' (1048576 characters))"}) {
    EXPECT_NE(run.output.find(scenario.Path() + part), std::string::npos)
        << part << "\nin:\n"
        << run.output.substr(0, 2000);
  }
  EXPECT_LT(run.output.size(), 2000u) << run.output.substr(0, 500);
}

// A near name of sensible length still gets its suggestion.
TEST(PlayerLongNames, SuggestionsStayForNamesOfSensibleLength) {
  TempFile scenario(
      "instances: [{name: k, block: Key Event}]\nframes:\n  - frame: 1\n"
      "    keys: {press: [RightShfit]}\n");
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, kExitBadInput);
  EXPECT_NE(run.output.find("did you mean 'RightShift'?"), std::string::npos) << run.output;
}

}  // namespace
