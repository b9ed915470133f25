// Golden traces: a run's trace kept in a file, and a later run compared with
// it line by line.
//
// The trace that is kept is exactly what the run prints (text, or JSON Lines
// with --json), so a stored trace is written by `--write-trace FILE` and
// checked by `--expect-trace FILE`. The comparison is a unified diff of the
// lines, stored first ("-") and this run second ("+"), with three lines of
// context; colour is for terminals only (see UseColour).
//
// TraceCapture sits between the trace writer and stdout: it keeps a copy of
// every byte, and passes it on to stdout unless the run only compares.
#pragma once

#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

// A stream that keeps everything written to it, and also hands it to a
// second stream buffer when one is given (flushes go through too, so a live
// trace still shows as it happens).
class TraceCapture {
 public:
  explicit TraceCapture(std::ostream* passOn);
  std::ostream& Stream() { return stream_; }
  std::string Text() const { return kept_.str(); }

 private:
  class Tee : public std::streambuf {
   public:
    Tee(std::streambuf* kept, std::streambuf* passOn) : kept_(kept), passOn_(passOn) {}

   protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    std::streambuf* kept_;
    std::streambuf* passOn_;  // may be null
  };

  std::stringbuf kept_;
  Tee tee_;
  std::ostream stream_;
};

// The lines of a text; a final newline ends the last line, it does not start
// an empty one.
std::vector<std::string> SplitLines(const std::string& text);

// A unified diff from stored to actual, headed by the two names; empty when
// the lines are the same. colour adds terminal colours (red removed, green
// added, cyan hunk headers).
std::string UnifiedDiff(const std::vector<std::string>& stored,
                        const std::vector<std::string>& actual, const std::string& storedName,
                        const std::string& actualName, bool colour);

// Colour on the stream with this file descriptor: only on a terminal, and
// never while NO_COLOR is set to a non-empty value.
bool UseColour(int fd);
