// The console: the context keeps the last lines written, up to its bound,
// counts the lines it drops, and gives them to the host oldest first when
// taken out; the observer hears every line, kept or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/engine_interface.h"
#include "support/case_table.h"

// GetConsole as a host built against the 1.0.0 headers calls it.
const std::vector<TQConsoleLine>& GetConsoleOfFirstHeaders(const TQContext& context) __asm__(
    "_ZNK9TQContext10GetConsoleEv");

namespace {

// Copies each line's text as it is reported, so the record doesn't depend on what the console
// keeps.
class Listener : public TQObserver {
 public:
  std::vector<std::string> heard;
  void OnConsoleLine(const TQConsoleLine& line) override { heard.push_back(line.text); }
};

// "line FROM" to "line TO-1".
std::vector<std::string> Numbered(int from, int to) {
  std::vector<std::string> lines;
  for (int i = from; i < to; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

void Write(TQContext& ctx, int from, int to) {
  for (const std::string& line : Numbered(from, to)) ctx.OutputToConsoleEx(line.c_str());
}

// A template because the tests pass both the view from GetConsole and plain vectors of lines.
template <typename Lines>
std::vector<std::string> Texts(const Lines& lines) {
  std::vector<std::string> texts;
  for (const TQConsoleLine& line : lines) texts.push_back(line.text);
  return texts;
}

// One row of the bound test. The expected count is written out by hand, not computed from the
// bound: the smaller of the lines written and the bound.
struct BoundCase {
  const char* name;
  // Optional because zero is a real bound that keeps nothing, so it can't also stand for "not
  // set".
  std::optional<size_t> limit;  // none: the default
  int written;
  int kept;  // the newest
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case through it.
void PrintTo(const BoundCase& c, std::ostream* os) {
  *os << c.written << " lines with a bound of "
      << (c.limit ? std::to_string(*c.limit) : "the default") << " keep " << c.kept;
}

const BoundCase kBoundCases[] = {
    {"DefaultBound", std::nullopt, 3000, 1024},
    {"ThreeTimesTheBound", 4, 12, 4},
    {"PastTheBoundWrapped", 4, 10, 4},
    {"BelowTheBound", 4, 3, 3},
    {"BoundOfZero", 0, 5, 0},
};

class ConsoleBound : public testing::TestWithParam<BoundCase> {};

TEST_P(ConsoleBound, KeepsTheNewestLinesCountsTheDroppedAndGivesThemUpOldestFirst) {
  const BoundCase& c = GetParam();
  TQContext ctx;
  Listener listener;
  ctx.SetObserver(&listener);
  if (c.limit) ctx.SetConsoleLimit(*c.limit);
  EXPECT_EQ(ctx.GetConsoleLimit(), c.limit.value_or(1024));
  Write(ctx, 0, c.written);
  EXPECT_EQ(listener.heard, Numbered(0, c.written)) << "the observer hears every line";

  const std::vector<std::string> kept = Numbered(c.written - c.kept, c.written);
  const auto dropped = static_cast<uint64_t>(c.written - c.kept);
  const TQConsoleView console = ctx.GetConsole();
  ASSERT_EQ(console.size(), kept.size());
  EXPECT_EQ(Texts(console), kept);
  std::vector<std::string> indexed;
  // Indexing is what is read here. NOLINTNEXTLINE(modernize-loop-convert)
  for (size_t i = 0; i < console.size(); ++i) indexed.push_back(console[i].text);
  EXPECT_EQ(indexed, kept);
  // With a bound of zero there is no first or last line to read.
  if (!kept.empty()) {
    EXPECT_EQ(console.front().text, kept.front());
    EXPECT_EQ(console.back().text, kept.back());
  }
  EXPECT_EQ(ctx.GetConsoleDropped(), dropped);

  // Starts with one line in it, so a take that replaced the contents instead of appending would
  // show.
  std::vector<TQConsoleLine> taken{TQConsoleLine{0, 0, "taken before"}};
  EXPECT_EQ(ctx.TakeConsole(taken), kept.size());
  std::vector<std::string> expected{"taken before"};
  expected.insert(expected.end(), kept.begin(), kept.end());
  EXPECT_EQ(Texts(taken), expected) << "appended, oldest first";
  EXPECT_TRUE(ctx.GetConsole().empty());
  EXPECT_EQ(ctx.GetConsoleDropped(), dropped) << "lines taken out are not dropped";

  Write(ctx, c.written, c.written + 2);
  // After the take only the two new lines can be there, or none with a bound of zero. The kept
  // count stands in for the bound here, so a row that keeps one line under a larger bound would
  // expect too few.
  EXPECT_EQ(Texts(ctx.GetConsole()), Numbered(c.written + 2 - std::min(c.kept, 2), c.written + 2))
      << "the console goes on after a take";
  // The listener is declared after the context and so destroyed first; detaching it leaves the
  // context no pointer to a dead object.
  ctx.SetObserver(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleBound, testing::ValuesIn(kBoundCases), CaseName());

TEST(Console, ALowerBoundDropsTheOldestAtOnceAndAHigherOneDropsNothing) {
  TQContext ctx;
  Write(ctx, 0, 10);
  ctx.SetConsoleLimit(4);
  EXPECT_EQ(Texts(ctx.GetConsole()), Numbered(6, 10));
  EXPECT_EQ(ctx.GetConsoleDropped(), 6u);
  Write(ctx, 10, 13);  // past the bound: the kept lines wrap around the ring
  ctx.SetConsoleLimit(2);
  EXPECT_EQ(Texts(ctx.GetConsole()), Numbered(11, 13));
  EXPECT_EQ(ctx.GetConsoleDropped(), 11u);
  ctx.SetConsoleLimit(5);
  EXPECT_EQ(Texts(ctx.GetConsole()), Numbered(11, 13));
  Write(ctx, 13, 17);
  EXPECT_EQ(Texts(ctx.GetConsole()), Numbered(12, 17));
  EXPECT_EQ(ctx.GetConsoleDropped(), 12u);
  ctx.SetConsoleLimit(0);
  EXPECT_TRUE(ctx.GetConsole().empty());
  EXPECT_EQ(ctx.GetConsoleDropped(), 17u) << "every line written";
}

TEST(Console, HostsBuiltAgainstTheFirstHeadersGetTheKeptLinesAsAVector) {
  TQContext ctx;
  ctx.SetConsoleLimit(3);
  Write(ctx, 0, 5);
  // The declaration is bound to the symbol of the const member function, so the context reference
  // is passed where that function takes its this pointer.
  EXPECT_EQ(Texts(GetConsoleOfFirstHeaders(ctx)), Numbered(2, 5));
}

}  // namespace
