// Golden traces (see golden_trace.h). The diff itself is the dtl library's
// shortest edit script, grouped into unified hunks; only the printing, with
// or without colour, is done here.
#include "player/output/golden_trace.h"

#include <unistd.h>

#include <cstdlib>
#include <dtl/dtl.hpp>

// Copies trace output into memory while optionally passing it on, and compares two traces as lists
// of lines. Text written to the capture's stream reaches the Tee, which stores it in the kept
// buffer first and then hands it to the second buffer, if there is one. SplitLines turns a text
// into the lines that UnifiedDiff takes, and DiffPrinter gathers the diff as one string.
int TraceCapture::Tee::overflow(int c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  if (kept_->sputc(ch) == traits_type::eof()) return traits_type::eof();
  if (passOn_ && passOn_->sputc(ch) == traits_type::eof()) return traits_type::eof();
  return c;
}

// The copy is kept even when passing on falls short; returning 0 then lets the stream see the
// failure.
std::streamsize TraceCapture::Tee::xsputn(const char* s, std::streamsize n) {
  const std::streamsize kept = kept_->sputn(s, n);
  if (passOn_ && passOn_->sputn(s, n) != n) return 0;
  return kept;
}

int TraceCapture::Tee::sync() { return passOn_ ? passOn_->pubsync() : 0; }

// passOn's buffer is looked up once, here: a buffer put under that stream later is not followed,
// and this one must outlive the capture.
TraceCapture::TraceCapture(std::ostream* passOn)
    : tee_(&kept_, passOn ? passOn->rdbuf() : nullptr), stream_(&tee_) {}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // A last line without a newline still counts, so "a" and "a\n" both give one line, while
    // "a\n\nb" gives three, the middle one empty.
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

namespace {

constexpr const char* kRed = "\x1b[31m";
constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kCyan = "\x1b[36m";
constexpr const char* kBold = "\x1b[1m";
constexpr const char* kPlain = "\x1b[0m";

class DiffPrinter {
 public:
  explicit DiffPrinter(bool colour) : colour_(colour) {}

  void Line(const char* colour, char mark, const std::string& text) {
    // A null colour marks a context line, left plain even when colour is on.
    if (colour_ && colour) out_ += colour;
    out_ += mark;
    out_ += text;
    if (colour_ && colour) out_ += kPlain;
    out_ += '\n';
  }
  void Header(const char* colour, const std::string& text) {
    if (colour_) out_ += colour;
    out_ += text;
    if (colour_) out_ += kPlain;
    out_ += '\n';
  }
  // Moves the text out, so it is called once, after the last line.
  std::string Take() { return std::move(out_); }

 private:
  bool colour_;
  std::string out_;
};

}  // namespace

std::string UnifiedDiff(const std::vector<std::string>& stored,
                        const std::vector<std::string>& actual, const std::string& storedName,
                        const std::string& actualName, bool colour) {
  if (stored == actual) return "";
  dtl::Diff<std::string, std::vector<std::string>> diff(stored, actual);
  // Long traces: trade a little of the script's minimality for memory.
  if (stored.size() + actual.size() > 100000) diff.onHuge();
  diff.compose();
  // Hunks are grouped from the edit script, so compose must have run first.
  diff.composeUnifiedHunks();
  DiffPrinter out(colour);
  out.Header(kBold, "--- " + storedName);
  out.Header(kBold, "+++ " + actualName);
  for (const auto& hunk : diff.getUniHunks()) {
    // Start line and line count for the stored side, then the same for the actual side.
    out.Header(kCyan, "@@ -" + std::to_string(hunk.a) + "," + std::to_string(hunk.b) + " +" +
                          std::to_string(hunk.c) + "," + std::to_string(hunk.d) + " @@");
    for (const auto& e : hunk.common[0]) out.Line(nullptr, ' ', e.first);
    // Edits close together share a hunk, so unchanged lines can appear among the changes;
    // common[0] and common[1] hold only the context before and after.
    for (const auto& e : hunk.change) {
      if (e.second.type == dtl::SES_ADD) {
        out.Line(kGreen, '+', e.first);
      } else if (e.second.type == dtl::SES_DELETE) {
        out.Line(kRed, '-', e.first);
      } else {
        out.Line(nullptr, ' ', e.first);
      }
    }
    for (const auto& e : hunk.common[1]) out.Line(nullptr, ' ', e.first);
  }
  return out.Take();
}

bool UseColour(int fd) {
  const char* noColour = std::getenv("NO_COLOR");
  // Any text counts, even "0", and it is checked before the terminal is asked.
  if (noColour && *noColour) return false;
  return isatty(fd) == 1;
}
