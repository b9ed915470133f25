// The one error of bad input: the file, the line and what was expected.
//
// Everything that reads outside input (scenario files, saved forms, command
// lines) reports through this, so every message has the same shape and the
// player can map it to exit code 2 in one place.
#pragma once

#include <stdexcept>
#include <string>

class ScenarioError : public std::runtime_error {
 public:
  // line is 1-based; 0 when the error belongs to the whole file.
  ScenarioError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int Line() const { return line_; }

 private:
  int line_;
};

// "FILE:LINE: message" (or "FILE: message" without a line).
inline std::string FormatScenarioError(const std::string& file, const ScenarioError& error) {
  if (error.Line() > 0) return file + ":" + std::to_string(error.Line()) + ": " + error.what();
  return file + ": " + error.what();
}
