// The player end to end: the built tqplayer run on the built module, on bad
// input, on listings and on scenarios, checking exit codes and output.
//
// Bad-input fixtures live in tests/player/bad (never under tests/scenarios,
// whose files must all pass). Scenario texts that differ only in one detail
// are written to a temporary directory from a table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/player_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The path starts at the source tree named by TQ_SOURCE_DIR, so it does not depend on the
// directory the tests run in. Tests also search the output for this same string, so the player
// must repeat a path exactly as it was given.
std::string Fixture(const std::string& name) {
  return std::string(TQ_SOURCE_DIR) + "/tests/player/bad/" + name;
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  // The search resumes one character after the last hit, not after its end, so overlapping matches
  // count too: "aa" is found twice in "aaa". The searched-for trace phrases do not overlap
  // themselves, so for them this equals the number of events.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A scenario text in a temporary file, removed with the fixture.
class TempScenario {
 public:
  explicit TempScenario(const std::string& text) {
    // The process id keeps test processes running at the same time apart, and the serial number
    // keeps scenarios within one process apart. Both are needed when a test builds several
    // scenarios in a loop.
    static int serial = 0;
    path_ = fs::temp_directory_path() / ("tqplayer_test_" + std::to_string(getpid()) + "_" +
                                         std::to_string(serial++) + ".yaml");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file. A stream kept open as a member could leave the text in its buffer when the player
    // starts to read it.
    std::ofstream(path_) << text;
  }
  // The file lives only as long as the object, so hold the scenario in a named local until
  // RunPlayer has returned. A temporary used just for its Path() would delete the file before the
  // player opens it.
  ~TempScenario() { fs::remove(path_); }
  std::string Path() const { return path_.string(); }

 private:
  fs::path path_;
};

// --- bad input --------------------------------------------------------------

struct BadInputCase {
  const char* fixture;
  const char* where;    // "file:line:" part of the message
  const char* message;  // what was expected
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// BadInputCase. Without it a failing case would be printed as raw bytes instead of the fixture and
// its expected message.
void PrintTo(const BadInputCase& c, std::ostream* os) {
  *os << c.fixture << ": \"" << c.where << " " << c.message << "\"";
}

// The parameterized tests are instantiated under the prefix "Fixtures", so their suite is
// "Fixtures/PlayerBadInput". That keeps them apart from the plain TEST cases named PlayerBadInput
// below, which use a different fixture class; GoogleTest rejects two fixture classes in one suite.
class PlayerBadInput : public testing::TestWithParam<BadInputCase> {};

TEST_P(PlayerBadInput, StopsWithFileLineAndReasonBeforeAnyFrame) {
  const BadInputCase& c = GetParam();
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, Fixture(c.fixture)});
  // Exit code 2 stands for input the player refuses, while 1 means that a scenario ran and an
  // expectation failed. Checking for the exact value keeps the two outcomes from being confused.
  EXPECT_EQ(run.exitCode, 2) << run.output;
  // Path, line and colon must stand together, as in "<path>:4:". The reason is looked for
  // separately on the next line, so this test does not fix what stands between them.
  EXPECT_NE(run.output.find(Fixture(c.fixture) + ":" + c.where), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  // The absence of "frame 1" shows that the whole file was checked before the timeline started,
  // even where the error sits in a late line. The missing "expectations:" below likewise shows
  // that no summary was printed for a run that never happened.
  EXPECT_EQ(run.output.find("frame 1"), std::string::npos) << "ran before the error:\n"
                                                           << run.output;
  EXPECT_EQ(run.output.find("expectations:"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PlayerBadInput,
    testing::Values(
        BadInputCase{"unknown_block.yaml",
                     "4:", "unknown block 'Key Evnt' (did you mean 'Key Event'?)"},
        BadInputCase{"malformed.yaml", "7:", "malformed YAML"},
        BadInputCase{"unknown_key.yaml", "9:", "unknown key name 'Spcae' (did you mean 'Space'?)"},
        BadInputCase{"unknown_output.yaml", "13:",
                     "unknown output 'Presed' (did you mean 'Pressed'?) of jump (Key Event)"},
        BadInputCase{"bad_value.yaml", "5:", "bad value 'MAYBE' for \"Key State\""},
        BadInputCase{"unknown_format_key.yaml",
                     "6:", "unknown field 'expext' (did you mean 'expect'?) in a frame entry"}),
    [](const testing::TestParamInfo<BadInputCase>& info) {
      // GoogleTest allows only letters, digits and underscores in a parameter name, so the
      // extension is cut off: "unknown_block.yaml" gives "unknown_block". Fixture names must
      // therefore be free of hyphens and differ before the first dot.
      std::string name = info.param.fixture;
      return name.substr(0, name.find('.'));
    });

// The message starts with ":LINE: " because it is appended directly to the scenario's path. Unlike
// in BadInputCase, position and reason are thus matched as one piece. The tables of two tests
// share this type.
struct InlineCase {
  const char* what;
  const char* text;
  const char* message;
};

// Format errors that differ only in their text; each names its line.
TEST(PlayerBadInput, ReportsEachFormatErrorWithItsLine) {
  const InlineCase cases[] = {
      {"frames out of order",
       "instances: [{name: a, block: Key Event}]\nframes:\n  - frame: 3\n  - frame: 2\n",
       ":4: expected frame entries in increasing order"},
      {"unknown instance",
       "instances: [{name: jump, block: Key Event}]\nframes:\n  - frame: 1\n    do:\n"
       "      - activate: jupm.On\n",
       ":5: unknown instance 'jupm' (did you mean 'jump'?)"},
      {"unknown input",
       "instances: [{name: jump, block: Key Event}]\nframes:\n  - frame: 1\n    do:\n"
       "      - activate: jump.Of\n",
       ":5: unknown input 'Of' (did you mean 'Off'?)"},
      {"unknown object",
       "objects: [Player]\ninstances: [{name: j, block: Key Event, owner: Playr}]\n",
       ":2: unknown object 'Playr' (did you mean 'Player'?)"},
      {"unknown type",
       "instances:\n  - name: j\n    block: Key Event\n    add_input_parameters:\n"
       "      - {name: K, type: integr}\n",
       ":5: unknown type 'integr'"},
      {"bad link end",
       "instances: [{name: a, block: Key Event}, {name: b, block: Key Event}]\n"
       "links:\n  - a.Presed -> b.On\n",
       ":3: unknown output 'Presed'"},
      {"link without arrow",
       "instances: [{name: a, block: Key Event}]\nlinks:\n  - a.Pressed b.On\n",
       ":3: expected a link 'a.Out -> b.In'"},
      {"bad expected value",
       "instances: [{name: a, block: Key Event}]\nframes:\n  - frame: 1\n    expect:\n"
       "      - value: {a.Key State: SOMETIMES}\n",
       ":5: bad expected value 'SOMETIMES'"},
      {"bindings on a block that is no mapper",
       "instances:\n  - name: a\n    block: Key Event\n    bindings:\n"
       "      - {command: Space, message: Jump}\n",
       ":5: expected bindings only for a Joystick Mapper or a Keyboard Mapper"},
      {"a character no key types",
       "instances: [{name: a, block: Key Event}]\nframes:\n  - frame: 1\n"
       "    keys: {type: \"caf\\xE9\"}\n",
       ":4: no key types the character"},
      {"a scenario that is not a map", "- just\n- a list\n", ":1: expected a scenario"},
  };
  for (const InlineCase& c : cases) {
    // All rows share one test, so the trace is what tells which row failed. The checks are EXPECT,
    // not ASSERT, so that one wrong message does not hide the rows after it.
    SCOPED_TRACE(c.what);
    TempScenario scenario(c.text);
    const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(scenario.Path() + c.message), std::string::npos)
        << "expected '" << c.message << "' in:\n"
        << run.output;
    EXPECT_EQ(run.output.find("frame 1"), std::string::npos) << run.output;
  }
}

// A file that cannot be read has no line to point to, so here the reason follows the path
// directly, without a number.
TEST(PlayerBadInput, MissingScenarioFileIsNamed) {
  const std::string missing = Fixture("no_such_file.yaml");
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, missing});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find(missing + ": cannot read the scenario file"), std::string::npos)
      << run.output;
}

TEST(PlayerBadInput, CommandLineWithoutScenarioIsBadInput) {
  // Both forms leave out one required argument: the first names a module but no scenario, the
  // second asks for a listing but names no module. Only the exit code is checked, which leaves the
  // usage text free to change.
  EXPECT_EQ(RunPlayer({TQ_PLUGIN_PATH}).exitCode, 2);
  EXPECT_EQ(RunPlayer({"--list"}).exitCode, 2);
}

// --- modules ----------------------------------------------------------------

TEST(PlayerModule, TextFileIsNamedAsNotASharedLibrary) {
  const std::string text = Fixture("not_a_plugin.txt");
  const PlayerRun run = RunPlayer({"--list", text});
  EXPECT_EQ(run.exitCode, 2);
  // The text after the last colon is left open, so the test does not depend on how the platform's
  // loader words its reason.
  EXPECT_NE(run.output.find(text + ": not a shared library: "), std::string::npos) << run.output;
}

TEST(PlayerModule, LibraryWithoutEntryPointsNamesTheFirstMissingOne) {
  // The engine library is a shared library that offers no plug-in.
  const std::string engine = (fs::path(TQ_PLUGIN_PATH).parent_path() / "libtq_engine.so").string();
  // The engine library is looked for beside the built module, so both must be built into the same
  // directory. The assertion stops here if it is not there; otherwise the loop would test the
  // message for a missing file.
  ASSERT_TRUE(fs::exists(engine)) << engine;
  // Listing and running must refuse the library with the same message. The vector type is written
  // out for each element because a range-for cannot deduce a type from nested braces alone.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--list", engine},
        std::vector<std::string>{engine,
                                 std::string(TQ_SOURCE_DIR) + "/examples/key_event.yaml"}}) {
    const PlayerRun run = RunPlayer(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find(engine + ": not a plug-in: no entry point 'TQGetPluginInfoCount'"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("frame 1"), std::string::npos) << run.output;
  }
}

// --- listing ----------------------------------------------------------------

class PlayerListing : public testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, so the player runs a single
  // time and all tests of the fixture read the same parsed listing. They must not change it, or
  // the result would depend on their order.
  static void SetUpTestSuite() {
    const PlayerRun run = RunPlayer({"--list", "--json", TQ_PLUGIN_PATH}, false);
    exitCode_ = run.exitCode;
    // With exceptions turned off, text that is not JSON gives a discarded value instead of
    // throwing. That is why each test asserts that the listing is not discarded before it looks
    // into it.
    listing_ = json::parse(run.output, nullptr, false);
  }
  // The pointer leads into the shared listing, so it stays valid between tests but must not be
  // kept past a new assignment to listing_. A name that is not listed gives nullptr, which the
  // caller has to check before dereferencing.
  static const json* Declaration(const std::string& name) {
    for (const json& d : listing_["declarations"]) {
      if (d["name"] == name) return &d;
    }
    return nullptr;
  }
  static int exitCode_;
  static json listing_;
};
// The start value is no success code, so the check for 0 cannot pass by accident if the setup did
// not get as far as running the player.
int PlayerListing::exitCode_ = -1;
json PlayerListing::listing_;

TEST_F(PlayerListing, GivesThePluginRecord) {
  ASSERT_EQ(exitCode_, 0);
  ASSERT_FALSE(listing_.is_discarded());
  // The comparison is of whole objects: an additional field fails the test just as a missing or
  // changed one does. The order of fields does not matter, since a JSON object here is compared by
  // key.
  const json expected = {{"guid", {"0x344366E3", "0x35F23B0A"}},
                         {"extension", ""},
                         {"description", "Controller Building Blocks"},
                         {"author", "Gallimar"},
                         {"summary", "Controller Building Blocks"},
                         {"version", 1},
                         {"type", 4}};
  EXPECT_EQ(listing_["plugin"], expected) << listing_["plugin"].dump(2);
}

TEST_F(PlayerListing, GivesTheFlagsTypesThatStartUpRegistered) {
  ASSERT_FALSE(listing_.is_discarded());
  // Unlike fields, array elements are compared by position, so this fixes the order in which the
  // three types are listed as well as their contents. A fourth type registered at start-up would
  // fail the test too.
  const json expected = json::array(
      {{{"name", "Mouse Event"},
        {"guid", {"0x7ABE0373", "0x1C366A1B"}},
        {"definition",
         "Move=1,Left Button Down=2,Left Button Up=4,Right Button Down=8,Right Button Up=16,"
         "Middle Button Down=32,Middle Button Up=64,Roll Received=128"},
        {"flags", 4}},
       {{"name", "Joy Axis"},
        {"guid", {"0x1ED64A6A", "0x5A24059A"}},
        {"definition",
         "Axis X=1,Axis Y=2,Axis Z=4,Rotation X=8,Rotation Y=16,Rotation Z=32,Slider 1=64,"
         "Slider 2=128,Pov=256"},
        {"flags", 4}},
       {{"name", "Keyboard Section"},
        {"guid", {"0x7A4347DD", "0x59A82CCE"}},
        {"definition", "NumPad=1,Arrows=2"},
        {"flags", 0}}});
  EXPECT_EQ(listing_["flags_types"], expected) << listing_["flags_types"].dump(2);
}

TEST_F(PlayerListing, GivesKeyEventExactly) {
  ASSERT_FALSE(listing_.is_discarded());
  const json* keyEvent = Declaration("Key Event");
  ASSERT_NE(keyEvent, nullptr);
  // json::array is needed around lists with a single element. Plain braces around one pair whose
  // first part is a string are read as an object, so {{"0xF787C904", "0x00000000"}} would become
  // one field named "0xF787C904" instead of a list of one identifier. GUIDs are compared as
  // hexadecimal text but versions, flags and masks as numbers, so 0x00010000 matches 65536 in the
  // listing. A parameter without a default is null here, where the text listing prints "(none)".
  const json expected = {
      {"name", "Key Event"},
      {"description",
       "Activates one output when a specific key is pressed and a different output when the "
       "released."},
      {"category", "Controllers/Keyboard"},
      {"guid", {"0x1AF2274B", "0x6B8C1524"}},
      {"version", 0x00010000},
      {"type", 4},
      {"author_guid", {"0x47414C4C", "0x494D4152"}},
      {"author", "Gallimar"},
      {"compatible_class", 19},
      {"needed_managers", json::array({{"0xF787C904", "0x00000000"}})},
      {"prototype",
       {{"flags", 1},
        {"behavior_flags", 0x200},
        {"has_callback", true},
        {"callback_mask", 0xFFFFFFFFu},
        {"inputs", {"On", "Off"}},
        {"outputs", {"Pressed", "Released"}},
        {"input_parameters", json::array({{{"name", "Key Waited"},
                                           {"type", {"0xFA6E1BDD", "0x62D2ABD7"}},
                                           {"type_name", "Keyboard Key"},
                                           {"default", nullptr}}})},
        {"output_parameters", json::array({{{"name", "Key State"},
                                            {"type", {"0x1AD52A8E", "0x5E741920"}},
                                            {"type_name", "Boolean"},
                                            {"default", nullptr}}})},
        {"local_parameters", json::array()}}}};
  EXPECT_EQ(*keyEvent, expected) << keyEvent->dump(2);
}

TEST_F(PlayerListing, EveryDeclarationFollowsTheCommonTemplate) {
  ASSERT_FALSE(listing_.is_discarded());
  // Without this check an empty or absent list would let the loop below run zero times and the
  // test pass without having looked at anything.
  ASSERT_FALSE(listing_["declarations"].empty());
  for (const json& d : listing_["declarations"]) {
    SCOPED_TRACE(d["name"].dump());
    EXPECT_EQ(d["type"], 4);
    EXPECT_EQ(d["compatible_class"], 19);
    EXPECT_EQ(d["author"], "Gallimar");
    EXPECT_EQ(d["needed_managers"], json::array({{"0xF787C904", "0x00000000"}}));
    // This is an ASSERT because the next line indexes into the prototype; on a value of another
    // type that lookup would throw instead of reporting a readable failure.
    ASSERT_TRUE(d["prototype"].is_object());
    for (const json& p : d["prototype"]["local_parameters"]) EXPECT_TRUE(p["setting"].is_boolean());
  }
}

// This suite has its own name because PlayerListing is a fixture class, and GoogleTest does not
// accept a plain TEST in the suite of a TEST_F. It samples two lines of the text form; the exact
// contents are covered by the JSON tests.
TEST(PlayerListingText, ShowsTheSameDeclarations) {
  const PlayerRun run = RunPlayer({"--list", TQ_PLUGIN_PATH}, false);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("\"Key Event\" (0x1AF2274B, 0x6B8C1524)"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("input parameter 0: \"Key Waited\"  Keyboard Key  default (none)"),
            std::string::npos)
      << run.output;
}

// --- running ----------------------------------------------------------------

const std::string kDemo = std::string(TQ_SOURCE_DIR) + "/examples/key_event.yaml";

TEST(PlayerRun, DemoFiresPressedOnceAndReleasedOnce) {
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, kDemo});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The counts and the frame checks below work together: the frame number shows when an output
  // fired, and the count of one shows that it did not fire again in another frame.
  EXPECT_EQ(CountOf(run.output, "jump  fired \"Pressed\""), 1) << run.output;
  EXPECT_EQ(CountOf(run.output, "jump  fired \"Released\""), 1) << run.output;
  EXPECT_NE(run.output.find("frame 2  jump  fired \"Pressed\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("frame 7  jump  fired \"Released\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("frame 1  jump  activated \"On\" by host"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("frame 2  jump  wrote \"Key State\" = TRUE"), std::string::npos)
      << run.output;
  // The number of passed expectations is left open, so the demo can gain more of them without a
  // change here. The comma before the zero keeps counts such as "10 failed" from matching.
  EXPECT_NE(run.output.find(" passed, 0 failed\n"), std::string::npos) << run.output;
}

TEST(PlayerRun, ShowsWritesThatChangeAValueAndEveryWriteOnRequest) {
  // The demo writes "Key State" in each of its eight frames (twice in frame 1)
  // and changes it three times: FALSE, TRUE in frame 2, FALSE in frame 7.
  const PlayerRun changes = RunPlayer({TQ_PLUGIN_PATH, kDemo});
  EXPECT_EQ(CountOf(changes.output, "wrote \"Key State\""), 3) << changes.output;
  // Frame 4 lies between the changes in frames 2 and 7, so its write repeats TRUE and must stay
  // out of the default trace.
  EXPECT_EQ(CountOf(changes.output, "frame 4  jump  wrote"), 0) << changes.output;
  const PlayerRun every = RunPlayer({"--all-writes", TQ_PLUGIN_PATH, kDemo});
  EXPECT_EQ(every.exitCode, 0) << every.output;
  // Seven frames with one write each and frame 1 with two give 7 + 2 = 9. Changing the length of
  // the demo changes this number.
  EXPECT_EQ(CountOf(every.output, "wrote \"Key State\""), 9) << every.output;
}

TEST(PlayerRun, JsonTraceIsOneObjectPerLineWithTheSameEvents) {
  const PlayerRun run = RunPlayer({"--json", TQ_PLUGIN_PATH, kDemo}, false);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::istringstream lines(run.output);
  std::string line;
  std::vector<json> fired;
  // It stays null if no summary line arrives. The comparison of "failed" with 0 then fails,
  // because null is not equal to a number, so a trace that breaks off early is noticed.
  json summary;
  while (std::getline(lines, line)) {
    // Each line is parsed by itself, so an object spread over several lines, or any plain text
    // among the events, stops the test at that line.
    const json event = json::parse(line, nullptr, false);
    ASSERT_FALSE(event.is_discarded()) << line;
    if (event["event"] == "fired") fired.push_back(event);
    if (event["event"] == "summary") summary = event;
  }
  // This must be an ASSERT, since the lines below index both elements and would read past the end
  // of a shorter vector.
  ASSERT_EQ(fired.size(), 2u) << run.output;
  // The extra parentheses keep the commas inside the braces from being taken as separators of
  // macro arguments.
  EXPECT_EQ(fired[0],
            (json{{"frame", 2}, {"instance", "jump"}, {"event", "fired"}, {"output", "Pressed"}}));
  EXPECT_EQ(fired[1]["output"], "Released");
  EXPECT_EQ(fired[1]["frame"], 7);
  EXPECT_EQ(summary["failed"], 0);
  EXPECT_GT(summary["passed"].get<int>(), 0);
}

TEST(PlayerRun, FailedExpectationExitsOneNamingIt) {
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, Fixture("failing_expectation.yaml")});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  // The message must carry the expectation's own name, its line in the scenario, and both the
  // expected and the actual result, so that a failure can be traced without opening the trace of
  // the whole run.
  EXPECT_NE(run.output.find("frame 2  jump  FAILED \"jump fires on Space\" (line 12): expected "
                            "fired \"Pressed\", came not fired"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("expectations: 1 passed, 1 failed"), std::string::npos) << run.output;
}

TEST(PlayerRun, RangeChecksEveryFrameAndHostActionsOnlyTheFirst) {
  // Space is pressed once, at frame 2; a range 2-4 that expects "Pressed" in
  // every frame fails in frames 3 and 4 only.
  TempScenario scenario(
      "instances: [{name: k, block: Key Event, input_parameters: {Key Waited: Space}}]\n"
      "frames:\n"
      "  - frame: 1\n    do: [{activate: k.On}]\n"
      "  - frames: 2-4\n    keys: {press: [Space]}\n    expect: [{fired: k.Pressed}]\n");
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(run.output.find("frame 2  k  FAILED"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("frame 3  k  FAILED"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("frame 4  k  FAILED"), std::string::npos) << run.output;
  // An expectation on a range counts once for each frame: 2-4 gives three results, of which frame
  // 2 passes and frames 3 and 4 fail.
  EXPECT_NE(run.output.find("expectations: 1 passed, 2 failed"), std::string::npos) << run.output;
}

TEST(PlayerRun, TypedTextPressesAndReleasesInOrderWithShift) {
  // "aB" gives: a down, a up in frame 1; Shift down, b down, b up in frame 2,
  // which ends with Shift held; Shift up at the start of frame 3. A Key Event
  // on LeftShift sees Shift through the frame's held state; a Shift the
  // scenario holds itself is not touched by typing.
  TempScenario scenario(
      "instances: [{name: s, block: Key Event, input_parameters: {Key Waited: LeftShift}}]\n"
      "frames:\n"
      "  - frame: 1\n    do: [{activate: s.On}]\n    keys: {type: aB}\n"
      "    expect: [{not_fired: s.Pressed}]\n"
      "  - frame: 2\n    expect: [{fired: s.Pressed}]\n"
      "  - frame: 3\n    expect: [{fired: s.Released}]\n"
      "  - frame: 4\n    keys: {press: [LeftShift], type: C}\n"
      "    expect: [{fired: s.Pressed}]\n"
      "  - frame: 5\n    expect: [{not_fired: s.Released}]\n");
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // One expectation per frame makes five. Frame 2 has no entry for keys, so its Shift can only
  // come from the text typed in frame 1. In frame 4 the scenario presses LeftShift itself and
  // types "C"; if typing let go of Shift afterwards, "Released" would fire in frame 5 and the last
  // expectation would fail.
  EXPECT_NE(run.output.find("expectations: 5 passed, 0 failed"), std::string::npos) << run.output;
}

TEST(PlayerRun, ExpectationOnNameCreatedByHostEditPasses) {
  // The check pass resolves names where the timeline reaches them: "Extra"
  // exists only after frame 2's edit, and the callback renames it.
  TempScenario scenario(
      "instances: [{name: k, block: Key Event}]\n"
      "frames:\n"
      "  - frame: 2\n    do: [{add_input_parameter: {instance: k, name: Extra, type: int}}]\n"
      "    expect: [{input_parameters: {k: [Key Waited, Key Waited 1]}}]\n"
      "  - frame: 3\n    do: [{set: {k.Key Waited 1: A}}]\n"
      "    expect: [{value: {k.Key Waited 1: A}}]\n");
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  // If names were resolved against the instances as first built, "Key Waited 1" would be unknown
  // and the run would end with code 2 before frame 1. Frame 3 also shows that the renamed
  // parameter can be set and read back.
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("expectations: 2 passed, 0 failed"), std::string::npos) << run.output;
}

// --- composition ----------------------------------------------------------

TEST(PlayerComposition, EditingManagerWritesBindingsInTheSharedEntryFormat) {
  // Entries: command (LE int32), message identifier (LE int32, one per name
  // in order of first registration), 32-byte zero-padded name. A Joystick
  // Mapper reads direction and button names; a Keyboard Mapper key names; both
  // take any number.
  const std::string zeros24(48, '0');
  // Each entry takes 40 bytes, or 80 hexadecimal digits. zeros24 holds 48 digits, that is 24
  // bytes, and the literal after it fills the name up to 32: "Jump" needs 4 + 24 + 4 bytes, "Odd"
  // 3 + 24 + 5. Command 1044 is 0x0414 and is stored low byte first as 14040000. Identifiers are
  // shared between both mappers: Jump gets 0 and Odd 1, then the second mapper reuses 0 for Jump
  // and gives Fire 2. Putting the instances in another order would change these numbers.
  TempScenario scenario(
      "instances:\n"
      "  - name: km\n    block: Keyboard Mapper\n    bindings:\n"
      "      - {command: Space, message: Jump}\n      - {command: 1044, message: Odd}\n"
      "  - name: jm\n    block: Joystick Mapper\n    bindings:\n"
      "      - {command: up, message: Jump}\n      - {command: button32, message: Fire}\n"
      "frames:\n  - frame: 1\n    expect:\n"
      "      - value: {km.#1: 2}\n      - value: {jm.#1: 2}\n"
      "      - value: {km.#0: 3900000000000000"
      "4a756d70" +
      zeros24 + "00000000" +
      "1404000001000000"
      "4f6464" +
      zeros24 +
      "0000000000}\n"
      "      - value: {jm.#0: f003000000000000"
      "4a756d70" +
      zeros24 + "00000000" +
      "1304000002000000"
      "46697265" +
      zeros24 + "00000000}\n");
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("expectations: 4 passed, 0 failed"), std::string::npos) << run.output;
}

TEST(PlayerComposition, BindingNamesAreReadPerMapperKind) {
  const InlineCase cases[] = {
      {"a key name is no joystick command",
       "instances:\n  - name: jm\n    block: Joystick Mapper\n    bindings:\n"
       "      - {command: Space, message: Jump}\n",
       ":5: unknown joystick command 'Space'"},
      {"button numbers stop at 32",
       "instances:\n  - name: jm\n    block: Joystick Mapper\n    bindings:\n"
       "      - {command: button33, message: Jump}\n",
       ":5: unknown joystick command 'button33' (did you mean 'button3"},
      {"a misspelt key",
       "instances:\n  - name: km\n    block: Keyboard Mapper\n    bindings:\n"
       "      - {command: Entr, message: Open}\n",
       ":5: unknown key name 'Entr' (did you mean 'Enter'?)"},
      {"a name too long for the entry",
       "instances:\n  - name: km\n    block: Keyboard Mapper\n    bindings:\n"
       "      - {command: A, message: ThisMessageNameIsLongerThan31Chars}\n",
       ":5: expected a message name of 1 to 31 characters"},
  };
  for (const InlineCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempScenario scenario(c.text);
    const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(scenario.Path() + c.message), std::string::npos) << run.output;
  }
}

TEST(PlayerComposition, SavedOverrideLoadsTheOlderLayout) {
  // Built as today's prototype makes it, then loaded from an edited saved
  // form: other outputs, fewer locals, an older version.
  TempScenario scenario(
      "instances:\n"
      "  - name: k\n    block: Key Event\n    saved: {version: 0x00005, outputs: [Only]}\n"
      "  - name: jm\n    block: Joystick Mapper\n    saved: {drop_locals: [Axis Sensitivity]}\n"
      "  - name: km\n    block: Keyboard Mapper\n    saved: {drop_locals_from: 1}\n"
      "  - name: k2\n    block: Joystick Mapper\n    saved: {drop_locals: [\"#0\"]}\n"
      "frames:\n  - frame: 1\n    expect:\n"
      "      - outputs: {k: [Only]}\n      - inputs: {k: [On, Off]}\n"
      "      - local_parameter_count: {jm: 2}\n      - local_parameter_count: {km: 1}\n"
      "      - local_parameter_count: {k2: 2}\n      - parameter_type: {k2.#0: int}\n");
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // Instance "k" replaces only its outputs, so its inputs must still be On and Off. Two Joystick
  // Mappers each lose one of three locals, once by name and once by index. After "#0" is dropped
  // the following locals move up, which is why the new "#0" has type int. Dropping from index 1 on
  // leaves the Keyboard Mapper with one local.
  EXPECT_NE(run.output.find("expectations: 6 passed, 0 failed"), std::string::npos) << run.output;
}

TEST(PlayerComposition, SaveAndLoadRoundTripKeepsValuesAndLinks) {
  TempScenario scenario(
      "instances:\n"
      "  - name: a\n    block: Key Event\n    input_parameters: {Key Waited: Q}\n"
      "  - name: b\n    block: Key Event\n    input_parameters: {Key Waited: Q}\n"
      "links: [a.Pressed -> b.On]\n"
      "frames:\n"
      "  - frame: 1\n    do: [{save_load: a}, {activate: a.On}]\n    keys: {press: [Q]}\n"
      "    expect:\n      - value: {a.Key Waited: Q}\n      - fired: a.Pressed\n"
      "      - activated: b.On\n");
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  // The save and load comes first in the action list, so everything after it uses the restored
  // block. "a" can fire on Q only if it still has its key, and "b" is activated only if the link
  // survived. Exit code 0 therefore covers all three expectations.
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The trace line proves that the round trip took place; the expectations alone would also hold
  // if the action were skipped.
  EXPECT_NE(run.output.find("frame 1  a  host save and load"), std::string::npos) << run.output;
}

// --- timeline ---------------------------------------------------------------

TEST(PlayerTimeline, DeviceChangesReachTheBlocksAndStayUntilChanged) {
  // Joystick 2 is read by a mapper's "Analog Position"; the mouse by two
  // position readers, one relative to the render window. Frame 2 changes only
  // the window and the joystick's buttons: position and pointer stay.
  TempScenario scenario(
      "window: [10, 20, 650, 500]\n"
      "objects: [P]\n"
      "instances:\n"
      "  - {name: stick, block: Joystick Mapper, owner: P, target: P,\n"
      "     input_parameters: {Joystick Number: 2}}\n"
      "  - {name: screen, block: Get Mouse Position}\n"
      "  - {name: inside, block: Get Mouse Position, settings: {Windowed Mode: TRUE}}\n"
      "frames:\n"
      "  - frame: 1\n"
      "    do: [{activate: stick.On}, {activate: screen.In}, {activate: inside.In}]\n"
      "    joysticks: {2: {attached: true, position: [0.25, -0.5, 0]}}\n"
      "    mouse: {position: [100, 50]}\n"
      "    expect:\n"
      "      - value: {stick.Analog Position: \"0.25,-0.5,0\"}\n"
      "      - value: {screen.X: 100}\n      - value: {screen.Y: 50}\n"
      "      - value: {inside.X: 90}\n      - value: {inside.Y: 30}\n"
      "  - frame: 2\n"
      "    window: [0, 0, 640, 480]\n"
      "    do: [{activate: screen.In}, {activate: inside.In}]\n"
      "    joysticks: {2: {buttons: [1, 32]}}\n"
      "    expect:\n"
      "      - value: {stick.Analog Position: \"0.25,-0.5,0\"}\n"
      "      - value: {inside.X: 100}\n      - value: {inside.Y: 50}\n");
  const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // In frame 1 the window starts at (10, 20), so the pointer at (100, 50) is (90, 30) inside it.
  // Frame 2 moves the window to (0, 0) without naming the mouse, and the same reader must now give
  // (100, 50). Frame 1 has five expectations and frame 2 three, which makes eight.
  EXPECT_NE(run.output.find("expectations: 8 passed, 0 failed"), std::string::npos) << run.output;
}

TEST(PlayerTimeline, FloatValuesCompareWithinTolerance) {
  // 0.1 has no exact float; 0.10001 is within tolerance, 0.2 is not.
  const struct {
    const char* expected;
    int exitCode;
  } cases[] = {{"0.1,0.1,0.1", 0}, {"0.10001,0.1,0.1", 0}, {"0.2,0.1,0.1", 1}};
  // The third row differs in its first component only, so it also shows that one component out of
  // tolerance is enough to fail the whole value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    TempScenario scenario(
        std::string(
            "instances: [{name: j, block: Joystick Mapper}]\n"
            "frames:\n  - frame: 1\n    do: [{set: {j.Axis Sensitivity: \"0.1,0.1,0.1\"}}]\n"
            "    expect: [{value: {j.Axis Sensitivity: \"") +
        c.expected + "\"}}]\n");
    const PlayerRun run = RunPlayer({TQ_PLUGIN_PATH, scenario.Path()});
    // The last row expects 1, not 2: a value that is well formed but different is a failed
    // expectation, not bad input.
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  }
}

}  // namespace
