// The text trace's lines: a byte that needs an escape is found wherever it
// sits among the words a part is looked through, and the lines go to the
// stream when a frame ends, at once for a live run, and before whatever else
// the writer writes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "player/output/trace.h"

namespace {

struct Escape {
  char byte;
  const char* plain;   // as a plain part shows it
  const char* quoted;  // as a quoted part shows it, within the quotes
};

constexpr Escape kEscapes[] = {
    {'\n', "\\n", "\\n"},       {'\t', "\\t", "\\t"},
    {'\x01', "\\x01", "\\x01"}, {'\x1F', "\\x1F", "\\x1F"},
    {'\x7F', "\\x7F", "\\x7F"}, {'"', "\"", "\\\""},
    {'\\', "\\", "\\\\"},       {' ', " ", " "},
    {'\x80', "\x80", "\x80"},
};

std::string Made(const std::string& text, bool quoted) {
  TraceLine line;
  TraceText tail(line);
  quoted ? tail.Quoted(text) : tail << text;
  return {line.Data(), line.Size()};
}

// Every length up to past two words, the byte at every place in it.
TEST(TraceText, EscapesAByteWhereverItSits) {
  for (const Escape& e : kEscapes) {
    for (size_t size = 1; size <= 19; ++size) {
      for (size_t at = 0; at < size; ++at) {
        std::string text(size, 'a');
        text[at] = e.byte;
        const std::string before(at, 'a'), after(size - at - 1, 'a');
        EXPECT_EQ(Made(text, false), before + e.plain + after) << size << " bytes, at " << at;
        EXPECT_EQ(Made(text, true), "\"" + before + e.quoted + after + "\"")
            << size << " bytes, at " << at;
      }
    }
  }
}

struct Delivery {
  const char* name;
  bool flushEachLine;
  bool unitbuf;
  bool atOnce;  // the line is in the stream before the frame ends
};

constexpr Delivery kDeliveries[] = {
    {"a frame at a time", false, false, false},
    {"live", true, false, true},
    {"unit-buffered stream", false, true, true},
};

TEST(TraceWriter, GivesTheLinesToTheStreamAsTheRunWants) {
  constexpr const char* kLine = "frame 1  jump  fired \"Pressed\"\n";
  for (const Delivery& d : kDeliveries) {
    std::ostringstream out;
    if (d.unitbuf) out << std::unitbuf;
    TraceWriter writer(out, TraceFormat::Text);
    writer.FlushEachLine(d.flushEachLine);
    writer.Event(1, "jump", "fired", {}, "\"Pressed\"");
    EXPECT_EQ(out.str(), d.atOnce ? kLine : "") << d.name;
    writer.Flush();
    EXPECT_EQ(out.str(), kLine) << d.name;
  }
}

TEST(TraceWriter, WritesTheSummaryAfterTheLinesKept) {
  std::ostringstream out;
  TraceWriter writer(out, TraceFormat::Text);
  writer.Event(2, "", "message", {}, "\"Hit\" to Player from Player");
  writer.Summary(1, 0);
  EXPECT_EQ(out.str(),
            "frame 2  message \"Hit\" to Player from Player\n"
            "expectations: 1 passed, 0 failed\n");
}

}  // namespace
