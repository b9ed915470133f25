// The text forms the engine and the player share: whole numbers read one way,
// hex words and identifiers written one way.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "engine/engine_interface.h"
#include "support/case_table.h"

namespace {

// Checks the shared helpers that read whole numbers and write hex words and identifiers. Each
// table row becomes a test of its own, which parses the text and compares the result, the value
// and the out-of-range mark. That mark separates the two ways to fail: a well-formed number too
// large for 64 bits, and text that is no number. The value of a row that doesn't read is not
// compared.
struct IntegerCase {
  const char* name;
  const char* text;
  bool reads;
  long long value;
  bool outOfRange;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of IntegerCase.
void PrintTo(const IntegerCase& c, std::ostream* os) {
  *os << c.name << ": \"" << c.text << "\" "
      << (c.reads ? "reads as " + std::to_string(c.value)
                  : std::string(c.outOfRange ? "is out of range" : "is no number"));
}

class IntegerText : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerText, ReadsDecimalOrHexWithSignWithinSixtyFourBits) {
  const IntegerCase& c = GetParam();
  // No row expects this number, so it shows whether a failed parse wrote to the value.
  long long value = -12345;
  // Starts as the opposite of what is expected, so the parser has to set it in each case, on
  // success too.
  bool outOfRange = !c.outOfRange;
  EXPECT_EQ(TQParseInteger(c.text, &value, &outOfRange), c.reads);
  EXPECT_EQ(outOfRange, c.outOfRange);
  if (c.reads) {
    EXPECT_EQ(value, c.value);
  } else {
    EXPECT_EQ(value, -12345) << "the value is left as it was";
  }
}

// The limits are tried on both sides: 2^63 - 1 reads and 2^63 doesn't. Blanks are refused here,
// although an int parameter's text may have them.
const IntegerCase kIntegerCases[] = {
    {"Decimal", "57", true, 57, false},
    {"Negative", "-1", true, -1, false},
    {"Plus", "+5", true, 5, false},
    {"Hex", "0x39", true, 57, false},
    {"HexUpper", "0X1c", true, 28, false},
    {"NegativeHex", "-0x10", true, -16, false},
    {"NeverOctal", "010", true, 10, false},
    {"Largest", "9223372036854775807", true, INT64_MAX, false},
    {"Smallest", "-9223372036854775808", true, INT64_MIN, false},
    {"PastLargest", "9223372036854775808", false, 0, true},
    {"PastSmallest", "-9223372036854775809", false, 0, true},
    {"HugeHex", "0x10000000000000000", false, 0, true},
    {"Empty", "", false, 0, false},
    {"SignOnly", "-", false, 0, false},
    {"PrefixOnly", "0x", false, 0, false},
    {"Blank", " 5", false, 0, false},
    {"TrailingText", "5a", false, 0, false},
    {"NotHexDigit", "0xG", false, 0, false},
    {"Fraction", "1.5", false, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, IntegerText, testing::ValuesIn(kIntegerCases), CaseName());

TEST(HexText, GivesAtLeastTheDigitsAskedUpperCase) {
  EXPECT_EQ(TQHexText(0x1C, 2), "0x1C");
  EXPECT_EQ(TQHexText(0x1C), "0x0000001C");
  // The second argument is a minimum, not a width: three digits stay three when one is asked for.
  EXPECT_EQ(TQHexText(0xABC, 1), "0xABC");
  EXPECT_EQ(TQHexText(0xFFFFFFFF, 2), "0xFFFFFFFF");
}

TEST(GuidText, ShowsBothWordsInEightDigits) {
  EXPECT_EQ(TQGuidText(TQGUID(0x0085EBC1, 0x21935422)), "(0x0085EBC1, 0x21935422)");
  EXPECT_EQ(TQGuidWords(TQGUID(0x0085EBC1, 0x21935422)), "0x0085EBC1,0x21935422");
  EXPECT_EQ(TQGuidText(TQGUID{}), "(0x00000000, 0x00000000)");
}

}  // namespace
