// The live device: SDL's events and joystick state turned into the device
// layer's report. The header says what each device gives; this file keeps
// SDL's handles and the state that events change between frames (pointer,
// buttons), so that a frame without events reads as the last one.
#include "devices/sdl/sdl_device.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/sdl/sdl_keys.h"
#include "devices/sdl/sdl_x11_watch.h"

namespace {

// SDL is one per process; this is true while a device holds it.
bool gSdlTaken = false;

constexpr int kEventBatch = 64;
constexpr int kTextReserve = 256;
constexpr int kVirtualAxes = 8;
constexpr int kVirtualButtons = 32;
constexpr int kVirtualHats = 1;

struct Joystick {
  SDL_Joystick* handle = nullptr;  // null: the number is free
  SDL_JoystickID id = -1;
  std::string name;
};

std::string SdlError() {
  const char* error = SDL_GetError();
  return (error && *error) ? error : "no reason given";
}

// 0 left, 1 right, 2 middle; -1 for the other buttons.
int MouseButtonIndex(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

void SelectVideoDriver(const std::string& driver) {
  if (driver.empty()) {
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  } else {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
  }
}

// SDL's drivers that show nothing. SDL falls back to the offscreen one when
// no window system answers, which would run a session that no hands can
// reach; so they are taken only when asked for by name.
bool IsHeadlessDriver(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Whether the video driver hint (the option, or SDL_VIDEODRIVER, which may
// list several names split by commas) names this driver.
bool DriverAskedFor(const char* driver) {
  const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (!hint || !driver) return false;
  const std::string names = hint;
  for (size_t start = 0; start <= names.size();) {
    size_t end = names.find(',', start);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(start, end - start);
    if (name == driver) return true;
    start = end + 1;
  }
  return false;
}

std::string DisplayText() {
  const char* display = std::getenv("DISPLAY");
  return display && *display ? std::string("DISPLAY is ") + display : "DISPLAY is not set";
}

// The SDL device index of an instance, -1 when SDL no longer lists it.
int DeviceIndex(SDL_JoystickID id) {
  for (int index = 0; index < SDL_NumJoysticks(); ++index) {
    if (SDL_JoystickGetDeviceInstanceID(index) == id) return index;
  }
  return -1;
}

}  // namespace

float TQSdlAxisValue(int16_t raw) {
  return raw < 0 ? static_cast<float>(raw) / 32768.0f : static_cast<float>(raw) / 32767.0f;
}

float TQSdlHatAngle(uint8_t bits) {
  // By screen direction: dx -1 left .. 1 right, dy -1 up .. 1 down.
  static constexpr float kAngles[3][3] = {
      {315.0f, 0.0f, 45.0f}, {270.0f, -1.0f, 90.0f}, {225.0f, 180.0f, 135.0f}};
  const int dx = ((bits & SDL_HAT_RIGHT) ? 1 : 0) - ((bits & SDL_HAT_LEFT) ? 1 : 0);
  const int dy = ((bits & SDL_HAT_DOWN) ? 1 : 0) - ((bits & SDL_HAT_UP) ? 1 : 0);
  return kAngles[dy + 1][dx + 1];
}

// Everything that touches SDL. As a member of the device it may use the
// device's message sink, text and quit flag.
struct TQSdlDevice::State {
  explicit State(TQSdlDevice& owner) : device(owner) {}

  void HandleEvents(TQDeviceReport& report);
  void HandleEvent(const SDL_Event& event, TQDeviceReport& report);
  void HandleKey(const SDL_KeyboardEvent& key, TQDeviceReport& report);
  void AttachJoystick(int deviceIndex);
  void DetachJoystick(SDL_JoystickID id);
  void CloseJoysticks();
  void ReadMouse(TQDeviceReport& report) const;
  void ReadJoysticks(TQDeviceReport& report) const;
  SDL_Joystick* VirtualHandle(int joystick) const;
  void ResetInput();

  TQSdlDevice& device;
  SDL_Window* window = nullptr;
  bool joysticksOn = false;
  std::array<Joystick, TQ_MAX_JOYSTICKS> joysticks;
  float pointerX = 0, pointerY = 0;  // in the window
  float motionX = 0, motionY = 0;    // this frame
  float wheel = 0;                   // this frame, in notches
  std::array<bool, 3> buttons{};
};

TQSdlDevice::TQSdlDevice() : state_(std::make_unique<State>(*this)) {}

TQSdlDevice::~TQSdlDevice() { Close(); }

bool TQSdlDevice::Open(const TQSdlOptions& options) {
  error_.clear();
  if (open_ || gSdlTaken) {
    Fail("a live device is already open (SDL allows one per process)");
    return false;
  }
  if (options.width < 1 || options.height < 1) {
    Fail("the window needs a size of at least 1x1, not " + std::to_string(options.width) + "x" +
         std::to_string(options.height));
    return false;
  }
  SelectVideoDriver(options.videoDriver);
  // Joysticks are read whether or not the window has the focus, so that a
  // composition driven by a joystick alone never stalls behind another window.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // The window's picture is drawn in software and shown as it is, without
  // a GPU texture between (which would also make SDL build the window anew).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Fail("no display: SDL could not start video (" + SdlError() + "; " + DisplayText() + ")");
    StopSdl();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (IsHeadlessDriver(driver) && !DriverAskedFor(driver)) {
    Fail("no display: no window system answered (" + DisplayText() + "); SDL_VIDEODRIVER=dummy" +
         " runs without a window");
    StopSdl();
    return false;
  }
  TQUseDefaultX11Visual();
  SDL_Window* window =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       options.width, options.height, SDL_WINDOW_SHOWN);
  if (!window) {
    Fail("could not open the window (" + SdlError() + ")");
    StopSdl();
    return false;
  }
  gSdlTaken = true;
  open_ = true;
  quit_ = false;
  lost_ = false;
  TQWatchX11Window(window);
  text_.clear();
  text_.reserve(kTextReserve);
  state_->ResetInput();
  state_->window = window;
  StartJoysticks();
  return true;
}

void TQSdlDevice::Close() {
  if (!open_) return;
  state_->CloseJoysticks();
  if (TQX11ConnectionLost()) {
    // Nothing can be said to a server that is gone (see sdl_x11_watch.h).
    if (state_->joysticksOn) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    state_->joysticksOn = false;
  } else {
    SDL_DestroyWindow(state_->window);
    TQSyncX11();
    StopSdl();
  }
  state_->window = nullptr;
  TQStopX11Watch();
  open_ = false;
  gSdlTaken = false;
}

void TQSdlDevice::StartJoysticks() {
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    Say("joysticks unavailable (" + SdlError() + "): every joystick reads as not attached");
    return;
  }
  // The joysticks present now arrive as attach events at the first Poll.
  state_->joysticksOn = true;
}

void TQSdlDevice::StopSdl() {
  if (state_->joysticksOn) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  state_->joysticksOn = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void TQSdlDevice::Fail(const std::string& what) { error_ = what; }

void TQSdlDevice::Say(const std::string& message) {
  if (sink_) {
    sink_(message);
  } else {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
}

void TQSdlDevice::Poll(TQDeviceReport& report, float /*frameMs*/) {
  text_.clear();
  if (!open_) return;
  state_->HandleEvents(report);
  if (TQX11WindowLost()) lost_ = quit_ = true;
  state_->ReadMouse(report);
  state_->ReadJoysticks(report);
}

bool TQSdlDevice::HasFocus() const {
  return open_ && !lost_ && (SDL_GetWindowFlags(state_->window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

SDL_Window* TQSdlDevice::SdlWindow() const { return open_ && !lost_ ? state_->window : nullptr; }

LuRect TQSdlDevice::WindowRect() const {
  if (!open_) return LuRect{};
  int left = 0, top = 0, width = 0, height = 0;
  SDL_GetWindowPosition(state_->window, &left, &top);
  SDL_GetWindowSize(state_->window, &width, &height);
  return LuRect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + width),
                static_cast<float>(top + height)};
}

// --- Events

void TQSdlDevice::State::HandleEvents(TQDeviceReport& report) {
  motionX = motionY = wheel = 0;
  // One pump per frame; events that arrive while these are handled wait for
  // the next frame, so a frame always ends.
  SDL_PumpEvents();
  SDL_Event events[kEventBatch];
  int count;
  while ((count = SDL_PeepEvents(events, kEventBatch, SDL_GETEVENT, SDL_FIRSTEVENT,
                                 SDL_LASTEVENT)) > 0) {
    for (int i = 0; i < count; ++i) HandleEvent(events[i], report);
  }
}

void TQSdlDevice::State::HandleEvent(const SDL_Event& event, TQDeviceReport& report) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      HandleKey(event.key, report);
      break;
    case SDL_TEXTINPUT:
      device.text_ += event.text.text;
      break;
    case SDL_MOUSEMOTION:
      pointerX = static_cast<float>(event.motion.x);
      pointerY = static_cast<float>(event.motion.y);
      motionX += static_cast<float>(event.motion.xrel);
      motionY += static_cast<float>(event.motion.yrel);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (int button = MouseButtonIndex(event.button.button); button >= 0) {
        buttons[button] = event.type == SDL_MOUSEBUTTONDOWN;
      }
      break;
    case SDL_MOUSEWHEEL:
      wheel += static_cast<float>(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                                  : event.wheel.y);
      break;
    case SDL_JOYDEVICEADDED:
      AttachJoystick(event.jdevice.which);
      break;
    case SDL_JOYDEVICEREMOVED:
      DetachJoystick(event.jdevice.which);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) device.quit_ = true;
      break;
    case SDL_QUIT:
      device.quit_ = true;
      break;
    case SDL_SYSWMEVENT:
      if (TQX11WindowDestroyed(event)) device.lost_ = device.quit_ = true;
      break;
    default:
      break;
  }
}

// SDL's repeats of a held key are SDL's, not the keyboard's: repetition
// belongs to the input manager, which counts it in frame time. Every other
// press and release goes up as it came, even where it changes nothing (a
// second scancode of a code already held, see sdl_keys.h): the manager's rules
// decide that, the same for every backend.
void TQSdlDevice::State::HandleKey(const SDL_KeyboardEvent& key, TQDeviceReport& report) {
  if (key.repeat) return;
  const uint32_t code = TQSdlScancodeToKey(key.keysym.scancode);
  if (code == 0) return;
  report.keyEvents.push_back(TQKeyEvent{code, key.type == SDL_KEYDOWN});
}

void TQSdlDevice::State::ResetInput() {
  pointerX = pointerY = motionX = motionY = wheel = 0;
  buttons.fill(false);
}

// --- Joysticks

void TQSdlDevice::State::AttachJoystick(int deviceIndex) {
  if (!joysticksOn) return;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  auto known = [id](const Joystick& j) { return j.handle && j.id == id; };
  if (std::any_of(joysticks.begin(), joysticks.end(), known)) return;
  auto* free = std::find_if(joysticks.begin(), joysticks.end(),
                            [](const Joystick& j) { return j.handle == nullptr; });
  const char* sdlName = SDL_JoystickNameForIndex(deviceIndex);
  const std::string name = sdlName ? sdlName : "unnamed";
  if (free == joysticks.end()) {
    device.Say("joystick " + name + " ignored: all " + std::to_string(TQ_MAX_JOYSTICKS) +
               " joystick numbers are taken");
    return;
  }
  SDL_Joystick* handle = SDL_JoystickOpen(deviceIndex);
  if (!handle) {
    device.Say("joystick " + name + " could not be opened (" + SdlError() + ")");
    return;
  }
  *free = Joystick{handle, id, name};
  device.Say("joystick " + std::to_string(free - joysticks.begin()) + " attached: " + name);
}

void TQSdlDevice::State::DetachJoystick(SDL_JoystickID id) {
  for (size_t number = 0; number < joysticks.size(); ++number) {
    Joystick& joystick = joysticks[number];
    if (!joystick.handle || joystick.id != id) continue;
    SDL_JoystickClose(joystick.handle);
    device.Say("joystick " + std::to_string(number) + " (" + joystick.name +
               ") unplugged: it reads as not attached");
    joystick = Joystick{};
    return;
  }
}

void TQSdlDevice::State::CloseJoysticks() {
  for (Joystick& joystick : joysticks) {
    if (joystick.handle) SDL_JoystickClose(joystick.handle);
    joystick = Joystick{};
  }
}

// --- Reading

void TQSdlDevice::State::ReadMouse(TQDeviceReport& report) const {
  int left = 0, top = 0;
  SDL_GetWindowPosition(window, &left, &top);
  report.pointer =
      LuVector2{static_cast<float>(left) + pointerX, static_cast<float>(top) + pointerY};
  report.motion = LuVector3{motionX, motionY, wheel};
  report.buttons = buttons;
}

void TQSdlDevice::State::ReadJoysticks(TQDeviceReport& report) const {
  for (size_t number = 0; number < joysticks.size(); ++number) {
    TQJoystickSnapshot& out = report.joysticks[number];
    out = TQJoystickSnapshot{};
    SDL_Joystick* handle = joysticks[number].handle;
    if (!handle) continue;
    const int axes = SDL_JoystickNumAxes(handle);
    auto axis = [&](int index) {
      return index < axes ? TQSdlAxisValue(SDL_JoystickGetAxis(handle, index)) : 0.0f;
    };
    out.attached = true;
    out.position = LuVector3{axis(0), axis(1), axis(2)};
    out.rotation = LuVector3{axis(3), axis(4), axis(5)};
    out.sliders = LuVector2{axis(6), axis(7)};
    if (SDL_JoystickNumHats(handle) > 0) {
      out.pointOfView = TQSdlHatAngle(SDL_JoystickGetHat(handle, 0));
    }
    const int buttonCount = std::min(SDL_JoystickNumButtons(handle), 32);
    for (int button = 0; button < buttonCount; ++button) {
      if (SDL_JoystickGetButton(handle, button)) out.buttons |= 1u << button;
    }
  }
}

// --- Test mode

SDL_Joystick* TQSdlDevice::State::VirtualHandle(int joystick) const {
  if (joystick < 0 || joystick >= TQ_MAX_JOYSTICKS) return nullptr;
  const Joystick& slot = joysticks[joystick];
  if (!slot.handle) return nullptr;
  const int index = DeviceIndex(slot.id);
  return (index >= 0 && SDL_JoystickIsVirtual(index)) ? slot.handle : nullptr;
}

bool TQSdlDevice::AttachVirtualJoystick() {
  if (!open_ || !state_->joysticksOn) {
    Fail("a virtual joystick needs an open device with joysticks");
    return false;
  }
  if (SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, kVirtualAxes, kVirtualButtons,
                                kVirtualHats) < 0) {
    Fail("SDL refused a virtual joystick (" + SdlError() + ")");
    return false;
  }
  return true;
}

bool TQSdlDevice::DetachVirtualJoystick(int joystick) {
  if (!open_ || !state_->VirtualHandle(joystick)) return false;
  return SDL_JoystickDetachVirtual(DeviceIndex(state_->joysticks[joystick].id)) == 0;
}

bool TQSdlDevice::SetVirtualAxis(int joystick, int axis, int16_t raw) {
  SDL_Joystick* handle = open_ ? state_->VirtualHandle(joystick) : nullptr;
  return handle && SDL_JoystickSetVirtualAxis(handle, axis, raw) == 0;
}

bool TQSdlDevice::SetVirtualHat(int joystick, uint8_t bits) {
  SDL_Joystick* handle = open_ ? state_->VirtualHandle(joystick) : nullptr;
  return handle && SDL_JoystickSetVirtualHat(handle, 0, bits) == 0;
}

bool TQSdlDevice::SetVirtualButton(int joystick, int button, bool down) {
  SDL_Joystick* handle = open_ ? state_->VirtualHandle(joystick) : nullptr;
  return handle && SDL_JoystickSetVirtualButton(handle, button, down ? 1 : 0) == 0;
}
