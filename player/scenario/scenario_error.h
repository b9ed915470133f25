// The error of bad input: the file, the line and what was expected.
//
// Everything that reads outside input (scenario files, saved forms, command
// lines) reports through this, so every message has the same shape and the
// player can map it to exit code 2 in one place.
//
// One error may carry several problems: reading a scenario and checking it
// go on past a bad item and report every problem found, in file order, up
// to kMaxScenarioProblems (ErrorCollector below); the check adds its own to
// the reader's, so that one run shows them all.
#pragma once

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct ScenarioProblem {
  int line = 0;  // 1-based; 0 when it belongs to the whole file
  std::string message;
  // 1-based, 0 when unknown: orders the problems of one line; not shown.
  int column = 0;
};

constexpr size_t kMaxScenarioProblems = 20;

class ScenarioError : public std::runtime_error {
 public:
  // line is 1-based; 0 when the error belongs to the whole file.
  ScenarioError(int line, const std::string& message, int column = 0)
      : std::runtime_error(message), problems_{{line, message, column}} {}
  // Several problems, first to last; not empty.
  explicit ScenarioError(std::vector<ScenarioProblem> problems)
      : std::runtime_error(problems.front().message), problems_(std::move(problems)) {}

  // The first problem's line.
  int Line() const { return problems_.front().line; }
  const std::vector<ScenarioProblem>& Problems() const { return problems_; }

 private:
  std::vector<ScenarioProblem> problems_;
};

// A problem that follows from one already reported (a name of an instance
// that could not be made): the collector drops it.
class FollowOnError : public ScenarioError {
 public:
  using ScenarioError::ScenarioError;
};

// Gathers the problems of items read or checked one by one: Try runs one
// item and keeps its problems, in file order (whole-file problems first,
// then by line and column; equal places keep the order they were found in).
// Of all the problems found, the first kMaxScenarioProblems in file order
// are kept, so an item read late (a section written early in the file) still
// takes its place. Once that many are kept, an item that starts after the
// last of them is not run: it could only give problems past the ones shown,
// so a file of a million bad items costs no more than one of twenty.
class ErrorCollector {
 public:
  // line: where the item starts in the file (0: unknown, always run).
  template <typename Work>
  bool Try(int line, Work&& work) {
    if (PastTheLast(line)) {
      ++failures_;
      return false;
    }
    try {
      work();
      return true;
    } catch (const FollowOnError&) {
      ++failures_;
      return false;
    } catch (const ScenarioError& e) {
      ++failures_;
      for (const ScenarioProblem& p : e.Problems()) Add(p);
      return false;
    }
  }
  template <typename Work>
  bool Try(Work&& work) {
    return Try(0, std::forward<Work>(work));
  }
  void Add(const ScenarioProblem& problem) {
    const auto at = std::upper_bound(problems_.begin(), problems_.end(), problem, Before);
    if (problems_.size() == kMaxScenarioProblems && at == problems_.end()) return;
    problems_.insert(at, problem);
    if (problems_.size() > kMaxScenarioProblems) problems_.pop_back();
  }
  // Whether an item starting at line can add nothing to what is kept.
  bool PastTheLast(int line) const {
    return line > 0 && problems_.size() == kMaxScenarioProblems && line > problems_.back().line;
  }
  bool Any() const { return !problems_.empty(); }
  // How many items have failed so far (a follow-on and an item not run
  // count too): a reader compares it before and after an item's parts.
  size_t Failures() const { return failures_; }
  const std::vector<ScenarioProblem>& Problems() const { return problems_; }
  void ThrowIfAny() const {
    if (Any()) throw ScenarioError(problems_);
  }

 private:
  static bool Before(const ScenarioProblem& a, const ScenarioProblem& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  }

  std::vector<ScenarioProblem> problems_;
  size_t failures_ = 0;
};

// One line per problem: "FILE:LINE: message" (or "FILE: message" without a
// line), joined by newlines.
inline std::string FormatScenarioError(const std::string& file, const ScenarioError& error) {
  std::string text;
  for (const ScenarioProblem& p : error.Problems()) {
    if (!text.empty()) text += "\n";
    text += p.line > 0 ? file + ":" + std::to_string(p.line) + ": " + p.message
                       : file + ": " + p.message;
  }
  return text;
}

// The same as JSON Lines: {"event":"error","file":F,"line":L,"message":M}
// (no "line" for a whole-file problem).
inline std::string FormatScenarioErrorJson(const std::string& file, const ScenarioError& error) {
  std::string text;
  for (const ScenarioProblem& p : error.Problems()) {
    nlohmann::json line = {{"event", "error"}, {"file", file}, {"message", p.message}};
    if (p.line > 0) line["line"] = p.line;
    if (!text.empty()) text += "\n";
    text += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return text;
}
