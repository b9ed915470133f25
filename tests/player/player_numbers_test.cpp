// One reading of numbers in the whole scenario format: decimal or 0x hex,
// never octal, as the engine's text forms read them; and every number
// checked in its full width against its range before it is narrowed, so
// that nothing out of range wraps into range or overflows.
#include <gtest/gtest.h>

#include <string>

#include "support/player_process.h"

namespace {

constexpr int kExitBadInput = 2;

struct NumberCase {
  const char* name;
  std::string text;     // the scenario
  int exitCode;         // 0: read and ran as meant; 2: refused
  std::string message;  // in the output: ":LINE: what was expected", or a trace line
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class PlayerNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(PlayerNumbers, AreReadOneWayAndRangeCheckedWhole) {
  const NumberCase& c = GetParam();
  TempFile scenario(c.text);
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  const std::string expected =
      c.exitCode == kExitBadInput ? scenario.Path() + c.message : c.message;
  EXPECT_NE(run.output.find(expected), std::string::npos) << "expected '" << expected << "' in:\n"
                                                          << run.output;
  if (c.exitCode == kExitBadInput) {
    EXPECT_EQ(run.output.find("frame 1  "), std::string::npos) << "ran before the error";
  }
}

const std::string kKeyEvent = "instances: [{name: k, block: Key Event}]\nframes:\n";
const std::string kMapper =
    "objects: [P]\ninstances:\n  - name: m\n    block: Keyboard Mapper\n    owner: P\n"
    "    target: P\n    bindings:\n      - {command: ";

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerNumbers,
    testing::Values(
        // Out of range before any narrowing: these wrapped to frame 1 and 1-2.
        NumberCase{"frame_past_32_bits", kKeyEvent + "  - frame: 4294967297\n", kExitBadInput,
                   ":3: expected a frame number from 1 to 10000000, got '4294967297'"},
        NumberCase{"frame_past_64_bits", kKeyEvent + "  - frame: 99999999999999999999\n",
                   kExitBadInput, ":3: expected a frame number from 1 to 10000000"},
        NumberCase{"range_past_32_bits", kKeyEvent + "  - frames: 1-4294967298\n", kExitBadInput,
                   ":3: expected a frame range FIRST-LAST of frames from 1 to 10000000, got "
                   "'1-4294967298'"},
        NumberCase{"range_backwards", kKeyEvent + "  - frames: 5-3\n", kExitBadInput,
                   ":3: expected a frame range with FIRST <= LAST, got '5-3'"},
        // A signed overflow of first + repeat in the sanitizer build.
        NumberCase{"repeat_of_the_largest_int",
                   kKeyEvent + "  - frame: 2147483647\n    repeat: 2\n", kExitBadInput,
                   ":3: expected a frame number from 1 to 10000000"},
        NumberCase{"repeat_past_the_last_frame", kKeyEvent + "  - frame: 10000000\n    repeat: 2\n",
                   kExitBadInput,
                   ":4: expected frames up to 10000000: frame 10000000 repeated 2 times ends at "
                   "frame 10000001"},
        NumberCase{"repeat_past_32_bits", kKeyEvent + "  - frame: 1\n    repeat: 4294967297\n",
                   kExitBadInput, ":4: expected a repeat count from 1 to 10000000"},
        NumberCase{"run_frames_past_32_bits", kKeyEvent + "  - frame: 1\nrun_frames: 4294967297\n",
                   kExitBadInput, ":4: expected a frame count from 1 to 10000000"},
        NumberCase{"joystick_number_past_32_bits",
                   kKeyEvent + "  - frame: 1\n    joysticks: {4294967296: {attached: true}}\n",
                   kExitBadInput, ":4: expected a joystick number from 0 to 15"},
        NumberCase{"button_mask_past_32_bits",
                   kKeyEvent + "  - frame: 1\n    joysticks: {0: {buttons_mask: 0x100000000}}\n",
                   kExitBadInput, ":4: expected a button mask from 0 to 4294967295"},
        NumberCase{"result_past_32_bits",
                   kKeyEvent + "  - frame: 1\n    expect: [{result: {k: 4294967297}}]\n",
                   kExitBadInput, ":4: expected a behavior result"},
        NumberCase{"frame_ms_past_an_hour", "frame_ms: 1e30\n" + kKeyEvent + "  - frame: 1\n",
                   kExitBadInput, ":1: expected a frame time in ms from 0 to 3600000"},
        NumberCase{"a_frame_ms_past_an_hour", kKeyEvent + "  - frame: 1\n    ms: 3600001\n",
                   kExitBadInput, ":4: expected a frame time in ms from 0 to 3600000"},
        // Decimal, never octal: "010" is frame ten.
        NumberCase{"frame_with_a_leading_zero",
                   kKeyEvent + "  - frame: 010\n    do: [{activate: k.On}]\n", 0,
                   "frame 10  k  activated \"On\" by host"},
        NumberCase{"range_with_leading_zeros",
                   kKeyEvent + "  - frames: 08-010\n    expect: [{ran: k}]\n", 1,
                   "frame 8  k  FAILED"},
        NumberCase{"hex_frame", kKeyEvent + "  - frame: 0x10\n    do: [{activate: k.On}]\n", 0,
                   "frame 16  k  activated \"On\" by host"},
        // "020" is key 20 (T) in a key parameter, a press and a binding alike.
        NumberCase{"key_press_with_a_leading_zero",
                   "instances: [{name: k, block: Key Event, input_parameters: {Key Waited: 020}}]\n"
                   "frames:\n  - frame: 1\n    do: [{activate: k.On}]\n"
                   "  - frame: 2\n    keys: {press: ['020']}\n    expect: [{fired: k.Pressed}]\n"
                   "  - frame: 3\n    keys: {release: [T]}\n    expect: [{fired: k.Released}]\n",
                   0, "expectations: 2 passed, 0 failed"},
        NumberCase{"binding_with_a_leading_zero",
                   kMapper + "'020', message: Jump}\nframes:\n  - frame: 1\n"
                             "    do: [{activate: m.On}]\n    keys: {press: [T]}\n"
                             "    expect: [{message: {type: Jump}}]\n",
                   0, "expectations: 1 passed, 0 failed"},
        // Bindings take what a key value takes: 32 bits, unsigned.
        NumberCase{"binding_of_a_high_key_value",
                   kMapper + "0x80000039, message: Jump}\nframes:\n  - frame: 1\n"
                             "    do: [{activate: m.On}]\n    keys: {press: [Space]}\n"
                             "    expect: [{no_message: {type: Jump}}]\n",
                   0, "expectations: 1 passed, 0 failed"},
        NumberCase{"binding_past_32_bits", kMapper + "0x100000000, message: Jump}\n", kExitBadInput,
                   ":8: expected a command code from 0 to 4294967295, as a key value, got "
                   "'0x100000000'"},
        NumberCase{"negative_binding", kMapper + "-1, message: Jump}\n", kExitBadInput,
                   ":8: expected a command code from 0 to 4294967295"}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// The engine takes the same high key value in a key parameter.
TEST(PlayerNumbers, KeyParameterTakesTheHighKeyValueABindingTakes) {
  TempFile scenario(
      "instances: [{name: k, block: Key Event, input_parameters: {Key Waited: 0x80000039}}]\n"
      "frames:\n  - frame: 1\n    expect: [{value: {k.Key Waited: 0x80000039}}]\n");
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

// --- nesting --------------------------------------------------------------------

struct NestingCase {
  const char* name;
  std::string text;
  const char* where;  // ":LINE:"
};

void PrintTo(const NestingCase& c, std::ostream* os) { *os << c.name; }

class PlayerNesting : public testing::TestWithParam<NestingCase> {};

TEST_P(PlayerNesting, TooDeepIsSaidWithItsLine) {
  TempFile scenario(GetParam().text);
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, kExitBadInput) << run.output.substr(0, 500);
  EXPECT_NE(run.output.find(scenario.Path() + GetParam().where +
                            " malformed YAML: nested too deep (more than 64 levels"),
            std::string::npos)
      << run.output.substr(0, 500);
}

std::string Repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// Block lists, each a line deeper: the map of the file is the first level,
// the list on line N the Nth, so the 65th is on line 65.
std::string BlockNesting(int levels) {
  std::string text = "frames:\n";
  for (int i = 0; i < levels; ++i) text += std::string(static_cast<size_t>(i) * 2, ' ') + "-\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerNesting,
    testing::Values(
        NestingCase{"flow_lists", "frames: " + Repeated("[", 100000) + Repeated("]", 100000) + "\n",
                    ":1:"},
        NestingCase{"flow_maps",
                    "frames: " + Repeated("{a: ", 1000) + "1" + Repeated("}", 1000) + "\n", ":1:"},
        // Deep in an expectation, whose default name is written from its tree:
        // this overflowed the stack.
        NestingCase{"in_an_expectation",
                    "instances: [{name: k, block: Key Event}]\nframes:\n"
                    "  - {frame: 1, expect: [{fired: " +
                        Repeated("[", 200000) + Repeated("]", 200000) + "}]}\n",
                    ":3:"},
        NestingCase{"block_lists", BlockNesting(100), ":65:"}),
    [](const testing::TestParamInfo<NestingCase>& info) { return std::string(info.param.name); });

// Aliases share their node: a few lines can name a tree of 10^9 leaves,
// which whoever reads it would write out: it is refused at the size limit.
TEST(PlayerNesting, AliasesThatMultiplyAreRefusedAtTheSizeLimit) {
  std::string items = "&a0 [q, q, q, q, q, q, q, q, q, q]";
  for (int i = 1; i < 9; ++i) {
    items += ", &a" + std::to_string(i) + " [" + Repeated("*a" + std::to_string(i - 1) + ", ", 9) +
             "*a" + std::to_string(i - 1) + "]";
  }
  TempFile scenario(
      "instances: [{name: k, block: Key Event}]\nframes:\n  - {frame: 1, expect: "
      "[{fired: [" +
      items + "]}]}\n");
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, kExitBadInput) << run.output.substr(0, 500);
  EXPECT_NE(run.output.find(":3: the aliases expand the file past the size limit of 256 MiB"),
            std::string::npos)
      << run.output.substr(0, 500);
}

}  // namespace
