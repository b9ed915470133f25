// The input manager and the scripted device beneath it: set input, update a
// frame, read what the blocks would read.
#include "engine/input_manager.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "devices/scripted/scripted_device.h"
#include "engine/key_codes.h"

namespace {

// Checks with GoogleTest how input is reported frame by frame: key events and held state, repeated
// presses, mouse readings and joystick readings. A test puts input into the device, calls Update
// to make a frame of it, and then queries the manager. Key events, mouse motion and wheel last for
// one frame, while held keys and the pointer position carry over to the next. Key, mouse and
// joystick tests share this fixture, built anew for each test so that no held key leaks between
// them; the repetition tests create their own manager and device and pass explicit frame lengths.
class InputManagerTest : public testing::Test {
 protected:
  // The manager is given the address of the fixture's device, so a test can go on changing the
  // device directly and the next Update picks the changes up.
  void SetUp() override { manager.SetDevice(&device); }
  // The window rectangle is read at each call, so a test that assigns window sees the effect from
  // its next Step on.
  void Step(float ms = 16.0f) { manager.Update(ms, window); }

  // The buffer of the current frame, as (code, kind) pairs.
  std::vector<std::pair<uint32_t, int>> Buffer() const {
    // Rebuilt from the manager on each call, so the result describes the latest Step only; keep a
    // copy to compare two frames.
    std::vector<std::pair<uint32_t, int>> events;
    for (int i = 0; i < manager.GetNumberOfKeysInBuffer(); ++i) {
      uint32_t key = 0;
      const int kind = manager.GetKeyFromBuffer(i, key, nullptr);
      events.emplace_back(key, kind);
    }
    return events;
  }
  int PressesOf(uint32_t code) const {
    int count = 0;
    // Adds a bool per event, 1 for a press of this code and 0 otherwise. Repeats count too,
    // because they arrive with the same kind as a real press.
    for (const auto& [key, kind] : Buffer()) count += key == code && kind == TQ_KEY_PRESSED;
    return count;
  }

  TQInputManager manager;
  TQScriptedDevice device;
  // With its corner at the origin, window and screen coordinates agree until a test moves the
  // rectangle.
  LuRect window{0, 0, 640, 480};
};

// --- keyboard --------------------------------------------------------------------

using InputManagerKeys = InputManagerTest;

// A is tapped within one frame, so its press and release are both buffered although the state ends
// as up. Code that looked only at the state would miss such a tap; the buffer is what preserves
// it.
TEST_F(InputManagerKeys, BufferHoldsTheFrameEventsInOrderWithTheirKinds) {
  device.PressKey(KEY_A);
  device.PressKey(KEY_B);
  device.ReleaseKey(KEY_A);
  Step();
  using Event = std::pair<uint32_t, int>;
  EXPECT_EQ(Buffer(),
            (std::vector<Event>{
                {KEY_A, TQ_KEY_PRESSED}, {KEY_B, TQ_KEY_PRESSED}, {KEY_A, TQ_KEY_RELEASED}}));
  EXPECT_EQ(manager.IsKeyDown(KEY_A), 0) << "released within the frame";
  EXPECT_NE(manager.IsKeyDown(KEY_B), 0);
  EXPECT_NE(manager.GetKeyboardState()[KEY_B], 0);
  EXPECT_EQ(manager.GetKeyboardState()[KEY_A], 0);

  // A second frame without new input separates the two lifetimes: the buffer empties, the held
  // state does not.
  Step();
  EXPECT_EQ(manager.GetNumberOfKeysInBuffer(), 0) << "events belong to the frame they came in";
  EXPECT_NE(manager.IsKeyDown(KEY_B), 0) << "the state stays while the key is held";
}

TEST_F(InputManagerKeys, IndexOutsideTheBufferGivesNoneAndLeavesTheKey) {
  device.PressKey(KEY_A);
  Step();
  // The buffer holds one event at index 0, so 1 is the first index past the end, and -1 covers the
  // negative side.
  for (int index : {1, 2, -1, 1000}) {
    SCOPED_TRACE(index);
    // A recognisable preset, so that any write to the output, even of zero, would show up in the
    // check below.
    uint32_t key = 0xABCD;
    EXPECT_EQ(manager.GetKeyFromBuffer(index, key, nullptr), TQ_KEY_NONE);
    EXPECT_EQ(key, 0xABCDu);
  }
}

// The manager's rules, the same for every backend: an event that would not
// change the state is no event.
TEST_F(InputManagerKeys, PressOfAHeldKeyAndReleaseOfAnUnheldKeyChangeNothing) {
  device.PressKey(KEY_A);
  Step();
  device.PressKey(KEY_A);    // held already
  device.ReleaseKey(KEY_B);  // up already
  Step();
  EXPECT_TRUE(Buffer().empty());
  EXPECT_NE(manager.IsKeyDown(KEY_A), 0);
  EXPECT_TRUE(manager.DeviceKeyEvents().empty());

  // Four calls must leave two events. The second release of A and the second press of B are judged
  // against the state as changed earlier in the same frame, not against the state at its start.
  device.ReleaseKey(KEY_A);
  device.ReleaseKey(KEY_A);  // up by now
  device.PressKey(KEY_B);
  device.PressKey(KEY_B);  // held by now
  Step();
  using Event = std::pair<uint32_t, int>;
  EXPECT_EQ(Buffer(), (std::vector<Event>{{KEY_A, TQ_KEY_RELEASED}, {KEY_B, TQ_KEY_PRESSED}}));
  EXPECT_EQ(manager.DeviceKeyEvents().size(), 2u);
}

TEST_F(InputManagerKeys, DeviceEventsLeaveOutTheRepeats) {
  // With no delay and a 10 ms interval, a 25 ms frame is long enough to bring repeats of the held
  // key.
  manager.SetRepetitionTiming(0, 10);
  manager.EnableKeyboardRepetition(true);
  device.PressKey(KEY_A);
  Step();
  device.PressKey(KEY_B);
  Step(16);
  ASSERT_EQ(manager.DeviceKeyEvents().size(), 1u);
  EXPECT_EQ(manager.DeviceKeyEvents()[0].code, KEY_B);
  // Nothing is done to the device before this frame, so presses of B in the buffer can come only
  // from repetition. DeviceKeyEvents must stay empty, which lets a caller tell real key strokes
  // from repeats.
  Step(25);
  EXPECT_GT(PressesOf(KEY_B), 0) << "the manager repeats B";
  EXPECT_TRUE(manager.DeviceKeyEvents().empty()) << "and the device gave nothing";
}

TEST_F(InputManagerKeys, CodesOutsideTheTableAreNeverDown) {
  device.PressKey(KEY_SPACE);
  device.PressKey(KEY_SPACE + 0x100);  // would alias Space if cut to a byte
  device.PressKey(0xFFFFFFFF);
  Step();
  EXPECT_EQ(manager.GetNumberOfKeysInBuffer(), 1) << "only the real key is buffered";
  // Each code is outside the byte range, and several share the low byte of KEY_SPACE. Space is
  // really held here, so a lookup that dropped the high bits would report them as down.
  for (uint32_t code : {0x100u, KEY_SPACE + 0x100, KEY_SPACE + 0x10000, 0x80000039u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(manager.IsKeyDown(code), 0);
  }
  EXPECT_NE(manager.IsKeyDown(KEY_SPACE), 0);
  device.ReleaseKey(KEY_SPACE + 0x100);
  Step();
  EXPECT_NE(manager.IsKeyDown(KEY_SPACE), 0) << "releasing an outside code must not touch Space";
}

TEST_F(InputManagerKeys, WithoutADeviceKeysStayAndNothingNewHappens) {
  device.PressKey(KEY_A);
  device.SetMouseMotion(4, 5);
  Step();
  // Detaching happens while A is held and after a frame with motion. The key state survives, but
  // the motion must read as zero rather than repeat the last frame's 4 and 5.
  manager.SetDevice(nullptr);
  Step();
  EXPECT_NE(manager.IsKeyDown(KEY_A), 0);
  EXPECT_EQ(manager.GetNumberOfKeysInBuffer(), 0);
  // Preset to nonzero values, so the zeros below prove that the call writes its output even with
  // no device.
  LuVector3 motion{9, 9, 9};
  manager.GetMouseRelativePosition(motion);
  EXPECT_EQ(motion.x, 0);
  EXPECT_EQ(motion.y, 0);
}

// --- keyboard repetition --------------------------------------------------------------

// One frame of a repetition case: what happens before it, its length, and the
// press events of A and B that its buffer must hold.
struct RepeatFrame {
  // Rows in the case table fill these fields by position: the fourth value is a press, the fifth a
  // release, the sixth the repetition switch. Inserting or reordering a field would silently
  // change what the rows mean.
  float ms;
  int pressesA;
  int pressesB = 0;
  uint32_t press = 0;    // key pressed before the frame, 0 for none
  uint32_t release = 0;  // key released before the frame, 0 for none
  int repetition = -1;   // 1 turned on, 0 turned off, -1 as it was
};

struct RepeatCase {
  // Also becomes the test's name once everything but letters and digits is removed, so two cases
  // must still differ after that.
  const char* name;
  bool repetitionAtStart;
  std::vector<RepeatFrame> frames;
  float delayMs = 500;
  float intervalMs = 50;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RepeatCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class KeyboardRepetition : public testing::TestWithParam<RepeatCase> {};

TEST_P(KeyboardRepetition, FollowsFrameTime) {
  const RepeatCase& c = GetParam();
  TQInputManager manager;
  TQScriptedDevice device;
  manager.SetDevice(&device);
  // Timing is set for every case, so the expected counts rest on the values in RepeatCase and not
  // on the manager's own defaults.
  manager.SetRepetitionTiming(c.delayMs, c.intervalMs);
  manager.EnableKeyboardRepetition(c.repetitionAtStart);
  for (size_t i = 0; i < c.frames.size(); ++i) {
    const RepeatFrame& f = c.frames[i];
    // The order within a frame is fixed: switch repetition, release, press, then update. A row
    // that switches repetition on therefore has it on for its whole length.
    if (f.repetition >= 0) manager.EnableKeyboardRepetition(f.repetition == 1);
    if (f.release) device.ReleaseKey(f.release);
    if (f.press) device.PressKey(f.press);
    manager.Update(f.ms, LuRect{});
    int a = 0, b = 0;
    for (int e = 0; e < manager.GetNumberOfKeysInBuffer(); ++e) {
      uint32_t key = 0;
      if (manager.GetKeyFromBuffer(e, key, nullptr) != TQ_KEY_PRESSED) continue;
      // The first press and its repeats are counted alike, which is why a row that presses a key
      // expects 1 even before the delay has run out.
      a += key == KEY_A;
      b += key == KEY_B;
    }
    EXPECT_EQ(a, f.pressesA) << c.name << ", frame " << i << ": presses of A";
    EXPECT_EQ(b, f.pressesB) << c.name << ", frame " << i << ": presses of B";
  }
}

// The length of the frame that brings the press does not count towards the delay. In the first
// case five 100 ms frames reach 500 and give one repeat, the next reaches 600 and gives two (550
// and 600), then 625 gives none and 650 one. A single 700 ms frame gives five: 500, 550, 600, 650
// and 700. With a delay of 100 and an interval of 25, the totals 100, 150, 174 and 175 give 1, 2,
// 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyboardRepetition,
    testing::Values(
        RepeatCase{"after the delay, then each interval",
                   true,
                   {{100, 1, 0, KEY_A},
                    {100, 0},
                    {100, 0},
                    {100, 0},
                    {100, 0},
                    {100, 1},
                    {100, 2},
                    {25, 0},
                    {25, 1}}},
        RepeatCase{"a long frame adds every repeat in it", true, {{16, 1, 0, KEY_A}, {700, 5}}},
        RepeatCase{
            "off: a held key does not repeat", false, {{16, 1, 0, KEY_A}, {1000, 0}, {1000, 0}}},
        RepeatCase{
            "turning it off starts over",
            true,
            {{16, 1, 0, KEY_A}, {400, 0}, {300, 0, 0, 0, 0, 0}, {400, 0, 0, 0, 0, 1}, {100, 1}}},
        RepeatCase{"a key held when it is turned on repeats the delay after",
                   false,
                   {{16, 1, 0, KEY_A}, {1000, 0}, {400, 0, 0, 0, 0, 1}, {100, 1}}},
        RepeatCase{"releasing the key stops it and a new press starts over",
                   true,
                   {{16, 1, 0, KEY_A},
                    {400, 0},
                    {400, 0, 0, 0, KEY_A},
                    {16, 1, 0, KEY_A},
                    {400, 0},
                    {100, 1}}},
        RepeatCase{"pressing the held key again changes nothing",
                   true,
                   {{16, 1, 0, KEY_A}, {400, 0}, {16, 0, 0, KEY_A}, {84, 1}, {50, 1}}},
        RepeatCase{"the key pressed last repeats, the other does not",
                   true,
                   {{16, 1, 0, KEY_A}, {400, 0}, {16, 0, 1, KEY_B}, {400, 0, 0}, {100, 0, 1}}},
        RepeatCase{"releasing the other key keeps the repeat going",
                   true,
                   {{16, 0, 1, KEY_B}, {16, 1, 0, KEY_A}, {400, 0, 0, 0, KEY_B}, {100, 1, 0}}},
        RepeatCase{"releasing the last key does not revive the earlier one",
                   true,
                   {{16, 1, 0, KEY_A}, {16, 0, 1, KEY_B}, {16, 0, 0, 0, KEY_B}, {1000, 0, 0}}},
        RepeatCase{"timing set by the host",
                   true,
                   {{16, 1, 0, KEY_A}, {100, 1}, {50, 2}, {24, 0}, {1, 1}},
                   100,
                   25}),
    [](const testing::TestParamInfo<RepeatCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in parameter names, so the spaces
      // and punctuation of the readable name are dropped. The cast is needed because isalnum is
      // undefined for negative char values.
      std::string name;
      for (const char* p = info.param.name; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

TEST(KeyboardRepetitionLimits, AStalledFrameAddsABoundedNumberAndTimingMovesOn) {
  TQInputManager manager;
  TQScriptedDevice device;
  manager.SetDevice(&device);
  manager.EnableKeyboardRepetition(true);
  device.PressKey(KEY_A);
  manager.Update(16, LuRect{});
  // At the 500 and 50 ms used by default here, ten million milliseconds would mean almost 200,000
  // repeats. The buffer must stay within 64 events.
  manager.Update(1.0e7f, LuRect{});
  EXPECT_GT(manager.GetNumberOfKeysInBuffer(), 0);
  EXPECT_LE(manager.GetNumberOfKeysInBuffer(), 64);
  // One interval later there must be exactly one repeat: the repeats cut off by the bound are
  // dropped, not carried into later frames.
  manager.Update(50, LuRect{});
  EXPECT_EQ(manager.GetNumberOfKeysInBuffer(), 1) << "back to one repeat per interval";
}

TEST(KeyboardRepetitionLimits, BadTimingNeitherHangsNorFloods) {
  // None of these intervals can move a repeat time forward: zero stands still, a negative one goes
  // back, and NaN makes every ordered comparison false. The held key must still repeat, with at
  // most 64 events in the frame.
  for (float interval : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(interval);
    TQInputManager manager;
    TQScriptedDevice device;
    manager.SetDevice(&device);
    manager.SetRepetitionTiming(0, interval);
    manager.EnableKeyboardRepetition(true);
    device.PressKey(KEY_A);
    manager.Update(16, LuRect{});
    manager.Update(16, LuRect{});
    EXPECT_GT(manager.GetNumberOfKeysInBuffer(), 0);
    EXPECT_LE(manager.GetNumberOfKeysInBuffer(), 64);
  }
}

TEST(KeyboardRepetitionLimits, UpdateKeepsTheBufferStorageAfterWarmUp) {
  TQInputManager manager;
  TQScriptedDevice device;
  manager.SetDevice(&device);
  manager.SetRepetitionTiming(0, 1);
  manager.EnableKeyboardRepetition(true);
  device.PressKey(KEY_A);
  // Two warm-up frames: the first brings the press, the second fills the buffer with repeats of A,
  // so storage has grown before its address is taken.
  manager.Update(16, LuRect{});
  manager.Update(16, LuRect{});
  // Kept only for comparison, never read through. A changed address would mean that the buffer had
  // been allocated again during a frame.
  const TQKeyEvent* storage = manager.Snapshot().keyEvents.data();
  for (int frame = 0; frame < 50; ++frame) {
    device.PressKey(KEY_B);
    device.ReleaseKey(KEY_B);
    manager.Update(16, LuRect{});
    ASSERT_EQ(manager.Snapshot().keyEvents.data(), storage) << "frame " << frame;
  }
}

// --- mouse ----------------------------------------------------------------------------

using InputManagerMouse = InputManagerTest;

TEST_F(InputManagerMouse, WindowPositionIsScreenPositionLessTheWindowCorner) {
  // The rectangle is left, top, right, bottom. Subtracting its corner (100, 50) from the screen
  // position (300, 200) gives (200, 150).
  window = LuRect{100, 50, 740, 530};
  device.SetMousePosition(300, 200);
  Step();
  LuVector2 screen, inWindow;
  manager.GetMousePosition(screen, true);
  manager.GetMousePosition(inWindow, false);
  EXPECT_EQ(screen.x, 300);
  EXPECT_EQ(screen.y, 200);
  EXPECT_EQ(inWindow.x, 200);
  EXPECT_EQ(inWindow.y, 150);

  window = LuRect{0, 0, 640, 480};  // the window moved under a still pointer
  // The device gets no new position, yet the window position must change, so it has to follow the
  // rectangle passed to each Update.
  Step();
  manager.GetMousePosition(inWindow, false);
  EXPECT_EQ(inWindow.x, 300);
  EXPECT_EQ(inWindow.y, 200);
}

TEST_F(InputManagerMouse, MotionAndWheelLastOneFrame) {
  device.SetMousePosition(10, 10);
  // Moves within a frame add up, in the motion and in the pointer alike: 5 + 1 and -3 + 1 give (6,
  // -2), which takes the pointer from (10, 10) to (16, 8). The wheel is reported as z.
  device.MoveMouse(5, -3);
  device.MoveMouse(1, 1);
  device.TurnWheel(120);
  Step();
  LuVector3 motion;
  manager.GetMouseRelativePosition(motion);
  EXPECT_EQ(motion.x, 6);
  EXPECT_EQ(motion.y, -2);
  EXPECT_EQ(motion.z, 120);
  LuVector2 position;
  manager.GetMousePosition(position, true);
  EXPECT_EQ(position.x, 16);
  EXPECT_EQ(position.y, 8);

  Step();
  manager.GetMouseRelativePosition(motion);
  EXPECT_EQ(motion.x, 0);
  EXPECT_EQ(motion.y, 0);
  EXPECT_EQ(motion.z, 0);
  manager.GetMousePosition(position, true);
  EXPECT_EQ(position.x, 16) << "the pointer stays where it went";
}

TEST_F(InputManagerMouse, ButtonsOutsideTheThreeAreNeverDown) {
  device.SetMouseButton(0, true);
  device.SetMouseButton(2, true);
  // Setting buttons 3 and -1 must be harmless to the valid ones; button 1, which was never set, is
  // checked to be still up.
  device.SetMouseButton(3, true);
  device.SetMouseButton(-1, true);
  Step();
  EXPECT_NE(manager.IsMouseButtonDown(0), 0);
  EXPECT_EQ(manager.IsMouseButtonDown(1), 0);
  EXPECT_NE(manager.IsMouseButtonDown(2), 0);
  for (int button : {3, -1, 100}) EXPECT_EQ(manager.IsMouseButtonDown(button), 0) << button;
  device.SetMouseButton(0, false);
  Step();
  EXPECT_EQ(manager.IsMouseButtonDown(0), 0);
}

// --- joysticks --------------------------------------------------------------------------

using InputManagerJoysticks = InputManagerTest;

TEST_F(InputManagerJoysticks, AnAttachedJoystickReadsAsSet) {
  // The device hands out a pointer to its own slot, so writing through it scripts the joystick,
  // and Step makes the values readable through the manager.
  TQJoystickSnapshot* joystick = device.Joystick(3);
  ASSERT_NE(joystick, nullptr);
  joystick->attached = true;
  joystick->position = {0.5f, -1.0f, 0.25f};
  joystick->rotation = {0.1f, 0.2f, 0.3f};
  joystick->sliders = {0.7f, 0.8f};
  joystick->pointOfView = 9000;
  // Bits 0 and 2 are set; the manager must return the mask unchanged.
  joystick->buttons = 0x5;
  Step();
  EXPECT_NE(manager.IsJoystickAttached(3), 0);
  LuVector3 position, rotation;
  LuVector2 sliders;
  float pov = 0;
  manager.GetJoystickPosition(3, &position);
  manager.GetJoystickRotation(3, &rotation);
  manager.GetJoystickSliders(3, &sliders);
  manager.GetJoystickPointOfViewAngle(3, &pov);
  EXPECT_EQ(position.y, -1.0f);
  EXPECT_EQ(position.z, 0.25f);
  EXPECT_EQ(rotation.z, 0.3f);
  EXPECT_EQ(sliders.y, 0.8f);
  EXPECT_EQ(pov, 9000);
  EXPECT_EQ(manager.GetJoystickButtonsState(3), 0x5u);
}

// A joystick that is not there reads as at rest, whatever the caller preset,
// and whatever the backend left in an unattached slot.
TEST_F(InputManagerJoysticks, MissingJoysticksReadAsAtRest) {
  // The slot exists but is marked unattached and filled with leftovers, so the manager must go by
  // the attached flag and not by the values.
  TQJoystickSnapshot* unplugged = device.Joystick(1);
  unplugged->attached = false;
  unplugged->position = {1, 1, 1};
  unplugged->pointOfView = 180;
  unplugged->buttons = 0xFF;
  EXPECT_EQ(device.Joystick(-1), nullptr);
  EXPECT_EQ(device.Joystick(TQ_MAX_JOYSTICKS), nullptr);
  Step();
  // Slot 1 is unattached; the others lie outside the slots, from the first number past the end to
  // the smallest int. That one is written as a subtraction because 2147483648 does not fit an int.
  for (int number : {1, -1, TQ_MAX_JOYSTICKS, 1000, -2147483647 - 1}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(manager.IsJoystickAttached(number), 0);
    // The presets of 7 make sure that each getter writes its output for a missing joystick instead
    // of returning early.
    LuVector3 position{7, 7, 7}, rotation{7, 7, 7};
    LuVector2 sliders{7, 7};
    float pov = 7;
    manager.GetJoystickPosition(number, &position);
    manager.GetJoystickRotation(number, &rotation);
    manager.GetJoystickSliders(number, &sliders);
    manager.GetJoystickPointOfViewAngle(number, &pov);
    EXPECT_EQ(position.x, 0);
    EXPECT_EQ(position.y, 0);
    EXPECT_EQ(position.z, 0);
    EXPECT_EQ(rotation.x, 0);
    EXPECT_EQ(rotation.z, 0);
    EXPECT_EQ(sliders.x, 0);
    EXPECT_EQ(sliders.y, 0);
    // At rest the angle is -1 rather than 0, so it cannot be mistaken for a real direction of 0.
    EXPECT_EQ(pov, -1.0f);
    EXPECT_EQ(manager.GetJoystickButtonsState(number), 0u);
  }
}

}  // namespace
