// The player reading and running generated scenarios, in-process and as
// `tqplayer MODULE SCENARIO` does it: read the text, run the silent check
// pass, run again with the trace on (written to a stream that drops it).
//
// Rows ("/block"; without a baseline unless one is said):
//   "Player, recording of N frames"   a replayed live session: mouse motion
//       every frame, a key pressed and released every 30 frames; ns per
//       frame, at 1,000, 36,000 and 100,000 frames, and the whole 36,000.
//   "Player, 4000 frames one expectation each": the whole run.
//   "Player, 768 instances traced": the traced run alone (no reading, no
//       check pass), ns per instance per frame; its baseline is the same run
//       with the trace silent, so the ratio is what the trace costs.
//   "Player's own cost, N instances": what the player's trace observer adds
//       to a frame of N instances ("/block": a traced frame less the untraced
//       frame just before it, both timed in the same iteration, so that the
//       load of a shared machine falls on both alike; the observer is set
//       and taken away outside the timing, as a run sets it once), beside the engine's
//       frame alone ("/baseline"), per instance, at 1,000, 10,000 and
//       100,000 instances. The player's own cost must stay flat
//       (bench/main.cpp).
// A new row is one entry of kPlayerRows; its target, if it has one, goes
// into bench/main.cpp's tables.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "bench/bench_rig.h"
#include "blocks/blocks.h"
#include "player/output/trace.h"
#include "player/run/plugin_module.h"
#include "player/run/runner.h"
#include "player/scenario/scenario.h"

namespace {

// A stream that takes every character and keeps none, so that the trace is
// formatted in full as for a terminal but costs no output.
class DroppingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char* /*__s*/, std::streamsize n) override { return n; }
};

const PluginModule& Module() {
  static PluginModule module(TQ_PLUGIN_PATH);
  return module;
}

// --- generated scenarios -----------------------------------------------------

// A live session as the recorder writes it: the composition, then one entry
// per frame in which a device changed.
std::string RecordingText(int frames) {
  std::ostringstream s;
  s << "frame_ms: 16\nwindow: [0, 0, 640, 480]\nobjects: [Player]\n"
       "instances:\n"
       "  - {name: jump, block: Key Event, owner: Player, target: Player,\n"
       "     input_parameters: {Key Waited: Space}}\n"
       "  - {name: pointer, block: Mouse Waiter, owner: Player, target: Player}\n"
       "  - {name: typing, block: Input String, owner: Player, target: Player}\n"
       "frames:\n"
       "  - frame: 1\n"
       "    do: [activate: jump.On, activate: pointer.On, activate: typing.On]\n";
  for (int frame = 2; frame <= frames; ++frame) {
    s << "  - frame: " << frame << "\n    mouse: {motion: [" << (frame % 7) - 3 << ", "
      << (frame % 5) - 2 << "]}\n";
    if (frame % 30 == 0) s << "    keys: {events: [{press: Space}]}\n";
    if (frame % 30 == 15) s << "    keys: {events: [{release: Space}]}\n";
  }
  s << "run_frames: " << frames << "\n";
  return s.str();
}

// A scenario that checks one thing in each frame.
std::string ExpectationsText(int frames) {
  std::ostringstream s;
  s << "instances:\n  - {name: jump, block: Key Event, input_parameters: {Key Waited: Space}}\n"
       "frames:\n  - frame: 1\n    do: [activate: jump.On]\n    expect: [not_fired: "
       "jump.Pressed]\n";
  for (int frame = 2; frame <= frames; ++frame) {
    s << "  - frame: " << frame << "\n";
    if (frame % 2 == 0) {
      s << "    keys: {press: [Space]}\n    expect: [fired: jump.Pressed]\n";
    } else {
      s << "    keys: {release: [Space]}\n    expect: [fired: jump.Released]\n";
    }
  }
  return s.str();
}

// n instances of six kinds, each running every frame and showing events:
// outputs firing, parameters written, messages sent.
std::string InstancesText(int n, int frames) {
  static const char* const kKinds[] = {
      "Key Event",           "Mouse Waiter",    "Joystick Controller",
      "Keyboard Controller", "Joystick Waiter", "Get Mouse Displacement",
  };
  std::ostringstream s;
  s << "objects: [Player]\ninstances:\n";
  for (int i = 0; i < n; ++i) {
    s << "  - {name: i" << i << ", block: " << kKinds[i % 6] << ", owner: Player, target: Player"
      << (i % 6 == 0 ? ", input_parameters: {Key Waited: Space}" : "") << "}\n";
  }
  s << "links:\n";
  for (int i = 5; i < n; i += 6) s << "  - i" << i << ".Out -> i" << i << ".In\n";
  s << "frames:\n  - frame: 1\n    keys: {press: [Space]}\n"
       "    joysticks: {0: {attached: true, position: [-0.8, 0.1, 0], buttons: [1]}}\n"
       "    do:\n";
  for (int i = 0; i < n; ++i)
    s << "      - activate: i" << i << (i % 6 == 5 ? ".In" : ".On") << "\n";
  for (int frame = 2; frame <= frames; ++frame) {
    s << "  - frame: " << frame << "\n    mouse: {motion: [" << (frame % 2 ? 3 : -3) << ", 1]}\n";
  }
  return s.str();
}

// --- measurements ------------------------------------------------------------

// Reading, the check pass and the traced run, as the player does them.
void ReadAndRun(const std::string& text) {
  const Scenario scenario = ReadScenarioText(text, "generated.yaml");
  TraceWriter silent(std::cout, TraceFormat::Silent);
  ScenarioRunner(Module(), scenario, silent).Run();
  DroppingBuffer dropped;
  std::ostream out(&dropped);
  TraceWriter writer(out, TraceFormat::Text);
  const RunOutcome outcome = ScenarioRunner(Module(), scenario, writer).Run();
  benchmark::DoNotOptimize(outcome.passed);
}

void Recording(benchmark::State& state, int frames, bool perFrame) {
  const std::string text = RecordingText(frames);
  for (auto _ : state) ReadAndRun(text);
  if (perFrame) state.counters[kItemsCounter] = frames;
}

void Expectations(benchmark::State& state, int frames) {
  const std::string text = ExpectationsText(frames);
  for (auto _ : state) ReadAndRun(text);
}

void Instances(benchmark::State& state, int n, int frames, TraceFormat format) {
  const Scenario scenario = ReadScenarioText(InstancesText(n, frames), "generated.yaml");
  DroppingBuffer dropped;
  std::ostream out(&dropped);
  for (auto _ : state) {
    TraceWriter writer(out, format);
    benchmark::DoNotOptimize(ScenarioRunner(Module(), scenario, writer).Run().passed);
  }
  state.counters[kItemsCounter] = static_cast<double>(n) * frames;
}

// --- the player's own cost per instance --------------------------------------

// n instances in one engine context, built once per size: Key Events on a
// held key, Joystick Controllers on a pushed stick (a message each frame),
// Mouse Waiters on a moving mouse (an output fired, a parameter written).
// Every instance runs every frame and shows events, as in a traced run.
class InstanceFrame {
 public:
  explicit InstanceFrame(int n) : writer_(out_, TraceFormat::Text), observer_(rig_.ctx, writer_) {
    TQJoystickSnapshot* stick = rig_.device.Joystick(0);
    stick->attached = true;
    stick->position = LuVector3{-0.8f, 0.1f, 0.0f};
    rig_.device.PressKey(kSpace);
    const TQDeclarationFunction kinds[] = {CreateKeyEventDeclaration,
                                           CreateJoystickControllerDeclaration,
                                           CreateMouseWaiterDeclaration};
    for (int i = 0; i < n; ++i) {
      TQBehavior* b = rig_.Make(kinds[i % 3]);
      if (i % 3 == 0) BenchRig::SetKey(b, 0, kSpace);
      b->ActivateInput(0);
    }
    for (int frame = 0; frame < 4; ++frame) Frame(true);
  }

  // One frame, with the trace observer or without it; the record of the
  // frame is cleared as the runner clears it. Gives how long the frame took:
  // the engine's frame and what the observer does in it, without setting the
  // observer and taking it away, which a run does once.
  std::chrono::steady_clock::duration Frame(bool traced) {
    using Clock = std::chrono::steady_clock;
    rig_.ctx.SetObserver(traced ? &observer_ : nullptr);
    observer_.Record().Clear();
    rig_.device.MoveMouse(frame_++ % 2 ? 3.0f : -3.0f, 1.0f);
    const Clock::time_point start = Clock::now();
    rig_.Frame();
    const Clock::duration took = Clock::now() - start;
    rig_.ctx.SetObserver(nullptr);
    return took;
  }

 private:
  static constexpr uint32_t kSpace = 0x39;
  BenchRig rig_;
  DroppingBuffer dropped_;
  std::ostream out_{&dropped_};
  TraceWriter writer_;
  TraceObserver observer_;
  int frame_ = 0;
};

InstanceFrame& InstanceFrameOf(int n) {
  static std::map<int, std::unique_ptr<InstanceFrame>> frames;
  auto& slot = frames[n];
  if (!slot) slot = std::make_unique<InstanceFrame>(n);
  return *slot;
}

void PlayerOwnCost(benchmark::State& state, int n) {
  InstanceFrame& frame = InstanceFrameOf(n);
  for (auto _ : state) {
    const auto untraced = frame.Frame(false);
    const auto traced = frame.Frame(true);
    const std::chrono::duration<double> own = traced - untraced;
    state.SetIterationTime(std::max(0.0, own.count()));
  }
  state.counters[kItemsCounter] = n;
}

void EngineAlone(benchmark::State& state, int n) {
  InstanceFrame& frame = InstanceFrameOf(n);
  for (auto _ : state) frame.Frame(false);
  state.counters[kItemsCounter] = n;
}

// A row: its name, "/block" or "/baseline" (the table pairs the two), and
// what it measures.
struct PlayerRow {
  std::string name;
  const char* suffix;
  std::function<void(benchmark::State&)> run;
};

[[maybe_unused]] const bool kRegistered = [] {
  const PlayerRow kPlayerRows[] = {
      {"Player, recording of 1000 frames, per frame", kBlockSuffix,
       [](benchmark::State& s) { Recording(s, 1000, true); }},
      {"Player, recording of 36000 frames, per frame", kBlockSuffix,
       [](benchmark::State& s) { Recording(s, 36000, true); }},
      {"Player, recording of 100000 frames, per frame", kBlockSuffix,
       [](benchmark::State& s) { Recording(s, 100000, true); }},
      {"Player, recording of 36000 frames, whole", kBlockSuffix,
       [](benchmark::State& s) { Recording(s, 36000, false); }},
      {"Player, 4000 frames one expectation each, whole", kBlockSuffix,
       [](benchmark::State& s) { Expectations(s, 4000); }},
      {"Player, 768 instances traced, per instance per frame", kBlockSuffix,
       [](benchmark::State& s) { Instances(s, 768, 200, TraceFormat::Text); }},
      {"Player, 768 instances traced, per instance per frame", kBaselineSuffix,
       [](benchmark::State& s) { Instances(s, 768, 200, TraceFormat::Silent); }},
  };
  for (const PlayerRow& row : kPlayerRows) {
    // The fastest of three: a whole run is one timing, which a busy moment of
    // the shared machine can double.
    RegisterRow(row.name + row.suffix, row.run)->Unit(benchmark::kMillisecond)->Repetitions(3);
  }
  for (int n : {1000, 10000, 100000}) {
    const std::string name = "Player's own cost, " + std::to_string(n) + " instances";
    // Each the least disturbed of five runs.
    RegisterRow(name + kBlockSuffix, PlayerOwnCost, n)->UseManualTime()->Repetitions(5);
    RegisterRow(name + kBaselineSuffix, EngineAlone, n)->Repetitions(5);
  }
  return true;
}();

}  // namespace
