// A run's stored trace and its comparison (see run_outputs.h).
#include "player/output/run_outputs.h"

#include <unistd.h>

#include <iostream>

#include "player/output/checked_io.h"

namespace {

constexpr int kExitFailed = 1;
// Kept apart from 1, so a caller can tell an output that could not be written from a trace that
// differs.
constexpr int kExitWriteFailed = 3;

// The whole file, or false with the reason. The file was checked before the
// run (CheckStoredTrace); this still stops at the limit, should it have
// grown since.
bool ReadWhole(const std::string& path, size_t limitBytes, std::string& text, std::string& error) {
  try {
    text = ReadWholeFile(path, limitBytes, "the stored trace " + path);
    return true;
  } catch (const ReadError& e) {
    // The hint is added only for a file over the limit, since a higher limit cures no other read
    // error.
    error = e.what() + std::string(e.TooLarge() ? " (--max-scenario-mb raises it)" : "");
    return false;
  }
}

// Written whole or not at all (see OutputFile).
bool WriteWhole(const std::string& path, const std::string& text, std::string& error) {
  OutputFile file(path);
  // Each step runs only if the one before succeeded, so Commit is never reached after a failed
  // open or write.
  if (file.Open() && file.WriteWhole(text) && file.Commit()) return true;
  error = file.Error();
  return false;
}

}  // namespace

void RunOutputOptions::AddTo(CLI::App& app) {
  app.add_option("--write-trace", writeTrace, "also write the run's trace to FILE")
      ->type_name("FILE");
  app.add_option("--expect-trace", expectTrace,
                 "compare the run's trace with the one stored in FILE; print the lines that "
                 "differ as a unified diff and exit 1 on any difference")
      ->type_name("FILE");
  app.add_option("--report", report,
                 "also write an HTML report of the run to FILE: the composition, a timeline, "
                 "plots of the values")
      ->type_name("FILE.html");
}

// options is held by reference and must outlive this object, as must out.
RunOutputs::RunOutputs(const RunOutputOptions& options, std::ostream& out)
    : options_(options), out_(out), capture_(options.expectTrace.empty() ? &out : nullptr) {}

bool RunOutputs::Open(size_t limitBytes, std::string& error) {
  if (options_.expectTrace.empty()) return true;
  std::string text;
  if (!ReadWhole(options_.expectTrace, limitBytes, text, error)) return false;
  // Set even for a stored file with no text: Finish compares whenever stored_ holds a value, not
  // when it has lines.
  stored_ = SplitLines(text);
  return true;
}

void RunOutputs::Attach(TraceWriter& writer, ReportFacts facts) {
  if (options_.report.empty()) return;
  report_ = std::make_unique<ReportCollector>(std::move(facts));
  // The writer gets a raw pointer while report_ keeps ownership, so this object must outlive the
  // writer's last event.
  writer.SetListener(report_.get());
}

int RunOutputs::Finish(int runExit) {
  out_.flush();
  const std::string trace = capture_.Text();
  // Written before the comparison, so a run that differs still leaves its trace; a failed write
  // returns 3 at once, with no diff or report.
  if (!options_.writeTrace.empty()) {
    std::string error;
    if (!WriteWhole(options_.writeTrace, trace, error)) {
      std::cerr << "tqplayer: " << error << "\n";
      return kExitWriteFailed;
    }
  }
  int exit = runExit;
  if (stored_) {
    const std::vector<std::string> lines = SplitLines(trace);
    // Colour needs out_ to be std::cout itself, because UseColour is asked about the stdout
    // descriptor only.
    const std::string diff = UnifiedDiff(*stored_, lines, options_.expectTrace, "this run",
                                         &out_ == &std::cout && UseColour(STDOUT_FILENO));
    std::string verdict;
    if (diff.empty()) {
      verdict =
          "trace matches " + options_.expectTrace + " (" + std::to_string(lines.size()) + " lines)";
      // A match overrides the run's own code: runExit 1 with an empty diff ends as 0.
      exit = 0;
    } else {
      out_ << diff;
      verdict = "trace differs from " + options_.expectTrace;
      exit = kExitFailed;
    }
    out_ << verdict << "\n";
    if (report_) report_->SetTraceCheck(verdict);
  }
  // The report comes last so that its page can include the verdict set above.
  if (report_) {
    std::string error;
    if (!WriteWhole(options_.report, report_->Page(), error)) {
      std::cerr << "tqplayer: " << error << "\n";
      return kExitWriteFailed;
    }
  }
  return exit;
}
