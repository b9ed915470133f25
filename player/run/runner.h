// Running a scenario: build the composition in a fresh engine context, drive
// the timeline frame by frame, check the expectations. The runner's work is
// kept by concern: the frame loop (runner.cpp), building the composition
// (composition.cpp), host actions (host_actions.cpp); names are looked up
// through SceneLookup (lookup.h) and expectations checked through their kinds'
// table (expectations.h).
//
// Names are resolved where they are used, against the instances as they are
// at that point of the timeline, so a name that a settings edit creates is
// found after the edit. The player therefore runs every scenario twice: first
// silently, as the check (any bad name or value text stops it with a
// ScenarioError before anything is shown), then for real. Both runs start
// from a new context and the same scripted input, so they see the same thing.
// The check stops after the frame in which the last entry starts: names are
// looked up at an entry's first frame only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/output/trace.h"
#include "player/run/editor_manager.h"
#include "player/run/expectations.h"
#include "player/run/frame_clock.h"
#include "player/run/lookup.h"
#include "player/run/plugin_module.h"
#include "player/scenario/scenario.h"
#include "player/scenario/scenario_error.h"

struct RunOutcome {
  int passed = 0;
  int failed = 0;
};

class ScenarioRunner {
 public:
  // The frames follow the clock (frame_clock.h); without one, the
  // scenario's own timeline. The blocks come from the modules, all started
  // in the run's context (plugin_module.h); a clash of two modules' blocks
  // throws ModuleError before anything is built.
  ScenarioRunner(const ModuleList& modules, const Scenario& scenario, TraceWriter& writer,
                 FrameClock* clock = nullptr);
  ScenarioRunner(const PluginModule& module, const Scenario& scenario, TraceWriter& writer,
                 FrameClock* clock = nullptr);
  ~ScenarioRunner();

  // Throws ScenarioError for bad input: at the first problem, or with
  // CollectProblems, after the run with every problem found (up to
  // kMaxScenarioProblems), each bad item skipped. The check pass collects,
  // and adds the problems the reader kept in the scenario (see
  // ReadScenarioKeepingProblems) to its own: what the reader left out is
  // not there to check, and names that it may have made are follow-ons.
  RunOutcome Run();
  void CollectProblems() { collect_ = true; }
  const TQContext& Context() const { return ctx_; }  // the run's engine, as it is now

 private:
  // Composition.
  void BuildObjects();
  void BuildInstance(const InstanceEntry& entry);
  void AddMembers(TQBehavior* b, const InstanceEntry& entry);
  void WriteValues(TQBehavior* b, const InstanceEntry& entry);
  void WriteBindings(TQBehavior* b, const InstanceEntry& entry);
  void WriteRawTable(TQBehavior* b, const InstanceEntry& entry);
  void LoadAsSaved(TQBehavior* b, const SavedOverride& saved);
  void DropSavedLocals(TQBehavior* b, const SavedOverride& saved, TQSavedBehavior& form) const;
  int32_t Command(const InstanceEntry& entry, const Binding& binding) const;
  void BuildLinks();

  // Timeline.
  void RunFrame(int frame, const FrameStep* step, float ms);
  void DrainConsole();
  void Perform(int frame, const HostAction& action);
  void PerformActivation(int frame, const HostAction& action);
  void PerformValues(int frame, const HostAction& action);
  void PerformCallback(int frame, const HostAction& action);
  void SaveAndLoad(TQBehavior* b, int line);
  void PerformHostState(int frame, const HostAction& action);
  void PerformStructural(int frame, const HostAction& action);
  void HostEvent(int frame, TQBehavior* b, const std::string& what);

  // Expectations (their kinds: expectations.h).
  struct ExpectationState;
  void Check(int frame, const FrameStep& step, const Expectation& e, ExpectationState& state);
  void Pass(int frame, const Expectation& e);
  void Report(int frame, const Expectation& e, const Shown& shown);

  const Scenario& scenario_;
  TraceWriter& writer_;
  std::unique_ptr<PluginSession> session_;
  TQContext& ctx_;
  std::unique_ptr<TimelineClock> timeline_;  // the clock when none is given
  FrameClock& clock_;
  PlayerEditorManager editor_;
  std::unique_ptr<TraceObserver> observer_;
  SceneLookup names_;
  // The lines taken out of the engine's console, let go at once; the room stays.
  std::vector<TQConsoleLine> drained_;
  // Per expectation, in file order: its names once bound, and over a range
  // of frames, in how many it held and the first.
  struct ExpectationState {
    bool bound = false;
    bool broken = false;  // its names are bad (collecting problems)
    Bound names;
    int framesHeld = 0;
    int firstHeld = 0;
  };
  std::vector<ExpectationState> checks_;
  std::vector<size_t> checkOf_;     // per expectation, in file order: its state in checks_
  std::vector<size_t> firstCheck_;  // per frame entry, its first in checkOf_
  // The entry whose typed text goes on past its first frame, while it does.
  const FrameStep* typing_ = nullptr;
  RunOutcome outcome_;
  bool collect_ = false;
  ErrorCollector problems_;
  // Runs one item, at line: with CollectProblems, a bad one is kept and
  // skipped.
  template <typename Work>
  bool Attempt(int line, Work&& work) {
    if (!collect_) {
      work();
      return true;
    }
    return problems_.Try(line, work);
  }
};
