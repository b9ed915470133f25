// What exact replay asks of the live device: the key events of a frame, fed
// to the scripted device in order (as a recording feeds them), must come out
// as the same events and the same key state. The scripted device drops a
// release of a key that is up, so the live device may give no event that
// leaves the state as it was, even where two scancodes share one set-1 code.
//
// SDL runs on its display-less "dummy" driver; events go on SDL's own queue
// as a window system would put them there.
#if TQ_HAVE_SDL

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "devices/sdl/sdl_device.h"
#include "support/key_event_text.h"

namespace {

void PushKey(SDL_Scancode scancode, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

TEST(LiveDeviceReplay, KeyEventsReplayThroughTheScriptedDevice) {
  TQSdlDevice live;
  live.SetMessageSink([](const std::string&) {});
  TQSdlOptions options;
  options.title = "tq replay test";
  options.videoDriver = "dummy";
  ASSERT_TRUE(live.Open(options)) << live.Error();

  const struct {
    const char* what;
    std::vector<std::pair<SDL_Scancode, bool>> keys;
  } frames[] = {
      {"the US backslash and the ISO hash key are both 0x2B",
       {{SDL_SCANCODE_BACKSLASH, true},
        {SDL_SCANCODE_NONUSHASH, true},
        {SDL_SCANCODE_BACKSLASH, false},
        {SDL_SCANCODE_NONUSHASH, false}}},
      {"a release of a key never pressed", {{SDL_SCANCODE_A, false}}},
      {"Application and Menu are both 0xDD",
       {{SDL_SCANCODE_APPLICATION, true}, {SDL_SCANCODE_MENU, true}, {SDL_SCANCODE_LSHIFT, true}}},
      {"the second of the pair let go last", {{SDL_SCANCODE_APPLICATION, false}}},
      {"", {{SDL_SCANCODE_MENU, false}, {SDL_SCANCODE_LSHIFT, false}}},
  };
  TQScriptedDevice replay;
  TQDeviceSnapshot liveFrame, replayFrame;
  const std::vector<std::vector<std::string>> expected = {
      {"+2B", "-2B"}, {}, {"+DD", "+2A"}, {"-DD"}, {"-2A"}};
  for (size_t f = 0; f < std::size(frames); ++f) {
    SCOPED_TRACE(frames[f].what);
    for (const auto& [scancode, down] : frames[f].keys) PushKey(scancode, down);
    liveFrame.keyEvents.clear();
    live.Poll(liveFrame, 16.0f, live.WindowRect());
    EXPECT_EQ(KeyEventTexts(liveFrame.keyEvents), expected[f]);

    for (const TQKeyEvent& event : liveFrame.keyEvents) {
      event.pressed ? replay.PressKey(event.code) : replay.ReleaseKey(event.code);
    }
    replayFrame.keyEvents.clear();
    replay.Poll(replayFrame, 16.0f, live.WindowRect());
    EXPECT_EQ(KeyEventTexts(replayFrame.keyEvents), KeyEventTexts(liveFrame.keyEvents));
    for (int code = 0; code < 256; ++code) {
      EXPECT_EQ(replayFrame.keys[code] != 0, liveFrame.keys[code] != 0) << "key " << code;
    }
  }
}

}  // namespace

#endif  // TQ_HAVE_SDL
