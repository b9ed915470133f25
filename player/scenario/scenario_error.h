// The error of bad input: the file, the line and what was expected.
//
// Everything that reads outside input (scenario files, saved forms, command
// lines) reports through this, so every message has the same shape and the
// player can map it to exit code 2 in one place.
//
// One error may carry several problems: reading a scenario and checking it
// go on past a bad item and report every problem found, in file order, up
// to kMaxScenarioProblems (ErrorCollector below).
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
};

constexpr size_t kMaxScenarioProblems = 20;

class ScenarioError : public std::runtime_error {
 public:
  // line is 1-based; 0 when the error belongs to the whole file.
  ScenarioError(int line, const std::string& message)
      : std::runtime_error(message), problems_{{line, message}} {}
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
// item and keeps its problems; after kMaxScenarioProblems it stops the work
// by throwing them all. Throw gives them, in file order, when there are any.
class ErrorCollector {
 public:
  template <typename Work>
  bool Try(Work&& work) {
    try {
      work();
      return true;
    } catch (const FollowOnError&) {
      return false;
    } catch (const ScenarioError& e) {
      for (const ScenarioProblem& p : e.Problems()) problems_.push_back(p);
      if (problems_.size() >= kMaxScenarioProblems) Throw();
      return false;
    }
  }
  bool Any() const { return !problems_.empty(); }
  void ThrowIfAny() {
    if (Any()) Throw();
  }

 private:
  [[noreturn]] void Throw() {
    // Whole-file problems first, then by line; equal lines keep their order.
    std::stable_sort(
        problems_.begin(), problems_.end(),
        [](const ScenarioProblem& a, const ScenarioProblem& b) { return a.line < b.line; });
    if (problems_.size() > kMaxScenarioProblems) problems_.resize(kMaxScenarioProblems);
    throw ScenarioError(problems_);
  }

  std::vector<ScenarioProblem> problems_;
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
