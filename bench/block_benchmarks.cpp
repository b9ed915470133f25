// One behavior call of each block in a typical frame (a key held, a stick
// pushed, a word typed, the mouse still), beside two baselines:
//
// - "/baseline", the honest one: the block's own steps, the same source
//   compiled over plain data in place of pins and parameters (the same
//   reads of the input manager, the same rules, every setting and previous
//   value it reads and writes), with no engine checks. Before anything is timed the
//   benchmark runs the block and its baseline once from the same state and
//   stops with an error unless both give the same outcome: result, outputs
//   fired, values written, messages sent (type, receiver, sender and
//   frame). Both rows of a block check so, and each then times what it
//   checked: the block's row that instance, the baseline's row that state.
// - "/polling": what a user writes instead of the block, a hand-written
//   polling function computing the frame's answer straight from the device
//   snapshot, skipping what the block keeps (settings, previous values,
//   On/Off). No engine can bring a block near it; it is shown for scale.
//
// Baselines are noinline (the mappers' are in a source of their own), so
// the compiler cannot specialise them on the benchmark's constants.
//
// The block is called directly with the context a frame would hand it, on a
// snapshot the input manager took in a warm-up frame, so the figure is the
// block's own cost: its pin and parameter calls, the input manager's
// answers, its messages. Where a block sends messages, both sides drop the
// queue after each call, so neither measures a growing vector.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_rig.h"
#include "bench/mapper_baselines.h"
#include "bench/plain_view.h"
#include "blocks/blocks.h"
#include "blocks/flags_types.h"
#include "blocks/joystick/joystick_controller.h"
#include "blocks/joystick/joystick_mapper.h"
#include "blocks/joystick/joystick_waiter.h"
#include "blocks/keyboard/input_string.h"
#include "blocks/keyboard/key_event.h"
#include "blocks/keyboard/key_waiter.h"
#include "blocks/keyboard/keyboard_controller.h"
#include "blocks/keyboard/keyboard_mapper.h"
#include "blocks/keyboard/switch_on_key.h"
#include "blocks/keyboard/text_entry_buffer.h"
#include "blocks/keyboard/text_entry_keys.h"
#include "blocks/messages/joystick_messages.h"
#include "blocks/messages/mapping_table.h"
#include "blocks/mouse/mouse_common.h"
#include "blocks/mouse/mouse_waiter.h"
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

void KeyWaiterPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, PressSpace);
  const uint32_t key = KEY_Q;
  bool ended = false;
  for (auto _ : state) benchmark::DoNotOptimize(KeyWaiterBaseline(rig.Snapshot(), key, ended));
}

// --- Keyboard Controller -----------------------------------------------------

// The Keyboard Controller's keys in its test and send order, with its
// messages: the block's own table, so that the twin tests what it tests.
constexpr const auto& kKeyTable = KC_KEY_TABLE;

// Polling sends each message's number in the set as its type.
__attribute__((noinline)) int KeyboardControllerBaseline(const TQDeviceSnapshot& s,
                                                         TQObject* target, Outbox& out) {
  for (const KeyboardControllerKey& k : kKeyTable) {
    if (s.keys[k.scanCode]) out.push_back({k.message, target, target, 0});
  }
  return BR_AGAIN;
}

void HoldControllerKeys(BenchRig& rig) {
  rig.device.PressKey(KEY_NUMPAD_8);
  rig.device.PressKey(KEY_INSERT);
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

// The capture starts, then the next frame brings a press of A: the call a
// typing frame makes to the instance.
TQBehaviorContext StartTyping(BenchRig& rig, TQBehavior* b) {
  StartBlock(rig, b, nullptr, SetStartText);
  WarmUp(rig, TypeA);
  return rig.CallOf(b);
}

// Times call, the capture started over by restart every kRestartEvery calls.
template <typename Restart, typename Call>
void TimeTyping(benchmark::State& state, Restart restart, Call call) {
  int calls = 0;
  for (auto _ : state) {
    if (++calls == kRestartEvery) {
      calls = 0;
      restart();
    }
    benchmark::DoNotOptimize(call());
  }
}

void InputStringPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, TypeA);
  InputStringPlain plain;
  plain.text.reserve(1024);
  plain.published.reserve(1024);
  plain.text = kStartText;
  TimeTyping(
      state,
      [&] {
        plain.text = kStartText;
        plain.published.assign(plain.text);
      },
      [&] { return InputStringBaseline(rig.Snapshot(), plain); });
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

// The mouse still after the warm-up frame that moved it: every call reads
// the position, the wheel and three buttons, writes them back and finds no
// event. Nothing the host does is timed with the block.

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

void MouseWaiterPlainRun(benchmark::State& state) {
  BenchRig rig;
  WarmUp(rig, MoveMouse);
  MouseWaiterPlain plain;
  plain.position = rig.Snapshot().mouse.screen;
  for (auto _ : state) benchmark::DoNotOptimize(MouseWaiterBaseline(rig.Snapshot(), plain));
}

// --- Honest baselines --------------------------------------------------------
//
// Each block and its honest baseline are one pair: one instance, warmed up by
// a frame, and the baseline's plain state taken from it. Before anything is
// timed the block's call and the baseline run once each from that state, and
// the row stops with an error unless both did the same; then the block's row
// times the call on that very instance, and the baseline's row the baseline
// on that very state. The baseline is the block's own steps on the plain
// view (bench/plain_view.h).

// Which of a pair a row times: the block, the block observed (by an
// observer that overrides nothing, set on its context once the pair agrees),
// or the baseline.
enum class Side { kBlock, kObserved, kBaseline };

// Whether the row times the block; an observed row's observer is set.
bool TimesBlock(Side side, BenchRig& rig) {
  static PlainObserver plain;
  if (side == Side::kObserved) rig.ctx.SetObserver(&plain);
  return side != Side::kBaseline;
}

// What a call did, for comparing a block with its baseline.
struct Outcome {
  int result = 0;
  uint32_t fired = 0;           // bit per output
  std::vector<uint8_t> values;  // the output parameters' bytes, in order
  std::vector<TQMessage> messages;
};

bool SameMessages(const std::vector<TQMessage>& a, const std::vector<TQMessage>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].type != b[i].type || a[i].receiver != b[i].receiver || a[i].sender != b[i].sender ||
        a[i].frame != b[i].frame)
      return false;
  }
  return true;
}

std::string Describe(const Outcome& o) {
  std::string text = "result " + std::to_string(o.result) + ", fired " + std::to_string(o.fired) +
                     ", " + std::to_string(o.values.size()) + " value bytes, " +
                     std::to_string(o.messages.size()) + " messages";
  if (!o.messages.empty())
    text += " (the first of frame " + std::to_string(o.messages[0].frame) + ")";
  return text;
}

// The outcome of one call of the block: its outputs cleared first, its
// messages taken off the queue after.
template <int (*Function)(const TQBehaviorContext&)>
Outcome CallBlock(BenchRig& rig, const TQBehaviorContext& call) {
  TQBehavior* b = call.Behavior;
  for (int i = 0; i < b->GetOutputCount(); ++i) b->ActivateOutput(i, 0);
  rig.DropMessages();
  Outcome o;
  o.result = Function(call);
  for (int i = 0; i < b->GetOutputCount(); ++i) o.fired |= b->IsOutputActive(i) ? 1u << i : 0;
  for (int i = 0; i < b->GetOutputParameterCount(); ++i) {
    const auto* data = static_cast<const uint8_t*>(b->GetOutputParameterWriteDataPtr(i));
    const int size = b->GetOutputParameter(i)->GetOwnDataSize();
    o.values.insert(o.values.end(), data, data + size);
  }
  o.messages = rig.ctx.GetMessageManager()->Queue();
  rig.DropMessages();
  return o;
}

// Stops the benchmark unless the block and its baseline did the same.
bool Agree(benchmark::State& state, const Outcome& block, const Outcome& plain) {
  if (block.result == plain.result && block.fired == plain.fired && block.values == plain.values &&
      SameMessages(block.messages, plain.messages))
    return true;
  state.SkipWithError(("the baseline differs from the block: block " + Describe(block) +
                       "; baseline " + Describe(plain))
                          .c_str());
  return false;
}

// Runs the block's call and its baseline once each, from the same state,
// and stops unless both did the same: take(result) is what the baseline did,
// empty() empties its outbox.
template <int (*Function)(const TQBehaviorContext&), typename Baseline, typename Take,
          typename Empty>
bool CheckPair(benchmark::State& state, BenchRig& rig, const TQBehaviorContext& call,
               Baseline baseline, Take take, Empty empty) {
  const Outcome plain = take(baseline());
  empty();
  return Agree(state, CallBlock<Function>(rig, call), plain);
}

// Times the row's side of a checked pair. Where the block sends, the host
// empties the queue after each call as the baseline empties its outbox,
// without a call to find it each time.
template <int (*Function)(const TQBehaviorContext&), bool kSends, typename Baseline, typename Empty>
void TimeSide(benchmark::State& state, Side side, BenchRig& rig, const TQBehaviorContext& call,
              Baseline baseline, Empty empty) {
  if (TimesBlock(side, rig)) {
    std::vector<TQMessage>& queue = rig.ctx.GetMessageManager()->Queue();
    for (auto _ : state) {
      benchmark::DoNotOptimize(Function(call));
      if constexpr (kSends) queue.clear();
    }
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(baseline());
    if constexpr (kSends) empty();
  }
}

// For a block whose steps run on plain data (bench/plain_view.h): what the
// steps did, outputs fired, values written and messages sent.
template <const TQBlockShape& Shape>
Outcome PlainOutcome(int result, const PlainView<Shape>& plain) {
  Outcome o;
  o.result = result;
  o.fired = plain.Fired();
  o.values = plain.OutputBytes();
  o.messages = plain.Sent();
  return o;
}

// The timed block's call goes direct, as in a frame; a pair whose call would
// take the checked path times something else and stops.
template <const TQBlockShape& Shape>
bool GoesDirect(benchmark::State& state, const TQBehaviorContext& call) {
  if (TQDirectView<Shape>::Applies(call)) return true;
  state.SkipWithError("the block's call does not go direct");
  return false;
}

// Checks and times a block whose steps run on plain data; messages are sent
// in the call's frame.
template <int (*Function)(const TQBehaviorContext&), const TQBlockShape& Shape,
          int (*Honest)(PlainView<Shape>&), bool kSends = false>
void CheckAndTimeSteps(benchmark::State& state, Side side, BenchRig& rig,
                       const TQBehaviorContext& call, PlainView<Shape>& plain) {
  plain.SetFrame(call.FrameNumber);
  auto baseline = [&plain] { return Honest(plain); };
  auto take = [&plain](int result) { return PlainOutcome(result, plain); };
  auto empty = [&plain] { plain.ClearSent(); };
  if (!CheckPair<Function>(state, rig, call, baseline, take, empty)) return;
  if (!GoesDirect<Shape>(state, call)) return;
  TimeSide<Function, kSends>(state, side, rig, call, baseline, empty);
}

// Where the instance's values are, the plain view's are: every input,
// output and local parameter of the shape, byte for byte.
template <const TQBlockShape& Shape>
void TakeValues(TQBehavior* b, PlainView<Shape>& plain) {
  for (int i = 0; i < Shape.counts[0]; ++i)
    plain.PutBytes(0, i, b->GetInputParameterReadDataPtr(i));
  for (int i = 0; i < Shape.counts[1]; ++i)
    plain.PutBytes(1, i, b->GetOutputParameterWriteDataPtr(i));
  for (int i = 0; i < Shape.counts[2]; ++i)
    plain.PutBytes(2, i, b->GetLocalParameterReadDataPtr(i));
}

// --- Key Event: the block's own steps

__attribute__((noinline)) int KeyEventHonest(PlainView<KE_SHAPE>& plain) {
  return KeyEventSteps(plain);
}

void KeyEventPair(benchmark::State& state, Side side) {
  BenchRig rig;
  TQBehavior* b = rig.Make(CreateKeyEventDeclaration);
  const TQBehaviorContext call = StartBlock(
      rig, b, PressSpace, [](BenchRig&, TQBehavior* k) { BenchRig::SetKey(k, 0, KEY_SPACE); });
  PlainView<KE_SHAPE> plain(rig.ctx.GetInputManager());
  plain.Put(0, 0, uint32_t{KEY_SPACE});
  plain.Put(1, KE_PARAM_KEY_STATE, ReadOutput(b, KE_PARAM_KEY_STATE, int32_t{0}));
  CheckAndTimeSteps<KeyEvent, KE_SHAPE, KeyEventHonest>(state, side, rig, call, plain);
}

// --- Key Waiter: the block's own steps

__attribute__((noinline)) int KeyWaiterHonest(PlainView<KW_SHAPE>& plain) {
  return KeyWaiterSteps(plain);
}

void KeyWaiterPair(benchmark::State& state, Side side) {
  BenchRig rig;
  TQBehavior* b = rig.Make(CreateKeyWaiterDeclaration);
  const TQBehaviorContext call = StartBlock(
      rig, b, PressSpace, [](BenchRig&, TQBehavior* k) { BenchRig::SetKey(k, 0, KEY_Q); });
  PlainView<KW_SHAPE> plain(rig.ctx.GetInputManager());
  plain.SetInput(KW_IN_IN, true);
  TakeValues(b, plain);  // the key waited for
  CheckAndTimeSteps<KeyWaiter, KW_SHAPE, KeyWaiterHonest>(state, side, rig, call, plain);
}

// --- Switch On Key: the block's own steps

__attribute__((noinline)) int SwitchOnKeyHonest(PlainView<SK_SHAPE>& plain) {
  return SwitchOnKeySteps(plain);
}

void SwitchOnKeyPair(benchmark::State& state, Side side) {
  BenchRig rig;
  TQBehavior* b = rig.Make(CreateSwitchOnKeyDeclaration);
  const TQBehaviorContext call = StartBlock(rig, b, PressSpace, SetSwitchKeys);
  PlainView<SK_SHAPE> plain(rig.ctx.GetInputManager());
  plain.Put(0, 0, uint32_t{KEY_SPACE});
  plain.Put(0, 1, uint32_t{KEY_ENTER});
  CheckAndTimeSteps<SwitchOnKey, SK_SHAPE, SwitchOnKeyHonest>(state, side, rig, call, plain);
}

// --- Input String: the block's own steps

__attribute__((noinline)) int InputStringHonest(PlainView<IS_SHAPE>& plain) {
  return InputStringSteps(plain);
}

// The bytes the plain view's held values point at.
struct InputStringBytes {
  std::vector<char> text;         // the text local, Max Size + 2 bytes
  std::vector<char> resetString;  // "Reset String"
};

// The block's state after its warm-up frame, read once from the instance:
// settings, caret and active mark, the text, "Reset String", "End Key",
// "String" (with the room the block's has) and "Key".
void PutInputStringState(TQBehavior* b, PlainView<IS_SHAPE>& plain, InputStringBytes& bytes) {
  for (int i = 0; i <= IS_LOCAL_ACTIVE; ++i) {
    if (i == IS_LOCAL_TEXT) continue;
    int32_t value = 0;
    b->GetLocalParameterValue(i, &value);
    plain.Put(2, i, value);
  }
  const auto* text = static_cast<const char*>(b->GetLocalParameterReadDataPtr(IS_LOCAL_TEXT));
  bytes.text.assign(text, text + b->GetLocalParameterDataSize(IS_LOCAL_TEXT));
  plain.SetHeld(2, IS_LOCAL_TEXT, bytes.text.data(), static_cast<uint32_t>(bytes.text.size()));
  const auto* reset =
      static_cast<const char*>(b->GetInputParameterReadDataPtr(IS_PIN_RESET_STRING));
  bytes.resetString.assign(reset, reset + b->GetInputParameterDataSize(IS_PIN_RESET_STRING));
  plain.SetHeld(0, IS_PIN_RESET_STRING, bytes.resetString.data(),
                static_cast<uint32_t>(bytes.resetString.size()));
  uint32_t key = 0;
  b->GetInputParameterValue(IS_PIN_END_KEY, &key);
  plain.Put(0, IS_PIN_END_KEY, key);
  const void* published = b->GetOutputParameterWriteDataPtr(IS_POUT_STRING);
  plain.HoldOut(IS_POUT_STRING, published,
                static_cast<uint32_t>(b->GetOutputParameter(IS_POUT_STRING)->GetOwnDataSize()),
                1024);
  b->GetOutputParameterValue(IS_POUT_KEY, &key);
  plain.Put(1, IS_POUT_KEY, key);
}

// The block types a key each call, started over from "Reset String" every
// kRestartEvery calls; its baseline the same.
void InputStringPair(benchmark::State& state, Side side) {
  BenchRig rig;
  TQBehavior* b = rig.Make(CreateInputStringDeclaration);
  const TQBehaviorContext call = StartTyping(rig, b);
  PlainView<IS_SHAPE> plain(rig.ctx.GetInputManager());
  InputStringBytes bytes;
  PutInputStringState(b, plain, bytes);
  auto baseline = [&plain] { return InputStringHonest(plain); };
  auto take = [&plain](int result) { return PlainOutcome(result, plain); };
  if (!CheckPair<InputString>(state, rig, call, baseline, take, [] {})) return;
  if (plain.HandedOver()) {
    state.SkipWithError("the plain text could not be edited as it lies");
    return;
  }
  if (!GoesDirect<IS_SHAPE>(state, call)) return;
  if (TimesBlock(side, rig)) {
    TimeTyping(
        state, [b] { b->ActivateInput(IS_IN_ON); }, [&call] { return InputString(call); });
    return;
  }
  TimeTyping(
      state, [&plain] { plain.SetInput(IS_IN_ON, true); }, baseline);
}

// --- Get Mouse Position, Get Mouse Displacement: the blocks' own steps

__attribute__((noinline)) int MousePositionHonest(PlainView<MOUSE_POSITION_SHAPE>& plain) {
  return MousePositionSteps(plain);
}

__attribute__((noinline)) int MouseDisplacementHonest(PlainView<MOUSE_DISPLACEMENT_SHAPE>& plain) {
  return MouseDisplacementSteps(plain);
}

template <int (*Function)(const TQBehaviorContext&), const TQBlockShape& Shape,
          int (*Honest)(PlainView<Shape>&)>
void MouseReaderPair(benchmark::State& state, Side side, TQDeclarationFunction declaration) {
  BenchRig rig;
  TQBehavior* b = rig.Make(declaration);
  const TQBehaviorContext call = StartBlock(rig, b, MoveMouse, nullptr);
  PlainView<Shape> plain(rig.ctx.GetInputManager());
  plain.SetInput(MOUSE_READER_IN_IN, true);
  CheckAndTimeSteps<Function, Shape, Honest>(state, side, rig, call, plain);
}

void MousePositionPair(benchmark::State& state, Side side) {
  MouseReaderPair<MousePosition, MOUSE_POSITION_SHAPE, MousePositionHonest>(
      state, side, CreateMousePositionDeclaration);
}

void MouseDisplacementPair(benchmark::State& state, Side side) {
  MouseReaderPair<MouseDisplacement, MOUSE_DISPLACEMENT_SHAPE, MouseDisplacementHonest>(
      state, side, CreateMouseDisplacementDeclaration);
}

// --- Mouse Waiter: the block's own steps

__attribute__((noinline)) int MouseWaiterHonest(PlainView<MOUSE_WAITER_SHAPE>& plain) {
  return MouseWaiterSteps(plain);
}

void MouseWaiterPair(benchmark::State& state, Side side) {
  BenchRig rig;
  TQBehavior* b = rig.Make(CreateMouseWaiterDeclaration);
  const TQBehaviorContext call = StartBlock(rig, b, MoveMouse, nullptr);
  PlainView<MOUSE_WAITER_SHAPE> plain(rig.ctx.GetInputManager());
  plain.SetRenderContext(rig.ctx.GetPlayerRenderContext());
  // The settings' defaults, and the readings where the warm-up frame left them.
  plain.Put(2, MW_LOCAL_STAY_ACTIVE, int32_t{1});
  plain.Put(2, MW_LOCAL_OUTPUTS, uint32_t{0xFF});  // every event
  plain.Put(2, MW_LOCAL_INSIDE_WINDOW_ONLY, int32_t{0});
  plain.Put(1, MW_POUT_POSITION, ReadOutput(b, MW_POUT_POSITION, LuVector2{0, 0}));
  plain.Put(1, MW_POUT_WHEEL, ReadOutput(b, MW_POUT_WHEEL, 0.0f));
  for (int pout : {MW_POUT_LEFT, MW_POUT_MIDDLE, MW_POUT_RIGHT})
    plain.Put(1, pout, ReadOutput(b, pout, int32_t{0}));
  CheckAndTimeSteps<MouseWaiter, MOUSE_WAITER_SHAPE, MouseWaiterHonest>(state, side, rig, call,
                                                                        plain);
}

// --- Joystick Waiter: the block's own steps

__attribute__((noinline)) int JoystickWaiterHonest(PlainView<JOYSTICK_WAITER_SHAPE>& plain) {
  return JoystickWaiterSteps(plain);
}

void JoystickWaiterPair(benchmark::State& state, Side side) {
  BenchRig rig;
  TQBehavior* b = rig.Make(CreateJoystickWaiterDeclaration);
  const TQBehaviorContext call = StartBlock(rig, b, PushStick, nullptr);
  PlainView<JOYSTICK_WAITER_SHAPE> plain(rig.ctx.GetInputManager());
  plain.SetOwner(rig.owner);
  plain.SetInput(JW_IN_ON, true);
  TakeValues(b, plain);  // the settings' defaults, the warm-up frame's readings
  CheckAndTimeSteps<JoystickWaiter, JOYSTICK_WAITER_SHAPE, JoystickWaiterHonest>(state, side, rig,
                                                                                 call, plain);
}

// --- The controllers and the mappers: the blocks' own steps (the mappers'
// built as the mappers are, bench/mapper_baselines.cpp), on a table of the
// block's in a held local

// The block's state on plain data: its owner and target, every fixed-size
// value, and the bytes of its table local, copied into table.
template <const TQBlockShape& Shape>
void TakeWithTable(BenchRig& rig, TQBehavior* b, PlainView<Shape>& plain, int tableLocal,
                   std::vector<uint8_t>& table) {
  plain.SetOwner(rig.owner);
  plain.SetTarget(rig.target);
  TakeValues(b, plain);
  const auto* bytes = static_cast<const uint8_t*>(b->GetLocalParameterReadDataPtr(tableLocal));
  table.assign(bytes, bytes + b->GetLocalParameterDataSize(tableLocal));
  plain.SetHeld(2, tableLocal, table.data(), static_cast<uint32_t>(table.size()));
}

template <int (*Function)(const TQBehaviorContext&), const TQBlockShape& Shape,
          int (*Honest)(PlainView<Shape>&)>
void TablePair(benchmark::State& state, Side side, TQDeclarationFunction declaration,
               int tableLocal, DeviceSetup device, InstanceSetup instance) {
  BenchRig rig;
  TQBehavior* b = rig.Make(declaration);
  const TQBehaviorContext call = StartBlock(rig, b, device, instance);
  PlainView<Shape> plain(rig.ctx.GetInputManager());
  std::vector<uint8_t> table;
  TakeWithTable(rig, b, plain, tableLocal, table);
  CheckAndTimeSteps<Function, Shape, Honest, true>(state, side, rig, call, plain);
}

__attribute__((noinline)) int JoystickControllerHonest(PlainView<JC_SHAPE>& plain) {
  return JoystickControllerSteps(plain);
}

__attribute__((noinline)) int KeyboardControllerHonest(PlainView<KC_SHAPE>& plain) {
  return KeyboardControllerSteps(plain);
}

void JoystickControllerPair(benchmark::State& state, Side side) {
  TablePair<JoystickController, JC_SHAPE, JoystickControllerHonest>(
      state, side, CreateJoystickControllerDeclaration, JC_LOCAL_MESSAGES, PushStick, nullptr);
}

void KeyboardControllerPair(benchmark::State& state, Side side) {
  TablePair<KeyboardController, KC_SHAPE, KeyboardControllerHonest>(
      state, side, CreateKeyboardControllerDeclaration, KC_LOCAL_MESSAGES, HoldControllerKeys,
      nullptr);
}

void JoystickMapperPair(benchmark::State& state, Side side) {
  TablePair<JoystickMapper, JM_SHAPE, JoystickMapperHonest>(
      state, side, CreateJoystickMapperDeclaration, MAPPER_TABLE_LOCAL, PushStick,
      BindStickCommands);
}

void KeyboardMapperPair(benchmark::State& state, Side side) {
  TablePair<KeyboardMapper, KM_SHAPE, KeyboardMapperHonest>(
      state, side, CreateKeyboardMapperDeclaration, MAPPER_TABLE_LOCAL, PressSpace, BindKeys);
}

// --- Registration, in registry order -----------------------------------------

struct BlockBenchmark {
  const char* name;
  void (*pair)(benchmark::State&, Side);  // the block and its honest baseline
  void (*polling)(benchmark::State&);
};

const BlockBenchmark kBlockBenchmarks[] = {
    {"Joystick Controller", JoystickControllerPair, JoystickControllerPlainRun},
    {"Joystick Mapper", JoystickMapperPair, JoystickMapperPlainRun},
    {"Joystick Waiter", JoystickWaiterPair, JoystickWaiterPlainRun},
    {"Key Event", KeyEventPair, KeyEventPlainRun},
    {"Key Waiter", KeyWaiterPair, KeyWaiterPlainRun},
    {"Keyboard Controller", KeyboardControllerPair, KeyboardControllerPlainRun},
    {"Keyboard Mapper", KeyboardMapperPair, KeyboardMapperPlainRun},
    {"Switch On Key", SwitchOnKeyPair, SwitchOnKeyPlainRun},
    {"Input String", InputStringPair, InputStringPlainRun},
    {"Get Mouse Position", MousePositionPair, MousePositionPlainRun},
    {"Get Mouse Displacement", MouseDisplacementPair, MouseDisplacementPlainRun},
    {"Mouse Waiter", MouseWaiterPair, MouseWaiterPlainRun},
};

[[maybe_unused]] const bool kRegistered = [] {
  for (const BlockBenchmark& b : kBlockBenchmarks) {
    FastestOfTen(RegisterRow(std::string(b.name) + kBlockSuffix, b.pair, Side::kBlock));
    FastestOfTen(
        RegisterRow(std::string(b.name) + kObservedSuffix + kBlockSuffix, b.pair, Side::kObserved));
    FastestOfTen(RegisterRow(std::string(b.name) + kBaselineSuffix, b.pair, Side::kBaseline));
    RegisterShortRow(std::string(b.name) + kPollingSuffix, b.polling);
  }
  return true;
}();

}  // namespace
