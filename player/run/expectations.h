// The kinds of expectation, one table entry each: its keyword, how it is read
// from a scenario, how its names are bound, how it is checked against a
// frame, how a failure is shown. A new kind is one entry (and its functions)
// in expectations.cpp, one value of ExpectKind, and its section in
// docs/scenario-format.md.
//
// Names are bound once per run, at the first frame the expectation is
// checked, against the composition as it is then (a frame entry's host
// actions come before its first frame's checks, and none come between its
// frames); the frame loop then compares pointers and indices. A check builds
// no text: the failure text is made only for an expectation that failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_interface.h"
#include "player/scenario/scenario.h"
#include "player/scenario/scenario_error.h"

class YamlNode;
class SceneLookup;
struct FrameRecord;

// What a check sees: the frame's record, the composition's names, the engine.
struct CheckScope {
  const FrameRecord& record;
  const SceneLookup& names;
  TQContext& context;
};

// A message pattern's receiver and sender, bound. A destroyed object can
// still be named; no message matches it.
struct BoundEnds {
  const TQObject* to = nullptr;
  const TQObject* from = nullptr;
  bool gone = false;
};

// An expectation's names, bound.
struct Bound {
  TQBehavior* behavior = nullptr;
  int index = -1;  // of the pin or parameter named
  TQParameter* parameter = nullptr;
  std::vector<uint8_t> want;    // value: the expected value's bytes
  TQGUID type;                  // parameter_type
  std::vector<BoundEnds> ends;  // message, no_message: one; messages: one per pattern
  std::vector<std::pair<TQBehavior*, int>> pins;  // fired_in_order
};

// A failure as shown: what was expected and what came.
struct Shown {
  std::string expected;
  std::string came;
};

struct ExpectationKind {
  const char* word;
  ExpectKind kind;
  // Fills e from the keyword's value; throws ScenarioError at the node, or
  // keeps the problems of its parts in errors.
  void (*read)(const YamlNode& body, const std::string& word, Expectation& e,
               ErrorCollector& errors);
  // Resolves e's names; throws ScenarioError for a bad name or value text.
  void (*bind)(const Expectation& e, const CheckScope& scope, Bound& bound);
  // Whether e holds in the frame.
  bool (*holds)(const Expectation& e, const CheckScope& scope, const Bound& bound);
  // Only after holds gave false.
  Shown (*show)(const Expectation& e, const CheckScope& scope, const Bound& bound);
};

const ExpectationKind& KindEntry(ExpectKind kind);

// The instance a failure line names: the one of the pin or parameter, or the
// one the expectation names itself (may be empty).
const std::string& Subject(const Expectation& e);
