// The live backend of the device layer: keyboard, mouse and joysticks read
// through SDL2, in a window that this device opens.
//
// It sits beneath TQInputDevice and nothing above that interface knows SDL:
// this header names SDL only in one opaque pointer, so a host that plugs the device in (the
// player) compiles without SDL's headers. Poll drains SDL's event queue once
// per frame and reports what the devices did; the input manager's rules make
// it consistent, as for every backend:
//
// - Keyboard: SDL scancodes become PC set-1 codes (sdl_keys.h); presses and
//   releases are reported in the order they came. Repeats that SDL makes for
//   a held key are not reported, because repetition belongs to the input
//   manager, which counts it in frame time.
// - Mouse: the position in the window from SDL's motion events; the screen
//   position reported is the window's position plus that. Motion and wheel
//   (vertical, in notches) are summed over the frame and are 0 in a still
//   frame. Buttons: 0 left, 1 right, 2 middle.
// - Joysticks: numbered 0 to TQ_MAX_JOYSTICKS - 1 in order of attachment; a
//   new joystick takes the lowest free number, so numbers of joysticks still
//   plugged in never change. Unplugging one frees its number: it reads as not
//   attached, and one message says so. Axes 0, 1, 2 are the position x, y, z;
//   3, 4, 5 the rotation; 6, 7 the sliders, each scaled to -1..1 (SDL already
//   gives up as negative y). Hat 0 is the point of view; buttons 0 to 31 the
//   mask.
//
// SDL is one per process, so one device at a time may be open. Polling a
// device that is not open reports nothing: the report stays as it came (a
// still frame). The frame path allocates nothing: key events go into the
// report's vector, whose capacity the manager keeps, and the frame's text
// into a buffer reserved at Open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/input_manager.h"

struct SDL_Window;  // only as a pointer: this header needs no SDL header

struct TQSdlOptions {
  std::string title = "tqplayer";
  int width = 640;
  int height = 480;
  // SDL video driver to use, "dummy" for a run without a display; empty for
  // SDL's own choice (which the SDL_VIDEODRIVER variable may make). The
  // drivers that show nothing ("dummy", "offscreen") are used only when named
  // here or in SDL_VIDEODRIVER: SDL's fallback to one is "no display".
  std::string videoDriver;
};

// Axis and hat rules, exposed so that tests can hold them to their tables.
// A raw SDL axis reading (-32768..32767) scaled to -1..1, 0 staying 0.
float TQSdlAxisValue(int16_t raw);
// A hat's bits (1 up, 2 right, 4 down, 8 left, as SDL gives them) as degrees
// clockwise from up, -1 when centred. Opposite bits held together cancel.
float TQSdlHatAngle(uint8_t bits);

class TQSdlDevice : public TQInputDevice {
 public:
  // Messages (a joystick attached or unplugged, joysticks unavailable) go to
  // the sink; without one, to stderr.
  using MessageSink = std::function<void(const std::string&)>;

  TQSdlDevice();
  ~TQSdlDevice() override;
  TQSdlDevice(const TQSdlDevice&) = delete;
  TQSdlDevice& operator=(const TQSdlDevice&) = delete;

  // Starts SDL and opens the window, shown. False, with the reason in
  // Error(), when SDL cannot start video or finds only a driver that shows
  // nothing that nobody asked for (both "no display: ..."), the window cannot be
  // made, or another device is open; nothing is left open then. Joysticks
  // that cannot be started are not a failure: a message says so and every
  // joystick reads as not attached.
  bool Open(const TQSdlOptions& options);
  void Close();  // closes the joysticks and the window, stops SDL; open or not
  bool IsOpen() const { return open_; }
  const std::string& Error() const { return error_; }
  void SetMessageSink(MessageSink sink) { sink_ = std::move(sink); }

  void Poll(TQDeviceReport& report, float frameMs) override;

  // The window in screen coordinates, for the render context; all 0 when not
  // open.
  LuRect WindowRect() const;
  // True once the window was asked to close (or SDL saw Ctrl+C or SIGTERM),
  // or was lost.
  bool QuitRequested() const { return quit_; }
  // True once the window was taken away from outside: destroyed by another
  // client, or its X connection dropped (sdl_x11_watch.h). Nothing may be
  // drawn in it then; Close is still safe.
  bool WindowLost() const { return lost_; }
  // Whether the window has the keyboard focus.
  bool HasFocus() const;
  // The window, for drawing in it (sdl_view.h); null when closed or lost.
  SDL_Window* SdlWindow() const;
  // The text typed during the last Poll, UTF-8, as the window system composed
  // it from the keys and the layout.
  const std::string& Text() const { return text_; }

  // --- Test mode: SDL's virtual joysticks, which SDL drives like real ones.
  // Attaches one with 8 axes, 32 buttons and 1 hat; the next Poll gives it a
  // number. False, with Error(), when SDL refuses.
  bool AttachVirtualJoystick();
  // By joystick number; false when that number is not a virtual joystick.
  // The values reach the snapshot at the next Poll.
  bool DetachVirtualJoystick(int joystick);
  bool SetVirtualAxis(int joystick, int axis, int16_t raw);
  bool SetVirtualHat(int joystick, uint8_t bits);
  bool SetVirtualButton(int joystick, int button, bool down);

 private:
  struct State;  // SDL's handles and what events change; kept out of this header

  void StartJoysticks();
  void StopSdl();
  void Fail(const std::string& what);
  void Say(const std::string& message);

  std::unique_ptr<State> state_;  // made once, in the constructor
  bool open_ = false;
  bool quit_ = false;
  bool lost_ = false;
  std::string error_;
  std::string text_;
  MessageSink sink_;
};
