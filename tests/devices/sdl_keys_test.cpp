// The live keyboard table held against the engine's own key names and the
// codes that the input manager documents. A key that can be named in a
// scenario but never arrives from a live keyboard, or a live key that no name
// reaches, is a hole between the scripted and the live device.
#if TQ_HAVE_SDL

#include "devices/sdl/sdl_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/engine_interface.h"

namespace {

TEST(SdlKeyTable, GivesTheDocumentedCodes) {
  const struct {
    SDL_Scancode scancode;
    uint32_t key;
  } cases[] = {
      {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_KP_ENTER, 0x9C},
      {SDL_SCANCODE_KP_8, 0x48},
      {SDL_SCANCODE_UP, 0xC8},
      {SDL_SCANCODE_INSERT, 0xD2},
      {SDL_SCANCODE_RCTRL, 0x9D},
      {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_RALT, 0xB8},
      {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_SLASH, 0x35},
      {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_ESCAPE, 0x01},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
      {SDL_SCANCODE_APPLICATION, 0xDD},
      {SDL_SCANCODE_MENU, 0xDD},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TQSdlScancodeToKey(c.scancode), c.key) << SDL_GetScancodeName(c.scancode);
  }
}

TEST(SdlKeyTable, ScancodesWithoutAKeyGiveZero) {
  for (int scancode : {-1, int(SDL_SCANCODE_UNKNOWN), int(SDL_SCANCODE_F13),
                       int(SDL_SCANCODE_AUDIONEXT), int(SDL_NUM_SCANCODES), 100000}) {
    EXPECT_EQ(TQSdlScancodeToKey(scancode), 0u) << "scancode " << scancode;
  }
}

TEST(SdlKeyTable, EachScancodeOnceAndEachCodeNamedByTheEngine) {
  std::set<int> scancodes;
  std::map<uint32_t, int> uses;
  for (const TQSdlKeyBinding& binding : TQSdlKeyTable()) {
    SCOPED_TRACE(SDL_GetScancodeName(static_cast<SDL_Scancode>(binding.scancode)));
    EXPECT_TRUE(scancodes.insert(binding.scancode).second) << "scancode listed twice";
    EXPECT_GE(binding.key, 1u);
    EXPECT_LE(binding.key, 255u);
    EXPECT_NE(TQKeyName(binding.key), nullptr) << "code 0x" << std::hex << binding.key;
    EXPECT_EQ(TQSdlScancodeToKey(binding.scancode), binding.key) << "lookup disagrees with table";
    ++uses[binding.key];
  }
  // Set 1 has one code for the US backslash and the ISO hash key, and one for
  // the context-menu key that SDL knows by two names; no other keys share.
  for (const auto& [key, count] : uses) {
    EXPECT_EQ(count, (key == 0x2B || key == 0xDD) ? 2 : 1) << "code 0x" << std::hex << key;
  }
}

TEST(SdlKeyTable, EveryNamedKeyCanComeFromALiveKeyboard) {
  std::set<uint32_t> live;
  for (const TQSdlKeyBinding& binding : TQSdlKeyTable()) live.insert(binding.key);
  for (uint32_t code = 0; code < 256; ++code) {
    const char* name = TQKeyName(code);
    if (!name) continue;
    EXPECT_TRUE(live.count(code)) << "\"" << name << "\" (0x" << std::hex << code
                                  << ") has no SDL scancode";
  }
}

}  // namespace

#endif  // TQ_HAVE_SDL
