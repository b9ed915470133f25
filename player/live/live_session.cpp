// The live session (see live_session.h): the window, the frame clock, and the
// virtual joysticks of the test mode.
#if TQ_HAVE_SDL

#include "player/live/live_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <iostream>
#include <utility>

#include "devices/sdl/sdl_device.h"
#include "devices/sdl/sdl_view.h"

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// SDL's hat bits for the eight directions, clockwise from up.
constexpr uint8_t kHatByDirection[8] = {1, 1 | 2, 2, 2 | 4, 4, 4 | 8, 8, 8 | 1};

// Ctrl+C and SIGTERM end the session at once, also in the middle of a long
// wait for the next frame: the handler notes the signal and writes a byte to
// a pipe that the wait watches, whichever thread the signal lands on.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM};
volatile std::sig_atomic_t gQuitSignal = 0;
int gWakeFds[2] = {-1, -1};

void OnQuitSignal(int signal) {
  gQuitSignal = signal;
  const int saved = errno;
  const char byte = 1;
  if (gWakeFds[1] >= 0 && ::write(gWakeFds[1], &byte, 1) < 0) {
    // A full pipe already holds a wake-up.
  }
  errno = saved;
}

int WindowSide(float from, float to, int fallback) {
  const float side = to - from;
  return std::isfinite(side) && side >= 1 && side <= 16384 ? static_cast<int>(side) : fallback;
}

}  // namespace

int16_t LiveAxisRaw(float value) {
  if (std::isnan(value)) return 0;
  const float v = std::clamp(value, -1.0f, 1.0f);
  return static_cast<int16_t>(std::lround(v < 0 ? v * 32768.0f : v * 32767.0f));
}

uint8_t LiveHatBits(float angle) {
  if (!(angle >= 0) || !std::isfinite(angle)) return 0;
  const long direction = std::lround(std::fmod(angle, 360.0f) / 45.0f) % 8;
  return kHatByDirection[direction];
}

LiveSession::LiveSession(const Scenario& scenario, LiveOptions options)
    : scenario_(scenario),
      options_(std::move(options)),
      device_(std::make_unique<TQSdlDevice>()),
      view_(std::make_unique<TQSdlView>(TQ_VIEW_FONT)) {
  device_->SetMessageSink(
      [](const std::string& message) { std::cerr << "tqplayer: " << message << std::endl; });
  for (const std::string& name : options_.hiddenInstances) tail_.Filter().Hide(true, name);
  for (const std::string& kind : options_.hiddenEvents) tail_.Filter().Hide(false, kind);
  for (const InstanceEntry& entry : scenario_.instances) instanceNames_.push_back(entry.name);
}

LiveSession::~LiveSession() { Close(); }

std::ostream& LiveSession::TraceStream(std::ostream& out) {
  traceBuffer_.Forward(&out);
  return traceStream_;
}

void LiveSession::UpdateToggles() {
  toggles_ = TQTraceToggles(view_->Layout(), TraceEventKinds(), instanceNames_);
  for (TQTraceToggle& t : toggles_) t.hidden = tail_.Filter().Hidden(t.instance, t.name);
}

// A click on a toggle shows or hides its lines; one on a line hides the
// lines of its instance.
void LiveSession::Click(int x, int y) {
  if (const int at = TQTraceToggleAt(toggles_, x, y); at >= 0) {
    const TQTraceToggle& t = toggles_[static_cast<size_t>(at)];
    tail_.Filter().Toggle(t.instance, t.name);
  } else if (const int line = TQTraceLineAt(view_->Layout(), shownLines_.size(), x, y); line >= 0) {
    const size_t drawn =
        std::min(shownLines_.size(), static_cast<size_t>(view_->Layout().traceLines));
    const std::string instance =
        tail_.InstanceOf(shownLines_.size() - drawn + static_cast<size_t>(line));
    if (instance.empty()) return;
    tail_.Filter().Toggle(true, instance);
  } else {
    return;
  }
  tail_.Refilter();
}

bool LiveSession::Open(std::string& error) {
  TQSdlOptions sdl;
  sdl.title = options_.title;
  sdl.width = WindowSide(scenario_.window.left, scenario_.window.right, kDefaultWidth);
  sdl.height = WindowSide(scenario_.window.top, scenario_.window.bottom, kDefaultHeight);
  if (!device_->Open(sdl)) {
    error = device_->Error();
    return false;
  }
  CatchQuitSignals();
  // A window without its picture still takes the hands: say so and go on.
  std::string why;
  if (!view_->Open(*device_, why)) {
    std::cerr << "tqplayer: " << why << "; the window stays blank" << std::endl;
  } else if (!view_->Warning().empty()) {
    std::cerr << "tqplayer: " << view_->Warning() << std::endl;
  }
  return true;
}

void LiveSession::Close() {
  ReleaseQuitSignals();
  view_->Close();
  device_->Close();
}

void LiveSession::CatchQuitSignals() {
  if (catching_ || ::pipe2(gWakeFds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  gQuitSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
    sigaction(kQuitSignals[i], &action, &previousActions_[i]);
  }
  catching_ = true;
}

void LiveSession::ReleaseQuitSignals() {
  if (!catching_) return;
  for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
    sigaction(kQuitSignals[i], &previousActions_[i], nullptr);
  }
  for (int& fd : gWakeFds) {
    ::close(fd);
    fd = -1;
  }
  catching_ = false;
}

bool LiveSession::QuitSignalled() const { return gQuitSignal != 0; }

// Sleeps until the time given, or until a quit signal arrives.
void LiveSession::SleepUntil(Clock::time_point until) const {
  while (!QuitSignalled()) {
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
    pollfd wake{gWakeFds[0], POLLIN, 0};
    if (::ppoll(&wake, gWakeFds[0] >= 0 ? 1 : 0, &timeout, nullptr) > 0) {
      char drained[16];
      while (::read(gWakeFds[0], drained, sizeof drained) > 0) {
      }
    }
  }
}

LuRect LiveSession::Window() { return device_->WindowRect(); }

// Frames start on a fixed beat of the nominal frame time. A frame that
// overran starts the beat again from now, rather than running a burst of
// short frames to catch up; the engine is told how long each one really took.
bool LiveSession::BeginFrame(int frame, const FrameStep* /*step*/, float& ms) {
  if (options_.frames > 0 && frame > options_.frames) return false;
  if (device_->QuitRequested() || QuitSignalled()) {
    if (device_->WindowLost() && !saidLost_) {
      std::cerr << "tqplayer: the window was closed from outside; the run ends" << std::endl;
      saidLost_ = true;
    }
    return false;
  }
  // A recording that can no longer be written ends the session at once,
  // rather than letting the hands play on for nothing.
  if (recorder_ && recorder_->Failed()) return false;
  WaitForFrame(frame);
  if (QuitSignalled()) return false;
  const Clock::time_point start = Clock::now();
  ms = frame == 1 ? options_.frameMs
                  : std::chrono::duration<float, std::milli>(start - lastStart_).count();
  lastStart_ = start;
  lastMs_ = ms;
  framesRun_ = frame;
  return true;
}

void LiveSession::WaitForFrame(int frame) {
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<float, std::milli>(options_.frameMs));
  const Clock::time_point now = Clock::now();
  if (frame == 1) {
    due_ = now;
    return;
  }
  due_ += period;
  if (now < due_) {
    SleepUntil(due_);
  } else if (now - due_ > period) {
    due_ = now;
  }
}

void LiveSession::EndFrame(int frame, const FrameStep* step, const TQInputManager& input) {
  rate_.Add(lastMs_);
  for (const auto& [x, y] : view_->TakeClicks()) {
    UpdateToggles();
    Click(x, y);
  }
  UpdateToggles();
  shownLines_ = tail_.Lines();
  view_->Draw(TQLiveViewFrame{frame, rate_.Hz(), device_->HasFocus(), &input.Snapshot(),
                              shownLines_, toggles_});
  if (!recorder_) return;
  recorder_->Capture(input, lastMs_, Window());
  recorder_->EndFrame(frame, step);
}

void LiveSession::Apply(const FrameStep& step, int frame) {
  if (!options_.virtualJoysticks || frame != step.first) return;
  for (const JoystickStep& joystick : step.joysticks) ApplyVirtual(joystick);
}

void LiveSession::ApplyVirtual(const JoystickStep& step) {
  VirtualStick& stick = virtual_[static_cast<size_t>(step.number)];
  if (step.attached && *step.attached != stick.attached) {
    const bool done = *step.attached ? device_->AttachVirtualJoystick()
                                     : device_->DetachVirtualJoystick(step.number);
    if (done) {
      stick.attached = *step.attached;
    } else {
      std::cerr << "tqplayer: virtual joystick " << step.number << ": "
                << (device_->Error().empty() ? "not attached" : device_->Error()) << std::endl;
    }
  }
  auto setAxes = [&](size_t first, std::initializer_list<float> values) {
    for (float v : values) stick.axes[first++] = LiveAxisRaw(v);
  };
  if (step.position) setAxes(0, {step.position->x, step.position->y, step.position->z});
  if (step.rotation) setAxes(3, {step.rotation->x, step.rotation->y, step.rotation->z});
  if (step.sliders) setAxes(6, {step.sliders->x, step.sliders->y});
  if (step.pov) stick.hat = LiveHatBits(*step.pov);
  if (step.buttons) stick.buttons = *step.buttons;
}

// A virtual joystick takes its number at the poll after it was attached, so
// until then these calls find nothing and the values wait for the next frame.
void LiveSession::PushVirtual() {
  for (int number = 0; number < TQ_MAX_JOYSTICKS; ++number) {
    const VirtualStick& stick = virtual_[static_cast<size_t>(number)];
    if (!stick.attached) continue;
    for (int axis = 0; axis < static_cast<int>(stick.axes.size()); ++axis) {
      device_->SetVirtualAxis(number, axis, stick.axes[static_cast<size_t>(axis)]);
    }
    device_->SetVirtualHat(number, stick.hat);
    for (int button = 0; button < 32; ++button) {
      device_->SetVirtualButton(number, button, (stick.buttons >> button) & 1u);
    }
  }
}

void LiveSession::Poll(TQDeviceReport& report, float frameMs) {
  if (options_.virtualJoysticks) PushVirtual();
  device_->Poll(report, frameMs);
}

#endif  // TQ_HAVE_SDL
