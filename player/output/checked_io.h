// The player's files and standard output, with every failure caught and
// named: the path and the system's reason, never a silent loss.
//
// - ReadWholeFile reads an input whole, up to a size limit, so that endless
//   input (/dev/zero, a pipe that never ends) is refused instead of filling
//   memory, and so that nothing later reads the file a second time.
// - CheckedBuffer is a stream buffer over a file descriptor that keeps the
//   first write error with its errno. CheckedStandardOutput puts one under
//   std::cout for the life of main; every output of the player (trace,
//   --json, --list) then reports a full disk or a closed pipe.
// - OutputFile writes a file beside its target under a temporary name and
//   renames it into place by Commit, so that a target is only ever replaced
//   by a complete file. The temporary name is the target's followed by
//   ".partial-" and six random characters, the target's part cut to fit the
//   directory's limit on a name, so that any name the directory takes can be
//   written. A failed write or rename removes the temporary file; only a run
//   that dies before Commit leaves it, as far as it got, and a writer that
//   sends whole records with WriteWhole (one write each) leaves it cut only
//   between records. Targets that are not regular files (a device such as
//   /dev/stdout or /dev/full, a pipe) are written in place, since they cannot
//   be replaced.
//
// Error texts read "cannot write PATH: REASON" and "cannot read PATH: REASON".
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The default limit of ReadWholeFile for scenarios: 256 MiB.
constexpr size_t kDefaultScenarioLimitMb = 256;

// A file that could not be read whole: what() is the reason, without the path
// (the caller names the file as it names its other errors).
class ReadError : public std::runtime_error {
 public:
  ReadError(const std::string& message, bool tooLarge)
      : std::runtime_error(message), tooLarge_(tooLarge) {}
  // Past the limit, rather than unreadable.
  bool TooLarge() const { return tooLarge_; }

 private:
  bool tooLarge_;
};

// The whole content of path (which may be a pipe or a device), or ReadError:
// "cannot read WHAT: REASON", or "WHAT is larger than the limit of N MiB"
// when it holds more than limitBytes. what names the file for the message
// ("the scenario file").
std::string ReadWholeFile(const std::string& path, size_t limitBytes, const std::string& what);

// The file a write to path replaces: path itself, or for a symbolic link the
// file it leads to, link after link, so that the link is kept and its file
// replaced.
std::string ReplacedPath(const std::string& path);

// A buffered stream buffer over an open file descriptor (not owned). After
// the first failed write it keeps that error and drops what follows.
class CheckedBuffer : public std::streambuf {
 public:
  CheckedBuffer(int fd, std::string name);
  ~CheckedBuffer() override;
  CheckedBuffer(const CheckedBuffer&) = delete;
  CheckedBuffer& operator=(const CheckedBuffer&) = delete;

  // Writes what is buffered, then text with one write where the system
  // allows it; false once anything failed.
  bool WriteWhole(std::string_view text);
  // Writes what is buffered; false once anything failed.
  bool Flush();
  bool Failed() const { return errno_ != 0; }
  // "cannot write NAME: REASON", or empty.
  std::string Error() const;
  const std::string& Name() const { return name_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool WriteOut(const char* data, size_t size);
  bool Drain();

  int fd_;
  std::string name_;
  std::vector<char> buffer_;
  int errno_ = 0;
};

// std::cout through a CheckedBuffer on descriptor 1, for the life of the
// object (the previous buffer is put back after).
class CheckedStandardOutput {
 public:
  CheckedStandardOutput();
  ~CheckedStandardOutput();
  CheckedStandardOutput(const CheckedStandardOutput&) = delete;
  CheckedStandardOutput& operator=(const CheckedStandardOutput&) = delete;

  // Flushes; false, with Error(), when any write to standard output failed.
  bool Finish();
  std::string Error() const { return buffer_.Error(); }

 private:
  CheckedBuffer buffer_;
  std::streambuf* previous_;
};

// A file written whole or not at all (see the top of this file).
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  // Removes the temporary file when Commit was not reached.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file (or opens a target that is no regular file);
  // false with Error().
  bool Open();
  std::ostream& Stream() { return stream_; }
  bool WriteWhole(std::string_view text);
  // Flushes, closes and renames into place; false with Error(). After a
  // failed write it only reports, and the target is left as it was.
  bool Commit();
  bool Failed() const;
  // "cannot write PATH: REASON", or empty.
  std::string Error() const;
  const std::string& Path() const { return path_; }
  // Where the content goes until Commit (the target itself when written in place).
  const std::string& WorkingPath() const { return working_; }

 private:
  void Close();

  std::string path_, working_, target_;
  int fd_ = -1;
  bool inPlace_ = false, committed_ = false;
  std::string error_;
  std::unique_ptr<CheckedBuffer> buffer_;
  std::ostream stream_;
};
