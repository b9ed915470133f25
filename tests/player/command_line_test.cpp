// The player's command line as a new user meets it: --version, --help, and
// the files given in the wrong place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "player/markdown_text.h"
#include "support/player_process.h"

namespace {

namespace fs = std::filesystem;

// Runs the built player as a separate process and judges it by its exit code and its output: 0 for
// a run that did what was asked, 2 for arguments or names it rejects. The player, the plug-in and
// the source tree come from paths fixed at compile time. Tests that depend on the current
// directory go through /bin/sh with a cd first; the others call RunPlayer directly. The block
// reference tests also render docs/blocks.md themselves, to compare with what the player prints.
std::string Example(const std::string& name) {
  return std::string(TQ_SOURCE_DIR) + "/examples/" + name;
}

TEST(PlayerCommandLine, VersionIsTheProjectVersion) {
  const PlayerRun run = RunPlayer({"--version"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, std::string("tqplayer ") + TQ_PROJECT_VERSION + "\n");
}

TEST(PlayerCommandLine, JsonListingCarriesTheVersion) {
  const PlayerRun run = RunPlayer({"--list", "--json", TQ_PLUGIN_PATH}, false);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The whole output has to be one JSON document; any other text in it makes parse throw, which
  // fails the test.
  const auto listing = nlohmann::json::parse(run.output);
  EXPECT_EQ(listing.at("tqplayer").at("version"), TQ_PROJECT_VERSION);
}

TEST(PlayerCommandLine, HelpListsExitCodesAndWhereTheFormatIsDescribed) {
  const PlayerRun run = RunPlayer({"--help"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The spaces around the digits tie them to the column of the exit code table; a bare 0, 1 or 2
  // could match anywhere in the help.
  for (const char* part : {"Exit codes:", "  0  ", "  1  ", "  2  ", "--version", "--list",
                           "--block", "scenario-format.md", "MODULE... [SCENARIO]", "Modules:"}) {
    EXPECT_NE(run.output.find(part), std::string::npos) << part << " missing in:\n" << run.output;
  }
}

// Every example of the help runs as shown, the module path aside.
TEST(PlayerCommandLine, HelpExamplesRunAsShown) {
  const PlayerRun help = RunPlayer({"--help"});
  const size_t examples = help.output.find("Examples:\n");
  ASSERT_NE(examples, std::string::npos) << help.output;
  std::istringstream lines(help.output.substr(examples));
  std::string line;
  int run = 0;
  while (std::getline(lines, line)) {
    const std::string prefix = "  tqplayer ";
    // Headings, blank lines and explanations between the examples are skipped; only lines indented
    // by two spaces that start with the program's name are run.
    if (line.rfind(prefix, 0) != 0) continue;
    // Only the player's path is quoted. The rest of the line goes to the shell as printed, so
    // quotes and spaces in an example work as they would for a user.
    std::string command = ShellQuote(TQ_PLAYER_PATH) + " " + line.substr(prefix.size());
    const std::string module = "build/debug/libcontroller_blocks.so";
    // Each example has to name this module path as written here: without it find gives npos and
    // replace throws std::out_of_range.
    command.replace(command.find(module), module.size(), ShellQuote(TQ_PLUGIN_PATH));
    // The examples use paths relative to the source tree, hence the cd; the player and plug-in
    // paths must therefore hold from there as well.
    const PlayerRun result =
        RunProgram("/bin/sh", {"-c", "cd " + ShellQuote(TQ_SOURCE_DIR) + " && " + command});
    EXPECT_EQ(result.exitCode, 0) << line << "\n" << result.output;
    ++run;
  }
  // Without this count, a changed heading or indentation would leave the loop with nothing to run
  // and the test would still pass. Adding an example to the help means raising it.
  EXPECT_EQ(run, 2) << help.output;
}

struct FileArgumentCase {
  // Also becomes the last part of the test's name, so it must be unique and made of letters,
  // digits or underscores only.
  const char* what;
  std::vector<std::string> args;
  // A part of the expected output. Where it starts inside a quoted path, it leaves out the leading
  // directories, which differ between machines.
  const char* message;
};

void PrintTo(const FileArgumentCase& c, std::ostream* os) {
  *os << c.what << ": tqplayer";
  for (const std::string& arg : c.args) *os << " " << arg;
  *os << " says \"" << c.message << "\"";
}

class PlayerFileArguments : public testing::TestWithParam<FileArgumentCase> {};

TEST_P(PlayerFileArguments, AreNamedBeforeAnythingIsOpened) {
  const FileArgumentCase& c = GetParam();
  const PlayerRun run = RunPlayer(c.args);
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  // Neither text may appear: a complaint from loading the file, or a trace line of frame 1, would
  // mean that the run went on past its arguments.
  EXPECT_EQ(run.output.find("not a shared library"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("frame 1"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerFileArguments,
    testing::Values(
        FileArgumentCase{"Swapped",
                         {Example("key_event.yaml"), TQ_PLUGIN_PATH},
                         "the arguments are swapped: the module comes first, then the scenario"},
        FileArgumentCase{"DirectoryAsModule",
                         {std::string(TQ_SOURCE_DIR) + "/examples", Example("key_event.yaml")},
                         "/examples' is a directory; MODULE is the plug-in's shared library"},
        FileArgumentCase{"DirectoryAsScenario",
                         {TQ_PLUGIN_PATH, std::string(TQ_SOURCE_DIR) + "/examples"},
                         "/examples' is a directory; SCENARIO is a scenario file"},
        FileArgumentCase{"ScenarioListed",
                         {"--list", Example("key_event.yaml")},
                         "key_event.yaml' is a scenario, not a plug-in module; MODULE comes first"},
        FileArgumentCase{"ModuleAsScenario",
                         {TQ_PLUGIN_PATH, TQ_PLUGIN_PATH},
                         "libcontroller_blocks.so' is a shared library, not a scenario file"}),
    [](const testing::TestParamInfo<FileArgumentCase>& info) { return info.param.what; });

// dlopen looks a name without a slash up on the library path; the player
// means the file in the current directory.
TEST(PlayerCommandLine, ModuleNamedWithoutDirectoryIsTheFileHere) {
  const fs::path module(TQ_PLUGIN_PATH);
  // After the cd, --list gets the bare file name without any slash, which is the form under test.
  const PlayerRun run =
      RunProgram("/bin/sh", {"-c", "cd " + ShellQuote(module.parent_path().string()) + " && " +
                                       ShellQuote(TQ_PLAYER_PATH) + " --list " +
                                       ShellQuote(module.filename().string())});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // Pins the number of declarations in the test plug-in, so adding or removing a block there
  // changes this line too.
  EXPECT_NE(run.output.find("declarations (12)"), std::string::npos) << run.output;
}

// Reads the bytes unchanged; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The section of docs/blocks.md, as the player was built with it, read as
// terminal text: the heading, the generated declaration table, the rules;
// not the next block.
TEST(PlayerBlockReference, PrintsTheBlocksSectionOfTheReference) {
  const PlayerRun run = RunPlayer({"--list", "--block", "Key Event", TQ_PLUGIN_PATH});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // A search backwards from position 0 can match only at the start, so this means that the output
  // begins with the heading.
  EXPECT_EQ(run.output.rfind("Key Event\n\n", 0), 0u) << run.output;
  EXPECT_NE(run.output.find("\nInput parameter   0      \"Key Waited\"  Keyboard Key  none\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("\nKey Waiter\n"), std::string::npos) << run.output;
  const std::string reference = ReadFile(std::string(TQ_SOURCE_DIR) + "/docs/blocks.md");
  const auto section = MarkdownSection(reference, "Key Event");
  ASSERT_TRUE(section.has_value());
  // The file is read from the source tree now and rendered at the default width, then compared
  // whole; a player carrying an older text of the section fails here.
  EXPECT_EQ(run.output, MarkdownText(*section, kDefaultTextWidth))
      << "not the section of docs/blocks.md as it stands";
}

TEST(PlayerBlockReference, UnknownBlockIsBadInputWithANearName) {
  const PlayerRun run = RunPlayer({"--list", "--block", "Key Evnt", TQ_PLUGIN_PATH});
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("unknown block 'Key Evnt' (did you mean 'Key Event'?)"),
            std::string::npos)
      << run.output;
}

TEST(PlayerBlockReference, BlockGoesWithListOnly) {
  // The block, the module and the scenario are all valid, so the missing --list is the only thing
  // left to reject.
  const PlayerRun run =
      RunPlayer({"--block", "Key Event", TQ_PLUGIN_PATH, Example("key_event.yaml")});
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("--block goes with --list"), std::string::npos) << run.output;
}

}  // namespace
