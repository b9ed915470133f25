// The block reference as terminal text (player/markdown_text.h): the text
// within a line, word wrapping, tables, whole documents, the width chosen
// for the output; and `tqplayer --list --block` as a user reads it.
#include "player/markdown_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_table.h"
#include "support/player_process.h"

namespace {

// --- text within a line ------------------------------------------------------

struct InlineCase {
  const char* name;
  const char* markdown;
  const char* text;
};

// googletest finds PrintTo through the argument's type, so it has to stand in the same namespace
// as InlineCase. Without it a failing case would be shown as the raw bytes of the struct, which
// for three pointers says nothing about the text.
void PrintTo(const InlineCase& c, std::ostream* os) {
  *os << "\"" << c.markdown << "\" reads \"" << c.text << "\"";
}

// The fixture adds nothing to TestWithParam. Each table has a class of its own because TEST_P and
// INSTANTIATE_TEST_SUITE_P are tied together by the class name.
class MarkdownInline : public testing::TestWithParam<InlineCase> {};

TEST_P(MarkdownInline, ReadsAsPlainText) {
  EXPECT_EQ(InlineText(GetParam().markdown), GetParam().text);
}

// Marks that are removed stand beside near misses that must stay. Stars with spaces on both sides
// open nothing, so "2 * 3 ** 4" comes back unchanged. A run of two backticks closes only at
// another run of two, which lets "``a ` b``" keep its single backtick. The C++ literals double
// each backslash: "\\*" reaches the function as a backslash and a star.
const InlineCase kInlineCases[] = {
    {"PlainText", "Reads the pointer.", "Reads the pointer."},
    {"Strong", "**Each frame**, from \"On\"", "Each frame, from \"On\""},
    {"StrongInsideAWord", "the **second** component", "the second component"},
    {"Emphasis", "an *absolute* position", "an absolute position"},
    {"StrongAroundCode", "**no `BR_DONE` here**", "no BR_DONE here"},
    {"Code", "returns `BR_AGAIN` and", "returns BR_AGAIN and"},
    {"CodeKeepsItsStars", "`a ** b` and `*`", "a ** b and *"},
    {"DoubleBackticksHoldABacktick", "``a ` b`` ok", "a ` b ok"},
    {"CodeSpacesAroundDropped", "`` `x` ``", "`x`"},
    {"UnclosedBacktick", "a ` b", "a ` b"},
    {"Link", "in [scenario-format.md](scenario-format.md); a", "in scenario-format.md; a"},
    {"LinkWithCodeText", "see [`tqplayer`](README.md#x)", "see tqplayer"},
    {"BracketsWithoutTarget", "[not a link] here", "[not a link] here"},
    {"Autolink", "at <https://example.org/x>.", "at https://example.org/x."},
    {"AngleBracketsThatAreNoLink", "a <b> c", "a <b> c"},
    {"EscapedPunctuation", "\\*not emphasis\\* and \\`", "*not emphasis* and `"},
    {"BackslashBeforeALetter", "C:\\path", "C:\\path"},
    {"LoneStars", "2 * 3 ** 4", "2 * 3 ** 4"},
    {"StarBeforeASpaceOpensNothing", "* a*", "* a*"},
    {"Unicode", "y below −sensitivity y", "y below −sensitivity y"},
};

// googletest wants the names that CaseName() yields to be unique within a suite and made of
// letters, digits and underscores. A new row needs a name that keeps to this.
INSTANTIATE_TEST_SUITE_P(Cases, MarkdownInline, testing::ValuesIn(kInlineCases), CaseName());

// --- word wrapping -----------------------------------------------------------

struct WrapCase {
  const char* name;
  const char* text;
  // Counted in characters, indent included. It is no hard limit, since a word longer than the
  // width is kept whole.
  size_t width;
  // Columns already taken on the first line, for instance by a list marker. They only shorten that
  // line and are not part of the result: with width 10 and 2 used, 8 columns remain, so "one two"
  // fits and "three" moves down.
  size_t firstUsed;
  // Spaces written in front of the lines after the first, and counted against the width. With
  // width 7 and indent 3, "cc dd" would need 8 columns, so "dd" gets a line to itself.
  size_t indent;
  std::vector<std::string> lines;
};

void PrintTo(const WrapCase& c, std::ostream* os) {
  *os << "\"" << c.text << "\" in " << c.width << " columns, " << c.firstUsed
      << " used on the first line, then indented by " << c.indent;
}

class MarkdownWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(MarkdownWrap, BreaksBetweenWords) {
  const WrapCase& c = GetParam();
  EXPECT_EQ(WrapWords(c.text, c.width, c.firstUsed, c.indent), c.lines);
}

// The first two rows sit on either side of the limit: "one two three" is 13 characters, so it fits
// in 13 columns and breaks in 12. The ten letters of "abcdefghij" overflow 5 columns rather than
// being split. Text of spaces alone gives no line at all, not one empty line. In the last row "−1
// −2" is 5 characters but 9 bytes, as the minus sign takes three bytes in UTF-8, so counting bytes
// would break it too early.
const WrapCase kWrapCases[] = {
    {"Fits", "one two three", 13, 0, 0, {"one two three"}},
    {"BreaksBeforeTheWordThatDoesNotFit", "one two three", 12, 0, 0, {"one two", "three"}},
    {"ExactlyFull", "aaaa bbbb", 4, 0, 0, {"aaaa", "bbbb"}},
    {"LongWordAlone", "a abcdefghij b", 5, 0, 0, {"a", "abcdefghij", "b"}},
    {"FirstLineAfterAMarker", "one two three", 10, 2, 2, {"one two", "  three"}},
    {"HangingIndent", "aa bb cc dd", 7, 0, 3, {"aa bb", "   cc", "   dd"}},
    {"SpacesCollapse", "  a   b  ", 10, 0, 0, {"a b"}},
    {"NoWords", "   ", 10, 0, 0, {}},
    {"CharactersNotBytes", "−1 −2 −3", 5, 0, 0, {"−1 −2", "−3"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MarkdownWrap, testing::ValuesIn(kWrapCases), CaseName());

// --- tables --------------------------------------------------------------------

struct TableCase {
  const char* name;
  // The first row is the header, above the rule of dashes. Later rows may have fewer cells than
  // the header; the missing ones read as empty.
  std::vector<std::vector<std::string>> rows;
  // One flag per column, true for right alignment. An empty vector leaves the columns aligned to
  // the left.
  std::vector<bool> right;
  size_t width;
  // Expected without trailing spaces: a row whose last cells are empty ends after its last text,
  // as "Input" does.
  std::vector<std::string> lines;
};

void PrintTo(const TableCase& c, std::ostream* os) {
  *os << c.rows.size() << " rows in " << c.width << " columns";
}

class MarkdownTable : public testing::TestWithParam<TableCase> {};

TEST_P(MarkdownTable, AlignsItsColumns) {
  const TableCase& c = GetParam();
  EXPECT_EQ(TableLines(c.rows, c.right, c.width), c.lines);
}

// Columns are two spaces apart. In 20 columns "Setting" takes 7 and the gap 2, which leaves 11 for
// the name; "Disable and Keyboard together need 17, so the name runs over three lines under a rule
// of 11 dashes. In 8 columns the name column stops at 8, the length of its longest word, and the
// table becomes 17 wide although 8 were asked for. Right alignment puts the spaces first: under
// "Frame", "1" gets four of them.
const TableCase kTableCases[] = {
    {"AlignedUnderARule",
     {{"Kind", "Index", "Name"}, {"Input", "0", "\"On\""}, {"Input parameter", "1", "\"Key\""}},
     {},
     80,
     {"Kind             Index  Name", "---------------  -----  -----",
      "Input            0      \"On\"", "Input parameter  1      \"Key\""}},
    {"EmptyCellsAtTheEnd",
     {{"Kind", "Type", "Default"}, {"Input", "", ""}, {"Local", "Int", "\"0\""}},
     {},
     80,
     {"Kind   Type  Default", "-----  ----  -------", "Input", "Local  Int   \"0\""}},
    {"ShortRowPadded", {{"a", "b", "c"}, {"x"}}, {}, 80, {"a  b  c", "-  -  -", "x"}},
    {"RightAligned",
     {{"Frame", "Value"}, {"1", "12"}, {"10", "7"}},
     {true, false},
     80,
     {"Frame  Value", "-----  -----", "    1  12", "   10  7"}},
    {"TooWideWrapsTheWidestColumn",
     {{"Kind", "Name"}, {"Setting", "\"Disable Keyboard Section\""}},
     {},
     20,
     {"Kind     Name", "-------  -----------", "Setting  \"Disable", "         Keyboard",
      "         Section\""}},
    {"NeverBelowTheLongestWord",
     {{"Kind", "Name"}, {"Setting", "\"Disable Keyboard Section\""}},
     {},
     8,
     {"Kind     Name", "-------  --------", "Setting  \"Disable", "         Keyboard",
      "         Section\""}},
    {"CharactersNotBytes",
     {{"x", "y"}, {"−1", "a"}, {"10", "b"}},
     {},
     80,
     {"x   y", "--  -", "−1  a", "10  b"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MarkdownTable, testing::ValuesIn(kTableCases), CaseName());

// --- whole documents -----------------------------------------------------------

struct DocumentCase {
  const char* name;
  const char* markdown;
  size_t width;
  const char* text;
};

void PrintTo(const DocumentCase& c, std::ostream* os) {
  *os << "in " << c.width << " columns:\n" << c.markdown;
}

// These cases take a document through the steps that the suites above test one by one, so a
// failure here alone points at how blocks are told apart or joined.
class MarkdownDocument : public testing::TestWithParam<DocumentCase> {};

TEST_P(MarkdownDocument, ReadsAsTerminalText) {
  const DocumentCase& c = GetParam();
  EXPECT_EQ(MarkdownText(c.markdown, c.width), c.text);
}

// Widths count the markers. In 13 columns the inner item's indent and dash use 4, leaving 9;
// "inner text" needs 10 and breaks, and its next line starts under the word "inner". Code gets
// four spaces and is never wrapped, even where the width is 20. Four leading spaces mean code only
// after a blank line; straight after paragraph text the line continues the paragraph. A bar inside
// backticks or behind a backslash does not end a table cell. Blank lines collapse to one between
// blocks and vanish at both ends.
const DocumentCase kDocumentCases[] = {
    {"HeadingsArePlainLines", "## Key Event\n\nText.\n\n### More ###\n", 80,
     "Key Event\n\nText.\n\nMore\n"},
    {"HashWithoutASpaceIsText", "#hashtag and #1\n", 80, "#hashtag and #1\n"},
    {"ParagraphJoinedAndWrapped", "one two\nthree four five\n", 10, "one two\nthree four\nfive\n"},
    {"CommentLinesDropped",
     "## Mouse Waiter\n\n<!-- declaration \"Mouse Waiter\" -->\nCategory \"Mouse\".\n"
     "<!-- end of declaration -->\n\nRules.\n",
     80, "Mouse Waiter\n\nCategory \"Mouse\".\n\nRules.\n"},
    {"CommentOverLines", "a\n\n<!-- one\ntwo\n-->\n\nb\n", 80, "a\n\nb\n"},
    {"CommentEndsAParagraph", "a\n<!-- x -->\nb\n", 80, "a\nb\n"},
    {"ListItemsWithTheirContinuations",
     "- The frame of \"On\": clears\n  \"On\" and returns `BR_AGAIN`.\n- A capture frame.\n", 24,
     "- The frame of \"On\":\n  clears \"On\" and\n  returns BR_AGAIN.\n- A capture frame.\n"},
    {"ListMarkers", "* star\n+ plus\n- dash\n", 80, "- star\n- plus\n- dash\n"},
    {"IndentedItem", "- outer\n  - inner text here\n", 13, "- outer\n  - inner\n    text here\n"},
    {"FencedCodeAsItIsIndented",
     "Run it:\n\n```yaml\nobjects: [Player]   # a very long comment that never wraps\n\n"
     "frames:\n  - frame: 1\n```\n\nDone.\n",
     20,
     "Run it:\n\n    objects: [Player]   # a very long comment that never wraps\n\n"
     "    frames:\n      - frame: 1\n\nDone.\n"},
    {"FenceHoldsMarkdownAsText", "```\n## not a heading\n<!-- kept -->\n| a |\n```\n", 80,
     "    ## not a heading\n    <!-- kept -->\n    | a |\n"},
    {"IndentedCode", "writes them anew:\n\n    tool --write \\\n        doc.md\n\nThen.\n", 80,
     "writes them anew:\n\n    tool --write \\\n        doc.md\n\nThen.\n"},
    {"IndentedLineContinuesAParagraph", "a\n    b\n", 80, "a b\n"},
    {"Table",
     "Before.\n\n| Kind | Index | Name |\n|---|---|---|\n| Input | 0 | \"On\" |\n"
     "| Output parameter | 2 | `Position` |\n\nAfter.\n",
     80,
     "Before.\n\nKind              Index  Name\n----------------  -----  --------\n"
     "Input             0      \"On\"\nOutput parameter  2      Position\n\nAfter.\n"},
    {"TableRightAlignedColumn", "| n | x |\n|--:|:--|\n| 1 | a |\n| 10 | b |\n", 80,
     " n  x\n--  -\n 1  a\n10  b\n"},
    {"TableCellsWithEscapedBarAndCode", "| a | b |\n|---|---|\n| x \\| y | `p|q` |\n", 80,
     "a      b\n-----  ---\nx | y  p|q\n"},
    {"BarRowsWithoutARuleAreText", "| just text |\n", 80, "| just text |\n"},
    {"TableEndsAtTheFirstOtherLine", "| a |\n|---|\n| b |\nText.\n", 80, "a\n-\nb\nText.\n"},
    {"BlankLinesCollapse", "a\n\n\n\nb\n\n\n", 80, "a\n\nb\n"},
    {"LeadingCommentLeavesNoBlank", "<!-- x -->\n\nText.\n", 80, "Text.\n"},
    {"WindowsLineEnds", "## A\r\n\r\nb\r\n", 80, "A\n\nb\n"},
    {"Empty", "", 80, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, MarkdownDocument, testing::ValuesIn(kDocumentCases), CaseName());

// --- sections --------------------------------------------------------------------

struct SectionCase {
  const char* name;
  const char* markdown;
  // The heading's text alone, without the "## " that marks it in the document.
  const char* heading;
  // The section with its own heading line, character for character as in the document; nullopt
  // where no section is to be found.
  std::optional<std::string> section;
};

void PrintTo(const SectionCase& c, std::ostream* os) {
  *os << "\"## " << c.heading << "\" in:\n" << c.markdown;
}

class MarkdownSections : public testing::TestWithParam<SectionCase> {};

TEST_P(MarkdownSections, RunFromTheHeadingToTheNext) {
  const SectionCase& c = GetParam();
  // The result is a view that owns no text, so the document must outlive it. Here that is a string
  // literal of the table.
  const std::optional<std::string_view> section = MarkdownSection(c.markdown, c.heading);
  // Presence is compared first, and a mismatch ends the test. Otherwise a section found where none
  // is expected would lead to reading an empty optional below.
  ASSERT_EQ(section.has_value(), c.section.has_value());
  if (section) {
    EXPECT_EQ(*section, *c.section);
  }
}

// Only a level-two heading starts or ends a section: "### A.1" stays inside "A", and "# A" is not
// found at all. The heading must match as a whole, so "Key" does not find "Key Event". The last
// section runs to the end of the text, with no line end added.
const SectionCase kSectionCases[] = {
    {"UpToTheNextHeading", "# All\n\n## A\n\na\n\n## B\n\nb\n", "A", "## A\n\na\n\n"},
    {"LastToTheEnd", "## A\n\na\n## B\nb", "B", "## B\nb"},
    {"DeeperHeadingsBelong", "## A\n### A.1\nx\n## B\n", "A", "## A\n### A.1\nx\n"},
    {"WholeHeadingOnly", "## Key Event\nx\n", "Key", std::nullopt},
    {"TopHeadingIsNoSection", "# A\nx\n", "A", std::nullopt},
    {"Absent", "## A\nx\n", "C", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, MarkdownSections, testing::ValuesIn(kSectionCases), CaseName());

// --- the width -------------------------------------------------------------------

struct WidthCase {
  const char* name;
  bool terminal;
  // Zero stands for a terminal that does not report its width; only then does COLUMNS count.
  size_t terminalColumns;
  const char* columns;  // the COLUMNS variable; null when unset
  size_t width;
};

void PrintTo(const WidthCase& c, std::ostream* os) {
  *os << (c.terminal ? "a terminal" : "no terminal") << " of " << c.terminalColumns
      << " columns, COLUMNS " << (c.columns ? c.columns : "unset") << ": " << c.width;
}

class MarkdownWidth : public testing::TestWithParam<WidthCase> {};

TEST_P(MarkdownWidth, IsTheTerminalsOrEighty) {
  const WidthCase& c = GetParam();
  EXPECT_EQ(ChooseTextWidth(c.terminal, c.terminalColumns, c.columns), c.width);
}

// The rows fix an order of precedence: 80 without a terminal, then the terminal's own width, then
// COLUMNS if it is a positive number, then 80 again. The last row shows the lower limit, where a
// terminal of 8 columns gives 20.
const WidthCase kWidthCases[] = {
    {"NoTerminal", false, 0, nullptr, 80},
    {"NoTerminalWhateverColumnsSays", false, 0, "132", 80},
    {"TerminalsOwnWidth", true, 100, nullptr, 100},
    {"TerminalsOwnWidthBeforeColumns", true, 100, "60", 100},
    {"ColumnsWhenTheTerminalGivesNone", true, 0, "132", 132},
    {"NeitherGivesOne", true, 0, nullptr, 80},
    {"ColumnsNotANumber", true, 0, "wide", 80},
    {"ColumnsZero", true, 0, "0", 80},
    {"ColumnsNegative", true, 0, "-5", 80},
    {"ColumnsEmpty", true, 0, "", 80},
    {"NarrowTerminal", true, 8, nullptr, 20},
};

INSTANTIATE_TEST_SUITE_P(Cases, MarkdownWidth, testing::ValuesIn(kWidthCases), CaseName());

// A pseudo-terminal whose size is set stands for a terminal of that size.
TEST(MarkdownOutputWidth, IsThatOfTheTerminalOrEightyForAPipe) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // grantpt and unlockpt have to come before the open below, since the other end cannot be opened
  // while it is locked.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  winsize size{};
  size.ws_row = 24;
  // 57 differs from the default of 80 and lies above the lower limit of 20, so the expected result
  // can only come from the size set here.
  size.ws_col = 57;
  ASSERT_EQ(ioctl(terminal, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(OutputTextWidth(terminal), 57u);
  close(terminal);
  close(master);

  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  // The write end is asked, as that is the end a program has as its standard output in a pipeline.
  EXPECT_EQ(OutputTextWidth(pipeEnds[1]), 80u);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

// --- tqplayer --list --block ---------------------------------------------------

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Binary mode hands the bytes over unchanged. A file that cannot be opened gives an empty string
// rather than an error, so callers have to check what they got.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starting rfind at position 0 makes this a test for a prefix of four spaces, the indent that
// MarkdownText gives to code.
bool IsCode(const std::string& line) { return line.rfind("    ", 0) == 0; }

// On a pipe: the section of docs/blocks.md as it stands, in 80 columns, with
// no Markdown left in its prose and its table in columns.
TEST(PlayerBlockReferenceText, OnAPipeIsTheSectionInEightyColumns) {
  const PlayerRun run = RunPlayer({"--list", "--block", "Input String", TQ_PLUGIN_PATH}, false);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  // Guards the two indexed reads that follow.
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Input String");
  EXPECT_EQ(lines[1], "");
  for (const std::string& line : lines) {
    // Code lines are left out of both checks, because they are neither wrapped nor stripped of
    // marks.
    if (IsCode(line)) continue;
    EXPECT_LE(TextWidth(line), 80u) << line;
    for (const char* mark : {"<!--", "-->", "**", "`", "|", "## "}) {
      EXPECT_EQ(line.find(mark), std::string::npos) << mark << " in: " << line;
    }
  }
  // The spacing in these lines is part of the check. The columns are 16, 5, 26, 16 and 7 wide, and
  // with four gaps of two that makes 78, so the table fits in 80 without wrapping a cell.
  for (const char* line :
       {"Kind              Index  Name                        Type              Default",
        "----------------  -----  --------------------------  ----------------  -------",
        "Output            2      \"Updated String\"",
        "Setting           3      \"Disable Keyboard Section\"  Keyboard Section  \"0\"",
        "Frame by frame:", "    objects: [Player]"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  const std::string reference = ReadFile(std::string(TQ_SOURCE_DIR) + "/docs/blocks.md");
  const auto section = MarkdownSection(reference, "Input String");
  ASSERT_TRUE(section.has_value());
  // The expected text comes from the same conversion, so this comparison shows that the player's
  // text matches the document in the source tree. The layout itself is pinned by the literal lines
  // above.
  EXPECT_EQ(run.output, MarkdownText(*section, 80)) << "not docs/blocks.md as it stands";
}

// COLUMNS speaks for a terminal only: a pipe is 80 columns whatever it says.
TEST(PlayerBlockReferenceText, OnAPipeColumnsChangesNothing) {
  const std::vector<std::string> args = {"--list", "--block", "Input String", TQ_PLUGIN_PATH};
  const PlayerRun plain = RunPlayer(args, false);
  // env takes assignments ahead of the program's name and sets them for that program only, so the
  // environment of the test process stays as it is.
  std::vector<std::string> narrow = {"COLUMNS=40", TQ_PLAYER_PATH};
  narrow.insert(narrow.end(), args.begin(), args.end());
  const PlayerRun withColumns = RunProgram("/usr/bin/env", narrow, false);
  EXPECT_EQ(withColumns.exitCode, 0);
  EXPECT_EQ(withColumns.output, plain.output);
}

// On a terminal of 60 columns (script(1) gives the player one): the prose
// wraps to 60.
TEST(PlayerBlockReferenceText, OnATerminalWrapsToItsWidth) {
  if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "no /usr/bin/script";
  // stty runs in the same terminal ahead of the player, so the size is already set when the player
  // starts. The whole command is one string for a shell, hence the quoted paths.
  const std::string command = "stty cols 60 rows 40; " + ShellQuote(TQ_PLAYER_PATH) +
                              " --list --block 'Key Event' " + ShellQuote(TQ_PLUGIN_PATH);
  // With -e script exits with the status of the command, here that of the player as the last one
  // run. -q leaves out script's own messages, and /dev/null takes the recording.
  const PlayerRun run = RunProgram("/usr/bin/script", {"-qec", command, "/dev/null"}, false, "");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::string output;
  // A terminal turns each line end into a carriage return and a line feed. Without this step the
  // return would stay at the end of each line and "Key Event" would not match.
  for (char c : run.output) {
    if (c != '\r') output += c;
  }
  const std::vector<std::string> lines = Lines(output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Key Event");
  size_t widest = 0;
  for (const std::string& line : lines) {
    if (!IsCode(line)) widest = std::max(widest, TextWidth(line));
  }
  EXPECT_LE(widest, 60u) << output;
  // The upper bound alone would also pass for text wrapped to 40 columns. A prose line of more
  // than 50 shows that the width of 60 was really used.
  EXPECT_GT(widest, 50u) << "wrapped narrower than the terminal:\n" << output;
}

}  // namespace
