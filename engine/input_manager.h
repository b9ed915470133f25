// The input manager: the blocks' one way to the keyboard, the mouse and the
// joysticks, and the device layer beneath it.
//
// The manager owns the state of the current frame. Once per frame it asks its
// device (one small interface, TQInputDevice) for a snapshot and keeps it;
// every question a block asks is answered from that snapshot, so all blocks of
// a frame see the same devices. Keyboard repetition belongs to the manager:
// while it is on, the key pressed last and still held adds press events at the
// repeat delay, then at the repeat interval, counted in frame time.
//
// Key codes are PC set-1 scan codes, extended keys plus 0x80 (0x1C Enter,
// 0x9C keypad Enter). A code outside 0..255 is never down. Joysticks are
// numbered 0 to TQ_MAX_JOYSTICKS - 1; any other number is never attached and
// reads as at rest. Answering a question allocates nothing.
#pragma once

#include <array>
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

struct TQDeviceSnapshot {
  std::array<unsigned char, 256> keys{};  // non-zero while held
  std::vector<TQKeyEvent> keyEvents;      // this frame, in order
  TQMouseSnapshot mouse;
  std::array<TQJoystickSnapshot, TQ_MAX_JOYSTICKS> joysticks{};
};

// A backend. Poll fills the snapshot of the frame that lasts frameMs; the
// snapshot arrives with the previous frame's contents and keyEvents cleared
// (capacity kept), so a backend that keeps its vectors allocates nothing.
// window is the render window in screen coordinates, for the window-relative
// mouse position.
class TQ_API TQInputDevice {
 public:
  virtual ~TQInputDevice() = default;
  virtual void Poll(TQDeviceSnapshot& snapshot, float frameMs, const LuRect& window) = 0;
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
    size_t i = static_cast<size_t>(static_cast<unsigned>(button));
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
  // Takes the snapshot of a frame lasting frameMs, then adds repeated presses.
  void Update(float frameMs, const LuRect& window);
  const TQDeviceSnapshot& Snapshot() const { return snapshot_; }

 private:
  static constexpr float kCenteredPointOfView = -1.0f;

  // The attached joystick of that number, or null.
  const TQJoystickSnapshot* Joystick(int joystick) const {
    if (joystick < 0 || joystick >= TQ_MAX_JOYSTICKS) return nullptr;
    const TQJoystickSnapshot& state = snapshot_.joysticks[static_cast<size_t>(joystick)];
    return state.attached ? &state : nullptr;
  }
  void AddRepeats(float frameMs);
  bool FollowRepeatKey();
  void RestartRepeatTiming();

  TQInputDevice* device_ = nullptr;
  TQDeviceSnapshot snapshot_;
  bool repetition_ = false;
  float repeatDelayMs_ = 500.0f;
  float repeatIntervalMs_ = 50.0f;
  int repeatKey_ = -1;      // the key that repeats, -1 for none
  float repeatHeldMs_ = 0;  // held since the press or the last repeat
  float nextRepeatMs_ = 0;  // held time at which the next repeat falls
};

// The scripted backend: a real device whose state is set by calls, for tests,
// scenarios and replay. Key presses and releases set the key state and add
// events to the next frame; the mouse motion and wheel of a frame are given
// per frame and go back to still after it.
class TQ_API TQScriptedDevice : public TQInputDevice {
 public:
  void PressKey(uint32_t code);  // codes outside 0..255 are ignored
  void ReleaseKey(uint32_t code);
  void SetMousePosition(float x, float y);     // screen coordinates
  void MoveMouse(float dx, float dy);          // adds to this frame's motion and the position
  void SetMouseMotion(float dx, float dy);     // this frame's motion, position unchanged
  void TurnWheel(float amount);                // this frame's wheel
  void SetMouseButton(int button, bool down);  // 0 left, 1 right, 2 middle
  // Joysticks: numbers outside 0..TQ_MAX_JOYSTICKS - 1 are ignored.
  TQJoystickSnapshot* Joystick(int joystick);

  void Poll(TQDeviceSnapshot& snapshot, float frameMs, const LuRect& window) override;

 private:
  std::array<unsigned char, 256> keys_{};
  std::vector<TQKeyEvent> pending_;
  TQMouseSnapshot mouse_;
  std::array<TQJoystickSnapshot, TQ_MAX_JOYSTICKS> joysticks_{};
};
