// The kinds of expectation, one table entry each: its keyword, how it is read
// from a scenario, how it is checked against a frame, how a failure is shown.
// A new kind is one entry (and its functions) in expectations.cpp, one value
// of ExpectKind, and its section in docs/scenario-format.md.
//
// A check is cheap and builds no text; the failure text is made only for an
// expectation that failed.
#pragma once

#include <string>

#include "engine/engine_interface.h"
#include "player/scenario.h"

class YamlNode;
class SceneLookup;
struct FrameRecord;

// What a check sees: the frame's record, the composition's names, the engine.
struct CheckScope {
  const FrameRecord& record;
  const SceneLookup& names;
  TQContext& context;
};

// A failure as shown: what was expected and what came.
struct Shown {
  std::string expected;
  std::string came;
};

struct ExpectationKind {
  const char* word;
  ExpectKind kind;
  // Fills e from the keyword's value; throws ScenarioError at the node.
  void (*read)(const YamlNode& body, const std::string& word, Expectation& e);
  // Whether e holds in the frame; throws ScenarioError for a bad name or text.
  bool (*holds)(const Expectation& e, const CheckScope& scope);
  // Only after holds gave false.
  Shown (*show)(const Expectation& e, const CheckScope& scope);
};

const ExpectationKind& KindEntry(ExpectKind kind);

// The instance a failure line names: the one of the pin or parameter, or the
// one the expectation names itself (may be empty).
const std::string& Subject(const Expectation& e);
