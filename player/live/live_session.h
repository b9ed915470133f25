// A live run of a scenario: its composition driven by the real keyboard,
// mouse and joysticks of a window (TQSdlDevice beneath the input manager's
// device seam), at the scenario's frame rate, until the window closes, the
// process is asked to quit (Ctrl+C, SIGTERM: at once, also during a long
// wait for the next frame) or a frame limit is reached.
//
// The session is the runner's live clock (frame_clock.h) and its input backend. It paces the
// frames to the nominal frame time and hands the engine the time each frame
// really lasted, as an engine's loop does; it gives the render context the
// window's rectangle, in screen coordinates, every frame. The timeline's
// scripted device changes are ignored, except in the test mode with virtual
// joysticks, where the timeline's joysticks drive SDL's virtual joysticks
// (attached, unplugged, moved), which the device then reads like real ones.
// With a recorder, every frame is recorded as the input manager made it of
// what the device gave (see recorder.h).
//
// The window shows each frame what the blocks see (sdl_view.h): the frame
// number and real rate, the focus, the keys held by engine key name and
// code, the mouse, the joysticks, and the last lines of the trace, which the
// session takes from the trace on its way out (TraceStream). The trace panel
// hides the event kinds and instances the user asked it to (LiveOptions, and
// a click on a toggle of the panel, or on a line to hide its instance;
// trace_filter.h); the trace itself goes on whole. The click is the mouse's
// like any other, and the blocks see it too. A window closed from outside
// ends the run like a close request: the summary line is printed and the
// recording is finished.
//
// This header names no SDL type; live_session.cpp builds only with SDL.
#pragma once

#include <array>
#include <chrono>
#include <csignal>
#include <memory>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

#include "devices/sdl/sdl_view.h"
#include "player/live/trace_filter.h"
#include "player/output/recorder.h"
#include "player/run/frame_clock.h"
#include "player/run/runner.h"
#include "player/scenario/scenario.h"

class TQSdlDevice;

struct LiveOptions {
  int frames = 0;  // frames to run at most; 0: until the window closes
  std::string title = "tqplayer";
  bool virtualJoysticks = false;  // test mode: the timeline's joysticks are virtual ones
  float frameMs = 1000.0f / 60.0f;
  // Hidden from the window's trace panel at the start (--hide-instance,
  // --hide-event); the printed trace keeps them.
  std::vector<std::string> hiddenInstances, hiddenEvents;
};

class LiveSession : public FrameClock, public InputBackend, public TQInputDevice {
 public:
  LiveSession(const Scenario& scenario, LiveOptions options);
  ~LiveSession() override;
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  // Opens the window; false with the reason ("no display: ...").
  bool Open(std::string& error);
  void Close();
  void SetRecorder(SessionRecorder* recorder) { recorder_ = recorder; }
  // The stream to write the trace to: it goes on to out, and its last lines
  // to the window.
  std::ostream& TraceStream(std::ostream& out);
  int FramesRun() const { return framesRun_; }

  // FrameClock: the wall clock; the timeline's entry is not asked.
  InputBackend& Input() override { return *this; }
  LuRect Window() override;
  bool BeginFrame(int frame, const FrameStep* step, float& ms) override;
  void EndFrame(int frame, const FrameStep* step, const TQInputManager& input) override;

  // InputBackend
  TQInputDevice& Device() override { return *this; }
  void Apply(const FrameStep& step, int frame) override;

  // TQInputDevice: the live device's frame.
  void Poll(TQDeviceReport& report, float frameMs) override;

 private:
  using Clock = std::chrono::steady_clock;

  // What the timeline asks of one virtual joystick, set on it before each poll.
  struct VirtualStick {
    bool attached = false;
    std::array<int16_t, 8> axes{};  // position x, y, z; rotation x, y, z; sliders
    uint8_t hat = 0;
    uint32_t buttons = 0;
  };

  void ApplyVirtual(const JoystickStep& step);
  // The panel's toggles as the filter has them, and a click on the panel.
  void UpdateToggles();
  void Click(int x, int y);
  void PushVirtual();
  void WaitForFrame(int frame);
  void SleepUntil(Clock::time_point until) const;
  void CatchQuitSignals();
  void ReleaseQuitSignals();
  bool QuitSignalled() const;

  const Scenario& scenario_;
  LiveOptions options_;
  std::unique_ptr<TQSdlDevice> device_;
  std::unique_ptr<TQSdlView> view_;
  FilteredTail tail_{32, 2048};
  FilteredTraceBuffer traceBuffer_{tail_};
  std::ostream traceStream_{&traceBuffer_};
  std::vector<std::string> shownLines_;
  std::vector<std::string> instanceNames_;
  std::vector<TQTraceToggle> toggles_;
  TQFrameRate rate_;
  SessionRecorder* recorder_ = nullptr;
  std::array<VirtualStick, TQ_MAX_JOYSTICKS> virtual_{};
  Clock::time_point due_, lastStart_;
  float lastMs_ = 0;
  bool saidLost_ = false;
  int framesRun_ = 0;
  bool catching_ = false;
  struct sigaction previousActions_[2]{};
};

// Raw SDL readings for the virtual joysticks, from the values a timeline
// gives: an axis in -1..1 (clamped, NaN as 0), and a hat angle in degrees
// clockwise from up (below 0: centred) as the nearest of the eight directions.
int16_t LiveAxisRaw(float value);
uint8_t LiveHatBits(float angle);
