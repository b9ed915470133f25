// The trace tail (see trace_tail.h).
#include "player/output/trace_tail.h"

TraceTail::int_type TraceTail::overflow(int_type c) {
  // An eof argument carries no character, so nothing is kept or written; not_eof turns it into a
  // value that does not read as failure.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  Keep(ch);
  if (to_ && !to_->put(ch)) return traits_type::eof();
  return c;
}

std::streamsize TraceTail::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) Keep(s[i]);
  if (to_ && !to_->write(s, n)) return 0;
  return n;
}

int TraceTail::sync() { return to_ && !to_->flush() ? -1 : 0; }

void TraceTail::Keep(char c) {
  if (c != '\n') {
    if (line_.size() < kLineLimit) line_ += c;
    return;
  }
  // Without this case an empty lines_ would match keep_ below, and erase would be called on an
  // empty vector.
  if (keep_ == 0) {
    line_.clear();
    return;
  }
  if (lines_.size() == keep_) lines_.erase(lines_.begin());
  lines_.push_back(std::move(line_));
  // A moved-from string has unspecified content, so it is emptied explicitly.
  line_.clear();
}
