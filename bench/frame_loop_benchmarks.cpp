// The engine's frame loop with 1, 1,000, 100,000 and 1,000,000 scheduled
// instances, a mix of all twelve blocks, per scheduled instance per frame;
// and the scale figures: memory per instance of each block, and of Mouse
// Waiters before and after many settings edits, creating a million
// instances, destroying one instance or one scene object among many.
//
// "/block" is TQContext::RunFrame: the snapshot, the walk over the
// instances, each call, the outputs carried along their links, the messages
// delivered. "/baseline" is the limit no loop goes below: the same
// instances' behavior functions called directly, one after the other in the
// run's order, each instance's memory asked for as many calls ahead as the
// engine asks for it, with nothing else, on the same composition. Each pass
// of direct calls is timed alone and followed by a frame, untimed, so every
// pass finds the instances as a frame leaves them (the mouse readers started
// again by their links, the fired outputs carried along and cleared). The
// difference between the two is what the loop costs beyond the behavior
// calls themselves.
//
// Every instance stays scheduled: the controllers and waiters return
// BR_AGAIN each frame, and each one-shot mouse reader has its "Out" linked
// back to its own "In", so it is started again every frame through a link.
// The devices hold a typical state (a stick pushed, keys held, the mouse
// moving), so outputs fire and messages go out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bench/bench_rig.h"
#include "bench/block_mix.h"
#include "blocks/blocks.h"
#include "engine/key_codes.h"

namespace {

// How far ahead the engine's loop asks for an instance's memory, and what
// it asks for: the object and the storage beside it, four lines, as the root
// layouts of the blocks size it (engine/context.cpp).
constexpr size_t kPrefetchAhead = 16;
void Prefetch(const TQBehavior* b) {
  const auto* bytes = reinterpret_cast<const char*>(b);
  for (size_t offset = 0; offset < 256; offset += 64) __builtin_prefetch(bytes + offset);
}

// A composition of n instances, kinds taken in registry order, round robin.
class Composition {
 public:
  explicit Composition(int n) {
    rig_.HoldTypicalInput();
    instances_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) instances_.push_back(MakeInstance(i % 12));
    for (int frame = 0; frame < 4; ++frame) RunFrame();
    call_ = rig_.CallOf(nullptr);
  }

  void RunFrame() {
    rig_.device.MoveMouse(frame_++ % 2 ? 3.0f : -3.0f, 1.0f);
    rig_.Frame();
  }

  // Every instance's behavior function, called as the loop would call it:
  // one call context for the frame, the instance set in it for each call,
  // in creation order, which is the run's when every instance is scheduled.
  // Each instance's object and the storage beside it are asked for
  // kPrefetchAhead calls ahead, as the engine's loop asks for them.
  void CallDirectly() {
    const size_t n = instances_.size();
    for (size_t i = 0; i < n; ++i) {
      if (i + kPrefetchAhead < n) Prefetch(instances_[i + kPrefetchAhead]);
      TQBehavior* b = instances_[i];
      call_.Behavior = b;
      benchmark::DoNotOptimize(b->GetFunction()(call_));
    }
  }
  // Messages sent by direct calls are never delivered.
  void DropMessages() { rig_.DropMessages(); }

  // Instances the next frame calls: scheduled by their last result, or
  // started again by a link.
  int Scheduled() const {
    int scheduled = 0;
    for (TQBehavior* b : instances_) scheduled += b->IsScheduled() || b->IsInputActive(0) ? 1 : 0;
    return scheduled;
  }

 private:
  TQBehavior* MakeInstance(int kind) { return MakeMixInstance(rig_, kind); }

  BenchRig rig_;
  std::vector<TQBehavior*> instances_;
  TQBehaviorContext call_;
  int frame_ = 0;
};

// One composition per size, built once and run by both rows: building
// 100,000 instances is slow, and Google Benchmark runs a function several
// times while it settles the iteration count.
Composition& CompositionOf(int n) {
  static std::map<int, std::unique_ptr<Composition>> compositions;
  auto& slot = compositions[n];
  if (!slot) slot = std::make_unique<Composition>(n);
  return *slot;
}

// A composition as frames leave it: every instance scheduled or started
// again by a link.
bool FrameRun(benchmark::State& state, const Composition& composition, int n) {
  if (composition.Scheduled() == n) return true;
  state.SkipWithError("not every instance is scheduled");
  return false;
}

void FrameLoop(benchmark::State& state, int n) {
  Composition& composition = CompositionOf(n);
  if (!FrameRun(state, composition, n)) return;
  for (auto _ : state) composition.RunFrame();
  state.counters[kItemsCounter] = n;
}

// Each pass of direct calls timed alone, then a frame that leaves the
// composition as the next pass (and the frame loop's row) should find it.
// The pass's time holds one reading of the clock: at one instance, about as
// long as the call itself; at a thousand and more, nothing to speak of.
void DirectCalls(benchmark::State& state, int n) {
  Composition& composition = CompositionOf(n);
  if (!FrameRun(state, composition, n)) return;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    composition.CallDirectly();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    composition.DropMessages();
    composition.RunFrame();
  }
  state.counters[kItemsCounter] = n;
}

[[maybe_unused]] const bool kRegistered = [] {
  for (int n : {1, 1000, 100000, 1000000}) {
    const std::string name =
        "Frame loop, " + std::to_string(n) + (n == 1 ? " instance" : " instances");
    FastestOfTen(RegisterRow(name + kBlockSuffix, FrameLoop, n));
    FastestOfTen(RegisterRow(name + kBaselineSuffix, DirectCalls, n))->UseManualTime();
  }
  return true;
}();

// --- Scale ---------------------------------------------------------------

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Heap bytes and blocks per instance of one block, as created (its create
// callback run, owner and target set): the instance, its storage, and its
// share of the context's lists. The block's prototype and layout are made
// beforehand.
void MeasureMemory(int kind, std::vector<ScaleRow>& rows) {
  constexpr int kCount = 1000;
  BenchRig rig;
  rig.Make(kMixDeclarations[kind]);
  const HeapCounts before = CountHeap();
  std::vector<TQBehavior*> made;
  made.reserve(kCount);
  const HeapCounts reserved = CountHeap();
  for (int i = 0; i < kCount; ++i) made.push_back(rig.Make(kMixDeclarations[kind]));
  const HeapCounts after = CountHeap();
  double bytes = static_cast<double>(after.liveBytes - reserved.liveBytes) / kCount;
  const double blocks = static_cast<double>(after.liveBlocks - reserved.liveBlocks) / kCount;
  (void)before;
  const std::string name = kMixNames[kind];
  if (name == "Input String") {
    // Beyond its text: the text buffer (local 6, sized by Max Size) is the
    // block's own data.
    bytes -= made.back()->GetLocalParameterDataSize(6);
    rows.push_back({name + ", bytes per instance beyond its text", bytes, "B", 1024});
    rows.push_back({name + ", heap blocks per instance", blocks, "", 1e9});
    return;
  }
  rows.push_back({name + ", bytes per instance", bytes, "B", 256});
  rows.push_back({name + ", heap blocks per instance", blocks, "", 3});
}

// The mix of the twelve blocks, made n at a time.
double SecondsToCreate(BenchRig& rig, int n) {
  for (const auto kind : kMixDeclarations) rig.Declaration(kind);  // prototypes made once
  for (const auto kind : kMixDeclarations) rig.ctx.CreateBehavior(rig.Declaration(kind));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) rig.ctx.CreateBehavior(rig.Declaration(kMixDeclarations[i % 12]));
  return Seconds(start);
}

// Where the instances destroyed sit, and what the caches hold of them.
enum class Victims {
  kTogether,  // 200 made one after the other, in the middle of the list
  kSpread,    // 200 taken evenly through the middle half of the list
  kCold,      // 50 spread so, the caches emptied before each destroy
};

// Reads through more memory than the caches hold, so that what a destroy
// touches next comes from memory, whatever the size of the context.
void EmptyCaches() {
  static std::vector<uint8_t> junk(size_t{64} << 20, 1);
  unsigned sum = 0;
  for (size_t i = 0; i < junk.size(); i += 64) sum += junk[i];
  benchmark::DoNotOptimize(sum);
}

// Microseconds per destroy of each of victims. In a row, what one destroy
// touches may still be in the caches from the last; cold, each destroy is
// timed alone after the caches are emptied, so that contexts of any size
// start from the same caches and differ only by what the engine does.
double MicrosecondsPerDestroy(TQContext& ctx, const std::vector<TQObject*>& victims, bool cold) {
  double seconds = 0;
  if (!cold) {
    const auto start = std::chrono::steady_clock::now();
    for (TQObject* victim : victims) ctx.DestroyObject(victim);
    seconds = Seconds(start);
  } else {
    for (TQObject* victim : victims) {
      EmptyCaches();
      const auto start = std::chrono::steady_clock::now();
      ctx.DestroyObject(victim);
      seconds += Seconds(start);
    }
  }
  return seconds * 1e6 / static_cast<double>(victims.size());
}

// The fastest of three runs: one run of a few hundred destroys takes tens of
// microseconds, short enough for the shared machine to double it.
template <typename Measure>
double FastestOfThree(Measure measure) {
  double best = measure();
  for (int run = 1; run < 3; ++run) best = std::min(best, measure());
  return best;
}

// Microseconds to destroy one instance of a context holding n, averaged over
// the victims. Together and spread time the destroys in a row: among 1,000
// every victim is in the caches, among 100,000 most are not.
double MicrosecondsToDestroyOne(int n, Victims victims) {
  BenchRig rig;
  SecondsToCreate(rig, n);
  std::vector<TQBehavior*> all = rig.ctx.GetBehaviors();
  const int count = victims == Victims::kCold ? 50 : 200;
  const size_t step =
      victims == Victims::kTogether ? 1 : all.size() / 2 / static_cast<size_t>(count);
  std::vector<TQObject*> chosen;
  chosen.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    chosen.push_back(all[all.size() / 4 + static_cast<size_t>(i) * step]);
  return MicrosecondsPerDestroy(rig.ctx, chosen, victims == Victims::kCold);
}

// Microseconds to destroy one scene object in a context holding n
// instances, averaged over the objects, each the owner of two instances and
// the target of two others, taken evenly through the middle half of the list
// (one after the other among 1,000).
double MicrosecondsToDestroyObject(int n, Victims victims) {
  BenchRig rig;
  SecondsToCreate(rig, n);
  std::vector<TQBehavior*> all = rig.ctx.GetBehaviors();
  const size_t count = victims == Victims::kCold ? 50 : 100;
  constexpr size_t kNaming = 4;
  const size_t step = all.size() / 2 / (count * kNaming);
  if (step == 0) throw std::runtime_error("too few instances for the objects to name");
  std::vector<TQObject*> objects;
  for (size_t i = 0; i < count; ++i) {
    TQObject* object = rig.ctx.CreateSceneObject("Scene");
    for (size_t k = 0; k < kNaming; ++k) {
      TQBehavior* b = all[all.size() / 4 + (i * kNaming + k) * step];
      k < 2 ? b->SetOwner(object) : b->SetTarget(object);
    }
    objects.push_back(object);
  }
  const double us = MicrosecondsPerDestroy(rig.ctx, objects, victims == Victims::kCold);
  for (TQBehavior* b : all) {
    if (b->GetOwner() != nullptr || b->GetTarget() != nullptr)
      throw std::runtime_error("an instance still names a destroyed object");
  }
  return us;
}

// Microseconds for a settings edit that deletes outputs (a Mouse Waiter's
// "Outputs" cut to "Move", dropping seven), on one instance of a context
// holding n Mouse Waiters, averaged over 200 taken evenly through the middle.
double MicrosecondsToEditOne(int n) {
  BenchRig rig;
  std::vector<TQBehavior*> all;
  all.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) all.push_back(rig.Make(CreateMouseWaiterDeclaration));
  constexpr int kEdited = 200;
  std::vector<TQBehavior*> edited;
  edited.reserve(kEdited);
  for (int i = 0; i < kEdited; ++i)
    edited.push_back(all[all.size() / 4 + static_cast<size_t>(i) * (all.size() / 2 / kEdited)]);
  const auto start = std::chrono::steady_clock::now();
  for (TQBehavior* b : edited) BenchRig::SetSetting(b, 1, "Move");
  const double us = Seconds(start) * 1e6 / kEdited;
  for (TQBehavior* b : edited) {
    if (b->GetOutputCount() != 1) throw std::runtime_error("the edit left more than one output");
  }
  return us;
}

// Heap bytes per instance of 1,000 Mouse Waiters, the layouts they share
// included, before and after 100,000 settings edits: each instance's
// "Outputs" cut to "Move" (seven outputs deleted) and given the eight events
// back (seven appended), one instance after the other, fifty times each.
// Before is taken after two such rounds: the first takes the instances from
// their prototype's layout to the one they come back to, the second gives
// the lists the edits use (that layout's transitions) the room they take.
void MeasureEditedMemory(std::vector<ScaleRow>& rows) {
  constexpr int kCount = 1000;
  constexpr int kRounds = 50;
  constexpr const char* kAll =
      "Move,Left Button Down,Left Button Up,Right Button Down,Right Button Up,"
      "Middle Button Down,Middle Button Up,Roll Received";
  BenchRig rig;
  std::vector<TQBehavior*> made;
  made.reserve(kCount);
  const HeapCounts start = CountHeap();
  for (int i = 0; i < kCount; ++i) made.push_back(rig.Make(CreateMouseWaiterDeclaration));
  auto round = [&made] {
    for (TQBehavior* b : made) {
      BenchRig::SetSetting(b, 1, "Move");
      BenchRig::SetSetting(b, 1, kAll);
    }
  };
  round();
  round();
  const HeapCounts before = CountHeap();
  for (int i = 0; i < kRounds; ++i) round();
  const HeapCounts after = CountHeap();
  const auto perInstance = [&start](const HeapCounts& counts) {
    return static_cast<double>(counts.liveBytes - start.liveBytes) / kCount;
  };
  const std::string edits = std::to_string(kRounds * kCount * 2 / 1000) + ",000 settings edits";
  rows.push_back(
      {"Mouse Waiter, bytes per instance before " + edits, perInstance(before), "B", 1e9});
  rows.push_back({"Mouse Waiter, bytes per instance after " + edits, perInstance(after), "B", 1e9});
  rows.push_back({"Bytes per instance: after the edits / before",
                  perInstance(after) / perInstance(before), "x", 1.0});
}

// A figure in microseconds among 1,000 and among 100,000 instances, each the
// fastest of three runs, and the second over the first, bounded at 2x or a
// figure only.
void AddAtBothSizes(std::vector<ScaleRow>& rows, const std::function<double(int)>& measure,
                    const std::string& at1000, const std::string& at100000,
                    const std::string& ratio, bool bounded) {
  const double small = FastestOfThree([&measure] { return measure(1000); });
  const double large = FastestOfThree([&measure] { return measure(100000); });
  rows.push_back({at1000, small, "us", 1e9});
  rows.push_back({at100000, large, "us", 1e9});
  rows.push_back({ratio, large / small, "x", bounded ? 2.0 : 1e9});
}

}  // namespace

std::vector<ScaleRow> MeasureScale() {
  std::vector<ScaleRow> rows;
  for (int kind = 0; kind < 12; ++kind) MeasureMemory(kind, rows);
  MeasureEditedMemory(rows);
  {
    BenchRig rig;
    rows.push_back(
        {"Creating 1,000,000 instances (the mix)", SecondsToCreate(rig, 1000000), "s", 1.0});
  }
  // The target is held by the rows whose two sizes start from the same
  // caches; spread shows what the caches add at 100,000, a figure only.
  const std::pair<Victims, const char*> kinds[] = {{Victims::kTogether, " (together)"},
                                                   {Victims::kSpread, " (spread)"},
                                                   {Victims::kCold, " (cold)"}};
  for (const auto& [victims, how] : kinds) {
    AddAtBothSizes(
        rows, [v = victims](int n) { return MicrosecondsToDestroyOne(n, v); },
        std::string("Destroying one instance among 1,000") + how,
        std::string("Destroying one instance among 100,000") + how,
        std::string("Destroying one: among 100,000 / among 1,000") + how,
        victims != Victims::kSpread);
  }
  for (const auto& [victims, how] : kinds) {
    if (victims == Victims::kTogether) continue;  // an object names instances apart
    AddAtBothSizes(
        rows, [v = victims](int n) { return MicrosecondsToDestroyObject(n, v); },
        std::string("Destroying one object among 1,000 instances") + how,
        std::string("Destroying one object among 100,000 instances") + how,
        std::string("Destroying one object: among 100,000 / among 1,000") + how,
        victims != Victims::kSpread);
  }
  AddAtBothSizes(rows, MicrosecondsToEditOne, "Settings edit deleting outputs, among 1,000",
                 "Settings edit deleting outputs, among 100,000",
                 "Settings edit: among 100,000 / among 1,000", true);
  return rows;
}
