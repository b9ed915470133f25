// The parameter types' text forms, both ways, and flags types registered at
// run time.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_interface.h"

namespace {

// Checks how TQParameterManager turns a parameter's text into bytes and its bytes back into text,
// and how flags types are registered and removed at run time. The TextForms tests share a fixture
// that registers one flags type before the test body runs. Its two tables send rows through
// TextToValue: good rows are then printed with ValueToText from the bytes just parsed, bad rows
// must give an error and leave the output alone. The ParameterTypes tests build a manager of their
// own, because they look at the state before a flags type exists or need to control its
// registration.
constexpr TQGUID kJoyAxis = PTYPE_JOY_AXIS;
// Each name stands for one bit, so names combine by OR: "Axis X,Axis Y" is 1 | 2 = 3. Names
// contain blanks, which is why commas separate the entries.
constexpr const char* kJoyAxisFlags =
    "Axis X=1,Axis Y=2,Axis Z=4,Rotation X=8,Rotation Y=16,Rotation Z=32,Slider 1=64,"
    "Slider 2=128,POV=256";

// Copies the object's memory as it lies, so expected bytes have the byte order of the machine
// running the test. The size must include a string's terminator where one is wanted: Bytes("", 1)
// is a single zero byte.
std::vector<uint8_t> Bytes(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> bytes(p, p + size);
  return bytes;
}

// Callers name T explicitly because it sets the width: BytesOf<int32_t>(0) is four bytes whatever
// the literal's type. T must be plain data without padding, or the comparison would see
// indeterminate bytes.
template <typename T>
std::vector<uint8_t> BytesOf(T value) {
  return Bytes(&value, sizeof(T));
}

// Packs the floats without gaps, so three values give the 12 bytes of a vector parameter and two
// give the 8 of a 2D vector.
std::vector<uint8_t> Floats(std::initializer_list<float> values) {
  std::vector<float> v(values);
  return Bytes(v.data(), v.size() * sizeof(float));
}

struct TextCase {
  const char* label;
  TQGUID type;
  const char* text;
  std::vector<uint8_t> bytes;  // what the text parses to
  const char* printed;         // how those bytes print; null: as the text
};

class TextForms : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no flags row runs against a type
    // that was never registered.
    ASSERT_EQ(types.RegisterNewFlags(kJoyAxis, "Joy Axis", kJoyAxisFlags), TQ_OK);
  }
  // gtest builds a new fixture for each test, so registrations don't carry over from one test to
  // the next.
  TQParameterManager types;
};

TEST_F(TextForms, GoodTextsParseAndPrintBack) {
  // Strings carry their terminator ("Hello, world" is 12 characters and 13 bytes), so an empty
  // string is one byte while an empty buffer is none. Flags print in the order of their
  // definition, not as typed: "pov, AXIS z" parses to 256 | 4 and prints as "Axis Z,POV". Bits
  // without a name are kept and printed as a hex number after the names, as 0x1001 shows.
  const TextCase cases[] = {
      {"int zero", PTYPE_INT, "0", BytesOf<int32_t>(0), nullptr},
      {"int negative", PTYPE_INT, "-12", BytesOf<int32_t>(-12), nullptr},
      {"int with blanks", PTYPE_INT, " 512 ", BytesOf<int32_t>(512), "512"},
      {"int hex", PTYPE_INT, "0x10", BytesOf<int32_t>(16), "16"},
      {"int lowest", PTYPE_INT, "-2147483648", BytesOf<int32_t>(INT32_MIN), nullptr},
      {"float zero", PTYPE_FLOAT, "0", BytesOf<float>(0.0f), nullptr},
      {"float half", PTYPE_FLOAT, "0.5", BytesOf<float>(0.5f), nullptr},
      {"float negative", PTYPE_FLOAT, "-1.25", BytesOf<float>(-1.25f), nullptr},
      {"float shortest", PTYPE_FLOAT, "0.1", BytesOf<float>(0.1f), nullptr},
      {"angle", PTYPE_ANGLE, "3.1415927", BytesOf<float>(3.1415927f), nullptr},
      {"bool TRUE", PTYPE_BOOL, "TRUE", BytesOf<int32_t>(1), nullptr},
      {"bool false any case", PTYPE_BOOL, "false", BytesOf<int32_t>(0), "FALSE"},
      {"bool True", PTYPE_BOOL, "True", BytesOf<int32_t>(1), "TRUE"},
      {"bool 1", PTYPE_BOOL, "1", BytesOf<int32_t>(1), "TRUE"},
      {"bool 0", PTYPE_BOOL, "0", BytesOf<int32_t>(0), "FALSE"},
      {"vector", PTYPE_VECTOR, "0.5,0.1,0.5", Floats({0.5f, 0.1f, 0.5f}), nullptr},
      {"vector blanks", PTYPE_VECTOR, " 1 , -2 ,3 ", Floats({1, -2, 3}), "1,-2,3"},
      {"2D vector", PTYPE_2DVECTOR, "0,0", Floats({0, 0}), nullptr},
      {"string", PTYPE_STRING, "Hello, world", Bytes("Hello, world", 13), nullptr},
      {"empty string", PTYPE_STRING, "", Bytes("", 1), nullptr},
      {"key name", PTYPE_KEY, "Space", BytesOf<uint32_t>(0x39), nullptr},
      {"key name any case", PTYPE_KEY, "enter", BytesOf<uint32_t>(0x1C), "Enter"},
      {"key hex code", PTYPE_KEY, "0x1C", BytesOf<uint32_t>(0x1C), "Enter"},
      {"key decimal code", PTYPE_KEY, "57", BytesOf<uint32_t>(0x39), "Space"},
      {"key without a name", PTYPE_KEY, "0x100", BytesOf<uint32_t>(0x100), nullptr},
      {"buffer", PTYPE_VOIDBUF, "0a0B", {0x0a, 0x0b}, "0a0b"},
      {"empty buffer", PTYPE_VOIDBUF, "", {}, nullptr},
      {"bitmask", PTYPE_BITMASK, "1", BytesOf<uint32_t>(1), nullptr},
      {"bitmask hex", PTYPE_BITMASK, "0xFFFFFFFF", BytesOf<uint32_t>(0xFFFFFFFF), "4294967295"},
      {"flags names", kJoyAxis, "Axis X,Axis Y", BytesOf<uint32_t>(3), nullptr},
      {"flags any case", kJoyAxis, "pov, AXIS z", BytesOf<uint32_t>(256 | 4), "Axis Z,POV"},
      {"flags number", kJoyAxis, "3", BytesOf<uint32_t>(3), "Axis X,Axis Y"},
      {"flags leftover bits", kJoyAxis, "Axis X,0x1000", BytesOf<uint32_t>(0x1001), nullptr},
      {"flags zero", kJoyAxis, "0", BytesOf<uint32_t>(0), nullptr},
      {"flags empty", kJoyAxis, "", BytesOf<uint32_t>(0), "0"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.label) + ": '" + c.text + "'");
    std::vector<uint8_t> out;
    std::string error;
    // Fatal, because the checks below would otherwise compare and print bytes from a failed parse.
    // It ends the whole test, so rows after a failing one don't run.
    ASSERT_TRUE(types.TextToValue(c.type, c.text, out, error)) << error;
    EXPECT_EQ(out, c.bytes);
    // Prints the parsed bytes instead of the expected ones, which makes this a true round trip.
    EXPECT_EQ(types.ValueToText(c.type, out.data(), static_cast<int>(out.size())),
              c.printed ? c.printed : c.text);
  }
}

TEST_F(TextForms, BadTextsSayWhatWasExpectedAndLeaveTheValue) {
  struct BadCase {
    const char* label;
    TQGUID type;
    const char* text;
    const char* expected;  // part of the error
  };
  // Several rows sit just past a limit: 2147483648 is one more than an int32_t holds, and 1e99 is
  // too large for a float. A trailing comma in a flags text leaves an empty last name, which is
  // refused, although a wholly empty flags text is good and means 0.
  const BadCase cases[] = {
      {"int word", PTYPE_INT, "twelve", "expected a whole number"},
      {"int fraction", PTYPE_INT, "1.5", "expected a whole number"},
      {"int too large", PTYPE_INT, "2147483648", "expected a whole number"},
      {"int empty", PTYPE_INT, "", "expected a whole number"},
      {"float word", PTYPE_FLOAT, "half", "expected a number"},
      {"float trailing", PTYPE_FLOAT, "0.5x", "expected a number"},
      {"float infinite", PTYPE_FLOAT, "1e99", "expected a number"},
      {"bool word", PTYPE_BOOL, "yes", "expected TRUE, FALSE"},
      {"vector two numbers", PTYPE_VECTOR, "0,0",
       "expected 3 numbers separated by commas like 0,0,0"},
      {"vector four numbers", PTYPE_VECTOR, "0,0,0,0", "expected 3 numbers"},
      {"vector bad number", PTYPE_VECTOR, "0,a,0", "expected 3 numbers"},
      {"2D vector three numbers", PTYPE_2DVECTOR, "1,2,3", "expected 2 numbers"},
      {"key unknown name", PTYPE_KEY, "Spacebar", "expected a key name"},
      {"buffer odd", PTYPE_VOIDBUF, "0a0", "expected an even number of hex digits"},
      {"buffer not hex", PTYPE_VOIDBUF, "zz", "expected hex digits"},
      {"bitmask negative", PTYPE_BITMASK, "-1", "expected an unsigned number"},
      {"flags unknown name", kJoyAxis, "Axis X,Povv",
       "'Povv' is not a flag of 'Joy Axis' (flags: Axis X, Axis Y, Axis Z, Rotation X"},
      {"flags empty name", kJoyAxis, "Axis X,", "'' is not a flag of 'Joy Axis'"},
      {"unknown type", TQGUID{1, 2}, "0", "0x00000001,0x00000002"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(std::string(c.label) + ": '" + c.text + "'");
    // The marker byte shows whether a failed parse cleared or partly wrote the output.
    std::vector<uint8_t> out{0xAB};
    std::string error;
    EXPECT_FALSE(types.TextToValue(c.type, c.text, out, error));
    // Looks for a part of the message, so a row can give just the words that matter for it.
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(out, std::vector<uint8_t>{0xAB});
  }
}

TEST_F(TextForms, FloatsPrintShortestAndReadBackExactly) {
  // 0.1 and 1/3 have no exact float form, and 16777216 is 2^24, beyond which floats skip some
  // whole numbers.
  for (float value : {0.5f, 0.1f, 1.0f / 3.0f, -1e-7f, 123456.789f, 16777216.0f}) {
    SCOPED_TRACE(value);
    std::string text = types.ValueToText(PTYPE_FLOAT, &value, sizeof(value));
    // A run of five zeros would betray fixed-precision printing, such as "0.500000" for 0.5.
    EXPECT_EQ(text.find("00000"), std::string::npos) << text;
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(types.TextToValue(PTYPE_FLOAT, text.c_str(), out, error)) << error;
    float back = 0;
    std::memcpy(&back, out.data(), sizeof(back));
    // Compared without a tolerance: the printed digits must be enough to give back the very same
    // float.
    EXPECT_EQ(back, value) << text;
  }
}

// Whole numbers are printed by a shortcut; it must give the shortest form's
// text exactly, for every whole float it takes and at its edges (where the
// exponent form is the shorter one, and -0).
TEST_F(TextForms, WholeFloatsPrintAsTheShortestFormDoes) {
  // Without a format argument, std::to_chars picks the shortest text that reads back to the same
  // float. It writes no terminator, so the string is built from the two pointers.
  const auto shortest = [](float value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
  };
  std::vector<float> values;
  // The range runs one past 100000 on both sides, because there the exponent form wins: "1e+05"
  // has five characters and "100000" six, while 100001 is shortest in plain digits again.
  for (int i = -100001; i <= 100001; ++i) values.push_back(static_cast<float>(i));
  // -0.0f has to be listed by hand, since converting the integer 0 gives positive zero.
  for (float edge : {-0.0f, 99999.5f, -99999.5f, 1e6f, 16777216.0f, 0.5f}) values.push_back(edge);
  for (float value : values) {
    // Fatal, so that a broken shortcut reports one value instead of up to 200,000.
    ASSERT_EQ(types.ValueToText(PTYPE_FLOAT, &value, sizeof(value)), shortest(value))
        << "float " << value;
  }
  // Pins the reference itself at two edges, so the test doesn't rest solely on two printers
  // agreeing.
  EXPECT_EQ(shortest(100000.0f), "1e+05");
  EXPECT_EQ(shortest(-0.0f), "-0");
}

TEST_F(TextForms, ShortDataPrintsWithoutReadingPastIt) {
  uint8_t one = 0x05;
  // One byte is given where an int has four; the missing ones count as zero, so 0x05 prints as 5.
  EXPECT_EQ(types.ValueToText(PTYPE_INT, &one, 1), "5");
  EXPECT_EQ(types.ValueToText(PTYPE_VECTOR, nullptr, 0), "0,0,0");
  // No terminator follows the three characters, so the size passed is what must end the read.
  char unterminated[3] = {'a', 'b', 'c'};
  EXPECT_EQ(types.ValueToText(PTYPE_STRING, unterminated, 3), "abc");
}

TEST(ParameterTypes, BuiltInTypesAreKnownFromTheStart) {
  TQParameterManager types;
  struct Known {
    TQGUID guid;
    const char* name;
    int size;
  };
  // A size of 0 marks the two types whose values vary in length, String and Buffer.
  const Known known[] = {
      {PTYPE_INT, "Int", 4},          {PTYPE_FLOAT, "Float", 4},        {PTYPE_BOOL, "Boolean", 4},
      {PTYPE_VECTOR, "Vector", 12},   {PTYPE_2DVECTOR, "2D Vector", 8}, {PTYPE_STRING, "String", 0},
      {PTYPE_KEY, "Keyboard Key", 4}, {PTYPE_VOIDBUF, "Buffer", 0},     {PTYPE_ANGLE, "Angle", 4},
      {PTYPE_BITMASK, "Bitmask", 4}};
  for (const Known& k : known) {
    SCOPED_TRACE(k.name);
    TQParameterTypeDesc* desc = types.GetParameterTypeDescription(k.guid);
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->TypeName.CStr(), k.name);
    EXPECT_EQ(desc->DefaultSize, k.size);
    // Lookup by name must give the same description object as lookup by GUID, not an equal copy.
    EXPECT_EQ(types.GetParameterTypeDescriptionByName(k.name), desc);
  }
  EXPECT_EQ(types.GetParameterTypeDescription(PTYPE_JOY_AXIS), nullptr);
  // A type that isn't registered is named by the two words of its GUID in hex.
  EXPECT_EQ(types.TypeName(PTYPE_JOY_AXIS), "0x1ED64A6A,0x5A24059A");
}

TEST(ParameterTypes, RegisteringTwiceKeepsTheFirstTypeAndItsFlagsWord) {
  TQParameterManager types;
  ASSERT_EQ(types.RegisterNewFlags(PTYPE_JOY_AXIS, "Joy Axis", "Axis X=1,Axis Y=2"), TQ_OK);
  TQParameterTypeDesc* desc = types.GetParameterTypeDescription(PTYPE_JOY_AXIS);
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->dwFlags, 0u);
  EXPECT_TRUE(desc->IsFlags);
  EXPECT_EQ(desc->DefaultSize, 4);
  // Written through the returned pointer, so the checks below can tell whether the refused
  // registration reset or replaced the description.
  desc->dwFlags = 0x10;

  EXPECT_EQ(types.RegisterNewFlags(PTYPE_JOY_AXIS, "Other", "A=1"), TQ_ERR_ALREADY_REGISTERED);
  EXPECT_EQ(types.GetParameterTypeDescription(PTYPE_JOY_AXIS), desc);
  EXPECT_STREQ(desc->TypeName.CStr(), "Joy Axis");
  EXPECT_EQ(desc->dwFlags, 0x10u);
  // Fatal, because the next line indexes the second entry.
  ASSERT_EQ(desc->FlagNames.size(), 2u);
  EXPECT_EQ(desc->FlagNames[1].first, "Axis Y");
}

TEST(ParameterTypes, BadFlagsDefinitionsAreRefusedAndRegisterNothing) {
  TQParameterManager types;
  // In turn: no value, a value that is no number, an empty name, and an empty entry between two
  // good ones. The last shows that a valid first entry isn't registered on its own.
  for (const char* definition : {"Axis X", "Axis X=one", "=1", "Axis X=1,,Axis Y=2"}) {
    SCOPED_TRACE(definition);
    EXPECT_EQ(types.RegisterNewFlags(PTYPE_JOY_AXIS, "Joy Axis", definition), TQ_ERR_PARSE);
    EXPECT_EQ(types.GetParameterTypeDescription(PTYPE_JOY_AXIS), nullptr);
  }
  EXPECT_EQ(types.RegisterNewFlags(PTYPE_JOY_AXIS, "Joy Axis", nullptr), TQ_ERR_PARSE);
}

TEST(ParameterTypes, UnregisteredFlagsTypeNoLongerParsesAndOthersStay) {
  TQParameterManager types;
  ASSERT_EQ(types.RegisterNewFlags(PTYPE_JOY_AXIS, "Joy Axis", "Axis X=1"), TQ_OK);
  ASSERT_EQ(types.RegisterNewFlags(PTYPE_MOUSE_EVENT, "Mouse Event", "Move=1"), TQ_OK);
  // Taken before the other type is removed, to check later that removal doesn't move the remaining
  // descriptions, which callers may hold by pointer.
  TQParameterTypeDesc* mouse = types.GetParameterTypeDescription(PTYPE_MOUSE_EVENT);
  EXPECT_EQ(types.UnRegisterParameterType(PTYPE_JOY_AXIS), TQ_OK);
  EXPECT_EQ(types.UnRegisterParameterType(PTYPE_JOY_AXIS), TQ_ERR_NOT_FOUND);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(types.TextToValue(PTYPE_JOY_AXIS, "Axis X", out, error));
  EXPECT_EQ(types.GetParameterTypeDescription(PTYPE_MOUSE_EVENT), mouse);  // address kept
  EXPECT_TRUE(types.TextToValue(PTYPE_MOUSE_EVENT, "move", out, error)) << error;
}

}  // namespace
