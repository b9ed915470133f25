// What the live window's trace panel shows: the last lines of the trace that
// the user has not hidden. An instance or an event kind can be hidden (from
// the command line, --hide-instance and --hide-event, or by a click on the
// panel) and shown again; the trace printed on the standard output is never
// filtered, only the window's tail.
//
// The tail remembers more lines than it shows, of every kind, so that a kind
// shown again brings back its recent lines, and a kind hidden takes its lines
// out at once.
#pragma once

#include <cstddef>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "player/output/trace_tail.h"

// The instance and the event of a trace line, text or JSON; both empty for a
// line that is no event (the summary).
struct TraceLineParts {
  std::string instance;
  std::string event;
  bool operator==(const TraceLineParts&) const = default;
};
TraceLineParts ParseTraceLine(std::string_view line);

// The event kinds of the trace, in the order the panel offers them.
const std::vector<std::string>& TraceEventKinds();

class TraceFilter {
 public:
  void Hide(bool instance, const std::string& name);
  void Toggle(bool instance, const std::string& name);
  bool Hidden(bool instance, const std::string& name) const;
  // A line that is no event is always shown.
  bool Shows(const TraceLineParts& parts) const;

 private:
  std::set<std::string> instances_, events_;
};

class FilteredTail {
 public:
  // shown: the lines the panel has room for; memory: the lines remembered.
  FilteredTail(size_t shown, size_t memory) : shown_(shown), memory_(memory) {}

  void Add(const std::string& line);
  // After the filter changed: the shown lines made again from the memory.
  void Refilter();
  TraceFilter& Filter() { return filter_; }
  const TraceFilter& Filter() const { return filter_; }
  // The lines shown, oldest first.
  std::vector<std::string> Lines() const;
  // The instance of a shown line (index as in Lines()), or empty.
  std::string InstanceOf(size_t shownIndex) const;

 private:
  struct Line {
    std::string text;
    TraceLineParts parts;
  };

  size_t shown_, memory_;
  TraceFilter filter_;
  std::deque<Line> remembered_;
  std::deque<const Line*> shownLines_;
};

// The trace on its way out (TraceTail passes it all on), each complete line
// also handed to the window's tail.
class FilteredTraceBuffer : public TraceTail {
 public:
  explicit FilteredTraceBuffer(FilteredTail& tail) : TraceTail(0), tail_(tail) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  static constexpr size_t kLineLimit = 400;  // a line's characters kept; the rest only pass

  void Take(char c);

  FilteredTail& tail_;
  std::string line_;
};
