// The live device under a real X server: a private Xvfb (start_xvfb.sh), the
// device's window on it, and xdotool pressing keys and moving the pointer
// through the server's test extension, as a user's hands would. The server's
// own US keymap decides what each key types, so these tests also hold the
// set-1 table and LuScanCodeToAscii to what X produces.
//
// Without Xvfb or xdotool, or when no server starts, each test reports itself
// skipped with the reason. Every wait has a timeout; a test stays well under
// 20 seconds even when the server stops answering.
#if TQ_HAVE_SDL

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devices/sdl/sdl_device.h"
#include "engine/engine_interface.h"
#include "support/key_event_text.h"
#include "support/x_server.h"

namespace {

using ::testing::ElementsAre;
using Clock = std::chrono::steady_clock;

constexpr auto kWait = std::chrono::seconds(2);         // for one thing to arrive
constexpr auto kTestBudget = std::chrono::seconds(18);  // for a whole test

// The private server as this process's display: DISPLAY names it from Start
// to Stop, and is put back as it was afterwards.
class XDisplay {
 public:
  ~XDisplay() { Stop(); }

  bool Start(std::string* why) {
    if (!server_.Start(why)) return false;
    started_ = true;
    if (const char* old = getenv("DISPLAY")) oldDisplay_ = old;
    setenv("DISPLAY", server_.Display().c_str(), 1);
    // Without a session bus, D-Bus (which SDL uses under X) would try to
    // launch one on this private display; tell it there is none.
    if (!getenv("DBUS_SESSION_BUS_ADDRESS")) {
      setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus", 1);
      setBus_ = true;
    }
    return true;
  }

  void Stop() {
    if (!started_) return;
    server_.Stop();
    started_ = false;
    oldDisplay_.empty() ? unsetenv("DISPLAY") : setenv("DISPLAY", oldDisplay_.c_str(), 1);
    if (setBus_) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setBus_ = false;
  }

 private:
  XServer server_{60};
  bool started_ = false;
  std::string oldDisplay_;
  bool setBus_ = false;
};

class SdlOnXServer : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = Clock::now();
    if (!Installed("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    std::string why;
    if (!server_.Start(&why)) GTEST_SKIP() << "no X server could start: " << why;

    TQSdlOptions options;
    options.title = "tq-live-test-" + std::to_string(getpid());
    options.videoDriver = "x11";
    device_.SetMessageSink([](const std::string&) {});
    ASSERT_TRUE(device_.Open(options)) << device_.Error();
    manager_.SetDevice(&device_);

    std::string found;
    ASSERT_EQ(RunShell("timeout 5 xdotool search --sync --name '^" + options.title + "$'", &found),
              0)
        << "xdotool did not find the window";
    window_ = found.substr(0, found.find('\n'));
    Xdo("windowfocus --sync " + window_);
    ASSERT_TRUE(PollUntil([] { return SDL_GetKeyboardFocus() != nullptr; }))
        << "the window never got the keyboard";
    Forget();
  }

  void TearDown() override {
    device_.Close();
    server_.Stop();
  }

  // Runs xdotool, bounded in time.
  void Xdo(const std::string& arguments) {
    ASSERT_EQ(RunShell("timeout 5 xdotool " + arguments), 0) << "xdotool " << arguments;
  }

  // Polls frames, gathering what they bring, until done() or a timeout.
  bool PollUntil(const std::function<bool()>& done) {
    const auto end = std::min(Clock::now() + kWait, start_ + kTestBudget);
    do {
      manager_.Update(16.0f, device_.WindowRect());
      seen_.insert(seen_.end(), snapshot_.keyEvents.begin(), snapshot_.keyEvents.end());
      text_ += device_.Text();
      motionX_ += snapshot_.mouse.relative.x;
      motionY_ += snapshot_.mouse.relative.y;
      wheel_ += snapshot_.mouse.relative.z;
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < end);
    return false;
  }

  void Forget() {
    seen_.clear();
    text_.clear();
    motionX_ = motionY_ = wheel_ = 0;
  }

  bool Released(uint32_t code) const {
    for (const TQKeyEvent& event : seen_) {
      if (event.code == code && !event.pressed) return true;
    }
    return false;
  }

  bool OverBudget() const { return Clock::now() - start_ > kTestBudget; }

  XDisplay server_;
  TQSdlDevice device_;
  TQInputManager manager_;  // the device beneath it, as the player plugs it in
  const TQDeviceSnapshot& snapshot_ = manager_.Snapshot();
  std::string window_;
  Clock::time_point start_;
  std::vector<TQKeyEvent> seen_;
  std::string text_;
  float motionX_ = 0, motionY_ = 0, wheel_ = 0;
};

TEST_F(SdlOnXServer, KeysArriveAsSetOneCodes) {
  // By keysym, except the right-hand modifiers: xdotool presses the left one
  // too for those, so they go by the server's key numbers (evdev keycodes).
  const struct {
    const char* key;
    uint32_t code;
  } cases[] = {
      {"a", 0x1E},       {"Escape", 0x01},    {"BackSpace", 0x0E},   {"Tab", 0x0F},
      {"Return", 0x1C},  {"KP_Enter", 0x9C},  {"Control_L", 0x1D},   {"105", 0x9D},
      {"Alt_L", 0x38},   {"108", 0xB8},       {"Shift_L", 0x2A},     {"62", 0x36},
      {"space", 0x39},   {"F1", 0x3B},        {"F12", 0x58},         {"KP_Up", 0x48},
      {"KP_Home", 0x47}, {"KP_Divide", 0xB5}, {"KP_Multiply", 0x37}, {"Up", 0xC8},
      {"Left", 0xCB},    {"Home", 0xC7},      {"Prior", 0xC9},       {"Insert", 0xD2},
      {"Delete", 0xD3},  {"Super_L", 0xDB},   {"Menu", 0xDD},        {"Print", 0xB7},
      {"Pause", 0xC5},   {"94", 0x56},  // the ISO key beside the left Shift
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Forget();
    Xdo(std::string("key ") + c.key);
    EXPECT_TRUE(PollUntil([&] { return Released(c.code); }));
    EXPECT_THAT(KeyEventTexts(seen_),
                ElementsAre("+" + KeyCodeHex(c.code), "-" + KeyCodeHex(c.code)));
    if (OverBudget()) FAIL() << "out of time";
  }
}

TEST_F(SdlOnXServer, HeldKeysShowInTheStateAndDoNotRepeat) {
  // Press Shift.
  Xdo("keydown Shift_L");
  ASSERT_TRUE(PollUntil([&] { return !seen_.empty(); }));
  EXPECT_THAT(KeyEventTexts(seen_), ElementsAre("+2A"));
  EXPECT_NE(snapshot_.keys[0x2A], 0);

  // Press A and hold it past the server's repeat delay: SDL reports repeats,
  // which repetition in the input manager would count twice.
  Forget();
  Xdo("keydown a");
  PollUntil([] { return false; });
  EXPECT_THAT(KeyEventTexts(seen_), ElementsAre("+1E"));
  EXPECT_NE(snapshot_.keys[0x1E], 0);
  EXPECT_NE(snapshot_.keys[0x2A], 0);
  EXPECT_GT(text_.size(), 1u) << "the server did not repeat, so this test proves nothing";

  // Release A, then Shift.
  Forget();
  Xdo("keyup a");
  ASSERT_TRUE(PollUntil([&] { return Released(0x1E); }));
  EXPECT_EQ(snapshot_.keys[0x1E], 0);
  EXPECT_NE(snapshot_.keys[0x2A], 0);
  Xdo("keyup Shift_L");
  ASSERT_TRUE(PollUntil([&] { return Released(0x2A); }));
  EXPECT_THAT(KeyEventTexts(seen_), ElementsAre("-1E", "-2A"));
  EXPECT_EQ(snapshot_.keys[0x2A], 0);
}

TEST_F(SdlOnXServer, MouseMovesClicksAndTurns) {
  // Move into the window.
  Xdo("mousemove --window " + window_ + " 100 60");
  ASSERT_TRUE(PollUntil([&] {
    return snapshot_.mouse.window.x == 100 && snapshot_.mouse.window.y == 60;
  })) << "pointer at "
      << snapshot_.mouse.window.x << "," << snapshot_.mouse.window.y;
  std::string location;
  ASSERT_EQ(RunShell("timeout 5 xdotool getmouselocation", &location), 0);
  int x = -1, y = -1;
  ASSERT_EQ(std::sscanf(location.c_str(), "x:%d y:%d", &x, &y), 2) << location;
  EXPECT_FLOAT_EQ(snapshot_.mouse.screen.x, x) << "the server's own pointer position";
  EXPECT_FLOAT_EQ(snapshot_.mouse.screen.y, y);

  // Move by an amount: the frames' motion adds up to it.
  Forget();
  Xdo("mousemove_relative -- 15 -7");
  ASSERT_TRUE(
      PollUntil([&] { return snapshot_.mouse.window.x == 115 && snapshot_.mouse.window.y == 53; }));
  EXPECT_FLOAT_EQ(motionX_, 15);
  EXPECT_FLOAT_EQ(motionY_, -7);
  PollUntil([] { return true; });
  EXPECT_FLOAT_EQ(snapshot_.mouse.relative.x, 0) << "a still frame has no motion";

  // Buttons, by the server's numbers: 1 left, 3 right, 2 middle.
  const struct {
    int xButton;
    int index;
  } buttons[] = {{1, 0}, {3, 1}, {2, 2}};
  for (const auto& b : buttons) {
    SCOPED_TRACE("X button " + std::to_string(b.xButton));
    Xdo("mousedown " + std::to_string(b.xButton));
    EXPECT_TRUE(PollUntil([&] { return snapshot_.mouse.buttons[b.index]; }));
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(snapshot_.mouse.buttons[i], i == b.index) << "button " << i;
    Xdo("mouseup " + std::to_string(b.xButton));
    EXPECT_TRUE(PollUntil([&] { return !snapshot_.mouse.buttons[b.index]; }));
  }

  // The wheel: button 4 is a notch up, 5 a notch down; still frames give 0.
  for (const auto& [xButton, notches] : {std::pair{4, 1.0f}, std::pair{5, -1.0f}}) {
    Forget();
    Xdo("click " + std::to_string(xButton));
    EXPECT_TRUE(PollUntil([&] { return wheel_ != 0; })) << "button " << xButton;
    EXPECT_FLOAT_EQ(wheel_, notches) << "button " << xButton;
    PollUntil([] { return true; });
    EXPECT_FLOAT_EQ(snapshot_.mouse.relative.z, 0);
  }
}

// For each printable key of the US layout, plain and with Shift: the server
// types a character through its keymap, and LuScanCodeToAscii must give the
// same one for the set-1 code that the device reports and the key state at
// that press.
TEST_F(SdlOnXServer, PrintableKeysTypeWhatTheServerTypes) {
  const char* keysyms[] = {"grave",     "1",          "2",     "3",           "4",
                           "5",         "6",          "7",     "8",           "9",
                           "0",         "minus",      "equal", "q",           "w",
                           "e",         "r",          "t",     "y",           "u",
                           "i",         "o",          "p",     "bracketleft", "bracketright",
                           "backslash", "a",          "s",     "d",           "f",
                           "g",         "h",          "j",     "k",           "l",
                           "semicolon", "apostrophe", "z",     "x",           "c",
                           "v",         "b",          "n",     "m",           "comma",
                           "period",    "slash",      "space"};
  int checked = 0;
  for (const char* keysym : keysyms) {
    for (const bool shift : {false, true}) {
      const std::string combo = (shift ? "shift+" : "") + std::string(keysym);
      SCOPED_TRACE(combo);
      Forget();
      Xdo("key " + combo);
      const bool done = PollUntil([&] {
        if (text_.empty() || seen_.empty()) return false;
        for (const TQKeyEvent& e : seen_) {
          if (e.pressed && !Released(e.code)) return false;
        }
        return true;
      });
      ASSERT_TRUE(done) << "no character or release came; text '" << text_ << "'";
      ASSERT_EQ(text_.size(), 1u) << "text '" << text_ << "'";

      // Replay the events to find the state at the key's press.
      std::array<unsigned char, 256> state{};
      uint32_t key = 0;
      std::array<unsigned char, 256> atPress{};
      for (const TQKeyEvent& e : seen_) {
        state[e.code] = e.pressed ? 0x80 : 0;
        if (e.pressed && e.code != 0x2A && e.code != 0x36) key = e.code, atPress = state;
      }
      ASSERT_NE(key, 0u) << "no key press besides Shift: "
                         << testing::PrintToString(KeyEventTexts(seen_));
      EXPECT_EQ(LuScanCodeToAscii(key, atPress.data()), text_[0])
          << "code 0x" << KeyCodeHex(key) << (shift ? " with Shift" : "") << ", the server typed '"
          << text_ << "'";
      ++checked;
      if (OverBudget()) FAIL() << "out of time after " << checked << " keys";
    }
  }
  EXPECT_EQ(checked, 96);
}

}  // namespace

#endif  // TQ_HAVE_SDL
