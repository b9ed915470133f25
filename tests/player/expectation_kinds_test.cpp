// The expectation kinds that count, order and look across frames, failing
// as they should: each case is a small composition and one expectation that
// does not hold, with the failure line the player must print for it.
// (tests/scenarios/expectation_kinds.yaml has them holding.)
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/player_process.h"

namespace {

// Two instances that both fire in frame 1 (aim, then jump), a joystick
// controller that sends Joy_Button2, Joy_Up, Joy_Right each frame, and two
// whose joysticks are missing, each writing a console line each frame.
constexpr const char* kComposition =
    "objects: [Pad, Hero]\n"
    "instances:\n"
    "  - {name: aim, block: Get Mouse Displacement}\n"
    "  - {name: jump, block: Key Event, input_parameters: {Key Waited: Space}}\n"
    "  - {name: pad, block: Joystick Controller, owner: Pad, target: Hero}\n"
    "  - {name: lost, block: Joystick Controller, owner: Pad, target: Hero,\n"
    "     input_parameters: {Joystick Number: 3}}\n"
    "  - {name: gone, block: Joystick Controller, owner: Pad, target: Hero,\n"
    "     input_parameters: {Joystick Number: 4}}\n"
    "frames:\n"
    "  - frame: 1\n"
    "    do: [activate: aim.In, activate: jump.On, activate: pad.On, activate: lost.On,\n"
    "         activate: gone.On]\n"
    "    keys: {press: [Space]}\n"
    "    mouse: {motion: [3, 1]}\n"
    "    joysticks: {0: {attached: true, position: [0.8, -0.8, 0], buttons: [2]}}\n";

// The text in frames is glued straight onto kComposition, which ends inside the entry for frame 1.
// Text that starts with four spaces therefore adds a key to frame 1, while text that starts with "
// - " opens a new entry. The indentation of a new case decides which frame it judges.
struct FailureCase {
  // Also becomes the test's name, so it must be unique in the suite and hold only letters, digits
  // and underscores.
  const char* what;
  const char* frames;   // frame entries after frame 1's
  const char* failure;  // the failure line's tail, from the expectation's name on
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// FailureCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.what << ": fails with \"" << c.failure << "\"";
}

class ExpectationFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ExpectationFailure, NamesWhatWasExpectedAndWhatCame) {
  const FailureCase& c = GetParam();
  TempFile scenario(std::string(kComposition) + c.frames);
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  // Exit code 1 shows that the scenario was read and run and that an expectation then failed. A
  // mistake in a case's YAML would exit with 2, so it can't pass for the failure being tested.
  EXPECT_EQ(run.exitCode, 1) << run.output;
  // Only part of the line is matched, so a case may stop early, as "messages_one_missing" does
  // after "came". The frame and instance printed before the text are not compared.
  EXPECT_NE(run.output.find(c.failure), std::string::npos)
      << "expected the line to contain:\n  " << c.failure << "\noutput:\n"
      << run.output;
}

// "messages" compares the whole list, so naming two of the three that came fails. Space goes down
// in frame 1: with no release, Released stays unfired through frames 2-4 and at_least_once fails;
// with a release in frame 2, never fails and names that frame. "lost" and "gone" both write the
// same console line, so expecting 2 from "lost" and getting 1 shows that the lines of "gone" are
// not counted. In the "written" case aim is not activated again in frame 2, so X is not written
// there.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ExpectationFailure,
    testing::Values(
        FailureCase{"messages_out_of_order",
                    "    expect: [messages: [Joy_Up, Joy_Button2, Joy_Right]]\n",
                    "expected messages [\"Joy_Up\", \"Joy_Button2\", \"Joy_Right\"], came "
                    "[\"Joy_Button2 to Hero from Pad\", \"Joy_Up to Hero from Pad\", "
                    "\"Joy_Right to Hero from Pad\"]"},
        FailureCase{"messages_one_missing", "    expect: [messages: [Joy_Button2, Joy_Up]]\n",
                    "expected messages [\"Joy_Button2\", \"Joy_Up\"], came"},
        FailureCase{"message_count", "    expect: [message: {type: Joy_Up, count: 2}]\n",
                    "expected message \"Joy_Up\", 2 times, came"},
        FailureCase{"fired_count", "    expect: [fired: {output: aim.Out, count: 2}]\n",
                    "expected fired \"Out\" 2 times, came 1 time"},
        FailureCase{"fired_in_order", "    expect: [fired_in_order: [jump.Pressed, aim.Out]]\n",
                    "expected fired in order [\"jump.Pressed\", \"aim.Out\"], came "
                    "[\"aim.Out\", \"jump.Pressed\"]"},
        FailureCase{"written", "  - frame: 2\n    expect: [written: aim.X]\n",
                    "expected written \"X\", came not written"},
        FailureCase{"not_written", "    expect: [not_written: aim.X]\n",
                    "expected not written \"X\", came written 1 time"},
        FailureCase{"input_active", "    expect: [input_active: jump.On]\n",
                    "expected \"On\" still active, came cleared"},
        FailureCase{"at_least_once",
                    "  - frames: 2-4\n    expect:\n"
                    "      - fired: jump.Released\n        over_frames: at_least_once\n",
                    "expected at least once in frames 2-4: fired \"Released\", came in none "
                    "(frame 4: not fired)"},
        FailureCase{"never",
                    "  - frames: 2-4\n    keys: {release: [Space]}\n    expect:\n"
                    "      - fired: jump.Released\n        over_frames: never\n",
                    "expected never in frames 2-4, came held in frame 2"},
        FailureCase{"console_by_instance_shows_its_lines_only",
                    "    expect: [console: {text: Joystick not attached, instance: lost, "
                    "count: 2}]\n",
                    "expected console line \"Joystick not attached\" from lost, 2 times, came "
                    "[\"Joystick not attached\"] from lost"},
        FailureCase{"value_quoted", "    expect: [value: {jump.Key State: FALSE}]\n",
                    "expected jump.Key State = \"FALSE\", came \"TRUE\""},
        FailureCase{"value_nan_expected",
                    "    expect: [value: {aim.Displacement Vector: \"nan,1\"}]\n",
                    "expected aim.Displacement Vector = \"nan,1\", came \"3,1\""}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.what); });

// Device readings: YAML's NaN and infinities are taken as written; a finite
// number beyond a float's range is refused, not turned into an infinity.
TEST(ExpectationReading, DeviceNumbersTakeNonFiniteWordsAndRefuseOverflow) {
  // aim has to be activated again in frame 2; otherwise its vector would still hold the 3,1 read
  // in frame 1. The entry lists "do" after "expect", yet the expectation sees the new value, so
  // the order of keys within an entry doesn't matter.
  TempFile good(std::string(kComposition) +
                "  - frame: 2\n    mouse: {motion: [.nan, -.inf]}\n"
                "    expect: [value: {aim.Displacement Vector: \"nan,-inf\"}]\n"
                "    do: [activate: aim.In]\n");
  const PlayerRun ran = RunPlayer({TQ_PLUGIN_PATH, good.Path()});
  // Passing also shows that an expected "nan" matches a NaN that came, although NaN never equals
  // itself in a plain floating-point comparison.
  EXPECT_EQ(ran.exitCode, 0) << ran.output;

  // 1e39 fits in a double but lies above the largest float, about 3.4e38, so the range has to be
  // checked before the number is narrowed.
  TempFile overflow(std::string(kComposition) + "  - frame: 2\n    mouse: {motion: [1e39, 0]}\n");
  const PlayerRun refused = RunPlayer({TQ_PLUGIN_PATH, overflow.Path()});
  EXPECT_EQ(refused.exitCode, 2) << refused.output;
  EXPECT_NE(refused.output.find(":18: expected a number in a mouse motion [dx, dy] within a "
                                "float's range"),
            std::string::npos)
      << refused.output;
}

// An object destroyed in an earlier frame can still be named by no_message;
// a name that never was one stays an error.
TEST(ExpectationReading, DestroyedObjectMayBeNamedAfterItsDestruction) {
  // Hero exists in frame 1, is destroyed in frame 2 and is named in frame 3. The name must still
  // be accepted then, and no message may be counted as sent to it.
  TempFile destroyed(std::string(kComposition) +
                     "  - frame: 2\n    do: [destroy: Hero]\n"
                     "  - frame: 3\n    expect: [no_message: {to: Hero}]\n");
  const PlayerRun ran = RunPlayer({TQ_PLUGIN_PATH, destroyed.Path()});
  EXPECT_EQ(ran.exitCode, 0) << ran.output;

  // Hiro is not among the declared objects, so the scenario is refused with exit code 2. There is
  // no entry for frame 2 here; entries need not cover every frame.
  TempFile unknown(std::string(kComposition) +
                   "  - frame: 3\n    expect: [no_message: {to: Hiro}]\n");
  const PlayerRun refused = RunPlayer({TQ_PLUGIN_PATH, unknown.Path()});
  EXPECT_EQ(refused.exitCode, 2) << refused.output;
  EXPECT_NE(refused.output.find("unknown object 'Hiro'"), std::string::npos) << refused.output;
}

// judged_over: the entries of one frame each carry the same item, judged
// once over the range it names, as one entry over the range would judge it.
// aim fires Out in frame 1 only.
TEST(ExpectationReading, JudgedOverJudgesOnceOverTheRange) {
  // Over 1-3 as one expectation across the entries for 1, 2 and 3.
  TempFile scenario(
      "instances:\n  - {name: aim, block: Get Mouse Displacement}\n"
      "frames:\n"
      "  - frame: 1\n    do: [activate: aim.In]\n"
      "    expect: [{fired: aim.Out, over_frames: at_least_once, judged_over: 1-3},\n"
      "             {fired: aim.Out, over_frames: never, judged_over: 1-3, name: once}]\n"
      "  - frame: 2\n"
      "    expect: [{fired: aim.Out, over_frames: at_least_once, judged_over: 1-3},\n"
      "             {fired: aim.Out, over_frames: never, judged_over: 1-3, name: once}]\n"
      "  - frames: 3-3\n"
      "    expect: [{fired: aim.Out, over_frames: at_least_once, judged_over: 1-3},\n"
      "             {fired: aim.Out, over_frames: never, judged_over: 1-3, name: once}]\n");
  const PlayerRun ran = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(ran.exitCode, 1) << ran.output;
  EXPECT_NE(ran.output.find("frame 3  aim  FAILED \"once\" (line 13): expected never in frames "
                            "1-3, came held in frame 1"),
            std::string::npos)
      << ran.output;
  // Six items are written but only two results are counted, since the three copies of each item
  // are judged as one. Out fired in frame 1, so at_least_once passes and never fails.
  EXPECT_NE(ran.output.find("expectations: 1 passed, 1 failed"), std::string::npos) << ran.output;

  // A run that ends inside the range (a recording cut short) judges it not at all.
  TempFile cut(
      "instances:\n  - {name: aim, block: Get Mouse Displacement}\n"
      "frames:\n"
      "  - frame: 1\n    do: [activate: aim.In]\n"
      "    expect: [{fired: aim.Out, over_frames: never, judged_over: 1-3}]\n"
      "  - frame: 2\n"
      "    expect: [{fired: aim.Out, over_frames: never, judged_over: 1-3}]\n");
  // The last entry is for frame 2 and no run_frames is given, so the run ends before frame 3. Out
  // did fire in frame 1, which would break "never" if the range were judged. Both counts staying
  // at 0 and the exit code of 0 show that it was not.
  const PlayerRun cutRun = RunPlayer({TQ_PLUGIN_PATH, cut.Path()});
  EXPECT_EQ(cutRun.exitCode, 0) << cutRun.output;
  EXPECT_NE(cutRun.output.find("expectations: 0 passed, 0 failed"), std::string::npos)
      << cutRun.output;
}

struct JudgedOverCase {
  const char* what;
  // Added after the entry for frame 1, as in FailureCase. Here each text opens its own entry, and
  // one also adds a top-level run_frames.
  const char* frames;   // frame entries after frame 1's
  const char* refusal;  // what the reader says
};

void PrintTo(const JudgedOverCase& c, std::ostream* os) {
  *os << c.what << ": refused with \"" << c.refusal << "\"";
}

class JudgedOverRefused : public testing::TestWithParam<JudgedOverCase> {};

TEST_P(JudgedOverRefused, WhereItIsAmbiguous) {
  const JudgedOverCase& c = GetParam();
  TempFile scenario(std::string(kComposition) + c.frames);
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  // Refused while being read: exit code 2, not the 1 of an expectation that was judged and failed.
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find(c.refusal), std::string::npos)
      << "expected the output to contain:\n  " << c.refusal << "\noutput:\n"
      << run.output;
}

// Joins string literals at compile time, so each argument must itself be a literal. The result can
// be held as a const char* in the case without anything having to own it. Each use is a whole
// entry ending in a newline, so uses can be chained or followed by a top-level key.
#define JUDGED(frame, item, range) \
  "  - frame: " frame "\n    expect: [{" item ", over_frames: never, judged_over: " range "}]\n"

// The range must be covered without a break from its first frame on. With 2-3, an entry for frame
// 3 alone lacks the one for frame 2. With 2-4, entries for 2 and 4 leave out 3, and the run does
// not end at frame 2 to excuse it. With 2-3 and an entry for 2 alone, the run would end there and
// be accepted, but run_frames: 5 carries it on, so the missing entry is refused. The first case is
// written out because the macro always adds over_frames.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgedOverRefused,
    testing::Values(
        JudgedOverCase{"beside_every",
                       "  - frame: 2\n    expect: [{fired: aim.Out, "
                       "judged_over: 2-3}]\n",
                       "expected judged_over only beside over_frames: at_least_once or never"},
        JudgedOverCase{"outside_its_entry", JUDGED("2", "fired: aim.Out", "3-5"),
                       "expected judged_over 3-5 to hold its entry's frames 2-2"},
        JudgedOverCase{"no_entry_before", JUDGED("3", "fired: aim.Out", "2-3"),
                       "expected the entry for frame 2 to carry the same items judged_over 2-3"},
        JudgedOverCase{"a_gap",
                       JUDGED("2", "fired: aim.Out", "2-4") JUDGED("4", "fired: aim.Out", "2-4"),
                       "expected the entry for frame 3 to carry the same items judged_over 2-4 "
                       "(or the run to end at frame 2)"},
        JudgedOverCase{"another_item",
                       JUDGED("2", "fired: aim.Out", "2-3")
                           JUDGED("3", "fired: jump.Pressed", "2-3"),
                       "expected the entry for frame 3 to carry the same items judged_over 2-3"},
        JudgedOverCase{"the_run_goes_on", JUDGED("2", "fired: aim.Out", "2-3") "run_frames: 5\n",
                       "(or the run to end at frame 2)"}),
    [](const testing::TestParamInfo<JudgedOverCase>& info) { return info.param.what; });

#undef JUDGED

}  // namespace
