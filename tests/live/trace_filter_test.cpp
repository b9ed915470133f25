// The live window's trace panel: which instance and event each trace line is
// (text and JSON alike), and the tail that shows only what is not hidden,
// brings a kind back when it is shown again, and forgets nothing of the
// printed trace (it only reads it).
#include "player/live/trace_filter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/case_table.h"

namespace {

// Checks how trace lines are split and how the panel's tail keeps them. One table feeds single
// lines to ParseTraceLine and compares the instance and event it finds; the other tests send the
// six lines of kTrace through a FilteredTail and read back Lines(). Hiding before the lines are
// added needs nothing more, but a filter changed afterwards takes effect through Refilter(), which
// these tests call before reading again. The last test feeds the tail through a stream buffer
// instead of Add().
struct LineCase {
  const char* name;
  const char* line;
  // An empty instance with an event means the line names no instance; both empty means the line is
  // no event at all, as with a summary or broken JSON.
  TraceLineParts parts;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.line; }

// Two spaces separate the fields of a text line, so the single space in "my reader" stays inside
// the instance. A message line has no instance field, and the double space within its quoted type
// must not be taken for a field border.
const LineCase kLines[] = {
    {"Fired", "frame 3  space  fired \"Pressed\"", {"space", "fired"}},
    {"ActivatedByLink", "frame 12  where  activated \"In\" by link", {"where", "activated"}},
    {"WroteAnEmptyText", "frame 1  line  wrote \"String\" = ", {"line", "wrote"}},
    {"InstanceOfSeveralWords", "frame 2  my reader  result BR_AGAIN (1)", {"my reader", "result"}},
    {"InstanceNamedAsAnEvent", "frame 2  fired  fired \"Out\"", {"fired", "fired"}},
    {"MessageHasNoInstance", "frame 5  message \"Joy_Up\" to Player from Player", {"", "message"}},
    {"MessageTextWithDoubleSpaces", "frame 5  message \"a  fired\" to P from P", {"", "message"}},
    {"EngineConsoleLine", "frame 4  console \"no manager\"", {"", "console"}},
    {"HostAction", "frame 1  k  host edited", {"k", "host"}},
    {"Failed", "frame 3  jump  FAILED \"x\" (line 4): expected 1, came 0", {"jump", "FAILED"}},
    {"SummaryIsNoEvent", "expectations: 0 passed, 0 failed", {"", ""}},
    {"Json",
     R"({"frame":3,"instance":"space","event":"fired","output":"Pressed"})",
     {"space", "fired"}},
    {"JsonMessage", R"({"frame":5,"event":"message","type":"Joy_Up"})", {"", "message"}},
    {"JsonSummaryIsNoEvent", R"({"event":"summary","passed":1,"failed":0})", {"", ""}},
    {"BrokenJsonIsNoEvent", R"({"frame":)", {"", ""}},
};

class TraceLine : public testing::TestWithParam<LineCase> {};

TEST_P(TraceLine, SaysItsInstanceAndEvent) {
  EXPECT_EQ(ParseTraceLine(GetParam().line), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(Lines, TraceLine, testing::ValuesIn(kLines), CaseName());

// The cases pick lines by index: 0, 2 and 4 belong to a, 1 and 3 to stick, and 5 is the summary,
// which has neither instance nor event.
const char* const kTrace[] = {
    "frame 1  a  activated \"On\" by host", "frame 1  stick  console \"Joystick not attached\"",
    "frame 1  a  fired \"Pressed\"",        "frame 2  stick  console \"Joystick not attached\"",
    "frame 2  a  fired \"Released\"",       "expectations: 0 passed, 0 failed",
};

struct TailCase {
  const char* name;
  std::vector<std::string> hiddenInstances, hiddenEvents;
  // The most lines the panel shows. The tail's other limit, how many lines it remembers, is 100 in
  // these cases, far above the six added.
  size_t shown;
  std::vector<std::string> lines;  // what the panel shows, oldest first
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

const TailCase kTails[] = {
    {"NothingHiddenShowsTheLast", {}, {}, 3, {kTrace[3], kTrace[4], kTrace[5]}},
    {"AKindHidden", {}, {"fired"}, 10, {kTrace[0], kTrace[1], kTrace[3], kTrace[5]}},
    {"AnInstanceHidden", {"stick"}, {}, 10, {kTrace[0], kTrace[2], kTrace[4], kTrace[5]}},
    {"BothHiddenTheSummaryStays", {"a"}, {"console"}, 10, {kTrace[5]}},
    {"HiddenLinesLeaveRoomForOthers", {}, {"console"}, 2, {kTrace[4], kTrace[5]}},
};

class TraceTailShown : public testing::TestWithParam<TailCase> {};

TEST_P(TraceTailShown, IsTheLastLinesNotHidden) {
  const TailCase& c = GetParam();
  FilteredTail tail(c.shown, 100);
  // The flag says which kind of name follows: true for an instance, false for an event.
  for (const std::string& name : c.hiddenInstances) tail.Filter().Hide(true, name);
  for (const std::string& kind : c.hiddenEvents) tail.Filter().Hide(false, kind);
  for (const char* line : kTrace) tail.Add(line);
  EXPECT_EQ(tail.Lines(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Filters, TraceTailShown, testing::ValuesIn(kTails), CaseName());

TEST(TraceTail, AKindShownAgainBringsBackItsRememberedLines) {
  FilteredTail tail(10, 100);
  tail.Filter().Hide(false, "fired");
  for (const char* line : kTrace) tail.Add(line);
  tail.Filter().Toggle(false, "fired");
  tail.Refilter();
  EXPECT_EQ(tail.Lines(), std::vector<std::string>(std::begin(kTrace), std::end(kTrace)));
  tail.Filter().Toggle(true, "stick");
  tail.Refilter();
  EXPECT_EQ(tail.Lines(), (std::vector<std::string>{kTrace[0], kTrace[2], kTrace[4], kTrace[5]}));
  // The index counts shown lines, not kTrace: with stick hidden, 1 is kTrace[2] and 3 is
  // kTrace[5].
  EXPECT_EQ(tail.InstanceOf(1), "a");
  EXPECT_EQ(tail.InstanceOf(3), "") << "the summary is no instance's";
}

TEST(TraceTail, RemembersOnlyItsLastLines) {
  // Room for ten shown lines but a memory of two: after six lines only 4 and 5 are remembered, so
  // showing console again cannot bring back 1 and 3.
  FilteredTail tail(10, 2);
  tail.Filter().Hide(false, "console");
  for (const char* line : kTrace) tail.Add(line);
  tail.Filter().Toggle(false, "console");
  tail.Refilter();
  EXPECT_EQ(tail.Lines(), (std::vector<std::string>{kTrace[4], kTrace[5]}));
}

TEST(TraceTail, TheStreamPassesEverythingOnAndTheTailTakesEachLine) {
  FilteredTail tail(10, 100);
  tail.Filter().Hide(false, "fired");
  FilteredTraceBuffer buffer(tail);
  std::ostringstream printed;
  buffer.Forward(&printed);
  std::ostream trace(&buffer);
  std::string all;
  for (const char* line : kTrace) {
    // The newline is what completes a line; the tail's copy is compared without it, while the
    // forwarded text keeps it.
    trace << line << '\n';
    all += std::string(line) + "\n";
  }
  // Flushed before either side is read, so that no text still on its way is missing from the
  // comparison.
  trace.flush();
  EXPECT_EQ(printed.str(), all) << "the printed trace is whole";
  EXPECT_EQ(tail.Lines(), (std::vector<std::string>{kTrace[0], kTrace[1], kTrace[3], kTrace[5]}));
}

}  // namespace
