// The Irrlicht device: the events of an Irrlicht window kept between frames
// and reported once per poll (irrlicht_device.h says what each device gives).
#include "devices/irrlicht/irrlicht_device.h"

#include "devices/irrlicht/irrlicht_keys.h"

namespace {

// This value already lies beyond kPovLimit, so the range test in TQIrrlichtPovAngle would turn it
// into -1 even without the separate comparison.
constexpr uint16_t kPovCentred = 65535;
constexpr uint16_t kPovLimit = 36000;  // hundredths of a degree in a turn

}  // namespace

// Each sign has its own divisor because int16_t reaches one step further below zero: -32768 gives
// exactly -1, 32767 exactly 1, and -16384 gives -0.5.
float TQIrrlichtAxisValue(int16_t raw) {
  return raw < 0 ? static_cast<float>(raw) / 32768.0f : static_cast<float>(raw) / 32767.0f;
}

// 0 is a real direction (up), so "no direction" needs a value outside the circle. 9000 gives 90,
// 35999 gives 359.99, and 36000 already gives -1.
float TQIrrlichtPovAngle(uint16_t pov) {
  if (pov == kPovCentred || pov >= kPovLimit) return -1.0f;
  return static_cast<float>(pov) / 100.0f;
}

// The room is made before the first event, and the clear in Poll keeps it, so OnKey appends
// without growing the vector up to kKeyEventRoom events per poll.
TQIrrlichtDevice::TQIrrlichtDevice() { pending_.reserve(kKeyEventRoom); }

bool TQIrrlichtDevice::OnEvent(const irr::SEvent& event) {
  switch (event.EventType) {
    case irr::EET_KEY_INPUT_EVENT:
      OnKey(event.KeyInput);
      break;
    case irr::EET_MOUSE_INPUT_EVENT:
      OnMouse(event.MouseInput);
      break;
    case irr::EET_JOYSTICK_INPUT_EVENT:
      OnJoystick(event.JoystickEvent);
      break;
    default:
      break;
  }
  return false;
}

void TQIrrlichtDevice::OnKey(const irr::SEvent::SKeyInput& key) {
  const uint32_t code = TQIrrlichtKeyToCode(static_cast<int>(key.Key));
  if (code == 0) return;
  pending_.push_back(TQKeyEvent{code, key.PressedDown});
}

void TQIrrlichtDevice::OnMouse(const irr::SEvent::SMouseInput& mouse) {
  const LuVector2 at{static_cast<float>(mouse.X), static_cast<float>(mouse.Y)};
  switch (mouse.Event) {
    case irr::EMIE_MOUSE_MOVED:
      // pointer_ still holds the previous event's position here, as it is overwritten only after
      // the switch. Moves to x = 100, 110 and 105 add 10 and then -5, so motion_.x ends at 5.
      if (pointerSeen_) {
        motion_.x += at.x - pointer_.x;
        motion_.y += at.y - pointer_.y;
      }
      break;
    case irr::EMIE_MOUSE_WHEEL:
      motion_.z += mouse.Wheel;
      break;
    case irr::EMIE_LMOUSE_PRESSED_DOWN:
    case irr::EMIE_LMOUSE_LEFT_UP:
      buttons_[0] = mouse.Event == irr::EMIE_LMOUSE_PRESSED_DOWN;
      break;
    case irr::EMIE_RMOUSE_PRESSED_DOWN:
    case irr::EMIE_RMOUSE_LEFT_UP:
      buttons_[1] = mouse.Event == irr::EMIE_RMOUSE_PRESSED_DOWN;
      break;
    case irr::EMIE_MMOUSE_PRESSED_DOWN:
    case irr::EMIE_MMOUSE_LEFT_UP:
      buttons_[2] = mouse.Event == irr::EMIE_MMOUSE_PRESSED_DOWN;
      break;
    default:
      break;
  }
  // Every mouse event carries the pointer where it happened.
  pointer_ = at;
  // Set by every mouse event, so a click before the first move already gives that move a starting
  // point.
  pointerSeen_ = true;
}

void TQIrrlichtDevice::OnJoystick(const irr::SEvent::SJoystickEvent& joystick) {
  if (joystick.Joystick >= TQ_MAX_JOYSTICKS) return;
  // The fields are overwritten, not merged: of several events for one joystick between two polls,
  // the last one stands.
  TQJoystickSnapshot& out = joysticks_[joystick.Joystick];
  using Event = irr::SEvent::SJoystickEvent;
  out.attached = true;
  out.position = LuVector3{TQIrrlichtAxisValue(joystick.Axis[Event::AXIS_X]),
                           TQIrrlichtAxisValue(joystick.Axis[Event::AXIS_Y]),
                           TQIrrlichtAxisValue(joystick.Axis[Event::AXIS_Z])};
  out.rotation = LuVector3{TQIrrlichtAxisValue(joystick.Axis[Event::AXIS_R]),
                           TQIrrlichtAxisValue(joystick.Axis[Event::AXIS_U]),
                           TQIrrlichtAxisValue(joystick.Axis[Event::AXIS_V])};
  out.sliders = LuVector2{};
  out.pointOfView = TQIrrlichtPovAngle(joystick.POV);
  out.buttons = joystick.ButtonStates;
}

void TQIrrlichtDevice::Poll(TQDeviceReport& report, float /*frameMs*/) {
  // The report keeps its room from poll to poll: made once, here.
  if (report.keyEvents.capacity() < kKeyEventRoom) report.keyEvents.reserve(kKeyEventRoom);
  // Appended, so events already in the report stay ahead of these.
  report.keyEvents.insert(report.keyEvents.end(), pending_.begin(), pending_.end());
  pending_.clear();
  report.pointer = pointer_;
  report.motion = motion_;
  // Motion is cleared once reported, or the next poll would count the same moves again. Pointer,
  // buttons and joysticks are lasting states and are kept.
  motion_ = LuVector3{};
  report.buttons = buttons_;
  report.joysticks = joysticks_;
}
