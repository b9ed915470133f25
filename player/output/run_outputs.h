// What a run leaves besides the trace on stdout: a stored trace
// (--write-trace), a comparison with one (--expect-trace) and the HTML
// report (--report, report.h).
//
// A run goes: Open (reads the stored trace before anything runs: bad input
// is found first; every path was checked before, see output_paths.h), Attach (the report hears the
// trace writer), the trace writer writes into Stream(), then Finish writes
// the files and compares. With --expect-trace
// the trace is not printed: the run shows the diff instead, and its exit
// code says whether the trace matched (a stored trace with failed
// expectations in it is matched by a run that fails them the same way).
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "player/output/golden_trace.h"
#include "player/report/report.h"

struct RunOutputOptions {
  std::string writeTrace;
  std::string expectTrace;
  std::string report;

  void AddTo(CLI::App& app);
  bool Any() const { return !writeTrace.empty() || !expectTrace.empty() || !report.empty(); }
  bool KeepsTrace() const { return !writeTrace.empty() || !expectTrace.empty(); }
};

class RunOutputs {
 public:
  RunOutputs(const RunOutputOptions& options, std::ostream& out);

  // False, with the reason in error, when the stored trace cannot be read
  // whole within limitBytes.
  bool Open(size_t limitBytes, std::string& error);
  std::ostream& Stream() { return options_.KeepsTrace() ? capture_.Stream() : out_; }
  // With --report: the report hears what writer is given.
  void Attach(TraceWriter& writer, ReportFacts facts);
  // After the run: writes, compares, shows the diff. runExit is the run's own
  // exit code; the result is the run's final one.
  int Finish(int runExit);

 private:
  const RunOutputOptions& options_;
  std::ostream& out_;
  TraceCapture capture_;
  std::optional<std::vector<std::string>> stored_;
  std::unique_ptr<ReportCollector> report_;
};
