// The soak: a host that runs for days. A mixed composition of the twelve
// blocks runs frame after frame from the scripted device while the host does
// what a game's tools and levels do: instances made and destroyed, scene
// objects made and destroyed, settings edited, links made and undone, an
// instance saved (to text and back) and loaded, messages sent, console lines
// written by the host and by blocks. The engine's live heap (bytes and blocks,
// counted by this program's own operator new and delete) must be flat once
// warm: sampled at the same point of every cycle, no sample after warm-up
// holds more than the one where warm-up ended, but for the few bytes that
// texts of other lengths move about.
//
// This program replaces the global operator new and delete, so it is a
// program of its own. It runs a million frames; under the address sanitizer,
// which makes every allocation slow, a tenth of that. TQ_SOAK_FRAMES sets
// another count.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/keyboard/input_string.h"
#include "blocks/mouse/mouse_waiter.h"
#include "devices/scripted/scripted_device.h"
#include "engine/engine_interface.h"
#include "engine/input_manager.h"
#include "engine/key_codes.h"
#include "tests/support/loaded_bindings.h"

// --- Counting allocator ------------------------------------------------------

namespace {

std::atomic<long> gLiveBlocks{0};
std::atomic<long> gLiveBytes{0};

void* Allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
  gLiveBytes.fetch_add(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}

void Free(void* p) noexcept {
  if (!p) return;
  gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
  gLiveBytes.fetch_sub(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { Free(p); }
void operator delete[](void* p, std::size_t /*size*/) noexcept { Free(p); }

extern "C" TQPluginInfo* TQGetPluginInfo(int index);

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long kDefaultFrames = 100'000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kDefaultFrames = 100'000;
#else
constexpr long kDefaultFrames = 1'000'000;
#endif
#else
constexpr long kDefaultFrames = 1'000'000;
#endif

long SoakFrames() {
  const char* text = std::getenv("TQ_SOAK_FRAMES");
  return text ? std::max(std::atol(text), 2000L) : kDefaultFrames;
}

constexpr int kCycle = 100;  // frames between two samples
constexpr int kChurn = 24;   // instances made and destroyed each cycle
// What the live heap may hold beyond its size where warm-up ended.
constexpr long kSlackBytes = 16L * 1024;
constexpr long kSlackBlocks = 16;

struct Sample {
  long bytes;
  long blocks;
};

Sample Live() { return Sample{gLiveBytes.load(), gLiveBlocks.load()}; }

// The composition and the host around it.
class Host {
 public:
  Host() {
    ctx.GetInputManager()->SetDevice(&device);
    TQGetPluginInfo(0)->StartUpFunction(&ctx);
    for (TQDeclarationFunction make :
         {CreateJoystickControllerDeclaration, CreateJoystickMapperDeclaration,
          CreateJoystickWaiterDeclaration, CreateKeyEventDeclaration, CreateKeyWaiterDeclaration,
          CreateKeyboardControllerDeclaration, CreateKeyboardMapperDeclaration,
          CreateSwitchOnKeyDeclaration, CreateInputStringDeclaration,
          CreateMousePositionDeclaration, CreateMouseDisplacementDeclaration,
          CreateMouseWaiterDeclaration})
      declarations.emplace_back(make());
    player = ctx.CreateSceneObject("Player");
    device.Joystick(0)->attached = true;
    // One of each block, started, kept for the whole run.
    for (auto& declaration : declarations) {
      TQBehavior* b = ctx.CreateBehavior(declaration.get(), nullptr);
      b->SetOwner(player);
      b->SetTarget(player);
      core.push_back(b);
    }
    const uint32_t space = KEY_SPACE;
    Core("Key Event")->SetInputParameterValue(0, &space);
    Core("Switch On Key")->SetInputParameterValue(0, &space);
    LoadMapperBindings(Core("Keyboard Mapper"), {{static_cast<int32_t>(KEY_SPACE), "Jump"},
                                                 {static_cast<int32_t>(KEY_A), "Left"}});
    LoadMapperBindings(Core("Joystick Mapper"), {{1008, "Up"}, {1012, "Fire"}});
    SetText(Core("Input String")->GetLocalParameter(IS_LOCAL_MAX_SIZE), "64");
    Core("Input String")->CallCallback(CB_SETTINGS_EDITED);
    for (TQBehavior* b : core) b->ActivateInput(0);
    // Two mouse readers whose "Out" starts the other's "In": they run every
    // frame while the link holds.
    reader = Core("Get Mouse Position");
    ctx.LinkPins(reader, 0, Core("Get Mouse Displacement"), 0);
    ctx.LinkPins(Core("Get Mouse Displacement"), 0, reader, 0);
    hit = ctx.GetMessageManager()->AddMessageType("Hit");
  }

  TQBehavior* Core(const char* name) {
    for (TQBehavior* b : core) {
      if (b->GetDeclaration()->GetName() == name) return b;
    }
    ADD_FAILURE() << "no " << name;
    return nullptr;
  }

  static void SetText(TQParameter* p, const char* text) {
    std::string error;
    if (p->SetValueFromText(text, &error) != TQ_OK) ADD_FAILURE() << error;
  }

  // One frame of the run; at the start of a cycle, the host's edits.
  void Frame(long frame) {
    const int phase = static_cast<int>(frame % kCycle);
    if (phase == 0) Edit(frame / kCycle);
    Drive(frame);
    // A missing input manager for a frame: every block says so on the console.
    if (phase == 50) ctx.SetInputManagerPresent(false);
    std::string line = "host: frame " + std::to_string(frame);
    ctx.OutputToConsoleEx(line.c_str());
    ctx.GetMessageManager()->SendMessageSingle(hit, player, core.front());
    ctx.RunFrame(16.0f);
    if (phase == 50) ctx.SetInputManagerPresent(true);
    delivered += ctx.GetDeliveredMessages().size();
  }

  // The devices: keys typed and held, the mouse moving, the stick swinging.
  void Drive(long frame) {
    const int phase = static_cast<int>(frame % kCycle);
    if (phase % 2) {
      device.PressKey(phase % 4 == 1 ? KEY_A : KEY_SPACE);
    } else {
      device.ReleaseKey(KEY_A);
      device.ReleaseKey(KEY_SPACE);
    }
    if (phase == 30) device.PressKey(KEY_BACKSPACE);
    if (phase == 31) device.ReleaseKey(KEY_BACKSPACE);
    device.MoveMouse(phase % 2 ? 3.0f : -3.0f, 1.0f);
    device.SetMouseButton(0, phase % 3 == 0);
    device.TurnWheel(phase % 5 ? 0.0f : 1.0f);
    TQJoystickSnapshot* stick = device.Joystick(0);
    stick->position = LuVector3{phase % 2 ? 0.9f : -0.9f, 0, 0};
    stick->buttons = phase % 2 ? 1u : 0u;
  }

  // What a level load and the tools do between frames.
  void Edit(long cycle) {
    // A scene object for this cycle's instances to name.
    TQObject* object = ctx.CreateSceneObject("Level object");
    // The last cycle's instances go, this cycle's come, linked in a chain.
    for (TQBehavior* b : churn) TQDestroyObject(b);
    churn.clear();
    TQDestroyObject(levelObject);
    levelObject = object;
    for (int i = 0; i < kChurn; ++i) {
      auto& declaration = declarations[static_cast<size_t>(i) % declarations.size()];
      TQBehavior* b = ctx.CreateBehavior(declaration.get(), "Churn");
      b->SetOwner(i % 2 ? object : player);
      b->SetTarget(object);
      if (!churn.empty()) ctx.LinkPins(churn.back(), 0, b, 0);
      b->ActivateInput(0);
      churn.push_back(b);
    }
    // A settings edit that changes the outputs, toggled back and forth.
    TQBehavior* waiter = Core("Mouse Waiter");
    SetText(waiter->GetLocalParameter(MW_LOCAL_OUTPUTS),
            cycle % 2 ? "Move,Left Button Down"
                      : "Move,Roll Received,Left Button Up,Right Button Down");
    waiter->CallCallback(CB_SETTINGS_EDITED);
    // A link undone and made again.
    TQBehaviorIO* out = Core("Key Event")->GetOutput(0);
    TQBehaviorIO* in = Core("Key Waiter")->GetInput(0);
    if (cycle % 2) {
      out->LinkTo(in);
    } else {
      out->Unlink(in);
    }
    // An instance saved, to text and back, and loaded.
    TQBehavior* saved = Core("Switch On Key");
    const std::string text = TQSavedBehaviorToText(ctx.SaveBehavior(saved));
    TQSavedBehavior restored;
    std::string error;
    if (!TQSavedBehaviorFromText(text, "soak", restored, error) ||
        ctx.LoadBehavior(saved, restored, &error) != TQ_OK)
      ADD_FAILURE() << error;
    // The console taken out now and then, as a host reading it would.
    if (cycle % 13 == 0) {
      taken.clear();
      ctx.TakeConsole(taken);
    }
  }

  TQContext ctx;
  TQScriptedDevice device;
  std::vector<std::unique_ptr<TQObjectDeclaration>> declarations;
  std::vector<TQBehavior*> core;
  std::vector<TQBehavior*> churn;
  std::vector<TQConsoleLine> taken;
  TQObject* player = nullptr;
  TQObject* levelObject = nullptr;
  TQBehavior* reader = nullptr;
  int hit = 0;
  size_t delivered = 0;
};

TEST(Soak, TheLiveHeapIsFlatAfterWarmUp) {
  const long frames = SoakFrames();
  const long warmUp = std::max<long>(frames / 10, 20L * kCycle);
  {
    Host host;
    // Only the samples' extremes are kept: the test itself allocates
    // nothing while it counts.
    Sample atWarmUp{0, 0};
    Sample most{0, 0};
    Sample last{0, 0};
    for (long frame = 0; frame < frames; ++frame) {
      host.Frame(frame);
      if ((frame + 1) % kCycle != 0) continue;
      last = Live();
      if (frame + 1 == warmUp) most = atWarmUp = last;
      most.bytes = std::max(most.bytes, last.bytes);
      most.blocks = std::max(most.blocks, last.blocks);
    }
    ASSERT_GT(atWarmUp.blocks, 0);
    std::printf(
        "soak: %ld frames; live heap at warm-up (frame %ld) %ld bytes in %ld blocks, "
        "most after it %ld bytes in %ld blocks, at the end %ld bytes in %ld blocks\n",
        frames, warmUp, atWarmUp.bytes, atWarmUp.blocks, most.bytes, most.blocks, last.bytes,
        last.blocks);
    // Texts of other lengths come and go in reused slots and buffers (the
    // console's, Input String's, the saved instance's), and the live set's
    // pages come and go as objects land in other places of the heap (far
    // apart under the sanitizer, which holds freed memory back), so a sample
    // may differ from the next by a few pages; anything kept per cycle would
    // pass these bounds within a few hundred of the thousands of cycles.
    EXPECT_LE(most.bytes, atWarmUp.bytes + kSlackBytes) << "live bytes grew after warm-up";
    EXPECT_LE(most.blocks, atWarmUp.blocks + kSlackBlocks) << "live heap blocks grew after warm-up";
    // The run did what it says: messages arrived, the mouse readers kept
    // each other going, the console is bounded and counted what it dropped.
    EXPECT_GT(host.delivered, static_cast<size_t>(frames));
    EXPECT_EQ(host.reader->GetLastResult(), BR_DONE);
    EXPECT_TRUE(host.reader->WasActivated());
    EXPECT_LE(host.ctx.GetConsole().size(), host.ctx.GetConsoleLimit());
    EXPECT_GT(host.ctx.GetConsoleDropped(), 0u);
    EXPECT_EQ(host.ctx.GetBehaviors().size(), host.core.size() + kChurn);
  }
  EXPECT_EQ(LuAllocator::Instance().ScratchBuffersOut(), 0);
}

}  // namespace
