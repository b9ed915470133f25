// The live device without a display: SDL's dummy video driver, events put on
// SDL's own queue as a window system would put them there, and SDL's virtual
// joysticks, which SDL drives through the same code as real ones. What needs
// a real X server (keys typed, the pointer moved) is in sdl_x11_test.cpp.
#if TQ_HAVE_SDL

#include "devices/sdl/sdl_device.h"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/key_event_text.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Naming the dummy driver outright keeps the tests independent of the machine's display and of
// SDL's own choice. Tests that need something else copy these options and change one field; 200 by
// 100 is the size the window checks below expect.
TQSdlOptions Headless() {
  TQSdlOptions options;
  options.title = "tq device test";
  options.width = 200;
  options.height = 100;
  options.videoDriver = "dummy";
  return options;
}

// The common path of the tests: push events onto SDL's queue, call Poll, then read snapshot_.
// Pushed input does not show in the snapshot until the manager has updated.
class SdlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is set before Open, so that a message sent while opening would be kept too.
    device_.SetMessageSink([this](const std::string& line) { messages_.push_back(line); });
    // A fatal failure here leaves SetUp before the device is plugged in, and gtest then skips the
    // test body.
    ASSERT_TRUE(device_.Open(Headless())) << device_.Error();
    manager_.SetDevice(&device_);
  }

  // One frame through the input manager, as the player plugs the device in;
  // the render window is the device's own, as the player sets it.
  void Poll() { manager_.Update(16.0f, device_.WindowRect()); }

  // SDL_PushEvent queues the event without touching SDL's own keyboard state, so key state in the
  // snapshot has to be built from the events. The keycode is left 0: the scancode alone identifies
  // the key. An assertion that fails here ends this helper, not the calling test.
  static void PushKey(SDL_Scancode scancode, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  // Position and relative motion are separate fields that SDL does not reconcile for a pushed
  // event, so a test may give a position with no motion at all.
  static void PushMotion(int x, int y, int dx, int dy) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  static void PushButton(uint8_t button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  // Flipping changes the direction field and leaves the sign of y alone. The reader has to negate:
  // one notch pushed as flipped is expected to arrive as -1.
  static void PushWheel(int notches, bool flipped) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  TQSdlDevice device_;
  TQInputManager manager_;
  // Bound once, so the tests rely on each Update showing through this same reference. Members are
  // initialised in declaration order, so it has to stay below manager_.
  const TQDeviceSnapshot& snapshot_ = manager_.Snapshot();
  std::vector<std::string> messages_;
};

TEST_F(SdlDeviceTest, KeysKeepTheirOrderAndTheStateFollows) {
  PushKey(SDL_SCANCODE_A, true);
  PushKey(SDL_SCANCODE_LSHIFT, true);
  PushKey(SDL_SCANCODE_A, false);
  PushKey(SDL_SCANCODE_KP_ENTER, true);
  Poll();
  // A goes down and up within one frame. Comparing the key state at the start and end of the frame
  // would miss it; the event list must hold all four changes, in the order pushed. The texts are a
  // sign for down or up and the code in hex.
  EXPECT_THAT(KeyEventTexts(snapshot_.keyEvents), ElementsAre("+1E", "+2A", "-1E", "+9C"));
  EXPECT_EQ(snapshot_.keys[0x1E], 0);
  EXPECT_NE(snapshot_.keys[0x2A], 0);
  EXPECT_NE(snapshot_.keys[0x9C], 0);

  // A frame without events: no events, the held keys still held.
  Poll();
  EXPECT_TRUE(snapshot_.keyEvents.empty());
  EXPECT_NE(snapshot_.keys[0x2A], 0);
  EXPECT_NE(snapshot_.keys[0x9C], 0);
}

// Five events go in and two come out: the first press of Up and its release. The second repeat
// follows the unmapped key, to show that a dropped key does not disturb the handling of the next
// one.
TEST_F(SdlDeviceTest, DropsSdlRepeatsAndKeysWithoutACode) {
  PushKey(SDL_SCANCODE_UP, true);
  PushKey(SDL_SCANCODE_UP, true, /*repeat=*/true);
  PushKey(SDL_SCANCODE_F13, true);  // not on a 105-key keyboard: no set-1 code
  PushKey(SDL_SCANCODE_UP, true, /*repeat=*/true);
  PushKey(SDL_SCANCODE_UP, false);
  Poll();
  EXPECT_THAT(KeyEventTexts(snapshot_.keyEvents), ElementsAre("+C8", "-C8"));
  // A lookup that answers 0 for a key without a code must not be used as an index, or F13 would
  // appear held in slot 0.
  EXPECT_EQ(snapshot_.keys[0], 0) << "an unmapped key must not show as code 0";
}

TEST_F(SdlDeviceTest, MouseSumsTheFrameAndKeepsThePosition) {
  // The window's origin is asked for rather than taken as 0, so the screen checks hold wherever
  // the driver places the window.
  const LuRect window = device_.WindowRect();
  PushMotion(10, 20, 3, 4);
  PushMotion(12, 25, 2, 5);
  PushWheel(1, false);
  PushWheel(2, false);
  Poll();
  // Positions come from the last motion event, (12, 25), while the relative values add up over the
  // frame: 3 + 2 = 5, 4 + 5 = 9, and wheel notches 1 + 2 = 3.
  EXPECT_FLOAT_EQ(snapshot_.mouse.screen.x, window.left + 12);
  EXPECT_FLOAT_EQ(snapshot_.mouse.screen.y, window.top + 25);
  EXPECT_FLOAT_EQ(snapshot_.mouse.window.x, 12);
  EXPECT_FLOAT_EQ(snapshot_.mouse.window.y, 25);
  EXPECT_FLOAT_EQ(snapshot_.mouse.relative.x, 5);
  EXPECT_FLOAT_EQ(snapshot_.mouse.relative.y, 9);
  EXPECT_FLOAT_EQ(snapshot_.mouse.relative.z, 3);

  // Still: no motion, no wheel, same place.
  Poll();
  EXPECT_FLOAT_EQ(snapshot_.mouse.relative.x, 0);
  EXPECT_FLOAT_EQ(snapshot_.mouse.relative.y, 0);
  EXPECT_FLOAT_EQ(snapshot_.mouse.relative.z, 0);
  EXPECT_FLOAT_EQ(snapshot_.mouse.window.x, 12);

  // A wheel whose direction the system flips turns the other way.
  PushWheel(1, true);
  Poll();
  EXPECT_FLOAT_EQ(snapshot_.mouse.relative.z, -1);
}

TEST_F(SdlDeviceTest, WindowPositionIsRelativeToTheRenderWindowGiven) {
  PushMotion(30, 40, 0, 0);
  const LuRect own = device_.WindowRect();
  // The pointer is at own + (30, 40) on the screen and this rectangle starts at own + (10, 5), so
  // the position within it is (20, 35). The window's own origin cancels out.
  const LuRect render{own.left + 10, own.top + 5, own.left + 110, own.top + 55};
  manager_.Update(16.0f, render);
  EXPECT_FLOAT_EQ(snapshot_.mouse.window.x, 20);
  EXPECT_FLOAT_EQ(snapshot_.mouse.window.y, 35);
}

TEST_F(SdlDeviceTest, MouseButtonsAreLeftRightMiddle) {
  struct Case {
    // SDL numbers the buttons left, middle, right, so the index is not simply the SDL number less
    // one: right and middle change places.
    uint8_t sdlButton;
    int index;
  } cases[] = {{SDL_BUTTON_LEFT, 0}, {SDL_BUTTON_RIGHT, 1}, {SDL_BUTTON_MIDDLE, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("SDL button " + std::to_string(c.sdlButton));
    PushButton(c.sdlButton, true);
    // X1 is never released, so from the second case on it is already held; the loop below still
    // has to find exactly the one expected button down.
    PushButton(SDL_BUTTON_X1, true);  // a fourth button changes nothing
    Poll();
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(snapshot_.mouse.buttons[i], i == c.index) << "button " << i;
    // The release leaves none of the three buttons held for the next case.
    PushButton(c.sdlButton, false);
    Poll();
    EXPECT_FALSE(snapshot_.mouse.buttons[c.index]);
  }
}

TEST_F(SdlDeviceTest, QuitIsRequestedByCloseOrQuit) {
  Poll();
  EXPECT_FALSE(device_.QuitRequested());
  // A close event pushed by hand does not bring the SDL_QUIT that SDL adds when a user closes the
  // last window, so this half tests the close event alone.
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  Poll();
  EXPECT_TRUE(device_.QuitRequested());

  // Reopening has to clear the request; otherwise the quit half below would pass on the request
  // left by the close event.
  device_.Close();
  ASSERT_TRUE(device_.Open(Headless())) << device_.Error();
  EXPECT_FALSE(device_.QuitRequested()) << "a new window starts without a request";
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  Poll();
  EXPECT_TRUE(device_.QuitRequested());
}

TEST_F(SdlDeviceTest, WindowRectIsTheWindowInScreenCoordinates) {
  const LuRect rect = device_.WindowRect();
  EXPECT_FLOAT_EQ(rect.right - rect.left, 200);
  EXPECT_FLOAT_EQ(rect.bottom - rect.top, 100);
  device_.Close();
  // A closed device still answers, with a rectangle of no width.
  const LuRect closed = device_.WindowRect();
  EXPECT_FLOAT_EQ(closed.right - closed.left, 0);
}

TEST_F(SdlDeviceTest, OneDeviceAtATime) {
  TQSdlDevice second;
  EXPECT_FALSE(second.Open(Headless()));
  EXPECT_THAT(second.Error(), HasSubstr("already open"));
  // The limit also holds for the device that is already open itself, and the refused call must
  // leave it in a state that Close can still end.
  EXPECT_FALSE(device_.Open(Headless())) << "opening twice";

  // Closing the first device frees the place, and the second can then open although its earlier
  // attempt failed.
  device_.Close();
  EXPECT_TRUE(second.Open(Headless())) << second.Error();
}

// --- Opening without a display

class ScopedEnv {
 public:
  // A null value unsets the variable. The name is kept as a pointer, so it must outlive this
  // object; string literals do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The comma puts both assignments under the if. The old value is copied before the change
    // below, since the pointer from getenv may not survive setenv.
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // Locals are destroyed in reverse order, so nested changes to the same variable unwind to the
  // outermost value.
  ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  // Tells a variable that was set to an empty string from one that was not set; old_ is empty in
  // both cases.
  bool had_ = false;
};

// How a user meets a missing display: no DISPLAY at all, or one that names
// no server; SDL left to choose its driver, or told to use X.
struct NoDisplayCase {
  // Also used as the test's name suffix, so it must be unique and made of letters, digits or
  // underscores.
  const char* what;
  const char* display;  // null: not set
  const char* driver;   // the option; "" for SDL's own choice
};

// gtest finds this through the argument's namespace, so it must stay beside the type. Without it
// the parameter would be printed as raw bytes, pointers included.
void PrintTo(const NoDisplayCase& c, std::ostream* os) {
  *os << c.what << ": DISPLAY " << (c.display ? c.display : "unset") << ", driver \"" << c.driver
      << "\"";
}

// Not built on SdlDeviceTest, whose open device would make every further Open fail for the wrong
// reason.
class SdlDeviceWithoutDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(SdlDeviceWithoutDisplay, FailsWithAClearMessage) {
  const NoDisplayCase& c = GetParam();
  ScopedEnv display("DISPLAY", c.display);
  // With a Wayland session's variable left in place, SDL could find a working display there and
  // open after all.
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  // A headless driver named in the machine's environment would count as asked for, and the cases
  // with an empty option would then open.
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  // Nor is there a session bus: D-Bus, which SDL uses under X, would try to
  // launch one on the display (and keep a little memory for good).
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus");
  TQSdlDevice device;
  TQSdlOptions options = Headless();
  options.videoDriver = c.driver;
  EXPECT_FALSE(device.Open(options)) << "SDL must not fall back to a driver that shows nothing";
  EXPECT_FALSE(device.IsOpen());
  EXPECT_THAT(device.Error(), ::testing::StartsWith("no display: "));
  EXPECT_THAT(device.Error(), HasSubstr(c.display ? "DISPLAY is :7919" : "DISPLAY is not set"));

  // Polling a device that did not open reports nothing: the report stays
  // as it came.
  TQDeviceReport report;
  // The report is filled with values unlike a fresh one, so that a Poll that cleared or overwrote
  // it would show.
  report.keyEvents.push_back(TQKeyEvent{0x1E, true});
  report.joysticks[0].attached = true;
  report.pointer = LuVector2{5, 6};
  device.Poll(report, 16.0f);
  EXPECT_EQ(report.keyEvents.size(), 1u);
  EXPECT_TRUE(report.joysticks[0].attached);
  EXPECT_FLOAT_EQ(report.pointer.x, 5);
  EXPECT_FLOAT_EQ(report.motion.x, 0);
  EXPECT_FALSE(device.AttachVirtualJoystick());

  // Nothing was left half-open: the next device opens.
  TQSdlDevice next;
  // The failed device still exists here, so Open itself, not the destructor, must have given up
  // the claim to be the one open device.
  EXPECT_TRUE(next.Open(Headless())) << next.Error();
}

// Two ways to lack a display, each with two ways to choose the driver.
INSTANTIATE_TEST_SUITE_P(Cases, SdlDeviceWithoutDisplay,
                         ::testing::Values(NoDisplayCase{"NoDisplaySdlChooses", nullptr, ""},
                                           NoDisplayCase{"NoServerSdlChooses", ":7919", ""},
                                           NoDisplayCase{"NoDisplayX11", nullptr, "x11"},
                                           NoDisplayCase{"NoServerX11", ":7919", "x11"}),
                         [](const ::testing::TestParamInfo<NoDisplayCase>& info) {
                           return info.param.what;
                         });

// A driver that shows nothing is taken when it is asked for, by the option
// or by SDL's own variable (which may list several drivers).
TEST(SdlDeviceOpen, HeadlessDriversOpenWhenAskedFor) {
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  // With no display x11 cannot start, so the last entry opens only if SDL goes on to the second
  // name in the list.
  for (const char* asked : {"dummy", "offscreen", "x11,offscreen"}) {
    SCOPED_TRACE(asked);
    ScopedEnv driver("SDL_VIDEODRIVER", asked);
    // Declared after the variable's guard and so destroyed first: each round's device is gone
    // before the variable is restored and the next device opens.
    TQSdlDevice device;
    TQSdlOptions options = Headless();
    // An empty option leaves the choice to the variable; the dummy driver from Headless would
    // override what is tested here.
    options.videoDriver = "";
    EXPECT_TRUE(device.Open(options)) << device.Error();
  }
}

TEST(SdlDeviceOpen, RefusesAnEmptyWindow) {
  TQSdlDevice device;
  TQSdlOptions options = Headless();
  options.height = 0;
  EXPECT_FALSE(device.Open(options));
  // The message repeats the size asked for, and the same object can open afterwards with a valid
  // size.
  EXPECT_THAT(device.Error(), HasSubstr("200x0"));
  EXPECT_TRUE(device.Open(Headless())) << device.Error();
}

// --- Joystick rules

TEST(SdlJoystickRules, AxisScalesToUnitRange) {
  // The raw range is lopsided, so the expected values need two divisors: -16384 / 32768 is exactly
  // -0.5, and 1 / 32767 is the smallest positive step. With 32767 for both, -32768 would fall just
  // below -1; with 32768, 32767 would not reach 1.
  struct Case {
    int16_t raw;
    float value;
  } cases[] = {{-32768, -1.0f}, {-16384, -0.5f}, {0, 0.0f}, {1, 1.0f / 32767}, {32767, 1.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(TQSdlAxisValue(c.raw), c.value) << "raw " << c.raw;
  }
}

TEST(SdlJoystickRules, HatIsDegreesClockwiseFromUp) {
  // Centred is -1 because 0 already means up.
  struct Case {
    uint8_t bits;
    float angle;
  } cases[] = {
      {SDL_HAT_CENTERED, -1},
      {SDL_HAT_UP, 0},
      {SDL_HAT_RIGHTUP, 45},
      {SDL_HAT_RIGHT, 90},
      {SDL_HAT_RIGHTDOWN, 135},
      {SDL_HAT_DOWN, 180},
      {SDL_HAT_LEFTDOWN, 225},
      {SDL_HAT_LEFT, 270},
      {SDL_HAT_LEFTUP, 315},
      // A worn hat that reports opposite directions at once: they cancel.
      {SDL_HAT_UP | SDL_HAT_DOWN, -1},
      {SDL_HAT_UP | SDL_HAT_DOWN | SDL_HAT_RIGHT, 90},
      {SDL_HAT_LEFT | SDL_HAT_RIGHT | SDL_HAT_UP, 0},
  };
  // The bits are converted to int for the message, since a uint8_t would be printed as a
  // character.
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(TQSdlHatAngle(c.bits), c.angle) << "bits " << int(c.bits);
}

// --- Virtual joysticks

class SdlVirtualJoystickTest : public SdlDeviceTest {
 protected:
  void SetUp() override {
    SdlDeviceTest::SetUp();
    // A fatal assertion returns only from the function it stands in, so a failed base SetUp would
    // otherwise carry on here with a device that is not open.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(device_.AttachVirtualJoystick()) << device_.Error();
    // The poll brings the new joystick into the snapshot as number 0, the state from which the
    // tests below start.
    Poll();
    ASSERT_TRUE(snapshot_.joysticks[0].attached);
  }

  int Count(const char* word) const {
    int n = 0;
    // Adds one for each message that contains the word, however often it occurs in it.
    for (const std::string& m : messages_) n += m.find(word) != std::string::npos;
    return n;
  }
};

TEST_F(SdlVirtualJoystickTest, AxesReachPositionRotationAndSliders) {
  // Reads through the snapshot at each call, so it gives the values of the latest poll. A name
  // that matches none of the comparisons is read as sliders.y, so the table must spell the fields
  // exactly.
  auto read = [this](const char* field) {
    const TQJoystickSnapshot& j = snapshot_.joysticks[0];
    const std::string f = field;
    if (f == "position.x") return j.position.x;
    if (f == "position.y") return j.position.y;
    if (f == "position.z") return j.position.z;
    if (f == "rotation.x") return j.rotation.x;
    if (f == "rotation.y") return j.rotation.y;
    if (f == "rotation.z") return j.rotation.z;
    if (f == "sliders.x") return j.sliders.x;
    return j.sliders.y;
  };
  const struct {
    int axis;
    int16_t raw;
    const char* field;
    float expected;
  } cases[] = {
      // A stick pushed up reports the low end of its y axis: y goes negative.
      {0, 32767, "position.x", 1.0f}, {1, -32768, "position.y", -1.0f},
      {2, 16384, "position.z", 0.5f}, {3, -16384, "rotation.x", -0.5f},
      {4, 32767, "rotation.y", 1.0f}, {5, -32768, "rotation.z", -1.0f},
      {6, 32767, "sliders.x", 1.0f},  {7, -32768, "sliders.y", -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("axis ") + std::to_string(c.axis) + " -> " + c.field);
    ASSERT_TRUE(device_.SetVirtualAxis(0, c.axis, c.raw));
    Poll();
    // A tolerance is needed because 16384 / 32767 is about 0.500015, not 0.5.
    EXPECT_NEAR(read(c.field), c.expected, 1e-4);
    // Each axis goes back to 0 before the next case, which also shows that the field follows it
    // down and does not keep its last value.
    ASSERT_TRUE(device_.SetVirtualAxis(0, c.axis, 0));
    Poll();
    EXPECT_FLOAT_EQ(read(c.field), 0.0f) << "back at rest";
  }
}

TEST_F(SdlVirtualJoystickTest, HatGivesItsAngle) {
  // Centred comes last, straight after 315, to show that letting go of the hat returns the angle
  // to -1.
  const struct {
    uint8_t bits;
    float angle;
  } cases[] = {{SDL_HAT_UP, 0},       {SDL_HAT_RIGHTUP, 45}, {SDL_HAT_RIGHT, 90},
               {SDL_HAT_DOWN, 180},   {SDL_HAT_LEFT, 270},   {SDL_HAT_LEFTUP, 315},
               {SDL_HAT_CENTERED, -1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(device_.SetVirtualHat(0, c.bits));
    Poll();
    EXPECT_FLOAT_EQ(snapshot_.joysticks[0].pointOfView, c.angle) << "hat bits " << int(c.bits);
  }
}

TEST_F(SdlVirtualJoystickTest, ButtonsFormTheMask) {
  ASSERT_TRUE(device_.SetVirtualButton(0, 0, true));
  ASSERT_TRUE(device_.SetVirtualButton(0, 5, true));
  ASSERT_TRUE(device_.SetVirtualButton(0, 31, true));
  Poll();
  // Button n is bit n, so 0, 5 and 31 give 0x80000021, and 0x80000001 once 5 is released. The
  // unsigned 1u matters: bit 31 does not fit a positive int.
  EXPECT_EQ(snapshot_.joysticks[0].buttons, (1u << 0) | (1u << 5) | (1u << 31));
  ASSERT_TRUE(device_.SetVirtualButton(0, 5, false));
  Poll();
  EXPECT_EQ(snapshot_.joysticks[0].buttons, (1u << 0) | (1u << 31));
}

TEST_F(SdlVirtualJoystickTest, UnpluggedReadsAsNotAttachedWithOneMessage) {
  // Axis, hat and button are all moved away from rest first, so the resting values read after the
  // detach prove that the old state was cleared.
  ASSERT_TRUE(device_.SetVirtualAxis(0, 0, 32767));
  ASSERT_TRUE(device_.SetVirtualHat(0, SDL_HAT_UP));
  ASSERT_TRUE(device_.SetVirtualButton(0, 2, true));
  Poll();
  ASSERT_TRUE(device_.DetachVirtualJoystick(0));
  Poll();
  // The second poll finds the joystick still gone; a message sent for each frame without it would
  // make the count 2.
  Poll();
  const TQJoystickSnapshot& j = snapshot_.joysticks[0];
  EXPECT_FALSE(j.attached);
  EXPECT_FLOAT_EQ(j.position.x, 0.0f) << "an unplugged joystick reads as at rest";
  EXPECT_FLOAT_EQ(j.pointOfView, -1.0f);
  EXPECT_EQ(j.buttons, 0u);
  EXPECT_EQ(Count("unplugged"), 1);
  EXPECT_THAT(messages_.back(), HasSubstr("joystick 0"));

  EXPECT_FALSE(device_.SetVirtualAxis(0, 0, 0)) << "no joystick has number 0 now";
  EXPECT_FALSE(device_.DetachVirtualJoystick(0));
}

TEST_F(SdlVirtualJoystickTest, NumbersFollowAttachmentAndStayWhileOthersLeave) {
  ASSERT_TRUE(device_.AttachVirtualJoystick());
  Poll();
  ASSERT_TRUE(snapshot_.joysticks[1].attached);
  // Set but not polled before the other joystick leaves, so the next poll handles both at once and
  // must credit the button to joystick 1. SDL's device indexes close up when one leaves, so they
  // could not serve as these numbers.
  ASSERT_TRUE(device_.SetVirtualButton(1, 3, true));

  ASSERT_TRUE(device_.DetachVirtualJoystick(0));
  Poll();
  EXPECT_FALSE(snapshot_.joysticks[0].attached);
  EXPECT_TRUE(snapshot_.joysticks[1].attached) << "joystick 1 keeps its number";
  EXPECT_EQ(snapshot_.joysticks[1].buttons, 1u << 3);

  // The next joystick takes the lowest free number.
  ASSERT_TRUE(device_.AttachVirtualJoystick());
  Poll();
  EXPECT_TRUE(snapshot_.joysticks[0].attached);
  // The newcomer starts from rest, and number 2 stays empty because 0 was free.
  EXPECT_EQ(snapshot_.joysticks[0].buttons, 0u);
  EXPECT_FALSE(snapshot_.joysticks[2].attached);
}

TEST_F(SdlVirtualJoystickTest, NumbersPastTheLastAreIgnored) {
  // SetUp has attached one already, and this loop adds TQ_MAX_JOYSTICKS more, so there is exactly
  // one too many. Attaching it still succeeds; it just gets no number, which is reported once.
  for (int i = 1; i < TQ_MAX_JOYSTICKS + 1; ++i) ASSERT_TRUE(device_.AttachVirtualJoystick());
  Poll();
  for (int i = 0; i < TQ_MAX_JOYSTICKS; ++i) EXPECT_TRUE(snapshot_.joysticks[i].attached) << i;
  EXPECT_EQ(Count("numbers are taken"), 1);
  // The first number past the end and a negative one are both refused.
  EXPECT_FALSE(device_.SetVirtualAxis(TQ_MAX_JOYSTICKS, 0, 1));
  EXPECT_FALSE(device_.SetVirtualAxis(-1, 0, 1));
}

// The device beneath the input manager, as the player plugs it in: what a
// block asks the manager comes from SDL.
TEST_F(SdlVirtualJoystickTest, FeedsTheInputManager) {
  // A second manager on the same device. The fixture's Poll must not be called in this test, since
  // it would drain the events before this manager sees them.
  TQInputManager manager;
  manager.SetDevice(&device_);
  manager.EnableKeyboardRepetition(true);
  manager.SetRepetitionTiming(100.0f, 50.0f);

  PushKey(SDL_SCANCODE_KP_ENTER, true);
  PushMotion(40, 30, 4, 3);
  ASSERT_TRUE(device_.SetVirtualAxis(0, 1, -32768));
  ASSERT_TRUE(device_.SetVirtualHat(0, SDL_HAT_RIGHT));
  ASSERT_TRUE(device_.SetVirtualButton(0, 1, true));
  manager.Update(16.0f, device_.WindowRect());

  uint32_t key = 0;
  EXPECT_NE(manager.IsKeyDown(0x9C), 0);
  ASSERT_EQ(manager.GetNumberOfKeysInBuffer(), 1);
  EXPECT_EQ(manager.GetKeyFromBuffer(0, key), TQ_KEY_PRESSED);
  EXPECT_EQ(key, 0x9Cu);
  LuVector2 inWindow;
  manager.GetMousePosition(inWindow, false);
  EXPECT_FLOAT_EQ(inWindow.x, 40);
  EXPECT_FLOAT_EQ(inWindow.y, 30);
  EXPECT_NE(manager.IsJoystickAttached(0), 0);
  LuVector3 position;
  manager.GetJoystickPosition(0, &position);
  EXPECT_FLOAT_EQ(position.y, -1.0f);
  // Starts at the centred value, so the 90 below can only come from the call.
  float angle = -1.0f;
  manager.GetJoystickPointOfViewAngle(0, &angle);
  EXPECT_FLOAT_EQ(angle, 90.0f);
  EXPECT_EQ(manager.GetJoystickButtonsState(0), 1u << 1);

  // Held past the delay, the key repeats from the manager alone.
  manager.Update(150.0f, device_.WindowRect());
  // At least one, not exactly one: a step of 150 is long enough against these timings that more
  // than one repeat may fall due.
  ASSERT_GE(manager.GetNumberOfKeysInBuffer(), 1);
  EXPECT_EQ(manager.GetKeyFromBuffer(0, key), TQ_KEY_PRESSED);
  EXPECT_EQ(key, 0x9Cu);

  ASSERT_TRUE(device_.DetachVirtualJoystick(0));
  manager.Update(16.0f, device_.WindowRect());
  EXPECT_EQ(manager.IsJoystickAttached(0), 0);
}

}  // namespace

#endif  // TQ_HAVE_SDL
