// Names as messages show them: a suggestion for an unknown name (near by
// edit distance, or held in it), and a text from the file shown whole in
// its characters but never at any length.
#include "player/scenario/names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/case_table.h"

namespace {

struct SuggestionCase {
  const char* name;
  std::string unknown;
  std::vector<std::string> candidates;
  std::string suggested;  // empty: none
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as the struct; failures then show the input, not raw bytes.
void PrintTo(const SuggestionCase& c, std::ostream* os) {
  *os << "'" << c.unknown << "' suggests '" << c.suggested << "'";
}

class NameSuggestion : public testing::TestWithParam<SuggestionCase> {};

TEST_P(NameSuggestion, IsNearOrHeldInTheUnknownName) {
  const SuggestionCase& c = GetParam();
  // An absent suggestion and an empty one compare equal here, which lets the table write "none" as
  // an empty string.
  EXPECT_EQ(NearestName(c.unknown, c.candidates).value_or(""), c.suggested);
}

// Defined ahead of the case table, whose initializers copy it. "LeftShift" stands beside "Left"
// and "Shift" so that three names are held at once.
const std::vector<std::string> kKeys = {"A", "Space", "Enter", "LeftShift", "Left", "Shift", "Up"};

// The held part is weighed against the whole: "Space" is 5 of the 11 characters of "TheSpaceKey"
// and is suggested, "Enter" is 5 of 23 and is not.
const SuggestionCase kSuggestionCases[] = {
    {"Typo", "Spcae", kKeys, "Space"},
    {"HoldsOneWhole", "Spacebar", kKeys, "Space"},
    {"HoldsOneInside", "TheSpaceKey", kKeys, "Space"},
    {"WithoutRegardToCase", "SPACEBAR", kKeys, "Space"},
    {"HoldsSeveralTheLongestWins", "LeftShiftKey", kKeys, "LeftShift"},
    {"ShortNamesAreNotHeld", "Uppercase", kKeys, ""},
    {"TooSmallAPartIsNotHeld", "EnterTheDragonNowPlease", kKeys, ""},
    {"NothingNear", "Xyzzy", kKeys, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, NameSuggestion, testing::ValuesIn(kSuggestionCases), CaseName());

// Repeats a piece of several bytes, such as a two-byte character, which the fill constructor of
// std::string cannot do.
std::string Repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

struct ShownCase {
  const char* name;
  std::string text;
  std::string quoted;
};

// Prints the name alone, since one text is 8 MiB long.
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ShownTextCase : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownTextCase, KeepsCharactersWholeAndCutsLongTexts) {
  EXPECT_EQ(QuotedText(GetParam().text), GetParam().quoted);
}

// The explicit length 8 keeps the bytes after the embedded NUL. In the last case the leading "a"
// puts byte 60 on the first half of a two-byte character, so a cut counted in bytes would split
// it.
const ShownCase kShownCases[] = {
    {"Utf8AsItself", "caf\xC3\xA9 \xF0\x9F\x98\x80", "'caf\xC3\xA9 \xF0\x9F\x98\x80'"},
    {"ControlsEscaped", std::string("a\0b\tc\nd\x01", 8), "'a\\0b\\tc\\nd\\x01'"},
    {"NotUtf8Escaped", "\xC3(\xFF", "'\\xC3(\\xFF'"},
    {"LongCutToSixtyCharacters", std::string(8 << 20, 'q'),
     "'" + std::string(60, 'q') + "...' (8388608 characters)"},
    // Cut between characters, never inside one; counted in characters.
    {"LongUtf8CutBetweenCharacters", "a" + Repeated("\xC3\xA9", 100),
     "'a" + Repeated("\xC3\xA9", 59) + "...' (101 characters)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ShownTextCase, testing::ValuesIn(kShownCases), CaseName());

// The character a message names: whole, with its code point.
TEST(ShownCharacter, IsTheWholeUtf8CharacterWithItsCode) {
  size_t length = 0;
  // The position is a byte offset: "caf" fills 0 to 2, and the bytes C3 A9 from 3 decode to 0xE9.
  EXPECT_EQ(ShownCharacter("caf\xC3\xA9", 3, &length), "'\xC3\xA9' (U+00E9)");
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(ShownCharacter("\xF0\x9F\x98\x80", 0), "'\xF0\x9F\x98\x80' (U+1F600)");
  EXPECT_EQ(ShownCharacter("a", 0), "'a' (code 97)");
  EXPECT_EQ(ShownCharacter("\x01", 0), "'\\x01' (code 1)");
  // C3 opens a two-byte sequence, but "(" is no continuation byte, so one byte is consumed; the
  // length still held 2 from above, so the check for 1 proves it was set again.
  EXPECT_EQ(ShownCharacter("\xC3(", 0, &length), "'\\xC3' (byte 195, not UTF-8)");
  EXPECT_EQ(length, 1u);
}

}  // namespace
