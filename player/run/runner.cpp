// The scenario runner's frame loop (see runner.h), one for every run: the
// clock (frame_clock.h) says which frames run and how long each lasts, gives
// the input backend and the window, and sees each frame end. Order of a run:
// the composition (composition.cpp), then, for every frame, the host actions
// (host_actions.cpp) and device changes of a frame entry that starts there,
// the window, the frame itself, and the expectations of the entry that covers
// it. The engine's console is taken out after the host actions and after the
// frame, so that it never grows.
#include "player/run/runner.h"

#include <algorithm>

#include "engine/input_manager.h"
#include "player/run/expectations.h"

ScenarioRunner::ScenarioRunner(const PluginModule& module, const Scenario& scenario,
                               TraceWriter& writer, FrameClock* clock)
    : ScenarioRunner(ModuleList{&module}, scenario, writer, clock) {}

ScenarioRunner::ScenarioRunner(const ModuleList& modules, const Scenario& scenario,
                               TraceWriter& writer, FrameClock* clock)
    : scenario_(scenario),
      writer_(writer),
      session_(std::make_unique<PluginSession>(modules)),
      ctx_(session_->Context()),
      timeline_(clock ? nullptr : std::make_unique<TimelineClock>(scenario)),
      clock_(clock ? *clock : *timeline_),
      names_(ctx_) {
  ctx_.GetInputManager()->SetDevice(&clock_.Input().Device());
  ctx_.RegisterManager(&editor_);
  observer_ = std::make_unique<TraceObserver>(ctx_, writer_);
  // An item judged over a range that began before its entry (judged_over)
  // goes on with the state of the same item in the entry before (the n-th
  // over that range there; the reader has seen that it is there).
  size_t states = 0;
  for (size_t n = 0; n < scenario_.frames.size(); ++n) {
    const FrameStep& step = scenario_.frames[n];
    firstCheck_.push_back(checkOf_.size());
    for (const Expectation& e : step.expectations) {
      if (n == 0 || !e.judgedOver || e.judgedOver->first == step.first) {
        checkOf_.push_back(states++);
        continue;
      }
      const auto sameRange = [&](const Expectation& other) {
        return other.judgedOver && other.judgedOver->first == e.judgedOver->first &&
               other.judgedOver->last == e.judgedOver->last;
      };
      const auto ordinal = std::count_if(&step.expectations.front(), &e, sameRange);
      const std::vector<Expectation>& before = scenario_.frames[n - 1].expectations;
      size_t i = 0;
      for (std::ptrdiff_t seen = 0; i < before.size(); ++i) {
        if (sameRange(before[i]) && seen++ == ordinal) break;
      }
      checkOf_.push_back(i < before.size() ? checkOf_[firstCheck_[n - 1] + i] : states++);
    }
  }
  checks_.resize(states);
  ctx_.SetObserver(observer_.get());
}

ScenarioRunner::~ScenarioRunner() {
  // The lines of a run that stopped part way go out before whatever reports
  // why (the trace keeps them until a frame ends).
  writer_.Flush();
  // The context points at the observer, the editing manager and the device,
  // which are members: detach them and end the session while they still live.
  ctx_.SetObserver(nullptr);
  ctx_.UnregisterManager(EDITOR_MANAGER_GUID);
  ctx_.GetInputManager()->SetDevice(nullptr);
  session_.reset();
}

RunOutcome ScenarioRunner::Run() {
  ctx_.RenderContext().SetWindowRect(clock_.Window());
  if (scenario_.repetition) {
    ctx_.GetInputManager()->SetRepetitionTiming(scenario_.repetition->delayMs,
                                                scenario_.repetition->intervalMs);
  }
  if (collect_) {
    // The reader's problems first, so that the check adds its own beside them.
    for (const ScenarioProblem& p : scenario_.problems) problems_.Add(p);
    for (const std::string& name : scenario_.unmade) names_.AddBroken(name);
  }
  BuildObjects();
  for (const InstanceEntry& entry : scenario_.instances) {
    Attempt(entry.line, [&] { BuildInstance(entry); });
  }
  BuildLinks();
  observer_->Built();
  size_t next = 0;
  const FrameStep* current = nullptr;
  for (int frame = 1;; ++frame) {
    if (next < scenario_.frames.size() && scenario_.frames[next].first == frame) {
      // Collecting, the problems kept are all before this entry: none to
      // add past it, since the entries come in file order.
      if (collect_ && problems_.PastTheLast(scenario_.frames[next].line)) break;
      current = &scenario_.frames[next++];
    } else if (current && frame > current->last) {
      current = nullptr;
    }
    float ms = 0;
    if (!clock_.BeginFrame(frame, current, ms)) break;
    RunFrame(frame, current, ms);
    clock_.EndFrame(frame, current, *ctx_.GetInputManager());
    // The check has met every name once the last entry has started: names
    // are looked up at an entry's first frame, and no later frame adds one.
    if (collect_ && next == scenario_.frames.size()) break;
  }
  problems_.ThrowIfAny();
  writer_.Summary(outcome_.passed, outcome_.failed);
  return outcome_;
}

void ScenarioRunner::RunFrame(int frame, const FrameStep* step, float ms) {
  observer_->Record().Clear();
  observer_->BeginHostStep(frame);
  const bool starts = step && step->first == frame;
  if (starts) {
    // What an action not read may have made counts from its place on.
    const auto unreadBefore = [&](size_t action) {
      for (const UnreadMembers& m : step->membersUnread) {
        if (m.beforeAction == action) names_.AddMembersUnread(m.instance, m.member);
      }
    };
    for (size_t i = 0; i < step->actions.size(); ++i) {
      unreadBefore(i);
      Attempt(step->actions[i].line, [&] { Perform(frame, step->actions[i]); });
    }
    unreadBefore(step->actions.size());
    if (step->repetition) {
      ctx_.GetInputManager()->SetRepetitionTiming(step->repetition->delayMs,
                                                  step->repetition->intervalMs);
    }
  }
  // A text typed earlier goes on first; the reader lets a later entry's keys
  // start only after its last character.
  if (typing_ && frame > typing_->LastKeyFrame()) typing_ = nullptr;
  if (typing_) clock_.Input().Apply(*typing_, frame);
  if (starts) {
    clock_.Input().Apply(*step, frame);
    if (step->LastKeyFrame() > frame) typing_ = step;
  }
  DrainConsole();
  ctx_.RenderContext().SetWindowRect(clock_.Window());
  ctx_.RunFrame(ms);
  DrainConsole();
  // An entry without expectations has no checks: its first index may be
  // one past the last check, which must not be taken as an element.
  if (!step || step->expectations.empty()) return;
  const size_t* state = &checkOf_[firstCheck_[static_cast<size_t>(step - scenario_.frames.data())]];
  for (const Expectation& e : step->expectations) Check(frame, *step, e, checks_[*state++]);
}

// The trace has every line from the observer (trace.cpp); the engine's copy
// is taken out and let go, so that it never grows over a run, live or not.
void ScenarioRunner::DrainConsole() {
  drained_.clear();
  ctx_.TakeConsole(drained_);
}

// Each expectation's names are bound at the first frame it is checked and
// kept for the frames after (see expectations.h).
void ScenarioRunner::Check(int frame, const FrameStep& step, const Expectation& e,
                           ExpectationState& state) {
  const ExpectationKind& kind = KindEntry(e.kind);
  const CheckScope scope{observer_->Record(), names_, ctx_};
  if (state.broken) return;
  if (!state.bound) {
    state.broken = !Attempt(e.line, [&] { kind.bind(e, scope, state.names); });
    if (state.broken) return;
    state.bound = true;
  }
  const bool holds = kind.holds(e, scope, state.names);
  if (e.over == OverFrames::Every) {
    if (holds) {
      Pass(frame, e);
    } else {
      Report(frame, e, kind.show(e, scope, state.names));
    }
    return;
  }
  if (holds && state.framesHeld++ == 0) state.firstHeld = frame;
  const FrameRange over = e.judgedOver.value_or(FrameRange{step.first, step.last});
  if (frame != over.last) return;
  const std::string range =
      "frames " + std::to_string(over.first) + "-" + std::to_string(over.last);
  if (e.over == OverFrames::AtLeastOnce && state.framesHeld == 0) {
    const Shown last = kind.show(e, scope, state.names);
    Report(frame, e,
           {"at least once in " + range + ": " + last.expected,
            "in none (frame " + std::to_string(frame) + ": " + last.came + ")"});
  } else if (e.over == OverFrames::Never && state.framesHeld > 0) {
    Report(frame, e,
           {"never in " + range,
            "held in frame " + std::to_string(state.firstHeld) +
                (state.framesHeld > 1 ? " and " + std::to_string(state.framesHeld - 1) + " more"
                                      : "")});
  } else {
    Pass(frame, e);
  }
}

void ScenarioRunner::Pass(int frame, const Expectation& e) {
  ++outcome_.passed;
  writer_.Passed(frame, Subject(e), e.name, e.ReportedLine());
}

void ScenarioRunner::Report(int frame, const Expectation& e, const Shown& shown) {
  ++outcome_.failed;
  writer_.Event(frame, Subject(e), "FAILED",
                {{"expectation", e.name},
                 {"line", e.ReportedLine()},
                 {"expected", shown.expected},
                 {"came", shown.came}},
                Quote(e.name) + " (line " + std::to_string(e.ReportedLine()) + "): expected " +
                    shown.expected + ", came " + shown.came);
}
