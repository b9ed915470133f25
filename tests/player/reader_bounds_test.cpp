// What the scenario reader refuses, each with its line: aliases that expand
// the file past the size limit, a second YAML document, a text that holds a
// NUL, a key given twice in any spelling, a character no key types. Read in
// process: each case is a text, a limit, and the problems it gives.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "player/scenario/scenario.h"
#include "player/scenario/scenario_error.h"
#include "support/case_table.h"

namespace {

// Rows with an empty problem list matter as much as the others: they show that a limit or rule
// does not refuse a text it should accept.
struct BoundCase {
  const char* name;
  std::string text;
  size_t limitBytes;
  std::vector<std::string> problems;  // "LINE: message" each; none: the text is read
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name << ":\n" << c.text; }

// The scenario that was read is thrown away, since only the refusal matters here. One error can
// carry several problems, and all are returned in their order. An exception of another type is not
// caught and fails the test.
std::vector<std::string> ProblemsOf(const std::string& text, size_t limitBytes) {
  std::vector<std::string> lines;
  try {
    ReadScenarioText(text, "bounds.yaml", limitBytes);
  } catch (const ScenarioError& e) {
    for (const ScenarioProblem& p : e.Problems()) {
      lines.push_back(std::to_string(p.line) + ": " + p.message);
    }
  }
  return lines;
}

class ReaderBounds : public testing::TestWithParam<BoundCase> {};

TEST_P(ReaderBounds, RefusesWithTheLine) {
  // Whole lists are compared, so a missing, additional or reordered problem fails, and each
  // message must match in full rather than in part.
  EXPECT_EQ(ProblemsOf(GetParam().text, GetParam().limitBytes), GetParam().problems);
}

// This is 268,435,456 bytes. The expected messages show how a limit is worded: this one as "256
// MiB", a limit of 1000 as "1000 bytes".
constexpr size_t kDefaultLimit = size_t{256} << 20;

std::string Repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// A text of 352 bytes whose anchor of 300 is named five times: the third
// alias takes it past 1000 bytes.
const std::string kNamedFiveTimes =
    "objects:\n  - &n " + std::string(300, 'q') + "\n" + Repeated("  - *n\n", 5);

// Nine lines naming a tree of 10^9 leaves.
std::string Multiplying() {
  std::string text =
      "frames:\n  - frame: 1\n    expect: [{fired: [&a0 [q, q, q, q, q, q, q, q, q, q]";
  for (int i = 1; i < 9; ++i) {
    // Nine aliases are followed by a comma and the tenth is added without one, which makes ten
    // elements and keeps the flow list well formed.
    text += ", &a" + std::to_string(i) + " [" + Repeated("*a" + std::to_string(i - 1) + ", ", 9) +
            "*a" + std::to_string(i - 1) + "]";
  }
  return text + "]}]\n";
}

const std::string kKeyEvent = "instances: [{name: k, block: Key Event}]\nframes:\n  - frame: 1\n";

const BoundCase kCases[] = {
    {"AliasesWithinTheLimit",
     "objects: [&p Player]\ninstances: [{name: k, block: Key Event, owner: *p, target: *p}]\n",
     kDefaultLimit,
     {}},
    {"AnchorNamedPastTheLimit",
     kNamedFiveTimes,
     1000,
     {"5: the aliases expand the file past the size limit of 1000 bytes (--max-scenario-mb "
      "raises it)"}},
    {"AnchorNamedWithinAHigherLimit", kNamedFiveTimes, 2000, {}},
    {"AliasesThatMultiply",
     Multiplying(),
     kDefaultLimit,
     {"3: the aliases expand the file past the size limit of 256 MiB (--max-scenario-mb raises "
      "it)"}},
    {"AliasInsideTheNodeItNames",
     "frames: &x [{frame: 1, expect: [{fired: *x}]}]\n",
     kDefaultLimit,
     {"1: expected an alias of a node written before it, not one inside the node it names "
      "('*x')"}},
    {"SecondDocumentAfterItsStart",
     "frames:\n  - frame: 1\n---\nframes:\n  - frame: 2\n",
     kDefaultLimit,
     {"3: a scenario is one YAML document; a second one starts here"}},
    {"SecondDocumentAfterAnEnd",
     "frames:\n  - frame: 1\n...\n---\nframes:\n  - frame: 2\n",
     kDefaultLimit,
     {"4: a scenario is one YAML document; a second one starts here"}},
    {"MalformedDocumentAfterAnEnd",
     "frames:\n  - frame: 1\n...\nframes: [\n",
     kDefaultLimit,
     {"4: a scenario is one YAML document; after its end comes malformed YAML: did not find "
      "expected <document start>"}},
    {"OneDocumentWithItsEnd", "---\nframes:\n  - frame: 1\n...\n# done\n", kDefaultLimit, {}},
    {"NulInAnObjectName",
     "objects: [\"Pla\\0yer\"]\n",
     kDefaultLimit,
     {"1: expected a text without a NUL character (\\0), got 'Pla\\0yer'"}},
    {"NulInAKeyName",
     kKeyEvent + "    keys: {press: [\"Spa\\x00ce\"]}\n",
     kDefaultLimit,
     {"4: expected a text without a NUL character (\\0), got 'Spa\\0ce'"}},
    {"NulInAMessageName",
     "instances:\n  - name: m\n    block: Keyboard Mapper\n"
     "    bindings: [{command: Space, message: \"Ju\\u0000mp\"}]\n",
     kDefaultLimit,
     {"4: expected a text without a NUL character (\\0), got 'Ju\\0mp'"}},
    {"NulInAFieldKey",
     "instances:\n  - \"na\\0me\": k\n    block: Key Event\n",
     kDefaultLimit,
     {"2: expected a text without a NUL character (\\0), got 'na\\0me'"}},
    {"NulInAnExpectationName",
     kKeyEvent + "    expect: [{fired: k.Pressed, name: \"jump\\0\"}]\n",
     kDefaultLimit,
     {"4: expected a text without a NUL character (\\0), got 'jump\\0'"}},
    {"JoystickGivenTwice",
     "frames:\n  - frame: 1\n    joysticks:\n      0: {attached: true}\n      0: {pov: 90}\n",
     kDefaultLimit,
     {"5: expected each joystick once: joystick 0 again"}},
    {"JoystickGivenTwiceInTwoSpellings",
     "frames:\n  - frame: 1\n    joysticks: {1: {attached: true}, 0x1: {pov: 90}, 01: {}}\n",
     kDefaultLimit,
     {"3: expected each joystick once: joystick 1 again, as '0x1'",
      "3: expected each joystick once: joystick 1 again, as '01'"}},
    {"ExpectationFieldGivenTwice",
     kKeyEvent + "    expect:\n      - fired: k.Pressed\n        name: one\n        name: two\n",
     kDefaultLimit,
     {"7: expected each field once: 'name' again"}},
    {"Utf8CharacterNoKeyTypes",
     kKeyEvent + "    keys: {type: \"caf\xC3\xA9\"}\n",
     kDefaultLimit,
     {"4: no key types the character '\xC3\xA9' (U+00E9)"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReaderBounds, testing::ValuesIn(kCases), CaseName());

}  // namespace
