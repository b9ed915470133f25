// The Irrlicht backend beneath the input manager: Irrlicht's events, as its
// device hands them to the event receiver, become the frame's report, and
// the manager's rules hold for this backend as for every other: a press of a
// held key and a release of a key that is up change nothing.
#include "devices/irrlicht/irrlicht_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/input_manager.h"
#include "engine/key_codes.h"

namespace {

irr::SEvent Key(irr::EKEY_CODE key, bool down) {
  irr::SEvent event{};
  event.EventType = irr::EET_KEY_INPUT_EVENT;
  event.KeyInput.Key = key;
  event.KeyInput.PressedDown = down;
  return event;
}

irr::SEvent Mouse(irr::EMOUSE_INPUT_EVENT kind, int x, int y, float wheel = 0) {
  irr::SEvent event{};
  event.EventType = irr::EET_MOUSE_INPUT_EVENT;
  event.MouseInput.Event = kind;
  event.MouseInput.X = x;
  event.MouseInput.Y = y;
  event.MouseInput.Wheel = wheel;
  return event;
}

struct Rig {
  TQIrrlichtDevice device;
  TQInputManager manager;
  Rig() { manager.SetDevice(&device); }
  void Send(const irr::SEvent& event) { EXPECT_FALSE(device.OnEvent(event)) << "passed on"; }
  // One frame; the events of the device that the manager kept.
  std::vector<TQKeyEvent> Frame() {
    manager.Update(16, LuRect{0, 0, 640, 480});
    const TQKeyEventRun events = manager.DeviceKeyEvents();
    return {events.begin(), events.end()};
  }
  bool Held(uint32_t code) const { return manager.IsKeyDown(code) != 0; }
};

TEST(IrrlichtDevice, KeysComeInOrderAsSetOneCodes) {
  Rig rig;
  rig.Send(Key(irr::KEY_KEY_W, true));
  rig.Send(Key(irr::KEY_RIGHT, true));
  rig.Send(Key(irr::KEY_KEY_W, false));
  const std::vector<TQKeyEvent> events = rig.Frame();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].code, KEY_W);
  EXPECT_TRUE(events[0].pressed);
  EXPECT_EQ(events[1].code, KEY_RIGHT);
  EXPECT_EQ(events[2].code, KEY_W);
  EXPECT_FALSE(events[2].pressed);
  EXPECT_FALSE(rig.Held(KEY_W));
  EXPECT_TRUE(rig.Held(KEY_RIGHT));
  EXPECT_TRUE(rig.Frame().empty()) << "each event is reported once";
  EXPECT_TRUE(rig.Held(KEY_RIGHT)) << "a held key stays held in a frame without events";
}

// Irrlicht repeats the press of a held key (the window system's repetition);
// the manager takes it for what it is, a press of a key already held.
TEST(IrrlichtDevice, APressOfAHeldKeyChangesNothing) {
  Rig rig;
  rig.Send(Key(irr::KEY_KEY_D, true));
  ASSERT_EQ(rig.Frame().size(), 1u);
  rig.Send(Key(irr::KEY_KEY_D, true));
  rig.Send(Key(irr::KEY_KEY_D, true));
  EXPECT_TRUE(rig.Frame().empty()) << "the repeated presses give no event";
  EXPECT_TRUE(rig.Held(KEY_D));
  // Within one frame too: the second press is dropped, the release kept.
  rig.Send(Key(irr::KEY_KEY_A, true));
  rig.Send(Key(irr::KEY_KEY_A, true));
  rig.Send(Key(irr::KEY_KEY_A, false));
  const std::vector<TQKeyEvent> events = rig.Frame();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].pressed);
  EXPECT_FALSE(events[1].pressed);
}

TEST(IrrlichtDevice, AReleaseOfAKeyThatIsUpChangesNothing) {
  Rig rig;
  rig.Send(Key(irr::KEY_SPACE, false));
  EXPECT_TRUE(rig.Frame().empty());
  EXPECT_FALSE(rig.Held(KEY_SPACE));
  rig.Send(Key(irr::KEY_SPACE, true));
  rig.Send(Key(irr::KEY_SPACE, false));
  rig.Send(Key(irr::KEY_SPACE, false));
  EXPECT_EQ(rig.Frame().size(), 2u) << "the second release gives no event";
  EXPECT_FALSE(rig.Held(KEY_SPACE));
}

TEST(IrrlichtDevice, KeysWithoutACodeAreDropped) {
  Rig rig;
  rig.Send(Key(irr::KEY_F13, true));
  // Irrlicht's X11 device hands on the X key code of a key it cannot name.
  rig.Send(Key(static_cast<irr::EKEY_CODE>(0x7D), true));
  EXPECT_TRUE(rig.Frame().empty());
}

TEST(IrrlichtDevice, MouseMotionWheelAndButtons) {
  Rig rig;
  rig.Send(Mouse(irr::EMIE_MOUSE_MOVED, 100, 50));  // the first position: no motion
  rig.Frame();
  LuVector3 relative;
  rig.manager.GetMouseRelativePosition(relative);
  EXPECT_EQ(relative.x, 0);
  rig.Send(Mouse(irr::EMIE_MOUSE_MOVED, 110, 45));
  rig.Send(Mouse(irr::EMIE_MOUSE_MOVED, 130, 40));
  rig.Send(Mouse(irr::EMIE_MOUSE_WHEEL, 130, 40, 1));
  rig.Send(Mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 130, 40));
  rig.Send(Mouse(irr::EMIE_RMOUSE_PRESSED_DOWN, 130, 40));
  rig.Send(Mouse(irr::EMIE_RMOUSE_LEFT_UP, 130, 40));
  rig.Frame();
  rig.manager.GetMouseRelativePosition(relative);
  EXPECT_EQ(relative.x, 30);
  EXPECT_EQ(relative.y, -10);
  EXPECT_EQ(relative.z, 1);
  LuVector2 at;
  rig.manager.GetMousePosition(at, false);
  EXPECT_EQ(at.x, 130);
  EXPECT_EQ(at.y, 40);
  EXPECT_EQ(rig.manager.IsMouseButtonDown(0), 1);
  EXPECT_EQ(rig.manager.IsMouseButtonDown(1), 0);
  rig.Frame();
  rig.manager.GetMouseRelativePosition(relative);
  EXPECT_EQ(relative.x, 0) << "a still frame";
  EXPECT_EQ(relative.z, 0);
  EXPECT_EQ(rig.manager.IsMouseButtonDown(0), 1) << "held until it comes up";
}

TEST(IrrlichtDevice, JoysticksFromTheirEvents) {
  EXPECT_EQ(TQIrrlichtAxisValue(0), 0.0f);
  EXPECT_EQ(TQIrrlichtAxisValue(32767), 1.0f);
  EXPECT_EQ(TQIrrlichtAxisValue(-32768), -1.0f);
  EXPECT_EQ(TQIrrlichtPovAngle(65535), -1.0f);
  EXPECT_EQ(TQIrrlichtPovAngle(9000), 90.0f);
  EXPECT_EQ(TQIrrlichtPovAngle(36000), -1.0f);

  Rig rig;
  rig.Frame();
  EXPECT_EQ(rig.manager.IsJoystickAttached(1), 0) << "not before its first event";
  irr::SEvent event{};
  event.EventType = irr::EET_JOYSTICK_INPUT_EVENT;
  event.JoystickEvent.Joystick = 1;
  event.JoystickEvent.Axis[irr::SEvent::SJoystickEvent::AXIS_X] = 32767;
  event.JoystickEvent.Axis[irr::SEvent::SJoystickEvent::AXIS_Y] = -32768;
  event.JoystickEvent.Axis[irr::SEvent::SJoystickEvent::AXIS_R] = 16384;
  event.JoystickEvent.POV = 27000;
  event.JoystickEvent.ButtonStates = 0x5;
  rig.Send(event);
  rig.Frame();
  ASSERT_EQ(rig.manager.IsJoystickAttached(1), 1);
  LuVector3 position, rotation;
  rig.manager.GetJoystickPosition(1, &position);
  rig.manager.GetJoystickRotation(1, &rotation);
  EXPECT_EQ(position.x, 1.0f);
  EXPECT_EQ(position.y, -1.0f);
  EXPECT_NEAR(rotation.x, 0.5f, 1e-4);
  float pov = 0;
  rig.manager.GetJoystickPointOfViewAngle(1, &pov);
  EXPECT_EQ(pov, 270.0f);
  EXPECT_EQ(rig.manager.GetJoystickButtonsState(1), 0x5u);
  event.JoystickEvent.Joystick = TQ_MAX_JOYSTICKS;  // past the numbers: ignored
  rig.Send(event);
  rig.Frame();
}

}  // namespace
