// The trace on its way out, with its last lines kept: the live window shows
// them (live_session.h) while the trace goes on to its stream as ever.
#pragma once

#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

// A stream buffer that writes everything on to a stream (whose state then
// shows any write error) and keeps the last complete lines that went through.
class TraceTail : public std::streambuf {
 public:
  explicit TraceTail(size_t keep) : keep_(keep) {}
  void Forward(std::ostream* to) { to_ = to; }
  std::span<const std::string> Lines() const { return lines_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  static constexpr size_t kLineLimit = 400;  // a line's characters kept; the rest only pass

  void Keep(char c);

  size_t keep_;
  std::ostream* to_ = nullptr;
  std::string line_;
  std::vector<std::string> lines_;
};
