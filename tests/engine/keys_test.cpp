// The character a key types and the names keys go by.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>

#include "engine/engine_interface.h"

namespace {

// One row of the tables below: a scan code, whether Shift is held and the character expected. An
// expected value of 0 stands for a key that types no character.
struct CharacterCase {
  uint32_t code;
  bool shift;
  char expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CharacterCase. A failing row then reads "0x23 shifted" instead of a dump of its bytes.
void PrintTo(const CharacterCase& c, std::ostream* os) {
  *os << "0x" << std::hex << c.code << (c.shift ? " shifted" : "");
}

// Builds a key state indexed by scan code with every key up, then marks one Shift key as held
// through the high bit of its byte. The index is not checked, so shiftKey must be below 256.
std::array<unsigned char, 256> StateWith(bool shift, uint32_t shiftKey = 0x2A) {
  std::array<unsigned char, 256> state{};
  if (shift) state[shiftKey] = 0x80;
  return state;
}

class ScanCodeToAscii : public testing::TestWithParam<CharacterCase> {};

TEST_P(ScanCodeToAscii, GivesTheUsLayoutCharacter) {
  const CharacterCase& c = GetParam();
  const auto state = StateWith(c.shift);
  EXPECT_EQ(LuScanCodeToAscii(c.code, state.data()), c.expected)
      << "code 0x" << std::hex << c.code << (c.shift ? " with Shift" : " without Shift");
}

// 0x2C appears twice, as 'z' and as 'Z', so Shift alone makes the difference.
INSTANTIATE_TEST_SUITE_P(
    Letters, ScanCodeToAscii,
    testing::Values(CharacterCase{0x10, false, 'q'}, CharacterCase{0x19, false, 'p'},
                    CharacterCase{0x1E, false, 'a'}, CharacterCase{0x26, false, 'l'},
                    CharacterCase{0x2C, false, 'z'}, CharacterCase{0x32, false, 'm'},
                    CharacterCase{0x23, true, 'H'}, CharacterCase{0x17, true, 'I'},
                    CharacterCase{0x2C, true, 'Z'}));

// Space is listed with and without Shift because it gives the same character both times, while a
// key such as 0x02 goes from '1' to '!'.
INSTANTIATE_TEST_SUITE_P(
    DigitsAndSymbols, ScanCodeToAscii,
    testing::Values(CharacterCase{0x02, false, '1'}, CharacterCase{0x0B, false, '0'},
                    CharacterCase{0x02, true, '!'}, CharacterCase{0x03, true, '@'},
                    CharacterCase{0x07, true, '^'}, CharacterCase{0x0A, true, '('},
                    CharacterCase{0x0B, true, ')'}, CharacterCase{0x0C, false, '-'},
                    CharacterCase{0x0C, true, '_'}, CharacterCase{0x0D, true, '+'},
                    CharacterCase{0x1A, true, '{'}, CharacterCase{0x1B, false, ']'},
                    CharacterCase{0x27, true, ':'}, CharacterCase{0x28, false, '\''},
                    CharacterCase{0x28, true, '"'}, CharacterCase{0x29, true, '~'},
                    CharacterCase{0x2B, false, '\\'}, CharacterCase{0x2B, true, '|'},
                    CharacterCase{0x33, true, '<'}, CharacterCase{0x34, true, '>'},
                    CharacterCase{0x35, false, '/'}, CharacterCase{0x35, true, '?'},
                    CharacterCase{0x39, false, ' '}, CharacterCase{0x39, true, ' '}));

// Shift leaves the keypad alone: 0x48 stays '8' and 0x53 stays '.'. The slash at 0xB5 is a
// different key from the one at 0x35.
INSTANTIATE_TEST_SUITE_P(
    Keypad, ScanCodeToAscii,
    testing::Values(CharacterCase{0x37, false, '*'}, CharacterCase{0x4A, false, '-'},
                    CharacterCase{0x4E, false, '+'}, CharacterCase{0x47, false, '7'},
                    CharacterCase{0x49, false, '9'}, CharacterCase{0x4B, false, '4'},
                    CharacterCase{0x4D, false, '6'}, CharacterCase{0x4F, false, '1'},
                    CharacterCase{0x51, false, '3'}, CharacterCase{0x52, false, '0'},
                    CharacterCase{0x53, false, '.'}, CharacterCase{0xB5, false, '/'},
                    CharacterCase{0x48, true, '8'}, CharacterCase{0x53, true, '.'}));

INSTANTIATE_TEST_SUITE_P(ControlKeys, ScanCodeToAscii,
                         testing::Values(CharacterCase{0x01, false, 0x1B},
                                         CharacterCase{0x0F, false, '\t'},
                                         CharacterCase{0x1C, false, '\r'},
                                         CharacterCase{0x9C, false, '\r'},
                                         CharacterCase{0x0E, false, 0}));

// Codes past 0xFF must give 0 and not be cut to a byte: 0x11E would become 0x1E and type 'a'.
// Likewise 0xC8 must not be taken for 0x48, the keypad '8', from which it differs only by 0x80.
INSTANTIATE_TEST_SUITE_P(
    KeysWithoutACharacter, ScanCodeToAscii,
    testing::Values(CharacterCase{0x00, false, 0}, CharacterCase{0x2A, false, 0},
                    CharacterCase{0x36, true, 0}, CharacterCase{0x1D, false, 0},
                    CharacterCase{0x38, false, 0}, CharacterCase{0x3A, false, 0},
                    CharacterCase{0x3B, false, 0}, CharacterCase{0x58, false, 0},
                    CharacterCase{0xC8, false, 0}, CharacterCase{0xD0, false, 0},
                    CharacterCase{0xCB, true, 0}, CharacterCase{0xD2, false, 0},
                    CharacterCase{0xD3, false, 0}, CharacterCase{0xDB, false, 0},
                    CharacterCase{0xFF, false, 0}, CharacterCase{0x100, false, 0},
                    CharacterCase{0x11E, false, 0}, CharacterCase{0xFFFFFFFF, true, 0}));

// Either Shift key is enough on its own, and a null state counts as no key held. The temporary
// arrays live until the end of each full expression, so the pointers stay valid during the calls.
TEST(ScanCodeToAsciiShift, EitherShiftKeyShiftsAndNullStateDoesNot) {
  EXPECT_EQ(LuScanCodeToAscii(0x1E, StateWith(true, 0x2A).data()), 'A');
  EXPECT_EQ(LuScanCodeToAscii(0x1E, StateWith(true, 0x36).data()), 'A');
  EXPECT_EQ(LuScanCodeToAscii(0x1E, nullptr), 'a');
  EXPECT_EQ(LuScanCodeToAscii(0x02, nullptr), '1');
}

TEST(KeyNames, EveryNameGivesBackItsCode) {
  std::set<std::string> seen;
  int named = 0;
  for (uint32_t code = 0; code < 256; ++code) {
    const char* name = TQKeyName(code);
    if (!name) continue;
    SCOPED_TRACE(name);
    ++named;
    // The set holds std::string, so names are compared by content and not by address.
    EXPECT_TRUE(seen.insert(name).second) << "name used twice";
    // 0xDEAD lies outside the loop's range, so a lookup that reports success without writing the
    // code still fails the comparison.
    uint32_t back = 0xDEAD;
    ASSERT_TRUE(TQKeyFromName(name, &back));
    EXPECT_EQ(back, code);
  }
  // Without this floor the test would pass even if TQKeyName returned null for every code, since
  // the loop would then check nothing.
  EXPECT_GE(named, 100);
}

TEST(KeyNames, NamesTheCommonKeys) {
  // The pairs 0x1C and 0x9C, and 0x48 and 0xC8, differ only by 0x80 and must keep separate names.
  const struct {
    uint32_t code;
    const char* name;
  } cases[] = {{0x01, "Escape"}, {0x0B, "0"},   {0x1C, "Enter"},       {0x9C, "NumPadEnter"},
               {0x39, "Space"},  {0x1E, "A"},   {0x48, "NumPad8"},     {0xC8, "Up"},
               {0xD2, "Insert"}, {0x58, "F12"}, {0xB5, "NumPadSlash"}, {0xDD, "Apps"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* name = TQKeyName(c.code);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, c.name);
  }
}

TEST(KeyNames, MatchWithoutRegardToCase) {
  for (const char* text : {"space", "SPACE", "sPaCe"}) {
    SCOPED_TRACE(text);
    // Reset for each spelling, so a match from the round before cannot satisfy the check.
    uint32_t code = 0;
    EXPECT_TRUE(TQKeyFromName(text, &code));
    EXPECT_EQ(code, 0x39u);
  }
  uint32_t code = 0;
  EXPECT_TRUE(TQKeyFromName("numpadenter", &code));
  EXPECT_EQ(code, 0x9Cu);
}

TEST(KeyNames, UnknownNamesAndCodesGiveNothing) {
  // These are near misses: the lookup neither trims, as "Space " shows, nor accepts a mere
  // beginning such as "NumPad".
  for (const char* text : {"", "Spacebar", "Space ", "F13", "NumPad"}) {
    SCOPED_TRACE(text);
    uint32_t code = 0x1234;
    EXPECT_FALSE(TQKeyFromName(text, &code));
    EXPECT_EQ(code, 0x1234u) << "an unknown name must leave the code as it was";
  }
  uint32_t code = 0x1234;
  EXPECT_FALSE(TQKeyFromName(nullptr, &code));
  // A known name with nowhere to put the code also returns false, so false does not always mean an
  // unknown name.
  EXPECT_FALSE(TQKeyFromName("Space", nullptr));
  // 0x139 has the low byte 0x39, which is Space, so a code cut to a byte would wrongly find a
  // name.
  for (uint32_t unnamed : {0x00u, 0x54u, 0xFFu, 0x100u, 0x139u}) {
    SCOPED_TRACE(unnamed);
    EXPECT_EQ(TQKeyName(unnamed), nullptr);
  }
}

}  // namespace
