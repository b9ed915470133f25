// What an observer costs: a frame of 1,000, 100,000 and 1,000,000 scheduled
// instances (a mix of the twelve blocks, each kind in a typical state),
// observed, beside the same frame unobserved; and each block's call heard
// by an observer that counts every event, beside the same call unobserved.
//
// Two observers: one that overrides nothing (set through its own class it
// hears nothing, and should add next to nothing), and one that counts every
// event (it overrides every handler, so it hears everything a host's trace
// would). "/block" is the observed run, "/baseline" the same run of the same
// instances with no observer, so the ratio is what observing costs. The
// observer is set (or taken away) before each run, outside the timing.
//
// A block's call is made as the block rows make it (the function called with
// the context a frame hands it); the counting observer hears its writes and
// console lines, which come from the call itself, and in a frame its result,
// fired outputs and activations too.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rig.h"
#include "bench/block_mix.h"
#include "blocks/blocks.h"
#include "engine/key_codes.h"
#include "tests/support/counting_observer.h"

namespace {

enum class Listener { kNone, kPlain, kCounting };

// Sets the listener's observer on context, each through its own class, as a
// host sets its own.
void ListenOn(TQContext& context, Listener listener) {
  static PlainObserver plain;
  static CountingObserver counting;
  switch (listener) {
    case Listener::kPlain:
      if (context.GetObserver() != &plain) context.SetObserver(&plain);
      return;
    case Listener::kCounting:
      if (context.GetObserver() != &counting) context.SetObserver(&counting);
      return;
    case Listener::kNone:
      break;
  }
  if (context.GetObserver()) context.SetObserver(nullptr);
}

constexpr int kKinds = static_cast<int>(sizeof kMixNames / sizeof kMixNames[0]);

// n instances of the mix (or of one kind), every one scheduled every frame,
// on a device in a typical state: a stick pushed, keys held, the mouse
// moving.
class Observed {
 public:
  Observed(int n, int onlyKind) {
    rig_.HoldTypicalInput();
    for (int i = 0; i < n; ++i) {
      TQBehavior* b = MakeMixInstance(rig_, onlyKind >= 0 ? onlyKind : i % kKinds);
      first_ = first_ ? first_ : b;
    }
    for (int frame = 0; frame < 4; ++frame) Frame();
  }

  void Listen(Listener listener) { ListenOn(rig_.ctx, listener); }
  void Frame() {
    rig_.device.MoveMouse(frame_++ % 2 ? 3.0f : -3.0f, 1.0f);
    rig_.Frame();
  }
  TQBehaviorContext Call() { return rig_.CallOf(first_); }
  void DropMessages() { rig_.DropMessages(); }

 private:
  BenchRig rig_;
  TQBehavior* first_ = nullptr;
  int frame_ = 0;
};

// One composition per size (or block), built once and shared by the runs
// with and without an observer, so that they differ by the observer alone.
Observed& ObservedOf(int n, int onlyKind) {
  static std::map<std::pair<int, int>, std::unique_ptr<Observed>> made;
  auto& slot = made[{n, onlyKind}];
  if (!slot) slot = std::make_unique<Observed>(n, onlyKind);
  return *slot;
}

void ObservedFrame(benchmark::State& state, int n, Listener listener) {
  Observed& observed = ObservedOf(n, -1);
  observed.Listen(listener);
  for (auto _ : state) observed.Frame();
  state.counters[kItemsCounter] = n;
}

// A block's call on a snapshot its warm-up frames took; messages dropped
// after each call, as the block rows drop them.
void ObservedCall(benchmark::State& state, int kind, Listener listener) {
  Observed& observed = ObservedOf(1, kind);
  observed.Listen(listener);
  const TQBehaviorContext call = observed.Call();
  const TQBehaviorFunction function = call.Behavior->GetFunction();
  for (auto _ : state) {
    benchmark::DoNotOptimize(function(call));
    observed.DropMessages();
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  struct Row {
    const char* name;
    Listener listener;
  };
  const Row observers[] = {{"plain observer", Listener::kPlain},
                           {"counting observer", Listener::kCounting}};
  for (const Row& row : observers) {
    for (int n : {1000, 100000, 1000000}) {
      const std::string name =
          "Frame, " + std::to_string(n) + " instances, " + row.name + " beside none";
      FastestOfTen(RegisterRow(name + kBlockSuffix, ObservedFrame, n, row.listener));
      FastestOfTen(RegisterRow(name + kBaselineSuffix, ObservedFrame, n, Listener::kNone));
    }
  }
  // A block's call observed by an observer that overrides nothing is the
  // block's ", observed" row (bench/block_benchmarks.cpp), beside its honest
  // baseline; here, what hearing everything adds to each call.
  for (int kind = 0; kind < kKinds; ++kind) {
    const std::string name = std::string(kMixNames[kind]) + ", counting observer beside none";
    FastestOfTen(RegisterRow(name + kBlockSuffix, ObservedCall, kind, Listener::kCounting));
    FastestOfTen(RegisterRow(name + kBaselineSuffix, ObservedCall, kind, Listener::kNone));
  }
  return true;
}();

}  // namespace
