// Every file a run writes (--write-trace, --report, --record) against every
// file it reads (the scenario, the module, the stored trace) and against each
// other, end to end, as a careless user meets it: each refusal is exit 2 with
// the option, the path and the reason, before anything runs, and every file
// in the directory is left byte for byte as it was, with none added.
//
// Each case runs in its own scratch directory, which is also the player's
// working directory, so that paths are written as a user types them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_table.h"
#include "support/player_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitBadInput = 2;
constexpr int kExitWriteFailed = 3;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a directory holds: each entry's relative path, with its kind and mode
// and, for a regular file, its size and a hash of its bytes (so that a
// failure prints a line per file, not the files).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat info {};
    lstat(entry.path().c_str(), &info);
    std::string what = "mode " + std::to_string(info.st_mode);
    if (S_ISREG(info.st_mode)) {
      const std::string bytes = ReadFile(entry.path());
      what += ", " + std::to_string(bytes.size()) + " bytes, hash " +
              std::to_string(std::hash<std::string>{}(bytes));
    }
    files[fs::relative(entry.path(), dir).string()] = what;
  }
  return files;
}

// A scratch directory the player runs in: the scenario s.yaml and the module
// mod.so (copies), the stored trace g.trace of that scenario, a read-only
// file and a read-only directory, an empty directory sub, a symbolic and a
// hard link to the scenario, and a stored trace over a limit of 1 MiB.
class OutputPaths : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tq-outputs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::copy_file(std::string(TQ_SOURCE_DIR) + "/examples/key_event.yaml", dir_ / "s.yaml");
    fs::copy_file(TQ_PLUGIN_PATH, dir_ / "mod.so");
    fs::copy_file(std::string(TQ_SOURCE_DIR) + "/tests/golden/key_event.trace", dir_ / "g.trace");
    std::ofstream(dir_ / "ro.trace") << "kept\n";
    fs::permissions(dir_ / "ro.trace", fs::perms(0444));
    fs::create_directory(dir_ / "ro");
    fs::permissions(dir_ / "ro", fs::perms(0555));
    fs::create_directory(dir_ / "sub");
    fs::create_symlink("s.yaml", dir_ / "link.yaml");
    fs::create_hard_link(dir_ / "s.yaml", dir_ / "hard.yaml");
    std::ofstream(dir_ / "big.trace").flush();
    fs::resize_file(dir_ / "big.trace", (size_t{1} << 20) + 1);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_ / "ro", fs::perms(0755), ignored);
    fs::remove_all(dir_, ignored);
  }

  // The player run in the directory, with a display-less video driver for
  // --live (so that a run that should not have started ends on --frames).
  PlayerRun Run(const std::vector<std::string>& args,
                const std::string& redirect = std::string()) const {
    std::vector<std::string> all = {"-c",
                                    "cd \"$0\" && exec env SDL_VIDEODRIVER=dummy "
                                    "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-bus \"$@\"" +
                                        redirect,
                                    dir_.string(), TQ_PLAYER_PATH};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("sh", all);
  }

  fs::path dir_;
};

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  // The whole output: one line, the option, the path and the reason.
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << "tqplayer";
  for (const std::string& arg : c.args) *os << " " << arg;
}

class OutputRefused : public OutputPaths, public testing::WithParamInterface<RefusalCase> {};

TEST_P(OutputRefused, BeforeAnythingRunsAndTouchesNoFile) {
  const auto before = Snapshot(dir_);
  const PlayerRun run = Run(GetParam().args);
  EXPECT_EQ(run.exitCode, kExitBadInput) << run.output.substr(0, 2000);
  // Nothing else is printed: no frame ran, no trace, no comparison.
  EXPECT_EQ(run.output, "tqplayer: " + std::string(GetParam().message) + "; nothing was run\n");
  EXPECT_EQ(Snapshot(dir_), before) << "a file was changed, added or removed";
}

const RefusalCase kRefusals[] = {
    // The same file as an input.
    {"RecordingOverTheModule",
     {"--live", "--frames", "3", "--record", "mod.so", "mod.so", "s.yaml"},
     "--record 'mod.so': the same file as the module 'mod.so'"},
    {"RecordingOverTheScenario",
     {"--live", "--frames", "3", "--record", "./s.yaml", "mod.so", "s.yaml"},
     "--record './s.yaml': the same file as the scenario 's.yaml'"},
    {"TraceOverTheStoredTrace",
     {"--expect-trace", "g.trace", "--write-trace", "g.trace", "mod.so", "s.yaml"},
     "--write-trace 'g.trace': the same file as the stored trace 'g.trace'"},
    {"TraceOverTheModuleByAnotherName",
     {"--write-trace", "sub/../mod.so", "mod.so", "s.yaml"},
     "--write-trace 'sub/../mod.so': the same file as the module 'mod.so'"},
    {"ReportOverTheScenarioThroughALink",
     {"--report", "link.yaml", "mod.so", "s.yaml"},
     "--report 'link.yaml': the same file as the scenario 's.yaml'"},
    {"ReportOverAHardLinkOfTheScenario",
     {"--report", "hard.yaml", "mod.so", "s.yaml"},
     "--report 'hard.yaml': the same file as the scenario 's.yaml'"},
    // The same file as another output, made or not yet.
    {"TraceAndReportOnOneNewFile",
     {"--write-trace", "out", "--report", "./out", "mod.so", "s.yaml"},
     "--report './out': the same file as --write-trace 'out'"},
    {"TraceAndReportOnOneFileThatExists",
     {"--write-trace", "g.trace", "--report", "sub/../g.trace", "mod.so", "s.yaml"},
     "--report 'sub/../g.trace': the same file as --write-trace 'g.trace'"},
    {"RecordingAndTraceOnOneNewFile",
     {"--live", "--frames", "3", "--record", "out", "--write-trace", "sub/../out", "mod.so",
      "s.yaml"},
     "--record 'out': the same file as --write-trace 'sub/../out'"},
    // A place that cannot be written.
    {"ReadOnlyTarget",
     {"--write-trace", "ro.trace", "mod.so", "s.yaml"},
     "--write-trace 'ro.trace': the file is read-only (mode 0444)"},
    {"MissingDirectory",
     {"--report", "missing/run.html", "mod.so", "s.yaml"},
     "--report 'missing/run.html': its directory 'missing' does not exist"},
    {"RecordingIntoAMissingDirectory",
     {"--live", "--frames", "3", "--record", "missing/r.yaml", "mod.so", "s.yaml"},
     "--record 'missing/r.yaml': its directory 'missing' does not exist"},
    {"ReadOnlyDirectory",
     {"--write-trace", "ro/t.trace", "mod.so", "s.yaml"},
     "--write-trace 'ro/t.trace': its directory 'ro' is read-only (mode 0555)"},
    {"DirectoryAsATarget",
     {"--report", "sub", "mod.so", "s.yaml"},
     "--report 'sub': a directory, not a file"},
    {"FileAsADirectory",
     {"--write-trace", "g.trace/t.trace", "mod.so", "s.yaml"},
     "--write-trace 'g.trace/t.trace': its directory 'g.trace' is not a directory"},
    {"EmptyPath", {"--write-trace", "", "mod.so", "s.yaml"}, "--write-trace '': an empty path"},
    // A stored trace that is no file to compare with.
    {"StoredTraceIsADevice",
     {"--expect-trace", "/dev/zero", "mod.so", "s.yaml"},
     "--expect-trace '/dev/zero': not a regular file (a character device)"},
    {"StoredTraceIsADirectory",
     {"--expect-trace", "sub", "mod.so", "s.yaml"},
     "--expect-trace 'sub': a directory, not a file"},
    {"StoredTraceIsMissing",
     {"--expect-trace", "none.trace", "mod.so", "s.yaml"},
     "--expect-trace 'none.trace': cannot read the stored trace: No such file or directory"},
    {"StoredTraceOverTheLimit",
     {"--max-scenario-mb", "1", "--expect-trace", "big.trace", "mod.so", "s.yaml"},
     "--expect-trace 'big.trace': the stored trace is larger than the limit of 1 MiB "
     "(--max-scenario-mb raises it)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputRefused, testing::ValuesIn(kRefusals), CaseName());

// The standard output is written too: a file it goes to is neither an input
// nor another output.
TEST_F(OutputPaths, StandardOutputIsOneOfTheOutputs) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string redirect;
    const char* message;
  } cases[] = {
      {"appended to the scenario",
       {"mod.so", "s.yaml"},
       " >>s.yaml",
       "the standard output: the same file as the scenario 's.yaml'"},
      {"the stored trace written over it",
       {"--write-trace", "g.trace", "mod.so", "s.yaml"},
       " >>g.trace",
       "--write-trace 'g.trace': the same file as the standard output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = Snapshot(dir_);
    const PlayerRun run = Run(c.args, c.redirect);
    EXPECT_EQ(run.exitCode, kExitBadInput) << run.output;
    EXPECT_EQ(run.output, "tqplayer: " + std::string(c.message) + "; nothing was run\n");
    EXPECT_EQ(Snapshot(dir_), before);
  }
}

// A name as long as the directory allows: the temporary file beside it must
// fit too, and is gone once the file is in place.
TEST_F(OutputPaths, TargetNamesUpToTheSystemsLimitAreWritten) {
  const long limit = pathconf(dir_.c_str(), _PC_NAME_MAX);
  const std::string name(static_cast<size_t>(limit > 0 ? limit : NAME_MAX), 't');
  for (const char* option : {"--write-trace", "--report"}) {
    SCOPED_TRACE(option);
    const auto before = Snapshot(dir_);
    const PlayerRun run = Run({option, name, "mod.so", "s.yaml"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string written = ReadFile(dir_ / name);
    if (option == std::string("--report")) {
      EXPECT_EQ(written.rfind("<!doctype html>", 0), 0u) << written.substr(0, 200);
    } else {
      EXPECT_EQ(written, ReadFile(dir_ / "g.trace"));
    }
    auto after = Snapshot(dir_);
    ASSERT_TRUE(after.contains(name)) << run.output;
    after.erase(name);
    EXPECT_EQ(after, before) << "only the target was added";
    fs::remove(dir_ / name);
  }
}

// A write that fails on the way (here the file size limit: every write of a
// byte fails) names the target with the reason, and leaves neither the
// target nor its temporary file.
TEST_F(OutputPaths, FailedWriteLeavesNoTemporaryFile) {
  for (const char* option : {"--write-trace", "--report"}) {
    SCOPED_TRACE(option);
    const auto before = Snapshot(dir_);
    const PlayerRun run =
        RunProgram("sh", {"-c", "cd \"$0\" && trap '' XFSZ && ulimit -f 0 && exec \"$@\"",
                          dir_.string(), TQ_PLAYER_PATH, option, "out", "mod.so", "s.yaml"});
    EXPECT_EQ(run.exitCode, kExitWriteFailed) << run.output;
    EXPECT_NE(run.output.find("tqplayer: cannot write out: File too large"), std::string::npos)
        << run.output;
    EXPECT_EQ(Snapshot(dir_), before);
  }
}

}  // namespace
