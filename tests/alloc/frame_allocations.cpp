// The allocation proof: after warm-up, a frame of each block allocates
// nothing, and every callback gives back every scratch buffer it borrowed.
//
// This program replaces the global operator new and delete with counting
// ones, so it counts every allocation of the process: the engine's, the
// blocks', the standard library's. That is why it is a program of its own.
// Frames run through TQContext::RunFrame with no observer and the scripted
// device, as a host runs them; only the frames between StartCounting and
// StopCounting are counted, and no assertion runs inside that window.
//
// Input String is the one block allowed to allocate on the frame path: the
// copy of its text without the caret, once per publish. A publish with the
// caret, and a frame that publishes nothing, allocate nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/keyboard/input_string.h"
#include "devices/scripted/scripted_device.h"
#include "engine/engine_interface.h"
#include "engine/input_manager.h"
#include "engine/key_codes.h"
#include "tests/support/counting_observer.h"
#include "tests/support/loaded_bindings.h"

// --- Counting allocator ------------------------------------------------------

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* CountedAllocate(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* CountedAllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  const auto align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (size + align - 1) / align * align;
  void* p = std::aligned_alloc(align, rounded ? rounded : align);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  try {
    return CountedAllocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  try {
    return CountedAllocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t a) { return CountedAllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) {
  return CountedAllocateAligned(size, a);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t /*size*/) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t /*alignment*/) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t /*alignment*/) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
  std::free(p);
}

extern "C" TQPluginInfo* TQGetPluginInfo(int index);

namespace {

void StartCounting() {
  gAllocations.store(0);
  gCounting.store(true);
}

long StopCounting() {
  gCounting.store(false);
  return gAllocations.load();
}

// Scan codes used below.

constexpr int kWarmUpFrames = 16;
constexpr int kCountedFrames = 64;

// One context with the plug-in started, a scripted device, an owner and a
// target, and one instance of a block.
class Rig {
 public:
  explicit Rig(TQDeclarationFunction makeDeclaration) {
    ctx.GetInputManager()->SetDevice(&device);
    TQGetPluginInfo(0)->StartUpFunction(&ctx);
    declaration.reset(makeDeclaration());
    owner = ctx.CreateSceneObject("Owner");
    target = ctx.CreateSceneObject("Target");
    behavior = ctx.CreateBehavior(declaration.get(), declaration->GetName().c_str());
    behavior->SetOwner(owner);
    behavior->SetTarget(target);
  }

  static void SetText(TQParameter* p, const char* text) {
    std::string error;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->SetValueFromText(text, &error), TQ_OK) << error;
  }
  void SetSetting(int index, const char* text) {
    SetText(behavior->GetLocalParameter(index), text);
    behavior->CallCallback(CB_SETTINGS_EDITED);
  }
  void SetKey(int inParam, uint32_t key) { behavior->SetInputParameterValue(inParam, &key); }
  void PressAndRelease(uint32_t key) {
    device.PressKey(key);
    device.ReleaseKey(key);
  }
  // Bindings written straight into the table, then a load so that their
  // names are registered, as a saved instance would bring them.
  void WriteBindings(const std::vector<std::pair<int32_t, const char*>>& bindings) {
    LoadMapperBindings(behavior, bindings);
  }

  TQContext ctx;
  TQScriptedDevice device;
  std::unique_ptr<TQObjectDeclaration> declaration;
  TQObject* owner = nullptr;
  TQObject* target = nullptr;
  TQBehavior* behavior = nullptr;
};

// A block in a frame that does something: set up once, then driven each
// frame so that its outputs fire and its messages go out.
struct BlockCase {
  const char* name;
  TQDeclarationFunction declaration;
  std::function<void(Rig&)> setUp;
  std::function<void(Rig&, int frame)> drive;
};

void AttachJoystick(Rig& r) { r.device.Joystick(0)->attached = true; }

// The stick swings from side to side and button 1 goes down and up.
void SwingStick(Rig& r, int frame) {
  TQJoystickSnapshot* stick = r.device.Joystick(0);
  stick->position = LuVector3{frame % 2 ? 0.9f : -0.9f, frame % 3 ? 0.8f : -0.8f, 0};
  stick->rotation = LuVector3{frame % 2 ? 0.7f : 0.0f, 0, 0};
  stick->pointOfView = frame % 4 ? 9000.0f : -1.0f;
  stick->buttons = frame % 2 ? 0x3u : 0u;
}

void ToggleKey(Rig& r, uint32_t key, int frame) {
  if (frame % 2) {
    r.device.PressKey(key);
  } else {
    r.device.ReleaseKey(key);
  }
}

void MoveMouse(Rig& r, int frame) {
  r.device.MoveMouse(frame % 2 ? 3.0f : -3.0f, 1.0f);
  r.device.TurnWheel(frame % 3 ? 0.0f : 1.0f);
  r.device.SetMouseButton(0, frame % 2 != 0);
  r.device.SetMouseButton(1, frame % 4 == 0);
}

std::vector<BlockCase> BlockCases() {
  return {
      {"Joystick Controller", CreateJoystickControllerDeclaration,
       [](Rig& r) {
         AttachJoystick(r);
         r.behavior->ActivateInput(0);
       },
       SwingStick},
      {"Joystick Mapper", CreateJoystickMapperDeclaration,
       [](Rig& r) {
         AttachJoystick(r);
         r.WriteBindings({{1008, "Up"}, {1009, "Down"}, {1010, "Left"}, {1012, "Fire"}});
         r.behavior->ActivateInput(0);
       },
       SwingStick},
      {"Joystick Waiter", CreateJoystickWaiterDeclaration,
       [](Rig& r) {
         AttachJoystick(r);
         r.SetSetting(1, "Axis X,Axis Y,Rotation X,POV");
         r.SetSetting(2, "3");
         r.behavior->ActivateInput(0);
       },
       SwingStick},
      {"Key Event", CreateKeyEventDeclaration,
       [](Rig& r) {
         r.SetKey(0, KEY_SPACE);
         r.behavior->ActivateInput(0);
       },
       [](Rig& r, int frame) { ToggleKey(r, KEY_SPACE, frame); }},
      {"Key Waiter", CreateKeyWaiterDeclaration, [](Rig& r) { r.SetKey(0, KEY_SPACE); },
       [](Rig& r, int frame) {
         ToggleKey(r, KEY_SPACE, frame);
         r.behavior->ActivateInput(0);  // a new wait each frame
       }},
      {"Key Waiter, any key", CreateKeyWaiterDeclaration, [](Rig& r) { r.SetSetting(0, "TRUE"); },
       [](Rig& r, int frame) {
         ToggleKey(r, KEY_A, frame);
         r.behavior->ActivateInput(0);
       }},
      {"Keyboard Controller", CreateKeyboardControllerDeclaration,
       [](Rig& r) { r.behavior->ActivateInput(0); },
       [](Rig& r, int frame) {
         ToggleKey(r, KEY_NUMPAD_8, frame);
         ToggleKey(r, KEY_INSERT, frame + 1);
       }},
      {"Keyboard Mapper", CreateKeyboardMapperDeclaration,
       [](Rig& r) {
         r.WriteBindings({{static_cast<int32_t>(KEY_NUMPAD_8), "Up"},
                          {static_cast<int32_t>(KEY_NUMPAD_4), "Left"},
                          {static_cast<int32_t>(KEY_SPACE), "Jump"}});
         r.behavior->ActivateInput(0);
       },
       [](Rig& r, int frame) {
         ToggleKey(r, KEY_NUMPAD_8, frame);
         ToggleKey(r, KEY_SPACE, frame + 1);
       }},
      {"Switch On Key", CreateSwitchOnKeyDeclaration,
       [](Rig& r) {
         r.SetKey(0, KEY_SPACE);
         r.SetKey(1, KEY_ENTER);
         r.behavior->ActivateInput(0);
       },
       [](Rig& r, int frame) {
         ToggleKey(r, KEY_SPACE, frame);
         ToggleKey(r, KEY_ENTER, frame + 1);
       }},
      {"Get Mouse Position", CreateMousePositionDeclaration, [](Rig&) {},
       [](Rig& r, int frame) {
         MoveMouse(r, frame);
         r.behavior->ActivateInput(0);
       }},
      {"Get Mouse Position, windowed", CreateMousePositionDeclaration,
       [](Rig& r) { r.SetSetting(0, "TRUE"); },
       [](Rig& r, int frame) {
         MoveMouse(r, frame);
         r.behavior->ActivateInput(0);
       }},
      {"Get Mouse Displacement", CreateMouseDisplacementDeclaration, [](Rig&) {},
       [](Rig& r, int frame) {
         MoveMouse(r, frame);
         r.behavior->ActivateInput(0);
       }},
      {"Mouse Waiter", CreateMouseWaiterDeclaration,
       [](Rig& r) {
         r.SetSetting(2, "TRUE");  // inside the 3D view only: the rectangle is read each frame
         r.behavior->ActivateInput(0);
       },
       MoveMouse},
  };
}

// Runs the warm-up frames, then counts the allocations of the counted ones.
long CountFrameAllocations(Rig& r, const std::function<void(Rig&, int)>& drive) {
  int frame = 0;
  for (; frame < kWarmUpFrames; ++frame) {
    drive(r, frame);
    r.ctx.RunFrame(16.0f);
  }
  StartCounting();
  for (; frame < kWarmUpFrames + kCountedFrames; ++frame) {
    drive(r, frame);
    r.ctx.RunFrame(16.0f);
  }
  return StopCounting();
}

// The proof is only as good as the counter: it must see allocations made
// inside the engine library, not only in this program. Without an input
// manager every frame writes a console line, and the engine's console keeps
// a copy of each in a slot of its own until the ring reaches its bound (far
// past these frames), so those frames must count.
TEST(FrameAllocations, CounterSeesTheEnginesAllocations) {
  Rig r(CreateKeyEventDeclaration);
  r.behavior->ActivateInput(0);
  r.ctx.SetInputManagerPresent(false);
  const long allocations = CountFrameAllocations(r, [](Rig&, int) {});
  EXPECT_GE(allocations, kCountedFrames) << "one console line a frame";
}

TEST(FrameAllocations, NoBlockAllocatesInAFrameAfterWarmUp) {
  for (const BlockCase& c : BlockCases()) {
    SCOPED_TRACE(c.name);
    Rig r(c.declaration);
    c.setUp(r);
    const long allocations = CountFrameAllocations(r, c.drive);
    EXPECT_EQ(allocations, 0) << "allocations in " << kCountedFrames << " frames";
    // The frames did something: without this the proof would hold for a
    // block that never ran.
    EXPECT_TRUE(r.behavior->GetLastResult() == BR_AGAIN || r.behavior->GetLastResult() == BR_DONE)
        << "last result " << r.behavior->GetLastResult();
    EXPECT_TRUE(r.ctx.GetConsole().empty()) << r.ctx.GetConsole().front().text;
  }
}

// Observed, the calls run the same direct steps and the observer hears them
// as they happen, and after warm-up that allocates nothing either: each
// block's outputs linked back to its first input, so that activations
// through links are heard too.
TEST(FrameAllocations, NoBlockAllocatesInAnObservedFrameAfterWarmUp) {
  long links = 0;
  for (const BlockCase& c : BlockCases()) {
    SCOPED_TRACE(c.name);
    Rig r(c.declaration);
    CountingObserver observer;
    r.ctx.SetObserver(&observer);
    for (int o = 0; o < r.behavior->GetOutputCount(); ++o)
      ASSERT_EQ(r.ctx.LinkPins(r.behavior, o, r.behavior, 0), TQ_OK);
    c.setUp(r);
    const long allocations = CountFrameAllocations(r, c.drive);
    EXPECT_EQ(allocations, 0) << "allocations in " << kCountedFrames << " frames";
    EXPECT_GT(observer.events, 2 * (kWarmUpFrames + kCountedFrames));
    links += observer.links;
    r.ctx.SetObserver(nullptr);
  }
  EXPECT_GT(links, 0);
}

// What the messages and outputs of the counted frames were: the case must
// really send and fire, or the proof above says nothing about that path.
TEST(FrameAllocations, MessageSendingBlocksReallySendWhileCounted) {
  for (const BlockCase& c : BlockCases()) {
    const std::string name = c.name;
    if (name != "Joystick Controller" && name != "Joystick Mapper" &&
        name != "Keyboard Controller" && name != "Keyboard Mapper") {
      continue;
    }
    SCOPED_TRACE(c.name);
    Rig r(c.declaration);
    c.setUp(r);
    size_t delivered = 0;
    for (int frame = 0; frame < 8; ++frame) {
      c.drive(r, frame);
      r.ctx.RunFrame(16.0f);
      delivered += r.ctx.GetDeliveredMessages().size();
    }
    EXPECT_GT(delivered, 0u);
  }
}

// --- Frames after the instance list changes a lot ---------------------------

// A chain of mouse readers, each one's "Out" linked to the next one's "In",
// every one named by one owner, the chain started and run until warm. The
// first frame after most of them are destroyed closes the holes of the list
// of instances and renumbers everything kept by slot; the first frame after
// many are made meets lists and caches longer than any frame before. Both
// run with room made outside the frame, so neither allocates.
class ManyInstances : public testing::Test {
 protected:
  ManyInstances() : declaration(CreateMousePositionDeclaration()) {
    ctx.GetInputManager()->SetDevice(&device);
    TQGetPluginInfo(0)->StartUpFunction(&ctx);
    owner = ctx.CreateSceneObject("Owner");
  }
  // n more readers at the end of the chain.
  void Grow(int n) {
    for (int i = 0; i < n; ++i) {
      TQBehavior* b = ctx.CreateBehavior(declaration.get(), "Reader");
      b->SetOwner(owner);
      if (!chain.empty()) ctx.LinkPins(chain.back(), 0, b, 0);
      chain.push_back(b);
      b->ActivateInput(0);
    }
  }
  // Destroys all but every fourth reader, linking the kept ones anew.
  void Thin() {
    std::vector<TQBehavior*> kept;
    for (size_t i = 0; i < chain.size(); ++i) {
      if (i % 4 == 0) {
        kept.push_back(chain[i]);
      } else {
        TQDestroyObject(chain[i]);
      }
    }
    for (size_t i = 1; i < kept.size(); ++i) ctx.LinkPins(kept[i - 1], 0, kept[i], 0);
    chain.swap(kept);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) ctx.RunFrame(16.0f);
  }
  long CountFrame() {
    StartCounting();
    ctx.RunFrame(16.0f);
    return StopCounting();
  }
  // Readers activated through their link by the last frame: each one that
  // ran fired "Out", which starts the next one in the next frame.
  size_t Linked() const {
    size_t linked = 0;
    for (size_t i = 1; i < chain.size(); ++i) linked += chain[i]->WasActivated() ? 1 : 0;
    return linked;
  }

  TQContext ctx;
  TQScriptedDevice device;
  std::unique_ptr<TQObjectDeclaration> declaration;
  TQObject* owner = nullptr;
  std::vector<TQBehavior*> chain;
};

TEST_F(ManyInstances, TheFirstFrameAfterMostAreDestroyedAllocatesNothing) {
  Grow(40000);
  Frames(kWarmUpFrames);
  Thin();
  for (TQBehavior* b : chain) b->ActivateInput(0);
  EXPECT_EQ(CountFrame(), 0) << "the frame that closes the holes";
  EXPECT_EQ(Linked(), chain.size() - 1) << "every reader kept ran and started the next";
  EXPECT_EQ(CountFrame(), 0) << "the frame after it";
  TQDestroyObject(owner);
  for (TQBehavior* b : chain) EXPECT_EQ(b->GetOwner(), nullptr);
}

TEST_F(ManyInstances, TheFirstFrameAfterManyAreMadeAllocatesNothing) {
  Grow(100);
  Frames(kWarmUpFrames);
  Grow(40000);
  for (TQBehavior* b : chain) b->ActivateInput(0);
  EXPECT_EQ(CountFrame(), 0) << "the first frame of the new readers";
  EXPECT_EQ(Linked(), chain.size() - 1);
  for (TQBehavior* b : chain) b->ActivateInput(0);
  EXPECT_EQ(CountFrame(), 0) << "every reader again, every link carried";
}

// --- Console -----------------------------------------------------------------

// Once the console's ring is full, a line takes the slot of the oldest and
// the room of its text; after the host takes the lines out, the slots stay.
TEST(ConsoleAllocations, ALineNoLongerThanTheOneWhoseSlotItTakesAllocatesNothing) {
  constexpr int kBound = 8;
  TQContext ctx;
  ctx.SetConsoleLimit(kBound);
  const std::string longest(64, 'x');  // past any short-string buffer
  const std::string shorter(40, 'y');
  for (int i = 0; i < kBound; ++i) ctx.OutputToConsoleEx(longest.c_str());
  StartCounting();
  for (int i = 0; i < kCountedFrames; ++i)
    ctx.OutputToConsoleEx(i % 2 ? longest.c_str() : shorter.c_str());
  const long whileFull = StopCounting();
  std::vector<TQConsoleLine> taken;
  ctx.TakeConsole(taken);
  StartCounting();
  for (int i = 0; i < kBound; ++i) ctx.OutputToConsoleEx(shorter.c_str());
  const long afterTaking = StopCounting();
  EXPECT_EQ(whileFull, 0) << kCountedFrames << " lines into a full console";
  EXPECT_EQ(afterTaking, 0) << kBound << " lines after the host took the lines out";
  EXPECT_EQ(ctx.GetConsoleDropped(), static_cast<uint64_t>(kCountedFrames));
  EXPECT_EQ(ctx.GetConsole().size(), static_cast<size_t>(kBound));
}

// A block that says the same thing every frame (here, that there is no input
// manager) costs the console nothing once its ring has filled up.
TEST(ConsoleAllocations, ALineEveryFrameAllocatesNothingOnceTheRingIsFull) {
  Rig r(CreateKeyEventDeclaration);
  r.behavior->ActivateInput(0);
  r.ctx.SetInputManagerPresent(false);
  r.ctx.SetConsoleLimit(kWarmUpFrames / 2);
  EXPECT_EQ(CountFrameAllocations(r, [](Rig&, int) {}), 0);
  EXPECT_EQ(r.ctx.GetConsoleDropped(), static_cast<uint64_t>(kWarmUpFrames / 2 + kCountedFrames))
      << "one line a frame";
}

// --- Input String ------------------------------------------------------------

// A capture running on a text long enough that a plain copy in a string
// could not live in a short-string buffer, with the "String" output grown
// past the lengths the counted frames reach, so that only the plain copy
// itself could allocate. Texts up to a kilobyte are copied on the stack.
class InputStringAllocations : public testing::Test {
 protected:
  void StartCapture(bool useCaret,
                    const std::string& text = "the quick brown fox jumps over the lazy dog") {
    Rig::SetText(r.behavior->GetLocalParameter(IS_LOCAL_USE_CARET), useCaret ? "TRUE" : "FALSE");
    Rig::SetText(r.behavior->GetLocalParameter(IS_LOCAL_KEYBOARD_REPETITION), "FALSE");
    Rig::SetText(r.behavior->GetLocalParameter(IS_LOCAL_MAX_SIZE), "4000");
    r.behavior->CallCallback(CB_SETTINGS_EDITED);
    Rig::SetText(r.behavior->GetInputParameter(IS_PIN_RESET_STRING), text.c_str());
    r.behavior->ActivateInput(IS_IN_ON);
    r.ctx.RunFrame(16.0f);
    for (int i = 0; i < kCountedFrames; ++i) TypeFrame(KEY_A);
    for (int i = 0; i < kCountedFrames; ++i) TypeFrame(KEY_BACKSPACE);
  }
  void TypeFrame(uint32_t key) {
    r.PressAndRelease(key);
    r.ctx.RunFrame(16.0f);
  }
  long CountTyping(uint32_t key, int frames) {
    StartCounting();
    for (int i = 0; i < frames; ++i) TypeFrame(key);
    return StopCounting();
  }
  long CountIdleFrames(int frames) {
    StartCounting();
    for (int i = 0; i < frames; ++i) r.ctx.RunFrame(16.0f);
    return StopCounting();
  }

  Rig r{CreateInputStringDeclaration};
};

TEST_F(InputStringAllocations, PublishWithoutCaretAllocatesNothing) {
  StartCapture(/*useCaret=*/false);
  EXPECT_EQ(CountTyping(KEY_A, kCountedFrames), 0) << "typing, one publish a frame";
  // Half-way back, then erasing the typed half before the caret: every key
  // is an edit, so every frame publishes.
  constexpr int kHalf = kCountedFrames / 2;
  EXPECT_EQ(CountTyping(KEY_LEFT, kHalf), 0) << "caret moves, published";
  EXPECT_EQ(CountTyping(KEY_BACKSPACE, kHalf), 0) << "erasing";
}

TEST_F(InputStringAllocations, PublishingATextOverAKilobyteAllocatesItsOneCopy) {
  StartCapture(/*useCaret=*/false, std::string(1500, 'x'));
  EXPECT_EQ(CountTyping(KEY_A, kCountedFrames), kCountedFrames) << "one publish a frame";
}

TEST_F(InputStringAllocations, FramesThatPublishNothingAllocateNothing) {
  StartCapture(/*useCaret=*/false);
  EXPECT_EQ(CountIdleFrames(kCountedFrames), 0) << "no key events";
  // A key that changes nothing: Escape has no character.
  EXPECT_EQ(CountTyping(0x01, kCountedFrames), 0) << "a key without an edit";
}

TEST_F(InputStringAllocations, PublishWithCaretAllocatesNothing) {
  StartCapture(/*useCaret=*/true);
  EXPECT_EQ(CountTyping(KEY_A, kCountedFrames), 0) << "typing";
  EXPECT_EQ(CountTyping(KEY_LEFT, kCountedFrames), 0) << "caret moves";
  EXPECT_EQ(CountTyping(KEY_BACKSPACE, kCountedFrames), 0) << "erasing";
  EXPECT_EQ(CountIdleFrames(kCountedFrames), 0) << "no key events";
}

TEST_F(InputStringAllocations, FinishingPublishesThePlainTextWithoutAllocating) {
  StartCapture(/*useCaret=*/true);
  // The end key publishes the text without its caret, whatever "Use Caret" says.
  EXPECT_EQ(CountTyping(KEY_ENTER, 1), 0);
  r.behavior->ActivateInput(IS_IN_ON);
  r.ctx.RunFrame(16.0f);
  r.behavior->ActivateInput(IS_IN_OFF);
  StartCounting();
  r.ctx.RunFrame(16.0f);
  EXPECT_EQ(StopCounting(), 0) << "\"Off\" during a capture";
}

// --- Scratch buffers ---------------------------------------------------------

// Every callback code, for every block: the scratch allocator has as many
// buffers out afterwards as before (none). Saving and loading goes through
// the load callback too.
TEST(ScratchBuffers, EveryCallbackGivesBackEveryBuffer) {
  const uint32_t codes[] = {CB_PRERESET, CB_CREATE,          CB_RESET,     CB_LOAD,
                            CB_EDITED,   CB_SETTINGS_EDITED, CB_POSTCREATE};
  for (const BlockCase& c : BlockCases()) {
    SCOPED_TRACE(c.name);
    Rig r(c.declaration);
    EXPECT_EQ(LuAllocator::Instance().ScratchBuffersOut(), 0) << "after create";
    c.setUp(r);
    for (uint32_t code : codes) {
      r.behavior->CallCallback(code);
      EXPECT_EQ(LuAllocator::Instance().ScratchBuffersOut(), 0) << "after code " << code;
    }
    std::string error;
    const TQSavedBehavior saved = r.ctx.SaveBehavior(r.behavior);
    ASSERT_EQ(r.ctx.LoadBehavior(r.behavior, saved, &error), TQ_OK) << error;
    EXPECT_EQ(LuAllocator::Instance().ScratchBuffersOut(), 0) << "after save and load";
    for (int frame = 0; frame < 4; ++frame) {
      c.drive(r, frame);
      r.ctx.RunFrame(16.0f);
    }
    EXPECT_EQ(LuAllocator::Instance().ScratchBuffersOut(), 0) << "after frames";
  }
}

// The Joystick Waiter is the block that borrows a buffer, to name its button
// outputs; an edit that names all 32 must still give it back.
TEST(ScratchBuffers, JoystickWaiterReturnsItsNameBufferForEveryLayout) {
  const char* layouts[] = {"0", "1", "4294967295", "2147483649"};
  for (const char* buttons : layouts) {
    SCOPED_TRACE(buttons);
    Rig r(CreateJoystickWaiterDeclaration);
    r.SetSetting(2, buttons);
    uint32_t mask = 0;
    r.behavior->GetLocalParameterValue(2, &mask);
    // "Joystick Idle", the two default axis outputs, one output per button.
    EXPECT_EQ(r.behavior->GetOutputCount(), 3 + __builtin_popcount(mask));
    EXPECT_EQ(LuAllocator::Instance().ScratchBuffersOut(), 0);
  }
}

}  // namespace
