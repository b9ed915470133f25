// The device input of a frame as the report's marks: each case is the frame
// before and the frame itself, as the input manager gives them, and the
// marks the report draws for it ("row kind lane").
#include "player/report/input_lanes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/key_codes.h"
#include "support/case_table.h"

namespace {

// Each case is a table entry whose two functions fill a pair of separate snapshots, the frame
// before and the frame itself. The one parameterized test hands both to InputMarks, together with
// the case's count of device keys, and compares the marks, flattened to strings, with the expected
// list. Whole vectors are compared, so a missing mark, an extra one or a changed order fails the
// case. Nothing carries over between the snapshots: a state that lasts, such as a held key or an
// attached joystick, has to be set in both functions.
struct LaneCase {
  const char* name;
  std::function<void(TQDeviceSnapshot&)> before;
  std::function<void(TQDeviceSnapshot&)> now;
  size_t deviceKeys;  // of now's key events; the rest are repeats
  std::vector<std::string> marks;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in LaneCase's namespace; a
// failure then prints the case's name instead of the struct's bytes.
void PrintTo(const LaneCase& c, std::ostream* os) { *os << c.name; }

void Nothing(TQDeviceSnapshot& /*snapshot*/) {}

std::vector<std::string> Texts(const std::vector<InputMark>& marks) {
  std::vector<std::string> out;
  for (const InputMark& m : marks) out.push_back(m.row + " " + m.kind + " " + m.label);
  return out;
}

const LaneCase kCases[] = {
    {"StillDevicesGiveNoMarks", Nothing, Nothing, 0, {}},
    {"KeysTypedInOneFrameAreEachPressedAndReleasedByName",
     Nothing,
     [](TQDeviceSnapshot& s) {
       // Two keys with two events each make the four device keys of this case. The keys array
       // stays untouched, so no held mark is expected.
       for (uint32_t code : {KEY_H, KEY_E}) {
         s.keyEvents.push_back({code, true});
         s.keyEvents.push_back({code, false});
       }
     },
     4,
     {"(keyboard) press H", "(keyboard) release H", "(keyboard) press E", "(keyboard) release E"}},
    {"AKeyHeldIsHeldEveryFrame",
     [](TQDeviceSnapshot& s) { s.keys[KEY_LEFT_SHIFT] = 1; },
     [](TQDeviceSnapshot& s) { s.keys[KEY_LEFT_SHIFT] = 1; },
     0,
     {"(keyboard) held LeftShift"}},
    {"TheManagersRepeatsAreRepeats",
     [](TQDeviceSnapshot& s) { s.keys[KEY_A] = 1; },
     [](TQDeviceSnapshot& s) {
       s.keys[KEY_A] = 1;
       // With deviceKeys at 0 this one event lies beyond the device's own, so it must come out as
       // a repeat and not as a press.
       s.keyEvents.push_back({KEY_A, true});
     },
     0,
     {"(keyboard) repeat A", "(keyboard) held A"}},
    {"ACodeWithoutANameIsItsHex",
     Nothing,
     [](TQDeviceSnapshot& s) {
       s.keyEvents.push_back({0x54, true});
     },
     1,
     {"(keyboard) press 0x54"}},
    {"MotionOrANewPositionIsAMove",
     [](TQDeviceSnapshot& s) {
       s.mouse.screen = {10, 10};
     },
     [](TQDeviceSnapshot& s) {
       // Only x changes, from 10 to 15, and no relative motion is set: the position alone must
       // give the move.
       s.mouse.screen = {15, 10};
     },
     0,
     {"(mouse) move pointer"}},
    {"MotionAloneIsAMoveToo",
     Nothing,
     [](TQDeviceSnapshot& s) {
       s.mouse.relative = {0, -3, 0};
     },
     0,
     {"(mouse) move pointer"}},
    {"ButtonsArePressedHeldAndReleased",
     [](TQDeviceSnapshot& s) {
       s.mouse.buttons = {true, false, false};
     },
     [](TQDeviceSnapshot& s) {
       // The first button goes from true to false and the third from false to true; a button newly
       // down gives both held and press.
       s.mouse.buttons = {false, false, true};
     },
     0,
     {"(mouse) release left", "(mouse) held middle", "(mouse) press middle"}},
    {"TheWheelSaysItsWay",
     Nothing,
     [](TQDeviceSnapshot& s) {
       s.mouse.relative = {0, 0, -120};
     },
     0,
     {"(mouse) wheel-down wheel"}},
    {"AJoystickNeverAttachedHasNoRow",
     Nothing,
     [](TQDeviceSnapshot& s) {
       s.joysticks[2].position = {1, 0, 0};
     },
     0,
     {}},
    {"AJoystickAttachedShowsWhatMoved",
     [](TQDeviceSnapshot& s) { s.joysticks[1].attached = true; },
     [](TQDeviceSnapshot& s) {
       s.joysticks[1].attached = true;
       // Slider index 0 is labelled "slider 1", and the unchanged x gives no mark.
       s.joysticks[1].position = {0, -1, 0};
       s.joysticks[1].sliders = {0.5f, 0};
     },
     0,
     {"(joystick 1) held attached", "(joystick 1) move y", "(joystick 1) move slider 1"}},
    {"TheHatIsHeldInItsDirection",
     [](TQDeviceSnapshot& s) {
       s.joysticks[0].attached = true;
       s.joysticks[0].pointOfView = 0;
     },
     [](TQDeviceSnapshot& s) {
       s.joysticks[0].attached = true;
       // A turn from 0 to 225 releases the old direction and presses the new one.
       s.joysticks[0].pointOfView = 225;
     },
     0,
     {"(joystick 0) held attached", "(joystick 0) held hat down-left",
      "(joystick 0) press hat down-left", "(joystick 0) release hat up"}},
    {"JoystickButtonsCountFromOne",
     [](TQDeviceSnapshot& s) { s.joysticks[0].attached = true; },
     [](TQDeviceSnapshot& s) {
       s.joysticks[0].attached = true;
       // Bit 2 is set, which is button 3 when counting from one.
       s.joysticks[0].buttons = 0b100;
     },
     0,
     {"(joystick 0) held attached", "(joystick 0) held button 3", "(joystick 0) press button 3"}},
    {"AnUnpluggedJoystickLetsGoOfItsButtons",
     [](TQDeviceSnapshot& s) {
       s.joysticks[0].attached = true;
       // The frame itself has no joystick attached, yet the release must still be drawn.
       s.joysticks[0].buttons = 1;
     },
     Nothing,
     0,
     {"(joystick 0) release button 1"}},
};

class InputLanes : public testing::TestWithParam<LaneCase> {};

TEST_P(InputLanes, MarkWhatTheInputManagerMadeOfTheFrame) {
  const LaneCase& c = GetParam();
  TQDeviceSnapshot before, now;
  c.before(before);
  c.now(now);
  EXPECT_EQ(Texts(InputMarks(before, now, c.deviceKeys)), c.marks);
}

INSTANTIATE_TEST_SUITE_P(Frames, InputLanes, testing::ValuesIn(kCases), CaseName());

}  // namespace
