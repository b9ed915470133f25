// The engine's frame loop with 1, 1,000 and 100,000 scheduled instances, a
// mix of all twelve blocks, per scheduled instance per frame.
//
// "/block" is TQContext::RunFrame: the snapshot, the walk over the
// instances, each call, the outputs carried along their links, the messages
// delivered. "/baseline" calls the same instances' behavior functions
// directly, one after the other, with nothing else; the difference between
// the two is what the loop costs beyond the behavior calls themselves.
//
// Every instance stays scheduled: the controllers and waiters return
// BR_AGAIN each frame, and each one-shot mouse reader has its "Out" linked
// back to its own "In", so it is started again every frame through a link.
// The devices hold a typical state (a stick pushed, keys held, the mouse
// moving), so outputs fire and messages go out.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "bench/bench_rig.h"
#include "blocks/blocks.h"
#include "engine/key_codes.h"

namespace {

// A composition of n instances, kinds taken in registry order, round robin.
class Composition {
 public:
  explicit Composition(int n) {
    TQJoystickSnapshot* stick = rig_.device.Joystick(0);
    stick->attached = true;
    stick->position = LuVector3{-0.8f, 0.1f, 0.0f};
    stick->buttons = 0x1;
    rig_.device.PressKey(KEY_SPACE);
    rig_.device.PressKey(KEY_NUMPAD_8);
    instances_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) instances_.push_back(MakeInstance(i % 12));
    for (int frame = 0; frame < 4; ++frame) RunFrame();
    for (TQBehavior* b : instances_) calls_.push_back(rig_.CallOf(b));
  }

  void RunFrame() {
    rig_.device.MoveMouse(frame_++ % 2 ? 3.0f : -3.0f, 1.0f);
    rig_.Frame();
  }

  // Every instance's behavior function, called as the loop would call it.
  void CallDirectly() {
    for (const TQBehaviorContext& call : calls_) {
      benchmark::DoNotOptimize(call.Behavior->GetFunction()(call));
    }
    rig_.DropMessages();
  }

  // Instances the next frame calls: scheduled by their last result, or
  // started again by a link.
  int Scheduled() const {
    int scheduled = 0;
    for (TQBehavior* b : instances_) scheduled += b->IsScheduled() || b->IsInputActive(0) ? 1 : 0;
    return scheduled;
  }

 private:
  TQBehavior* MakeInstance(int kind) {
    static constexpr TQDeclarationFunction kKinds[] = {
        CreateJoystickControllerDeclaration, CreateJoystickMapperDeclaration,
        CreateJoystickWaiterDeclaration,     CreateKeyEventDeclaration,
        CreateKeyWaiterDeclaration,          CreateKeyboardControllerDeclaration,
        CreateKeyboardMapperDeclaration,     CreateSwitchOnKeyDeclaration,
        CreateInputStringDeclaration,        CreateMousePositionDeclaration,
        CreateMouseDisplacementDeclaration,  CreateMouseWaiterDeclaration,
    };
    TQBehavior* b = rig_.Make(kKinds[kind]);
    switch (kind) {
      case 1:
        BenchRig::WriteBindings(b, {{1010, "Left"}, {1012, "Fire"}});
        break;
      case 3:
        BenchRig::SetKey(b, 0, KEY_SPACE);
        break;
      case 4:
        BenchRig::SetKey(b, 0, KEY_Q);  // waits for a key that is not held
        break;
      case 6:
        BenchRig::WriteBindings(b, {{static_cast<int32_t>(KEY_NUMPAD_8), "Up"}});
        break;
      case 7:
        BenchRig::SetKey(b, 0, KEY_SPACE);
        BenchRig::SetKey(b, 1, KEY_Q);
        break;
      case 8:
        BenchRig::SetSetting(b, 1, "FALSE");  // no keyboard repetition
        break;
      case 9:
      case 10:
        rig_.ctx.LinkPins(b, 0, b, 0);
        break;
      default:
        break;
    }
    b->ActivateInput(0);
    return b;
  }

  BenchRig rig_;
  std::vector<TQBehavior*> instances_;
  std::vector<TQBehaviorContext> calls_;
  int frame_ = 0;
};

// One composition per size, built once and shared by both measurements:
// building 100,000 instances is slow, and Google Benchmark runs a function
// several times while it settles the iteration count.
Composition& CompositionOf(int n) {
  static std::map<int, std::unique_ptr<Composition>> compositions;
  auto& slot = compositions[n];
  if (!slot) slot = std::make_unique<Composition>(n);
  return *slot;
}

void FrameLoop(benchmark::State& state, int n) {
  Composition& composition = CompositionOf(n);
  if (composition.Scheduled() != n) {
    state.SkipWithError("not every instance is scheduled");
    return;
  }
  for (auto _ : state) composition.RunFrame();
  state.counters[kItemsCounter] = n;
}

void DirectCalls(benchmark::State& state, int n) {
  Composition& composition = CompositionOf(n);
  for (auto _ : state) composition.CallDirectly();
  state.counters[kItemsCounter] = n;
}

[[maybe_unused]] const bool kRegistered = [] {
  for (int n : {1, 1000, 100000}) {
    const std::string name =
        "Frame loop, " + std::to_string(n) + (n == 1 ? " instance" : " instances");
    benchmark::RegisterBenchmark((name + kBlockSuffix).c_str(), FrameLoop, n);
    benchmark::RegisterBenchmark((name + kBaselineSuffix).c_str(), DirectCalls, n);
  }
  return true;
}();

}  // namespace
