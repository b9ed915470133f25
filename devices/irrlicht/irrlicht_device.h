// The Irrlicht backend of the device layer: the keyboard, mouse and joysticks
// of an Irrlicht window, read from the events Irrlicht hands its event
// receiver.
//
// It sits beneath TQInputDevice and knows nothing above that interface. A
// host gives the device to Irrlicht as the window's event receiver
// (SIrrlichtCreationParameters::EventReceiver, or setEventReceiver), so that
// each IrrlichtDevice::run() hands it what the devices did since the last
// one; Poll then reports it for the frame. As for every backend, the input
// manager's rules make the report consistent:
//
// - Keyboard: Irrlicht's key codes become PC set-1 codes (irrlicht_keys.h);
//   presses and releases are reported in the order they came, repeats of a
//   held key included, as Irrlicht sends them: a press of a key that is held
//   changes nothing in the manager, and repetition is the manager's.
// - Mouse: Irrlicht gives the pointer in the window, so the window is the
//   screen here: the pointer is reported as it comes, and a host gives the
//   render context the window at (0, 0). Motion is the pointer's moves summed
//   over the frame (none for the first position seen), the wheel its notches;
//   both are 0 in a still frame. Buttons: 0 left, 1 right, 2 middle.
// - Joysticks: numbered by Irrlicht's joystick index (the order of
//   IrrlichtDevice::activateJoysticks), attached from the first event of that
//   index on. Axes X, Y, Z are the position, R, U, V the rotation, each
//   scaled to -1..1 (up is negative y, as Irrlicht reads it); the sliders
//   stay 0, Irrlicht has none. The hat is Irrlicht's POV, in degrees
//   clockwise from up, -1 when centred; Irrlicht gives one only where the
//   platform does (on Linux it comes as two more axes). Buttons 0 to 31 are
//   the mask.
//
// The frame path allocates nothing while a frame's key events fit the room
// made for them (kKeyEventRoom, in the device and in the report at the first
// poll; more grow it once).
#pragma once

#include <IEventReceiver.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/input_manager.h"

// Joystick rules, exposed so that tests can hold them to their tables.
// A raw Irrlicht axis (-32768..32767) scaled to -1..1, 0 staying 0.
float TQIrrlichtAxisValue(int16_t raw);
// Irrlicht's POV (hundredths of a degree, 65535 centred) as degrees, -1 when
// centred or out of range.
float TQIrrlichtPovAngle(uint16_t pov);

class TQIrrlichtDevice : public TQInputDevice, public irr::IEventReceiver {
 public:
  static constexpr size_t kKeyEventRoom = 256;

  TQIrrlichtDevice();

  // Irrlicht's events, during IrrlichtDevice::run(). Always false: the event
  // goes on to Irrlicht's own receivers (the GUI, a camera).
  bool OnEvent(const irr::SEvent& event) override;

  void Poll(TQDeviceReport& report, float frameMs) override;

 private:
  void OnKey(const irr::SEvent::SKeyInput& key);
  void OnMouse(const irr::SEvent::SMouseInput& mouse);
  void OnJoystick(const irr::SEvent::SJoystickEvent& joystick);

  std::vector<TQKeyEvent> pending_;  // since the last poll, in order
  LuVector2 pointer_;
  bool pointerSeen_ = false;
  LuVector3 motion_;  // x, y: moves since the last poll; z: wheel
  std::array<bool, 3> buttons_{};
  std::array<TQJoystickSnapshot, TQ_MAX_JOYSTICKS> joysticks_{};
};
