// What a run leaves besides the trace on stdout: a stored trace
// (--write-trace), a comparison with one (--expect-trace) and, later in the
// run's life, the HTML report (--report).
//
// A run goes: Open (reads the stored trace and checks the paths before
// anything runs: bad input is found first), the trace writer writes into
// Stream(), then Finish writes the files and compares. With --expect-trace
// the trace is not printed: the run shows the diff instead, and its exit
// code says whether the trace matched (a stored trace with failed
// expectations in it is matched by a run that fails them the same way).
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "player/golden_trace.h"

struct RunOutputOptions {
  std::string writeTrace;
  std::string expectTrace;

  void AddTo(CLI::App& app);
  bool Any() const { return !writeTrace.empty() || !expectTrace.empty(); }
};

class RunOutputs {
 public:
  RunOutputs(const RunOutputOptions& options, std::ostream& out);

  // False, with the reason in error, when a stored trace cannot be read or an
  // output would overwrite one of the inputs.
  bool Open(const std::vector<std::string>& inputs, std::string& error);
  std::ostream& Stream() { return options_.Any() ? capture_.Stream() : out_; }
  // After the run: writes, compares, shows the diff. runExit is the run's own
  // exit code; the result is the run's final one.
  int Finish(int runExit);

 private:
  const RunOutputOptions& options_;
  std::ostream& out_;
  TraceCapture capture_;
  std::optional<std::vector<std::string>> stored_;
};
