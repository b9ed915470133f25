// One device seam: the same hands on the live device and on the scripted one
// give the same frames, because the rules that make input consistent are the
// input manager's, not a backend's. Each case is a few frames of presses and
// releases; the live side gets them as SDL events (the window system's way
// in), the scripted side as calls, and each device sits beneath its own input
// manager. Both must give the same key events and the same key state, frame
// by frame, and a recording of the live side (its events after the rules)
// must replay through the scripted device to the same again.
//
// SDL runs on its display-less "dummy" driver, asked for by name.
#if TQ_HAVE_SDL

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/scripted/scripted_device.h"
#include "devices/sdl/sdl_device.h"
#include "devices/sdl/sdl_keys.h"
#include "support/key_event_text.h"

namespace {

struct Stroke {
  SDL_Scancode scancode;
  bool down;
};

struct SeamCase {
  const char* name;
  std::vector<std::vector<Stroke>> frames;
  std::vector<std::vector<std::string>> events;  // what every backend gives, by frame
};

void PrintTo(const SeamCase& c, std::ostream* os) { *os << c.name; }

void PushKey(const Stroke& stroke) {
  SDL_Event event{};
  event.type = stroke.down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = stroke.down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = stroke.scancode;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

std::vector<std::string> Events(const TQInputManager& manager) {
  return KeyEventTexts(manager.Snapshot().keyEvents);
}

class DeviceSeam : public ::testing::TestWithParam<SeamCase> {
 protected:
  void SetUp() override {
    live_.SetMessageSink([](const std::string&) {});
    TQSdlOptions options;
    options.title = "tq seam test";
    options.videoDriver = "dummy";
    ASSERT_TRUE(live_.Open(options)) << live_.Error();
    liveInput_.SetDevice(&live_);
    scriptedInput_.SetDevice(&scripted_);
    replayInput_.SetDevice(&replay_);
  }

  void Step(TQInputManager& manager) { manager.Update(16.0f, live_.WindowRect()); }

  TQSdlDevice live_;
  TQScriptedDevice scripted_, replay_;
  TQInputManager liveInput_, scriptedInput_, replayInput_;
};

TEST_P(DeviceSeam, EveryBackendGivesTheSameFrames) {
  const SeamCase& c = GetParam();
  ASSERT_EQ(c.frames.size(), c.events.size());
  for (size_t f = 0; f < c.frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    for (const Stroke& stroke : c.frames[f]) {
      PushKey(stroke);
      const uint32_t code = TQSdlScancodeToKey(stroke.scancode);
      stroke.down ? scripted_.PressKey(code) : scripted_.ReleaseKey(code);
    }
    Step(liveInput_);
    Step(scriptedInput_);
    EXPECT_EQ(Events(liveInput_), c.events[f]) << "live";
    EXPECT_EQ(Events(scriptedInput_), c.events[f]) << "scripted";

    // The recording's way: the live frame's events after the rules.
    for (const TQKeyEvent& event : liveInput_.DeviceKeyEvents()) {
      event.pressed ? replay_.PressKey(event.code) : replay_.ReleaseKey(event.code);
    }
    Step(replayInput_);
    EXPECT_EQ(Events(replayInput_), c.events[f]) << "replayed";
    for (int code = 0; code < 256; ++code) {
      const bool held = liveInput_.IsKeyDown(code) != 0;
      EXPECT_EQ(scriptedInput_.IsKeyDown(code) != 0, held) << "key " << code;
      EXPECT_EQ(replayInput_.IsKeyDown(code) != 0, held) << "key " << code;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceSeam,
    ::testing::Values(
        SeamCase{"PressOfAHeldKeyChangesNothing",
                 {{{SDL_SCANCODE_A, true}}, {{SDL_SCANCODE_A, true}}, {{SDL_SCANCODE_A, false}}},
                 {{"+1E"}, {}, {"-1E"}}},
        SeamCase{"PressTwiceInOneFrameIsOnePress",
                 {{{SDL_SCANCODE_A, true}, {SDL_SCANCODE_A, true}, {SDL_SCANCODE_A, false}}},
                 {{"+1E", "-1E"}}},
        SeamCase{"ReleaseOfAKeyThatIsUpChangesNothing",
                 {{{SDL_SCANCODE_A, false}},
                  {{SDL_SCANCODE_B, true}, {SDL_SCANCODE_B, false}, {SDL_SCANCODE_B, false}}},
                 {{}, {"+30", "-30"}}},
        SeamCase{"TwoScancodesOfOneCodeAreOneKey",  // US backslash and ISO hash: both 0x2B
                 {{{SDL_SCANCODE_BACKSLASH, true},
                   {SDL_SCANCODE_NONUSHASH, true},
                   {SDL_SCANCODE_BACKSLASH, false},
                   {SDL_SCANCODE_NONUSHASH, false}}},
                 {{"+2B", "-2B"}}},
        SeamCase{"TheSecondOfAPairLetGoLast",  // Application and Menu: both 0xDD
                 {{{SDL_SCANCODE_APPLICATION, true},
                   {SDL_SCANCODE_MENU, true},
                   {SDL_SCANCODE_LSHIFT, true}},
                  {{SDL_SCANCODE_APPLICATION, false}},
                  {{SDL_SCANCODE_MENU, false}, {SDL_SCANCODE_LSHIFT, false}}},
                 {{"+DD", "+2A"}, {"-DD"}, {"-2A"}}}),
    [](const ::testing::TestParamInfo<SeamCase>& info) { return info.param.name; });

}  // namespace

#endif  // TQ_HAVE_SDL
