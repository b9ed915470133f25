// The live window's trace filter (see trace_filter.h).
#include "player/live/trace_filter.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

// The event must stand as a whole word: "fired" and "fired x" match, "firedx" does not.
bool StartsWithEvent(std::string_view text, const std::string& event) {
  return text.substr(0, event.size()) == event &&
         (text.size() == event.size() || text[event.size()] == ' ');
}

const std::string* EventAt(std::string_view text) {
  for (const std::string& event : TraceEventKinds()) {
    if (StartsWithEvent(text, event)) return &event;
  }
  // A match points into the static list of kinds, so it outlives the call; null means no kind
  // matched.
  return nullptr;
}

}  // namespace

const std::vector<std::string>& TraceEventKinds() {
  static const std::vector<std::string> kinds = {
      "activated", "fired", "wrote", "result", "console", "exception", "message", "host", "FAILED"};
  return kinds;
}

// Text lines are "frame N  instance  event ..." or, without an instance,
// "frame N  event ...". A message never names an instance; otherwise the
// instance is what stands before the first double space that an event word
// follows, so that a name of several words, or one that is an event word
// itself, is read whole.
TraceLineParts ParseTraceLine(std::string_view line) {
  if (!line.empty() && line.front() == '{') {
    // With exceptions turned off, malformed JSON gives a discarded value, which is no object and
    // so counts as no event.
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (!parsed.is_object()) return {};
    const std::string event = parsed.value("event", "");
    if (std::find(TraceEventKinds().begin(), TraceEventKinds().end(), event) ==
        TraceEventKinds().end()) {
      return {};
    }
    return {parsed.value("instance", ""), event};
  }
  constexpr std::string_view kFrame = "frame ";
  if (line.substr(0, kFrame.size()) != kFrame) return {};
  const size_t gap = line.find("  ", kFrame.size());
  if (gap == std::string_view::npos) return {};
  const std::string_view rest = line.substr(gap + 2);
  // Tested before the search below, since a message's own text may hold a double space followed by
  // an event word.
  if (StartsWithEvent(rest, "message")) return {"", "message"};
  // For "frame 12  Key Event  fired x" the rest is "Key Event  fired x"; the gap at 9 is followed
  // by an event, so the instance is "Key Event".
  for (size_t at = rest.find("  "); at != std::string_view::npos; at = rest.find("  ", at + 1)) {
    if (const std::string* event = EventAt(rest.substr(at + 2))) {
      return {std::string(rest.substr(0, at)), *event};
    }
  }
  // Tried last: done earlier, it would take an instance named "fired" in "fired  wrote x" for the
  // event.
  if (const std::string* event = EventAt(rest)) return {"", *event};
  return {};
}

void TraceFilter::Hide(bool instance, const std::string& name) {
  (instance ? instances_ : events_).insert(name);
}

void TraceFilter::Toggle(bool instance, const std::string& name) {
  std::set<std::string>& names = instance ? instances_ : events_;
  // erase returns how many names it removed, so 0 means the name was not hidden and is now added.
  if (!names.erase(name)) names.insert(name);
}

bool TraceFilter::Hidden(bool instance, const std::string& name) const {
  return (instance ? instances_ : events_).contains(name);
}

bool TraceFilter::Shows(const TraceLineParts& parts) const {
  if (parts.event.empty()) return true;
  return !events_.contains(parts.event) &&
         (parts.instance.empty() || !instances_.contains(parts.instance));
}

void FilteredTail::Add(const std::string& line) {
  // With no memory the size test below would hold on an empty deque, and front() would have
  // nothing to refer to.
  if (memory_ == 0) return;
  if (remembered_.size() == memory_) {
    // Shown lines keep the remembered order, so only the first can point at the line about to go;
    // its pointer must leave first or it would dangle.
    if (!shownLines_.empty() && shownLines_.front() == &remembered_.front()) {
      shownLines_.pop_front();
    }
    remembered_.pop_front();
  }
  remembered_.push_back({line, ParseTraceLine(line)});
  // Pushing and popping at a deque's ends leaves references to the other elements valid, so
  // shownLines_ can hold pointers.
  const Line& added = remembered_.back();
  if (!filter_.Shows(added.parts) || shown_ == 0) return;
  if (shownLines_.size() == shown_) shownLines_.pop_front();
  shownLines_.push_back(&added);
}

// Walks from the newest line back and stops once the panel is full; push_front restores
// oldest-first order.
void FilteredTail::Refilter() {
  shownLines_.clear();
  for (auto it = remembered_.rbegin(); it != remembered_.rend() && shownLines_.size() < shown_;
       ++it) {
    if (filter_.Shows(it->parts)) shownLines_.push_front(&*it);
  }
}

std::vector<std::string> FilteredTail::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(shownLines_.size());
  for (const Line* line : shownLines_) lines.push_back(line->text);
  return lines;
}

std::string FilteredTail::InstanceOf(size_t shownIndex) const {
  return shownIndex < shownLines_.size() ? shownLines_[shownIndex]->parts.instance : "";
}

FilteredTraceBuffer::int_type FilteredTraceBuffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) Take(traits_type::to_char_type(c));
  return TraceTail::overflow(c);
}

std::streamsize FilteredTraceBuffer::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) Take(s[i]);
  return TraceTail::xsputn(s, n);
}

void FilteredTraceBuffer::Take(char c) {
  if (c != '\n') {
    if (line_.size() < kLineLimit) line_ += c;
    return;
  }
  // An unfinished line waits in line_ across writes until its newline arrives.
  tail_.Add(line_);
  line_.clear();
}
