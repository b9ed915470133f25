// The trace tail: the live window's last trace lines, taken from the trace on
// its way out without changing what goes out, nor hiding a write error.
#include "player/output/trace_tail.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Kept(const TraceTail& tail) {
  return {tail.Lines().begin(), tail.Lines().end()};
}

TEST(TraceTail, PassesEverythingOnAndKeepsTheLastCompleteLines) {
  std::ostringstream out;
  TraceTail tail(2);
  tail.Forward(&out);
  std::ostream trace(&tail);
  trace << "frame 1  a  fired \"On\"\n"
        << "frame 2"
        << "  b\n";
  trace << 'x' << "yz\nfrom";
  trace.flush();
  EXPECT_EQ(out.str(), "frame 1  a  fired \"On\"\nframe 2  b\nxyz\nfrom");
  EXPECT_EQ(Kept(tail), (std::vector<std::string>{"frame 2  b", "xyz"}))
      << "the oldest line goes, the unfinished one is not kept yet";
  trace << " here\n";
  EXPECT_EQ(Kept(tail), (std::vector<std::string>{"xyz", "from here"}));
}

TEST(TraceTail, KeepsALongLineCut) {
  std::ostringstream out;
  TraceTail tail(4);
  tail.Forward(&out);
  std::ostream trace(&tail);
  const std::string line(5000, 'w');
  trace << line << "\n";
  EXPECT_EQ(out.str(), line + "\n") << "all of it goes out";
  ASSERT_EQ(tail.Lines().size(), 1u);
  EXPECT_LT(tail.Lines()[0].size(), line.size());
  EXPECT_EQ(tail.Lines()[0], line.substr(0, tail.Lines()[0].size()));
}

TEST(TraceTail, KeepingNoLinesKeepsNothing) {
  std::ostringstream out;
  TraceTail tail(0);
  tail.Forward(&out);
  std::ostream trace(&tail);
  trace << "one\ntwo\n";
  EXPECT_EQ(out.str(), "one\ntwo\n");
  EXPECT_TRUE(tail.Lines().empty());
}

// A stream that cannot be written: its own state says so, and so does the
// trace's, so a run still reports the error.
TEST(TraceTail, AWriteErrorShowsOnBothStreams) {
  std::ostream broken(nullptr);  // no buffer: every write fails
  TraceTail tail(4);
  tail.Forward(&broken);
  std::ostream trace(&tail);
  trace << "frame 1\n";
  trace.flush();
  EXPECT_TRUE(broken.fail());
  EXPECT_TRUE(trace.fail());
}

}  // namespace
