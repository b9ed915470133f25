// The input manager's frame: one report per frame from the device, made
// consistent by the rules of input_manager.h, kept as the snapshot that
// answers the blocks' questions, and keyboard repetition.
//
// Repetition, while it is on: the key pressed last follows its press with
// repeated press events, the first once it has been held for the repeat delay,
// then one each repeat interval. Held time is frame time, counted from the
// frame that brought the press (that frame's own time not included), so a
// replayed timeline repeats in the same frames every time. A long frame adds
// every repeat that fell in it, up to kMaxRepeatsPerFrame; beyond that the
// rest are dropped and a fresh interval starts, so a stalled frame can neither
// flood the buffer nor grow it. Releasing the key, pressing any key (the same
// one again after a release included) or turning repetition off starts over.
// The key is followed while repetition is off as well, so a key still held
// when it is turned on repeats the delay after that.
//
// The report's and the snapshot's event vectors keep their capacity from
// frame to frame, so after the first frames an update allocates nothing.
#include "engine/input_manager.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kKeyEventReserve = 64;
constexpr unsigned char kKeyHeld = 0x80;
constexpr int kMaxRepeatsPerFrame = 32;
constexpr float kMinRepeatIntervalMs = 1.0f;

bool IsKeyCode(uint32_t code) { return code < 256; }

}  // namespace

TQInputManager::TQInputManager() : TQBaseManager(INPUT_MANAGER_GUID, "Input Manager") {
  snapshot_.keyEvents.reserve(kKeyEventReserve);
  report_.keyEvents.reserve(kKeyEventReserve);
}

// --- plug-in side ------------------------------------------------------------

void TQInputManager::EnableKeyboardRepetition(bool on) {
  if (!on) RestartRepeatTiming();
  repetition_ = on;
}

// --- host side ---------------------------------------------------------------

void TQInputManager::SetRepetitionTiming(float delayMs, float intervalMs) {
  // std::max with the bound first also turns a NaN into the bound.
  repeatDelayMs_ = std::max(0.0f, delayMs);
  repeatIntervalMs_ = std::max(kMinRepeatIntervalMs, intervalMs);
}

// Without a device the keys stay as they were, but nothing new happens: the
// frame has no key events and the mouse does not move.
void TQInputManager::Update(float frameMs, const LuRect& window) {
  report_.keyEvents.clear();
  report_.motion = LuVector3{};
  if (device_) device_->Poll(report_, frameMs);
  TakeKeys();
  TakeMouse(window);
  snapshot_.joysticks = report_.joysticks;
  AddRepeats(std::isfinite(frameMs) ? std::max(0.0f, frameMs) : 0.0f);
}

// The device's key events that change the state, in order; the state follows.
void TQInputManager::TakeKeys() {
  snapshot_.keyEvents.clear();
  for (const TQKeyEvent& event : report_.keyEvents) {
    if (!IsKeyCode(event.code)) continue;
    unsigned char& key = snapshot_.keys[event.code];
    if ((key != 0) == event.pressed) continue;
    key = event.pressed ? kKeyHeld : 0;
    snapshot_.keyEvents.push_back(event);
  }
  deviceKeyEvents_ = snapshot_.keyEvents.size();
}

void TQInputManager::TakeMouse(const LuRect& window) {
  TQMouseSnapshot& mouse = snapshot_.mouse;
  mouse.screen = report_.pointer;
  mouse.window = LuVector2{report_.pointer.x - window.left, report_.pointer.y - window.top};
  mouse.relative = report_.motion;
  mouse.buttons = report_.buttons;
}

// Adds this frame's repeats after the device's events.
void TQInputManager::AddRepeats(float frameMs) {
  if (FollowRepeatKey() || repeatKey_ < 0 || !repetition_) return;
  repeatHeldMs_ += frameMs;
  if (repeatHeldMs_ < nextRepeatMs_) return;
  const float due = std::floor((repeatHeldMs_ - nextRepeatMs_) / repeatIntervalMs_) + 1;
  const int count = due < kMaxRepeatsPerFrame ? static_cast<int>(due) : kMaxRepeatsPerFrame;
  for (int i = 0; i < count; ++i) {
    snapshot_.keyEvents.push_back({static_cast<uint32_t>(repeatKey_), true});
  }
  // Held time restarts at each repeat, so the numbers stay small and a key
  // held for hours keeps exact timing.
  if (due > kMaxRepeatsPerFrame) {
    nextRepeatMs_ = repeatIntervalMs_;
  } else {
    nextRepeatMs_ += due * repeatIntervalMs_ - repeatHeldMs_;
  }
  repeatHeldMs_ = 0;
}

// The key pressed last and still held, or none. True when a press came this
// frame, which starts the timing over.
bool TQInputManager::FollowRepeatKey() {
  bool pressed = false;
  for (const TQKeyEvent& event : snapshot_.keyEvents) {
    if (!IsKeyCode(event.code)) continue;
    const int code = static_cast<int>(event.code);
    if (event.pressed) {
      repeatKey_ = code;
      pressed = true;
    } else if (code == repeatKey_) {
      repeatKey_ = -1;
    }
  }
  if (repeatKey_ >= 0 && !snapshot_.keys[static_cast<size_t>(repeatKey_)]) repeatKey_ = -1;
  if (pressed) RestartRepeatTiming();
  return pressed;
}

void TQInputManager::RestartRepeatTiming() {
  repeatHeldMs_ = 0;
  nextRepeatMs_ = repeatDelayMs_;
}
