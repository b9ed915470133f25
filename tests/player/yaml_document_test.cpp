// The scenario reader's YAML tree: what is null and what is text, lines,
// aliases, the flow text that names an expectation, and where a malformed
// text is reported.
#include "player/scenario/yaml_document.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "player/scenario/scenario_error.h"

namespace {

// The value of the one key of a one-entry map document.
std::string ValueKind(const YamlDocument& doc) {
  // Needs a root map with at least one entry. A key with nothing after it, as in "a:", still makes
  // an entry, whose value is null.
  const YamlNode value = doc.Root().begin()->second;
  if (value.IsNull()) return "null";
  // The text follows a space, so an empty quoted scalar gives "scalar " with the space at its end,
  // and a quoted null gives "scalar null", distinct from plain "null".
  if (value.IsScalar()) return "scalar " + value.Scalar();
  // Only direct children count: [1, [2], {b: 3}] is a sequence of 3, whatever its items hold.
  if (value.IsSequence()) return "sequence of " + std::to_string(value.size());
  if (value.IsMap()) return "map of " + std::to_string(value.size());
  return "?";
}

struct KindCase {
  const char* text;
  const char* kind;
};

// GoogleTest finds this by argument-dependent lookup and shows the case as text in a failure, so
// it has to stay in the namespace of KindCase.
void PrintTo(const KindCase& c, std::ostream* os) { *os << "\"" << c.text << "\" is " << c.kind; }

class YamlDocumentKinds : public testing::TestWithParam<KindCase> {};

TEST_P(YamlDocumentKinds, PlainNullWordsAreNullAndQuotedOnesAreText) {
  const YamlDocument doc(GetParam().text);
  EXPECT_EQ(ValueKind(doc), GetParam().kind) << GetParam().text;
}

// With no name generator given, GoogleTest numbers these cases from 0 by position, so one inserted
// in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Values, YamlDocumentKinds,
                         testing::Values(KindCase{"a:", "null"}, KindCase{"a: ~", "null"},
                                         KindCase{"a: null", "null"}, KindCase{"a: NULL", "null"},
                                         KindCase{"a: \"null\"", "scalar null"},
                                         KindCase{"a: ''", "scalar "},
                                         KindCase{"a: nulls", "scalar nulls"},
                                         KindCase{"a: TRUE", "scalar TRUE"},
                                         KindCase{"a: [1, [2], {b: 3}]", "sequence of 3"},
                                         KindCase{"a: {b: 1, c: 2}", "map of 2"}));

TEST(YamlDocument, NodesKnowTheirLinesAndAliasesNameTheAnchoredNode) {
  const YamlDocument doc("x: &shared [1, 2]\n\ny:\n  - *shared\n  - 3\n");
  const YamlNode root = doc.Root();
  ASSERT_TRUE(root.IsMap());
  auto entry = root.begin();
  EXPECT_EQ(entry->first.Scalar(), "x");
  EXPECT_EQ(entry->second.Line(), 1);
  ++entry;
  EXPECT_EQ(entry->first.Line(), 3);
  const YamlNode y = entry->second;
  ASSERT_EQ(y.size(), 2u);
  // An item of a sequence is used as a node itself, where an entry of a map is read through first
  // and second.
  const YamlEntry alias = *y.begin();
  EXPECT_TRUE(alias.IsSequence());
  EXPECT_EQ(alias.size(), 2u);
  EXPECT_EQ(alias.Line(), 1) << "an alias is the anchored node itself";
}

TEST(YamlDocument, UndefinedNodeIsFalseAndEmpty) {
  const YamlNode missing;
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.size(), 0u);
  EXPECT_EQ(missing.Scalar(), "");
  // Real lines start at 1, so 0 cannot be mistaken for a place in the text.
  EXPECT_EQ(missing.Line(), 0);
  EXPECT_FALSE(missing.begin() != missing.end());
}

// A second document is refused (the reader's tests: reader_bounds_test.cpp).
TEST(YamlDocument, EmptyTextIsANullRoot) {
  // The temporary document lives to the end of the full expression, so it is still there while its
  // root is asked.
  EXPECT_TRUE(YamlDocument("").Root().IsNull());
  EXPECT_TRUE(YamlDocument("# only a comment\n").Root().IsNull());
}

struct FlowCase {
  const char* text;  // the value of key v
  const char* flow;
};

void PrintTo(const FlowCase& c, std::ostream* os) {
  *os << "\"" << c.text << "\" flows as \"" << c.flow << "\"";
}

class YamlFlowText : public testing::TestWithParam<FlowCase> {};

// Names of expectations are the item in flow style: plain where YAML reads
// the text back as it is, double-quoted with escapes otherwise.
TEST_P(YamlFlowText, WritesWhatReadsBackTheSame) {
  // An empty case leaves "v: " with no value, which reads as null and flows as "~"; the quoted
  // empty string stays "\"\"".
  const YamlDocument doc(std::string("v: ") + GetParam().text);
  EXPECT_EQ(FlowText(doc.Root().begin()->second), GetParam().flow) << GetParam().text;
}

// C++ escapes are undone first, then YAML's. A double quote forces quoting only at the start of
// the text: say "hi" stays plain, "hi" said does not. Likewise "- x" would read as a list item,
// while -x is plain text.
INSTANTIATE_TEST_SUITE_P(
    Values, YamlFlowText,
    testing::Values(FlowCase{"jump.Pressed", "jump.Pressed"},
                    FlowCase{"{jump.Key State: TRUE}", "{jump.Key State: TRUE}"},
                    FlowCase{"[a, b]", "[a, b]"}, FlowCase{"", "~"}, FlowCase{"\"\"", "\"\""},
                    FlowCase{"\"null\"", "\"null\""}, FlowCase{"\"a, b\"", "\"a, b\""},
                    FlowCase{"\"a: b\"", "\"a: b\""}, FlowCase{"\"x #y\"", "\"x #y\""},
                    FlowCase{"\"- x\"", "\"- x\""}, FlowCase{"-x", "-x"},
                    FlowCase{"\"trail \"", "\"trail \""},
                    FlowCase{"\"tab\\tand\\nline\\b\"", "\"tab\\tand\\nline\\b\""},
                    FlowCase{"\"say \\\"hi\\\"\"", "say \"hi\""},
                    FlowCase{"\"\\\"hi\\\" said\"", "\"\\\"hi\\\" said\""},
                    FlowCase{"a:b", "a:b"}));

TEST(YamlDocument, MalformedTextNamesTheLine) {
  try {
    // The constructor itself has to throw. If it does not, FAIL returns from the test and the
    // alias case below is not run.
    YamlDocument doc("frames:\n  - frame: 1\n    keys: {press: [Space}\n");
    FAIL() << "a flow list never closed was read";
  } catch (const ScenarioError& e) {
    EXPECT_EQ(e.Line(), 3);
    EXPECT_NE(std::string(e.what()).find("malformed YAML"), std::string::npos) << e.what();
  }
  try {
    // The syntax is sound here; what fails is looking up the anchor, and the message names it
    // without the asterisk.
    YamlDocument doc("a: *nowhere\n");
    FAIL() << "an alias of no anchor was read";
  } catch (const ScenarioError& e) {
    EXPECT_EQ(e.Line(), 1);
    EXPECT_NE(std::string(e.what()).find("unknown anchor 'nowhere'"), std::string::npos);
  }
}

}  // namespace
