// The input manager: the blocks' one way to the keyboard, the mouse and the
// joysticks, and the device layer beneath it.
//
// The manager owns the state of the current frame. Once per frame it asks its
// device (one small interface, TQInputDevice) for a report of what the
// devices did, makes it consistent, and keeps the result as the frame's
// snapshot; every question a block asks is answered from that snapshot, so
// all blocks of a frame see the same devices.
//
// The rules that make input consistent live here, once, for every backend;
// a backend only reports what its device did:
// - a press of a key that is held, and a release of a key that is up, change
//   nothing and give no event; so every key event is a change of the 256-byte
//   key state, which follows the events in their order;
// - a code outside 0..255 is never down and gives no event;
// - the position relative to the render window is the screen position less
//   the window's top-left corner, with the window the host gives this frame;
// - motion and wheel are the frame's own: a backend that reports none gives a
//   still frame.
// Keyboard repetition belongs to the manager too: while it is on, the key
// pressed last and still held adds press events at the repeat delay, then at
// the repeat interval, counted in frame time.
//
// Key codes are PC set-1 scan codes, extended keys plus 0x80 (0x1C Enter,
// 0x9C keypad Enter). Joysticks are numbered 0 to TQ_MAX_JOYSTICKS - 1; any
// other number is never attached and reads as at rest. Answering a question
// allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/block_interface.h"

constexpr int TQ_MAX_JOYSTICKS = 16;

// GetKeyFromBuffer kinds.
constexpr int TQ_KEY_NONE = 0;
constexpr int TQ_KEY_PRESSED = 1;
constexpr int TQ_KEY_RELEASED = 2;

struct TQKeyEvent {
  uint32_t code = 0;
  bool pressed = true;
};

struct TQMouseSnapshot {
  LuVector2 screen;               // absolute position, screen coordinates
  LuVector2 window;               // position relative to the render window
  LuVector3 relative;             // x, y: motion this frame; z: wheel, 0 when still
  std::array<bool, 3> buttons{};  // 0 left, 1 right, 2 middle
};

struct TQJoystickSnapshot {
  bool attached = false;
  LuVector3 position;  // pushing up gives negative y
  LuVector3 rotation;
  LuVector2 sliders;          // x slider 1, y slider 2
  float pointOfView = -1.0f;  // below 0 when centered
  uint32_t buttons = 0;       // bit i while button i + 1 is held
};

// The frame as the blocks see it, after the manager's rules.
struct TQDeviceSnapshot {
  std::array<unsigned char, 256> keys{};  // non-zero while held
  std::vector<TQKeyEvent> keyEvents;      // this frame, in order; repeats last
  TQMouseSnapshot mouse;
  std::array<TQJoystickSnapshot, TQ_MAX_JOYSTICKS> joysticks{};
};

// What a backend reports for one frame: what its devices did since the last
// poll, as they did it. The manager applies its rules to it (see above).
struct TQDeviceReport {
  std::vector<TQKeyEvent> keyEvents;  // presses and releases, in order
  LuVector2 pointer;                  // the mouse, in screen coordinates
  LuVector3 motion;                   // x, y: mouse motion; z: wheel
  std::array<bool, 3> buttons{};      // 0 left, 1 right, 2 middle, true while held
  std::array<TQJoystickSnapshot, TQ_MAX_JOYSTICKS> joysticks{};
};

// A backend. Poll reports the frame that lasts frameMs. The report arrives as
// the last poll left it, but with keyEvents cleared (capacity kept) and motion
// and wheel at 0, so a backend writes only what changed; one that keeps its
// vectors allocates nothing.
class TQ_API TQInputDevice {
 public:
  virtual ~TQInputDevice() = default;
  virtual void Poll(TQDeviceReport& report, float frameMs) = 0;
};

// Consecutive key events read in place (a view, valid while what holds them
// is unchanged).
struct TQKeyEventRun {
  const TQKeyEvent* first = nullptr;
  size_t count = 0;
  const TQKeyEvent* begin() const { return first; }
  const TQKeyEvent* end() const { return first + count; }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  const TQKeyEvent& operator[](size_t i) const { return first[i]; }
};

class TQ_API TQInputManager : public TQBaseManager {
 public:
  TQInputManager();

  // --- plug-in side, in the order of the manager's operations
  void EnableKeyboardRepetition(bool on);
  int IsKeyDown(uint32_t key, uint32_t* /*timeStamp*/ = nullptr) const {
    return key < snapshot_.keys.size() && snapshot_.keys[key] != 0 ? 1 : 0;
  }
  unsigned char* GetKeyboardState() { return snapshot_.keys.data(); }  // 256 bytes by key code
  int GetNumberOfKeysInBuffer() const { return static_cast<int>(snapshot_.keyEvents.size()); }
  // TQ_KEY_PRESSED or TQ_KEY_RELEASED with the code written; TQ_KEY_NONE past
  // the end, key untouched.
  int GetKeyFromBuffer(int index, uint32_t& key, uint32_t* /*timeStamp*/ = nullptr) const {
    if (index < 0 || index >= GetNumberOfKeysInBuffer()) return TQ_KEY_NONE;
    const TQKeyEvent& event = snapshot_.keyEvents[static_cast<size_t>(index)];
    key = event.code;
    return event.pressed ? TQ_KEY_PRESSED : TQ_KEY_RELEASED;
  }
  int IsMouseButtonDown(int button) const {  // 0 left, 1 right, 2 middle
    auto i = static_cast<size_t>(static_cast<unsigned>(button));
    return i < snapshot_.mouse.buttons.size() && snapshot_.mouse.buttons[i] ? 1 : 0;
  }
  // absolute true: screen coordinates; false: relative to the render window.
  void GetMousePosition(LuVector2& position, bool absolute) const {
    position = absolute ? snapshot_.mouse.screen : snapshot_.mouse.window;
  }
  void GetMouseRelativePosition(LuVector3& relative) const { relative = snapshot_.mouse.relative; }
  // The joystick getters write the rest state for a joystick that is not
  // there, so a caller's output is always defined.
  int IsJoystickAttached(int joystick) const { return Joystick(joystick) ? 1 : 0; }
  void GetJoystickPosition(int joystick, LuVector3* position) const {
    if (!position) return;
    const TQJoystickSnapshot* state = Joystick(joystick);
    *position = state ? state->position : LuVector3{};
  }
  void GetJoystickRotation(int joystick, LuVector3* rotation) const {
    if (!rotation) return;
    const TQJoystickSnapshot* state = Joystick(joystick);
    *rotation = state ? state->rotation : LuVector3{};
  }
  void GetJoystickSliders(int joystick, LuVector2* sliders) const {
    if (!sliders) return;
    const TQJoystickSnapshot* state = Joystick(joystick);
    *sliders = state ? state->sliders : LuVector2{};
  }
  void GetJoystickPointOfViewAngle(int joystick, float* angle) const {
    if (!angle) return;
    const TQJoystickSnapshot* state = Joystick(joystick);
    *angle = state ? state->pointOfView : kCenteredPointOfView;
  }
  uint32_t GetJoystickButtonsState(int joystick) const {
    const TQJoystickSnapshot* state = Joystick(joystick);
    return state ? state->buttons : 0;
  }

  // --- host side
  bool IsKeyboardRepetitionEnabled() const { return repetition_; }
  void SetRepetitionTiming(float delayMs, float intervalMs);
  void SetDevice(TQInputDevice* device) { device_ = device; }  // not owned; null: nothing changes
  // Polls the device for a frame lasting frameMs, applies the rules with the
  // render window given (screen coordinates), then adds repeated presses.
  void Update(float frameMs, const LuRect& window);
  const TQDeviceSnapshot& Snapshot() const { return snapshot_; }
  // The frame's key events that came from the device, after the rules: the
  // snapshot's events without the repeats that the manager added.
  TQKeyEventRun DeviceKeyEvents() const {
    return TQKeyEventRun{snapshot_.keyEvents.data(), deviceKeyEvents_};
  }

 private:
  static constexpr float kCenteredPointOfView = -1.0f;

  // The attached joystick of that number, or null.
  const TQJoystickSnapshot* Joystick(int joystick) const {
    if (joystick < 0 || joystick >= TQ_MAX_JOYSTICKS) return nullptr;
    const TQJoystickSnapshot& state = snapshot_.joysticks[static_cast<size_t>(joystick)];
    return state.attached ? &state : nullptr;
  }
  void TakeKeys();
  void TakeMouse(const LuRect& window);
  void AddRepeats(float frameMs);
  bool FollowRepeatKey();
  void RestartRepeatTiming();

  TQInputDevice* device_ = nullptr;
  TQDeviceReport report_;
  TQDeviceSnapshot snapshot_;
  size_t deviceKeyEvents_ = 0;
  bool repetition_ = false;
  float repeatDelayMs_ = 500.0f;
  float repeatIntervalMs_ = 50.0f;
  int repeatKey_ = -1;      // the key that repeats, -1 for none
  float repeatHeldMs_ = 0;  // held since the press or the last repeat
  float nextRepeatMs_ = 0;  // held time at which the next repeat falls
};
