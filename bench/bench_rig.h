// What every benchmark of the program shares: a context with the plug-in
// started and a scripted device beneath its input manager, the names by
// which the table pairs a measurement with its baseline, and the table's
// reporter.
//
// Naming: a benchmark called "Key Event/block" is paired with "Key
// Event/baseline" (the block's own logic on plain structs) and "Key
// Event/polling" (a hand-written polling function); all give nanoseconds per
// operation. A benchmark whose operation covers several items (a frame of
// many instances) sets the counter kItemsCounter, and the table divides by
// it.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devices/scripted/scripted_device.h"
#include "engine/engine_interface.h"
#include "engine/input_manager.h"
#include "engine/key_codes.h"
#include "tests/support/loaded_bindings.h"

constexpr const char* kBlockSuffix = "/block";
// A block's row observed, beside the same block's baseline ("X, observed/block").
constexpr const char* kObservedSuffix = ", observed";
constexpr const char* kBaselineSuffix = "/baseline";
constexpr const char* kPollingSuffix = "/polling";

// The rows in the order they were registered, which is the table's order:
// the program runs them interleaved (bench/main.cpp).
inline std::vector<std::string>& RegisteredRows() {
  static std::vector<std::string> rows;
  return rows;
}
// Registers a benchmark and keeps its place in the table.
template <typename... Args>
benchmark::internal::Benchmark* RegisterRow(const std::string& name, Args&&... args) {
  RegisteredRows().push_back(name);
  return benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...);
}

// A row of a few nanoseconds: the fastest of ten short runs, interleaved
// with the other rows' runs, so that a shared machine's bursts land on some
// runs of several rows, not on all runs of one.
inline benchmark::internal::Benchmark* FastestOfTen(benchmark::internal::Benchmark* row) {
  return row->Repetitions(10)->MinTime(0.1);
}
inline void RegisterShortRow(const std::string& name, void (*run)(benchmark::State&)) {
  FastestOfTen(RegisterRow(name, run));
}

constexpr const char* kItemsCounter = "items";

extern "C" TQPluginInfo* TQGetPluginInfo(int index);

// The program's heap as its allocation functions count it (bench/main.cpp):
// bytes and blocks live now, and allocations made so far.
struct HeapCounts {
  long long liveBytes = 0;
  long long liveBlocks = 0;
  long long allocations = 0;
};
HeapCounts CountHeap();

// One row of the scale table: a figure held to a bound.
struct ScaleRow {
  std::string what;
  double value;
  const char* unit;
  double bound;  // the target; the row holds when value <= bound
};
// Memory per instance of each block, creating a million instances, and
// destroying one among many (bench/frame_loop_benchmarks.cpp).
std::vector<ScaleRow> MeasureScale();

// One context with the plug-in started, an owner and a target object, and
// instances made from declarations it keeps.
// An observer that overrides nothing: set through its own class, it hears
// nothing, and a call it observes runs as unobserved.
class PlainObserver : public TQObserver {};

class BenchRig {
 public:
  BenchRig() {
    ctx.GetInputManager()->SetDevice(&device);
    TQGetPluginInfo(0)->StartUpFunction(&ctx);
    owner = ctx.CreateSceneObject("Owner");
    target = ctx.CreateSceneObject("Target");
  }

  // Instances of one block share its declaration, as in a host.
  TQBehavior* Make(TQDeclarationFunction makeDeclaration) {
    TQBehavior* b = ctx.CreateBehavior(Declaration(makeDeclaration));
    b->SetOwner(owner);
    b->SetTarget(target);
    return b;
  }

  TQObjectDeclaration* Declaration(TQDeclarationFunction makeDeclaration) {
    for (const auto& [made, declaration] : declarations_) {
      if (made == makeDeclaration) return declaration.get();
    }
    declarations_.emplace_back(makeDeclaration, makeDeclaration());
    return declarations_.back().second.get();
  }

  // The context a frame hands the behavior function of b.
  TQBehaviorContext CallOf(TQBehavior* b) {
    TQBehaviorContext call;
    call.Behavior = b;
    call.DeltaTime = 16.0f;
    call.Context = &ctx;
    call.FrameNumber = ctx.GetFrameNumber();
    call.MessageManager = ctx.GetMessageManager();
    return call;
  }

  // Sets a parameter from its text form; a text that does not parse stops
  // the program, since every figure after it would be meaningless.
  static void SetText(TQParameter* p, const char* text);
  static void SetSetting(TQBehavior* b, int index, const char* text) {
    SetText(b->GetLocalParameter(index), text);
    b->CallCallback(CB_SETTINGS_EDITED);
  }
  static void SetKey(TQBehavior* b, int inParam, uint32_t key) {
    b->SetInputParameterValue(inParam, &key);
  }
  // Mapper bindings written straight into the table, then the load callback
  // registers their names, as for a saved instance.
  static void WriteBindings(TQBehavior* b,
                            const std::vector<std::pair<int32_t, const char*>>& list) {
    LoadMapperBindings(b, list);
  }

  // The devices as a composition of every block finds them in a typical
  // frame: the stick pushed left past the threshold with button 1 held,
  // Space and NumPad 8 held.
  void HoldTypicalInput() {
    TQJoystickSnapshot* stick = device.Joystick(0);
    stick->attached = true;
    stick->position = LuVector3{-0.8f, 0.1f, 0.0f};
    stick->buttons = 0x1;
    device.PressKey(KEY_SPACE);
    device.PressKey(KEY_NUMPAD_8);
  }

  // One frame: the input manager takes the device's snapshot.
  void Frame() { ctx.RunFrame(16.0f); }
  const TQDeviceSnapshot& Snapshot() { return ctx.GetInputManager()->Snapshot(); }
  // Messages sent by direct calls are never delivered; dropping them keeps
  // the queue at its warm size.
  void DropMessages() { ctx.GetMessageManager()->Queue().clear(); }

  TQContext ctx;
  TQScriptedDevice device;
  TQObject* owner = nullptr;
  TQObject* target = nullptr;

 private:
  std::vector<std::pair<TQDeclarationFunction, std::unique_ptr<TQObjectDeclaration>>> declarations_;
};

// Prints the one table of the program when every benchmark has run.
class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  struct Row {
    std::string name;
    double nsPerOp;
  };

 private:
  const Row* Find(const std::string& name) const;
  void PrintTable() const;
  void PrintTargets() const;
  void PrintPlayerCostTarget() const;

  std::vector<Row> rows_;
};
