// The Irrlicht backend's keyboard table held against the engine's own key
// names. A key that can be named in a scenario but never arrives from an
// Irrlicht window (and is not listed as such), or an Irrlicht key that no
// name reaches, is a hole between the scripted device and this one.
#include "devices/irrlicht/irrlicht_keys.h"

#include <Keycodes.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/engine_interface.h"

namespace {

TEST(IrrlichtKeyTable, GivesTheDocumentedCodes) {
  const struct {
    irr::EKEY_CODE key;
    uint32_t code;
    const char* name;
  } cases[] = {
      {irr::KEY_RETURN, 0x1C, "Enter"},
      {irr::KEY_KEY_A, 0x1E, "A"},
      {irr::KEY_KEY_W, 0x11, "W"},
      {irr::KEY_KEY_1, 0x02, "1"},
      {irr::KEY_UP, 0xC8, "Up"},
      {irr::KEY_RIGHT, 0xCD, "Right"},
      {irr::KEY_INSERT, 0xD2, "Insert"},
      {irr::KEY_LCONTROL, 0x1D, "LeftCtrl"},
      {irr::KEY_RCONTROL, 0x9D, "RightCtrl"},
      {irr::KEY_LSHIFT, 0x2A, "LeftShift"},
      {irr::KEY_RSHIFT, 0x36, "RightShift"},
      {irr::KEY_RMENU, 0xB8, "RightAlt"},
      {irr::KEY_NUMPAD8, 0x48, "NumPad8"},
      {irr::KEY_DIVIDE, 0xB5, "NumPadSlash"},
      {irr::KEY_OEM_2, 0x35, "Slash"},
      {irr::KEY_ESCAPE, 0x01, "Escape"},
      {irr::KEY_SPACE, 0x39, "Space"},
      {irr::KEY_OEM_102, 0x56, nullptr},
      {irr::KEY_MENU, 0xDD, nullptr},
      {irr::KEY_APPS, 0xDD, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "Irrlicht key 0x" << std::hex << int(c.key));
    EXPECT_EQ(TQIrrlichtKeyToCode(c.key), c.code);
    if (c.name) {
      uint32_t named = 0;
      ASSERT_TRUE(TQKeyFromName(c.name, &named)) << c.name;
      EXPECT_EQ(named, c.code) << c.name;
    }
  }
}

TEST(IrrlichtKeyTable, CodesWithoutAKeyGiveZero) {
  for (int key : {-1, 0, int(irr::KEY_LBUTTON), int(irr::KEY_F13), int(irr::KEY_F24),
                  int(irr::KEY_NONE), int(irr::KEY_KEY_CODES_COUNT), 100000}) {
    EXPECT_EQ(TQIrrlichtKeyToCode(key), 0u) << "Irrlicht key " << key;
  }
}

TEST(IrrlichtKeyTable, EachIrrlichtKeyOnceAndEachCodeNamedByTheEngine) {
  std::set<int> keys;
  std::map<uint32_t, int> uses;
  for (const TQIrrlichtKeyBinding& binding : TQIrrlichtKeyTable()) {
    SCOPED_TRACE(testing::Message() << "Irrlicht key 0x" << std::hex << binding.key);
    EXPECT_TRUE(keys.insert(binding.key).second) << "Irrlicht key listed twice";
    EXPECT_GE(binding.code, 1u);
    EXPECT_LE(binding.code, 255u);
    const char* name = TQKeyName(binding.code);
    ASSERT_NE(name, nullptr) << "code 0x" << std::hex << binding.code;
    uint32_t back = 0;
    EXPECT_TRUE(TQKeyFromName(name, &back));
    EXPECT_EQ(back, binding.code) << name;
    EXPECT_EQ(TQIrrlichtKeyToCode(binding.key), binding.code) << "lookup disagrees with table";
    ++uses[binding.code];
  }
  // Irrlicht has two codes for these keys: a generic Shift and Control beside
  // the left and right ones, Print beside Snapshot, Menu beside Apps.
  const std::set<uint32_t> shared = {0x1D, 0x2A, 0xB7, 0xDD};
  for (const auto& [code, count] : uses) {
    EXPECT_EQ(count, shared.contains(code) ? 2 : 1) << TQKeyName(code);
  }
}

TEST(IrrlichtKeyTable, EveryNamedKeyComesFromIrrlichtOrIsListedAsNot) {
  std::set<uint32_t> reached;
  for (const TQIrrlichtKeyBinding& binding : TQIrrlichtKeyTable()) reached.insert(binding.code);
  const std::span<const uint32_t> unreachable = TQIrrlichtUnreachableKeys();
  for (uint32_t code = 0; code < 256; ++code) {
    const char* name = TQKeyName(code);
    const bool listed =
        std::find(unreachable.begin(), unreachable.end(), code) != unreachable.end();
    if (!name) {
      EXPECT_FALSE(listed) << "0x" << std::hex << code << " is listed but has no name";
      continue;
    }
    EXPECT_NE(reached.contains(code), listed)
        << "\"" << name << "\" (0x" << std::hex << code << ") is "
        << (listed ? "listed as unreachable, but Irrlicht gives it" : "not reached by Irrlicht");
  }
}

}  // namespace
