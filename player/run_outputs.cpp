// A run's stored trace and its comparison (see run_outputs.h).
#include "player/run_outputs.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Keeps a run's trace, writes it to a file on request and compares it with a stored one. Open must
// run before Finish, because it fills stored_, and Finish compares only when stored_ is set. Since
// Open reads the stored trace before Finish writes, one path given for both options is compared by
// its old content and then holds the new trace.
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;

namespace fs = std::filesystem;

// equivalent compares the files behind the paths, so a link or another spelling of the same path
// is caught. A path that does not exist yet cannot be an input and gives false.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// The whole file, or false with the reason.
bool ReadWhole(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  // Opening a directory as a stream can succeed on Linux and then read nothing, so it is refused
  // here with a reason.
  if (fs::is_directory(path, ec)) {
    error = "cannot read the stored trace " + path + ": it is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the stored trace " + path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

// Written whole or not at all: into a file beside the target, then renamed
// over it.
bool WriteWhole(const std::string& path, const std::string& text, std::string& error) {
  const std::string temporary = path + ".partial";
  {
    // The enclosing block ends the stream's life, so the file is closed before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    out << text;
    out.flush();
    if (!out) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      std::remove(temporary.c_str());
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    error = "cannot write " + path + ": " + ec.message();
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

void RunOutputOptions::AddTo(CLI::App& app) {
  app.add_option("--write-trace", writeTrace, "also write the run's trace to FILE")
      ->type_name("FILE");
  app.add_option("--expect-trace", expectTrace,
                 "compare the run's trace with the one stored in FILE; print the lines that "
                 "differ as a unified diff and exit 1 on any difference")
      ->type_name("FILE");
}

RunOutputs::RunOutputs(const RunOutputOptions& options, std::ostream& out)
    : options_(options), out_(out), capture_(options.expectTrace.empty() ? &out : nullptr) {}

bool RunOutputs::Open(const std::vector<std::string>& inputs, std::string& error) {
  for (const std::string& input : inputs) {
    if (!options_.writeTrace.empty() && SameFile(options_.writeTrace, input)) {
      error = "--write-trace " + options_.writeTrace + " would overwrite the input " + input;
      return false;
    }
  }
  if (options_.expectTrace.empty()) return true;
  std::string text;
  if (!ReadWhole(options_.expectTrace, text, error)) return false;
  stored_ = SplitLines(text);
  return true;
}

int RunOutputs::Finish(int runExit) {
  out_.flush();
  const std::string trace = capture_.Text();
  // The trace is written before the comparison, so it is stored even when it differs; a failed
  // write ends here without comparing.
  if (!options_.writeTrace.empty()) {
    std::string error;
    if (!WriteWhole(options_.writeTrace, trace, error)) {
      std::cerr << "tqplayer: " << error << "\n";
      return kExitBadInput;
    }
  }
  if (!stored_) return runExit;
  const std::vector<std::string> lines = SplitLines(trace);
  const std::string diff = UnifiedDiff(*stored_, lines, options_.expectTrace, "this run",
                                       &out_ == &std::cout && UseColour(STDOUT_FILENO));
  if (diff.empty()) {
    out_ << "trace matches " << options_.expectTrace << " (" << lines.size() << " lines)\n";
    // A match gives 0 even when runExit is not 0, and a difference gives 1 whatever runExit was.
    return 0;
  }
  out_ << diff << "trace differs from " << options_.expectTrace << "\n";
  return kExitFailed;
}
