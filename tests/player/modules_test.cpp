// Several plug-in modules in one run: the twelve blocks of the built module
// beside the Hold Timer of the tests' second module (second_module.cpp),
// loaded in-process as a session and through the built tqplayer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "player/run/plugin_module.h"
#include "support/case_table.h"
#include "support/player_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The case table further down copies these strings while statics are initialised, which goes from
// top to bottom within a file, so they have to stay above it.
const std::string kBlocks = TQ_PLUGIN_PATH;
const std::string kHoldTimer = TQ_SECOND_MODULE_PATH;
// Its block 'Key Event' has the same name as one in kBlocks, so the two cannot share a session.
const std::string kNameClash = TQ_NAME_CLASH_MODULE_PATH;
// Here the names differ, but 'Hold Timer' carries the declaration identifier that 'Key Event' has
// in kBlocks.
const std::string kIdClash = TQ_ID_CLASH_MODULE_PATH;
const std::string kBothScenario =
    std::string(TQ_SOURCE_DIR) + "/tests/player/modules/key_and_hold.yaml";
// A shared library without the plug-in entry point, taken from the directory of the built module.
// It is refused at a later step than kTextFile, which is no shared library at all.
const std::string kEngine = (fs::path(TQ_PLUGIN_PATH).parent_path() / "libtq_engine.so").string();
const std::string kTextFile = std::string(TQ_SOURCE_DIR) + "/tests/player/bad/not_a_plugin.txt";

// Position i in the result is the index of the same declaration in the session, which lets the
// tests pass it on to ModuleOf.
std::vector<std::string> Names(const PluginSession& session) {
  std::vector<std::string> names;
  for (int i = 0; i < session.Declarations().Size(); ++i) {
    names.push_back(session.Declarations()[i]->GetName());
  }
  return names;
}

// --- in-process -------------------------------------------------------------

TEST(PluginSessionOfModules, TakesEveryModulesBlocksInTheOrderGiven) {
  // Both modules are loaded once, outside the loop, and serve two sessions in turn. A ModuleList
  // holds only pointers, so the modules must outlive the sessions made from it.
  const PluginModule blocks(kBlocks);
  const PluginModule holdTimer(kHoldTimer);
  for (const ModuleList& order :
       {ModuleList{&blocks, &holdTimer}, ModuleList{&holdTimer, &blocks}}) {
    PluginSession session(order);
    const std::vector<std::string> names = Names(session);
    // Twelve blocks and one make 13, so Hold Timer is at index 12 when its module comes second and
    // at 0 when it comes first. The check must stop the test, as the lines below index into names.
    ASSERT_EQ(names.size(), 13u);
    const bool holdFirst = order.front() == &holdTimer;
    EXPECT_EQ(names[holdFirst ? 0 : 12], "Hold Timer");
    EXPECT_EQ(names[holdFirst ? 1 : 0], "Joystick Controller");
    // Comparing addresses shows that the session refers to the very module it was given, not to a
    // copy.
    EXPECT_EQ(&session.ModuleOf(holdFirst ? 0 : 12), &holdTimer);
    EXPECT_EQ(&session.ModuleOf(holdFirst ? 1 : 0), &blocks);
    // One start-up result for each module, with 0 from both.
    EXPECT_EQ(session.StartUpResults(), (std::vector<int>{0, 0}));
    // Every start-up ran for the session's context, so every prototype is there.
    for (int i = 0; i < session.Declarations().Size(); ++i) {
      EXPECT_NE(session.Declarations()[i]->GetPrototype(&session.Context()), nullptr) << names[i];
    }
    // The line comes from the second module's start-up, so finding it shows that this start-up
    // wrote to the console of this session's context.
    bool started = false;
    for (const TQConsoleLine& line : session.Context().GetConsole()) {
      started = started || line.text == "Hold Timer: started";
    }
    EXPECT_TRUE(started);
  }
}

struct SessionClashCase {
  const char* name;
  std::string second;
  // Compared with the whole text of the error, not with a part of it.
  std::string message;
};

void PrintTo(const SessionClashCase& c, std::ostream* os) {
  *os << c.second << " after the twelve: \"" << c.message << "\"";
}

class PluginSessionClash : public testing::TestWithParam<SessionClashCase> {};

TEST_P(PluginSessionClash, IsAModuleErrorNamingTheBlockAndBothModules) {
  const SessionClashCase& c = GetParam();
  const PluginModule blocks(kBlocks);
  // Each module loads on its own; the clash appears only once they are put together. Loading stays
  // outside the try block so that an error there fails the test instead of being taken for the
  // clash.
  const PluginModule second(c.second);
  try {
    PluginSession session(ModuleList{&blocks, &second});
    // Reached only if the constructor does not throw. An exception of another type passes the
    // handler below and is reported by googletest as a failure.
    ADD_FAILURE() << "the session started";
  } catch (const ModuleError& e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
  // The modules serve a session of their own after the refused one.
  PluginSession alone(blocks);
  EXPECT_EQ(alone.Declarations().Size(), 12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginSessionClash,
    testing::Values(
        SessionClashCase{"Name", kNameClash,
                         kNameClash +
                             ": the block 'Key Event' clashes with the block of that name in " +
                             kBlocks + "; a block's name is unique across the modules"},
        SessionClashCase{"Identifier", kIdClash,
                         kIdClash +
                             ": the declaration identifier (0x1AF2274B, 0x6B8C1524) of 'Hold "
                             "Timer' clashes with that of 'Key Event' in " +
                             kBlocks +
                             "; a declaration's identifier is unique across the modules"}),
    CaseName());

// --- the player ---------------------------------------------------------------

struct PlayerModulesCase {
  const char* name;
  std::vector<std::string> args;
  // 0 for a run or listing that succeeds, 2 for one that is refused.
  int exitCode;
  std::vector<std::string> shown;  // each somewhere in the output
};

void PrintTo(const PlayerModulesCase& c, std::ostream* os) {
  *os << "tqplayer";
  for (const std::string& arg : c.args) *os << " " << arg;
  *os << " exits " << c.exitCode;
}

class PlayerModules : public testing::TestWithParam<PlayerModulesCase> {};

TEST_P(PlayerModules, RunOrRefuseAsTheCaseSays) {
  const PlayerModulesCase& c = GetParam();
  const PlayerRun run = RunPlayer(c.args);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  for (const std::string& piece : c.shown) {
    EXPECT_NE(run.output.find(piece), std::string::npos) << piece << "\nnot in:\n" << run.output;
  }
  // A refusal has to come before the scenario starts, so no output of a first frame may appear.
  if (c.exitCode == 2) {
    EXPECT_EQ(run.output.find("frame 1"), std::string::npos) << "ran:\n" << run.output;
  }
}

// A clash is reported against the module given later, with the earlier one named after "in";
// swapping the two arguments swaps the paths in the message. The pieces are parts of the output,
// so one that stops early leaves the rest open: "not a shared library: " says nothing about the
// reason that follows.
const PlayerModulesCase kPlayerModulesCases[] = {
    {"BlockOfEachModuleRuns",
     {kBlocks, kHoldTimer, kBothScenario},
     0,
     {"frame 2  jump  fired \"Pressed\"", "frame 3  hold  fired \"Held Long\"",
      "frame 3  jump  activated \"Off\" by link", "expectations: 7 passed, 0 failed"}},
    {"ModulesInEitherOrder",
     {kHoldTimer, kBlocks, kBothScenario},
     0,
     {"frame 3  hold  fired \"Held Long\"", "expectations: 7 passed, 0 failed"}},
    {"BlockOfAModuleNotGiven", {kBlocks, kBothScenario}, 2, {"unknown block 'Hold Timer'"}},
    {"NameClash",
     {kBlocks, kNameClash, kBothScenario},
     2,
     {kNameClash + ": the block 'Key Event' clashes with the block of that name in " + kBlocks}},
    {"NameClashInEitherOrder",
     {kNameClash, kBlocks, kBothScenario},
     2,
     {kBlocks + ": the block 'Key Event' clashes with the block of that name in " + kNameClash}},
    {"IdentifierClash",
     {kBlocks, kIdClash, kBothScenario},
     2,
     {kIdClash +
      ": the declaration identifier (0x1AF2274B, 0x6B8C1524) of 'Hold Timer' clashes "
      "with that of 'Key Event' in " +
      kBlocks}},
    {"NameClashListed",
     {"--list", kBlocks, kNameClash},
     2,
     {kNameClash + ": the block 'Key Event' clashes"}},
    {"NameClashListedAsJson",
     {"--list", "--json", kBlocks, kNameClash},
     2,
     {kNameClash + ": the block 'Key Event' clashes"}},
    {"NotAPlugInAmongSeveral",
     {kBlocks, kEngine, kHoldTimer, kBothScenario},
     2,
     {kEngine + ": not a plug-in: no entry point 'TQGetPluginInfoCount'"}},
    {"NotASharedLibraryAmongSeveral",
     {"--list", kBlocks, kHoldTimer, kTextFile},
     2,
     {kTextFile + ": not a shared library: "}},
    {"ModuleGivenTwice",
     {kBlocks, kHoldTimer, kBlocks, kBothScenario},
     2,
     {"the module '" + kBlocks + "' is given twice"}},
    {"ScenarioAmongTheModules",
     {kBlocks, kBothScenario, kHoldTimer},
     2,
     {"key_and_hold.yaml' is a scenario, not a plug-in module; the scenario comes last"}},
    {"ScenarioListedAfterModules",
     {"--list", kBlocks, kBothScenario},
     2,
     {"key_and_hold.yaml' is a scenario, not a plug-in module; --list takes modules only"}},
    {"UnknownBlockNamesEveryModule",
     {"--list", "--block", "Hold Timr", kBlocks, kHoldTimer},
     2,
     {"unknown block 'Hold Timr' (did you mean 'Hold Timer'?) in '" + kBlocks + "', '" +
      kHoldTimer + "'"}},
    {"BlockOfTheSecondModuleListed",
     {"--list", "--block", "Hold Timer", kBlocks, kHoldTimer},
     0,
     {"\"Hold Timer\" (0x48544D01, 0x00000002)", "local 0: \"Frames\"  Int  default \"3\""}},
    {"BlockOfTheFirstModuleListed",
     {"--list", "--block", "Key Event", kBlocks, kHoldTimer},
     0,
     {"Key Event\n"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlayerModules, testing::ValuesIn(kPlayerModulesCases), CaseName());

TEST(PlayerModulesListing, TextGivesEachModuleWithItsDeclarations) {
  const PlayerRun run = RunPlayer({"--list", kBlocks, kHoldTimer}, false);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> inOrder = {
      "module '" + kBlocks + "'\nplugin (0x344366E3, 0x35F23B0A)",
      "declarations (12)\n",
      "  \"Key Event\" (0x1AF2274B, 0x6B8C1524)",
      "module '" + kHoldTimer + "'\nplugin (0x48544D01, 0x00000001)",
      "declarations (1)\n",
      "  \"Hold Timer\" (0x48544D01, 0x00000002)",
      "flags types\n"};
  // Each search starts where the last match ended, so the pieces must appear in this order. That
  // ties "declarations (1)" to the second module, after its path and identifier.
  size_t at = 0;
  for (const std::string& piece : inOrder) {
    const size_t found = run.output.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << "\nnot after offset " << at << " in:\n"
                                        << run.output;
    at = found + piece.size();
  }
}

TEST(PlayerModulesListing, JsonGivesEachModuleAndEveryDeclaration) {
  const PlayerRun run = RunPlayer({"--list", "--json", kBlocks, kHoldTimer}, false);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Parsing throws if anything besides the JSON is in the output, so this also checks that the
  // listing stands alone.
  const json listing = json::parse(run.output);
  ASSERT_EQ(listing.at("modules").size(), 2u);
  // operator[] on a const object needs the key to exist. It is used only after at(), which throws
  // for a missing key, has read "modules" above.
  const json& first = listing["modules"][0];
  const json& second = listing["modules"][1];
  EXPECT_EQ(first.at("path"), kBlocks);
  // The "plugin" at the top level is that of the first module given.
  EXPECT_EQ(first.at("plugin"), listing.at("plugin"));
  EXPECT_EQ(first.at("declarations").size(), 12u);
  EXPECT_EQ(second.at("path"), kHoldTimer);
  EXPECT_EQ(second.at("plugin").at("description"), "Hold Timer");
  // Inside a module the declarations are plain names; the full objects are in the list at the top
  // level. That list follows the order of the modules, which puts Hold Timer at index 12, after
  // the twelve.
  EXPECT_EQ(second.at("declarations"), json::array({"Hold Timer"}));
  ASSERT_EQ(listing.at("declarations").size(), 13u);
  EXPECT_EQ(listing["declarations"][12].at("name"), "Hold Timer");
  EXPECT_EQ(listing["declarations"][12].at("prototype").at("outputs"), json::array({"Held Long"}));
}

// A listing of one module gives "modules" too, with that module alone.
TEST(PlayerModulesListing, JsonOfOneModuleGivesItAsTheOnlyModule) {
  const PlayerRun run = RunPlayer({"--list", "--json", kBlocks}, false);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const json listing = json::parse(run.output);
  ASSERT_EQ(listing.at("modules").size(), 1u);
  EXPECT_EQ(listing["modules"][0].at("plugin"), listing.at("plugin"));
  // One list holds names and the other objects, so only their lengths can be compared.
  EXPECT_EQ(listing["modules"][0].at("declarations").size(), listing.at("declarations").size());
}

// A trace stored from a run of two modules is what the same modules give
// again, and a report of it names both.
TEST(PlayerModulesOutputs, StoredTraceAndReportOfTwoModules) {
  const TempFile trace("", ".trace");
  const TempFile report("", ".html");
  const PlayerRun stored = RunPlayer({"--write-trace", trace.Path(), "--report", report.Path(),
                                      kBlocks, kHoldTimer, kBothScenario});
  // The second run reads the trace that this one writes, so there is no point in going on after a
  // failure.
  ASSERT_EQ(stored.exitCode, 0) << stored.output;
  const PlayerRun again =
      RunPlayer({"--expect-trace", trace.Path(), kBlocks, kHoldTimer, kBothScenario});
  EXPECT_EQ(again.exitCode, 0) << again.output;
  // rfind from position 0 returns 0 only if the output begins with this text; finding it further
  // down does not count.
  EXPECT_EQ(again.output.rfind("trace matches " + trace.Path(), 0), 0u) << again.output;
  std::ifstream in(report.Path());
  std::ostringstream page;
  page << in.rdbuf();
  // The report gives the two paths joined by a comma and a space, in the order of the command
  // line.
  EXPECT_NE(page.str().find(kBlocks + ", " + kHoldTimer), std::string::npos);
}

}  // namespace
