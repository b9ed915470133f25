// One behavior call of each block in a typical frame (a key held, a stick
// pushed, a word typed, the mouse moving), beside a baseline: a plain
// function that computes the same outcome straight from the device snapshot,
// its state in a plain struct, with no engine between.
//
// The block is called directly with the context a frame would hand it, on a
// snapshot the input manager took in a warm-up frame, so the figure is the
// block's own cost: its pin and parameter calls, the input manager's
// answers, its messages. Where a block sends messages, both sides drop the
// queue after each call, so neither measures a growing vector.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_rig.h"
#include "blocks/blocks.h"
#include "blocks/messages/mapping_table.h"
#include "engine/key_codes.h"

namespace {

// A message as a baseline sends it: the same record the engine queues.
using Outbox = std::vector<TQMessage>;

Outbox MakeOutbox() {
  Outbox out;
  out.reserve(64);
  return out;
}

// --- Typical frames ----------------------------------------------------------

// The stick pushed left past the threshold, button 1 held.
void PushStick(BenchRig& rig) {
  TQJoystickSnapshot* stick = rig.device.Joystick(0);
  stick->attached = true;
  stick->position = LuVector3{-0.8f, 0.1f, 0.0f};
  stick->buttons = 0x1;
}

void PressSpace(BenchRig& rig) { rig.device.PressKey(KEY_SPACE); }

// --- The block side ----------------------------------------------------------

// What a benchmark sets before its warm-up frame: the device (the baseline
// takes the same, so both read one snapshot) and the instance's parameters.
using DeviceSetup = void (*)(BenchRig&);
using InstanceSetup = void (*)(BenchRig&, TQBehavior*);

// Sets the instance and the device up, starts the instance ("On") and runs
// the warm-up frame; the call a frame would make to it.
TQBehaviorContext StartBlock(BenchRig& rig, TQBehavior* b, DeviceSetup device,
                             InstanceSetup instance) {
  if (instance) instance(rig, b);
  if (device) device(rig);
  b->ActivateInput(0);
  rig.Frame();
  return rig.CallOf(b);
}

// Times one behavior call of a warm instance. Where the block sends
// messages, they are dropped after each call.
template <int (*Function)(const TQBehaviorContext&), bool kSends = false>
void TimeBlock(benchmark::State& state, TQDeclarationFunction declaration, DeviceSetup device,
               InstanceSetup instance = nullptr) {
  BenchRig rig;
  const TQBehaviorContext call = StartBlock(rig, rig.Make(declaration), device, instance);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Function(call));
    if constexpr (kSends) rig.DropMessages();
  }
}

// The baseline's snapshot: the same device, one frame.
void WarmUp(BenchRig& rig, DeviceSetup device) {
  device(rig);
  rig.Frame();
}

// --- Joystick Controller -----------------------------------------------------

struct JoystickControllerPlain {
  int joystick = 0;
  LuVector3 sensitivity{0.5f, 0.5f, 0.5f};
  int32_t identifiers[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  LuVector3 position;  // the output parameter
};

__attribute__((noinline)) int JoystickControllerBaseline(const TQDeviceSnapshot& s,
                                                         JoystickControllerPlain& p,
                                                         TQObject* target, Outbox& out) {
  const TQJoystickSnapshot& stick = s.joysticks[static_cast<size_t>(p.joystick)];
  if (!stick.attached) return BR_GENERIC_ERROR;
  for (int n = 0; n < 6; ++n) {
    if (stick.buttons & (1u << n)) out.push_back({p.identifiers[4 + n], target, nullptr, 0});
  }
  if (stick.position.y < -p.sensitivity.y) out.push_back({p.identifiers[2], target, nullptr, 0});
  if (stick.position.y > p.sensitivity.y) out.push_back({p.identifiers[3], target, nullptr, 0});
  if (stick.position.x < -p.sensitivity.x) out.push_back({p.identifiers[0], target, nullptr, 0});
  if (stick.position.x > p.sensitivity.x) out.push_back({p.identifiers[1], target, nullptr, 0});
  p.position = stick.position;
  return BR_AGAIN;
}

void JoystickControllerBlock(benchmark::State& state) {
  TimeBlock<JoystickController, true>(state, CreateJoystickControllerDeclaration, PushStick);
}

void JoystickControllerPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, PushStick);
  JoystickControllerPlain plain;
  Outbox out = MakeOutbox();
  for (auto _ : state) {
    benchmark::DoNotOptimize(JoystickControllerBaseline(rig.Snapshot(), plain, rig.target, out));
    out.clear();
  }
}

// --- Joystick Mapper ---------------------------------------------------------

struct Binding {
  int32_t command;
  int32_t message;
};

struct JoystickMapperPlain {
  int joystick = 0;
  LuVector3 sensitivity{0.5f, 0.5f, 0.5f};
  Binding bindings[4] = {{JOYSTICK_COMMAND_UP, 0},
                         {JOYSTICK_COMMAND_DOWN, 1},
                         {JOYSTICK_COMMAND_LEFT, 2},
                         {JOYSTICK_COMMAND_BUTTON1, 3}};
  LuVector3 position;
};

bool MapperCommandHolds(int32_t code, const LuVector3& position, const LuVector3& sensitivity,
                        uint32_t buttons) {
  switch (code) {
    case JOYSTICK_COMMAND_UP:
      return position.y < -sensitivity.y;
    case JOYSTICK_COMMAND_DOWN:
      return position.y > sensitivity.y;
    case JOYSTICK_COMMAND_LEFT:
      return position.x < -sensitivity.x;
    case JOYSTICK_COMMAND_RIGHT:
      return position.x > sensitivity.x;
    default:
      return (buttons >> ((static_cast<uint32_t>(code) - JOYSTICK_COMMAND_BUTTON1) & 31u)) & 1u;
  }
}

__attribute__((noinline)) int JoystickMapperBaseline(const TQDeviceSnapshot& s,
                                                     JoystickMapperPlain& p, TQObject* target,
                                                     TQObject* owner, Outbox& out) {
  const TQJoystickSnapshot& stick = s.joysticks[static_cast<size_t>(p.joystick)];
  for (const Binding& binding : p.bindings) {
    if (MapperCommandHolds(binding.command, stick.position, p.sensitivity, stick.buttons)) {
      out.push_back({binding.message, target, owner, 0});
    }
  }
  p.position = stick.position;
  return BR_AGAIN;
}

void BindStickCommands(BenchRig& /*rig*/, TQBehavior* b) {
  BenchRig::WriteBindings(b, {{JOYSTICK_COMMAND_UP, "Up"},
                              {JOYSTICK_COMMAND_DOWN, "Down"},
                              {JOYSTICK_COMMAND_LEFT, "Left"},
                              {JOYSTICK_COMMAND_BUTTON1, "Fire"}});
}

void JoystickMapperBlock(benchmark::State& state) {
  TimeBlock<JoystickMapper, true>(state, CreateJoystickMapperDeclaration, PushStick,
                                  BindStickCommands);
}

void JoystickMapperPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, PushStick);
  JoystickMapperPlain plain;
  Outbox out = MakeOutbox();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        JoystickMapperBaseline(rig.Snapshot(), plain, rig.target, rig.owner, out));
    out.clear();
  }
}

// --- Joystick Waiter ---------------------------------------------------------

// The default layout: "Joystick Idle", "Axis X Moved", "Axis Y Moved",
// "Button 1 Pressed"; the sliders and the point of view relative.
struct JoystickWaiterPlain {
  int joystick = 0;
  LuVector3 sensitivity{0.5f, 0.1f, 0.5f};
  LuVector3 position, rotation;  // previous readings, as the output parameters hold them
  LuVector2 sliders;
  float pointOfView = -1.0f;
  uint32_t fired = 0;  // bit per output
};

__attribute__((noinline)) int JoystickWaiterBaseline(const TQDeviceSnapshot& s,
                                                     JoystickWaiterPlain& p) {
  const TQJoystickSnapshot& stick = s.joysticks[static_cast<size_t>(p.joystick)];
  if (!stick.attached) return BR_GENERIC_ERROR;
  p.position = stick.position;
  p.rotation = stick.rotation;
  p.sliders = stick.sliders;
  p.pointOfView = stick.pointOfView;
  uint32_t fired = 0;
  if (std::fabs(stick.position.x) > p.sensitivity.x) fired |= 1u << 1;
  if (std::fabs(stick.position.y) > p.sensitivity.x) fired |= 1u << 2;
  if (stick.buttons & 1u) fired |= 1u << 3;
  if (!fired) fired = 1u;
  p.fired |= fired;
  return BR_AGAIN;
}

void JoystickWaiterBlock(benchmark::State& state) {
  TimeBlock<JoystickWaiter>(state, CreateJoystickWaiterDeclaration, PushStick);
}

void JoystickWaiterPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, PushStick);
  JoystickWaiterPlain plain;
  for (auto _ : state) benchmark::DoNotOptimize(JoystickWaiterBaseline(rig.Snapshot(), plain));
}

// --- Key Event ---------------------------------------------------------------

struct KeyEventPlain {
  uint32_t keys[1] = {KEY_SPACE};
  int32_t state = 1;  // "Key State": the combination was held last frame
  bool pressed = false, released = false;
};

__attribute__((noinline)) int KeyEventBaseline(const TQDeviceSnapshot& s, KeyEventPlain& p) {
  bool held = true;
  for (uint32_t key : p.keys) {
    if (key >= 256 || !s.keys[key]) {
      held = false;
      break;
    }
  }
  if (held && !p.state) {
    p.state = 1;
    p.pressed = true;
  } else if (!held && p.state) {
    p.state = 0;
    p.released = true;
  }
  return BR_AGAIN;
}

void KeyEventBlock(benchmark::State& state) {
  TimeBlock<KeyEvent>(state, CreateKeyEventDeclaration, PressSpace,
                      [](BenchRig&, TQBehavior* b) { BenchRig::SetKey(b, 0, KEY_SPACE); });
}

void KeyEventPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, PressSpace);
  KeyEventPlain plain;
  for (auto _ : state) benchmark::DoNotOptimize(KeyEventBaseline(rig.Snapshot(), plain));
}

// --- Key Waiter --------------------------------------------------------------

// Waiting: the key is not down yet.
__attribute__((noinline)) int KeyWaiterBaseline(const TQDeviceSnapshot& s, const uint32_t& key,
                                                bool& ended) {
  if (key >= 256 || !s.keys[key]) return BR_AGAIN;
  ended = true;
  return BR_DONE;
}

void KeyWaiterBlock(benchmark::State& state) {
  TimeBlock<KeyWaiter>(state, CreateKeyWaiterDeclaration, PressSpace,
                       [](BenchRig&, TQBehavior* b) { BenchRig::SetKey(b, 0, KEY_Q); });
}

void KeyWaiterPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, PressSpace);
  const uint32_t key = KEY_Q;
  bool ended = false;
  for (auto _ : state) benchmark::DoNotOptimize(KeyWaiterBaseline(rig.Snapshot(), key, ended));
}

// --- Keyboard Controller -----------------------------------------------------

struct KeyMessage {
  uint32_t key;
  int32_t message;
};

constexpr KeyMessage kControllerKeys[] = {
    {KEY_INSERT, 4},    {KEY_HOME, 5},     {KEY_PAGE_UP, 6},  {KEY_DELETE, 7},   {KEY_END, 8},
    {KEY_PAGE_DOWN, 9}, {KEY_NUMPAD_8, 2}, {KEY_NUMPAD_2, 3}, {KEY_NUMPAD_4, 0}, {KEY_NUMPAD_6, 1},
};

__attribute__((noinline)) int KeyboardControllerBaseline(const TQDeviceSnapshot& s,
                                                         TQObject* target, Outbox& out) {
  for (const KeyMessage& k : kControllerKeys) {
    if (s.keys[k.key]) out.push_back({k.message, target, target, 0});
  }
  return BR_AGAIN;
}

void HoldControllerKeys(BenchRig& rig) {
  rig.device.PressKey(KEY_NUMPAD_8);
  rig.device.PressKey(KEY_INSERT);
}

void KeyboardControllerBlock(benchmark::State& state) {
  TimeBlock<KeyboardController, true>(state, CreateKeyboardControllerDeclaration,
                                      HoldControllerKeys);
}

void KeyboardControllerPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, HoldControllerKeys);
  Outbox out = MakeOutbox();
  for (auto _ : state) {
    benchmark::DoNotOptimize(KeyboardControllerBaseline(rig.Snapshot(), rig.target, out));
    out.clear();
  }
}

// --- Keyboard Mapper ---------------------------------------------------------

struct KeyboardMapperPlain {
  Binding bindings[4] = {{static_cast<int32_t>(KEY_NUMPAD_8), 0},
                         {static_cast<int32_t>(KEY_NUMPAD_2), 1},
                         {static_cast<int32_t>(KEY_NUMPAD_4), 2},
                         {static_cast<int32_t>(KEY_SPACE), 3}};
};

__attribute__((noinline)) int KeyboardMapperBaseline(const TQDeviceSnapshot& s,
                                                     const KeyboardMapperPlain& p, TQObject* target,
                                                     TQObject* owner, Outbox& out) {
  for (const Binding& binding : p.bindings) {
    const int32_t code = binding.command;
    if (code >= 0 && code < 256 && s.keys[static_cast<size_t>(code)]) {
      out.push_back({binding.message, target, owner, 0});
    }
  }
  return BR_AGAIN;
}

void BindKeys(BenchRig& /*rig*/, TQBehavior* b) {
  BenchRig::WriteBindings(b, {{static_cast<int32_t>(KEY_NUMPAD_8), "Up"},
                              {static_cast<int32_t>(KEY_NUMPAD_2), "Down"},
                              {static_cast<int32_t>(KEY_NUMPAD_4), "Left"},
                              {static_cast<int32_t>(KEY_SPACE), "Jump"}});
}

void KeyboardMapperBlock(benchmark::State& state) {
  TimeBlock<KeyboardMapper, true>(state, CreateKeyboardMapperDeclaration, PressSpace, BindKeys);
}

void KeyboardMapperPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, PressSpace);
  KeyboardMapperPlain plain;
  Outbox out = MakeOutbox();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        KeyboardMapperBaseline(rig.Snapshot(), plain, rig.target, rig.owner, out));
    out.clear();
  }
}

// --- Switch On Key -----------------------------------------------------------

struct SwitchOnKeyPlain {
  uint32_t keys[2] = {KEY_SPACE, KEY_ENTER};
  uint32_t fired = 0;
};

__attribute__((noinline)) int SwitchOnKeyBaseline(const TQDeviceSnapshot& s, SwitchOnKeyPlain& p) {
  for (int i = 0; i < 2; ++i) {
    const uint32_t key = p.keys[i];
    if (key < 256 && s.keys[key]) p.fired |= 1u << i;
  }
  return BR_AGAIN;
}

void SetSwitchKeys(BenchRig& /*rig*/, TQBehavior* b) {
  BenchRig::SetKey(b, 0, KEY_SPACE);
  BenchRig::SetKey(b, 1, KEY_ENTER);
}

void SwitchOnKeyBlock(benchmark::State& state) {
  TimeBlock<SwitchOnKey>(state, CreateSwitchOnKeyDeclaration, PressSpace, SetSwitchKeys);
}

void SwitchOnKeyPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, PressSpace);
  SwitchOnKeyPlain plain;
  for (auto _ : state) benchmark::DoNotOptimize(SwitchOnKeyBaseline(rig.Snapshot(), plain));
}

// --- Input String ------------------------------------------------------------

// A word being typed: each call takes one key press from the frame's buffer
// and publishes the text. Every kRestartEvery calls the capture starts over
// from "Reset String", so the text stays between 16 and 16 + kRestartEvery
// characters on both sides.
constexpr int kRestartEvery = 256;
constexpr const char* kStartText = "a word is typed:";

struct InputStringPlain {
  std::string text;       // with the caret at its end
  std::string published;  // "String"
  uint32_t lastKey = 0;   // "Key"
  bool updated = false;
};

__attribute__((noinline)) int InputStringBaseline(const TQDeviceSnapshot& s, InputStringPlain& p) {
  bool changed = false;
  for (const TQKeyEvent& event : s.keyEvents) {
    if (!event.pressed) continue;
    p.lastKey = event.code;
    if (event.code == KEY_ENTER || event.code == KEY_NUMPAD_ENTER) return BR_DONE;
    const char c = LuScanCodeToAscii(event.code, s.keys.data());
    if (c == 0 || c == 0x1B || p.text.size() >= 512) continue;
    p.text.push_back(c);
    changed = true;
  }
  if (changed) {
    p.published.assign(p.text);
    p.updated = true;
  }
  return BR_AGAIN;
}

void TypeA(BenchRig& rig) {
  rig.device.PressKey(KEY_A);
  rig.device.ReleaseKey(KEY_A);
}

void SetStartText(BenchRig& /*rig*/, TQBehavior* b) {
  BenchRig::SetText(b->GetInputParameter(0), kStartText);
  BenchRig::SetSetting(b, 1, "FALSE");  // no repetition: only the typed key
}

void InputStringBlock(benchmark::State& state) {
  BenchRig rig;
  TQBehavior* b = rig.Make(CreateInputStringDeclaration);
  StartBlock(rig, b, nullptr, SetStartText);  // the capture starts
  WarmUp(rig, TypeA);                         // the next frame brings a press of A
  const TQBehaviorContext call = rig.CallOf(b);
  int calls = 0;
  for (auto _ : state) {
    if (++calls == kRestartEvery) {
      calls = 0;
      b->ActivateInput(0);
    }
    benchmark::DoNotOptimize(InputString(call));
  }
}

void InputStringPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, TypeA);
  InputStringPlain plain;
  plain.text.reserve(1024);
  plain.published.reserve(1024);
  plain.text = kStartText;
  int calls = 0;
  for (auto _ : state) {
    if (++calls == kRestartEvery) {
      calls = 0;
      plain.text = kStartText;
      plain.published.assign(plain.text);
    }
    benchmark::DoNotOptimize(InputStringBaseline(rig.Snapshot(), plain));
  }
}

// --- Get Mouse Position, Get Mouse Displacement ------------------------------

struct MouseReading {
  int32_t x = 0, y = 0;
  LuVector2 vector;
  bool out = false;
};

__attribute__((noinline)) int MousePositionBaseline(const TQDeviceSnapshot& s, bool windowed,
                                                    MouseReading& r) {
  const LuVector2 position = windowed ? s.mouse.window : s.mouse.screen;
  r.out = true;
  r.x = static_cast<int32_t>(position.x);
  r.y = static_cast<int32_t>(position.y);
  r.vector = position;
  return BR_DONE;
}

__attribute__((noinline)) int MouseDisplacementBaseline(const TQDeviceSnapshot& s,
                                                        MouseReading& r) {
  r.out = true;
  r.x = static_cast<int32_t>(s.mouse.relative.x);
  r.y = static_cast<int32_t>(s.mouse.relative.y);
  r.vector = LuVector2{s.mouse.relative.x, s.mouse.relative.y};
  return BR_DONE;
}

void MoveMouse(BenchRig& rig) {
  rig.device.SetMousePosition(300.0f, 200.0f);
  rig.device.MoveMouse(4.0f, -2.0f);
}

void MousePositionBlock(benchmark::State& state) {
  TimeBlock<MousePosition>(state, CreateMousePositionDeclaration, MoveMouse);
}

void MouseDisplacementBlock(benchmark::State& state) {
  TimeBlock<MouseDisplacement>(state, CreateMouseDisplacementDeclaration, MoveMouse);
}

void MousePositionPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, MoveMouse);
  MouseReading reading;
  const bool windowed = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MousePositionBaseline(rig.Snapshot(), windowed, reading));
  }
}

void MouseDisplacementPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, MoveMouse);
  MouseReading reading;
  for (auto _ : state) benchmark::DoNotOptimize(MouseDisplacementBaseline(rig.Snapshot(), reading));
}

// --- Mouse Waiter ------------------------------------------------------------

// The mouse moving: before each call the remembered position is set back to
// where the pointer was, on both sides, so every call sees a move and fires
// "Move". Buttons up, wheel still.
constexpr LuVector2 kBefore{296.0f, 202.0f};

struct MouseWaiterPlain {
  LuVector2 position;
  float wheel = 0;
  int32_t left = 0, middle = 0, right = 0;
  uint32_t outputs = 0xFF;  // every event
  uint32_t fired = 0;
};

__attribute__((noinline)) int MouseWaiterBaseline(const TQDeviceSnapshot& s, MouseWaiterPlain& p) {
  uint32_t events = 0;
  const LuVector2 now = s.mouse.screen;
  if (now.x != p.position.x || now.y != p.position.y) events |= 1;
  p.position = now;
  p.wheel = s.mouse.relative.z;
  if (p.wheel != 0.0f) events |= 128;
  const int32_t buttons[3] = {s.mouse.buttons[0], s.mouse.buttons[2], s.mouse.buttons[1]};
  int32_t* states[3] = {&p.left, &p.middle, &p.right};
  const uint32_t down[3] = {2, 32, 8};
  for (int i = 0; i < 3; ++i) {
    if (!*states[i] && buttons[i]) events |= down[i];
    if (*states[i] && !buttons[i]) events |= down[i] << 1;
    *states[i] = buttons[i];
  }
  p.fired |= events & p.outputs;
  return BR_AGAIN;
}

void MouseWaiterBlock(benchmark::State& state) {
  BenchRig rig;
  TQBehavior* b = rig.Make(CreateMouseWaiterDeclaration);
  const TQBehaviorContext call = StartBlock(rig, b, MoveMouse, nullptr);
  for (auto _ : state) {
    b->SetOutputParameterValue(0, &kBefore, sizeof(kBefore));
    benchmark::DoNotOptimize(MouseWaiter(call));
  }
}

void MouseWaiterPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, MoveMouse);
  MouseWaiterPlain plain;
  for (auto _ : state) {
    plain.position = kBefore;
    benchmark::DoNotOptimize(MouseWaiterBaseline(rig.Snapshot(), plain));
  }
}

// --- Registration, in registry order -----------------------------------------

struct BlockBenchmark {
  const char* name;
  void (*block)(benchmark::State&);
  void (*baseline)(benchmark::State&);
};

const BlockBenchmark kBlockBenchmarks[] = {
    {"Joystick Controller", JoystickControllerBlock, JoystickControllerPlainRun},
    {"Joystick Mapper", JoystickMapperBlock, JoystickMapperPlainRun},
    {"Joystick Waiter", JoystickWaiterBlock, JoystickWaiterPlainRun},
    {"Key Event", KeyEventBlock, KeyEventPlainRun},
    {"Key Waiter", KeyWaiterBlock, KeyWaiterPlainRun},
    {"Keyboard Controller", KeyboardControllerBlock, KeyboardControllerPlainRun},
    {"Keyboard Mapper", KeyboardMapperBlock, KeyboardMapperPlainRun},
    {"Switch On Key", SwitchOnKeyBlock, SwitchOnKeyPlainRun},
    {"Input String", InputStringBlock, InputStringPlainRun},
    {"Get Mouse Position", MousePositionBlock, MousePositionPlainRun},
    {"Get Mouse Displacement", MouseDisplacementBlock, MouseDisplacementPlainRun},
    {"Mouse Waiter", MouseWaiterBlock, MouseWaiterPlainRun},
};

[[maybe_unused]] const bool kRegistered = [] {
  for (const BlockBenchmark& b : kBlockBenchmarks) {
    benchmark::RegisterBenchmark((std::string(b.name) + kBlockSuffix).c_str(), b.block);
    benchmark::RegisterBenchmark((std::string(b.name) + kBaselineSuffix).c_str(), b.baseline);
  }
  return true;
}();

}  // namespace
