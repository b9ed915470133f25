// Checked reading and writing (see checked_io.h).
#include "player/output/checked_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace {

// Reads input files whole under a size limit and writes output so that the first failure is kept
// with its errno. Bytes pass through a CheckedBuffer's memory to its descriptor by WriteOut, where
// that errno is recorded; once it is set, later output is dropped and each call reports failure.
// CheckedStandardOutput lends such a buffer to std::cout, and OutputFile puts one over a temporary
// file. An OutputFile needs Open, then writing, then Commit; without Commit its destructor deletes
// the temporary file and the target stays untouched.
constexpr size_t kChunk = 64 * size_t{1024};

std::string Reason(int error) { return std::strerror(error); }

std::string Mebibytes(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

constexpr std::string_view kPartial = ".partial-XXXXXX";
// Links are followed as far as the system follows them in a path.
constexpr int kMaxLinks = 40;

// The mkstemp pattern of a temporary file beside target: the target's name
// cut, at a character's start, so that the whole fits the directory's limit.
std::string TemporaryPattern(const std::string& target) {
  const std::filesystem::path path(target);
  const std::filesystem::path dir = path.parent_path();
  const long limit = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 for an error or for no limit, so NAME_MAX stands in. The suffix takes 15
  // bytes: a limit of 255 leaves room for 240 bytes of the name.
  const size_t room = static_cast<size_t>(limit > 0 ? limit : NAME_MAX) - kPartial.size();
  std::string name = path.filename().string();
  if (name.size() > room) {
    // name[cut] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves
    // back, so a character lying across the limit is dropped whole.
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return (dir / (name + std::string(kPartial))).string();
}

}  // namespace

std::string ReplacedPath(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path at(path);
  for (int link = 0; link < kMaxLinks; ++link) {
    std::error_code error;
    // A path that does not exist ends the walk too, so a dangling link yields the file it points
    // to, which can then be created.
    if (!fs::is_symlink(fs::symlink_status(at, error))) break;
    const fs::path to = fs::read_symlink(at, error);
    if (error) break;
    // A relative link is read from the link's own directory: /data/now pointing to run1/out gives
    // /data/run1/out.
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  return at.string();
}

std::string ReadWholeFile(const std::string& path, size_t limitBytes, const std::string& what) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ReadError("cannot read " + what + ": " + Reason(errno), false);
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  std::string text;
  struct stat info {};
  // The reported size only allows an early refusal and one allocation. The loop below counts what
  // really arrives, since a file can grow or report size 0 and still have content.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (static_cast<unsigned long long>(info.st_size) > limitBytes) {
      throw ReadError(what + " is larger than the limit of " + Mebibytes(limitBytes), true);
    }
    text.reserve(static_cast<size_t>(info.st_size));
  }
  // Devices and pipes say nothing of their size: read up to one byte past
  // the limit, so that endless input stops there.
  char chunk[kChunk];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ReadError("cannot read " + what + ": " + Reason(errno), false);
    }
    // The right side is the room left, with min keeping the unsigned subtraction from wrapping.
    // With a limit of 100000 and 65536 bytes held, 34464 remain, so a read of 40000 is refused
    // before it is appended.
    if (static_cast<size_t>(n) > limitBytes - std::min(limitBytes, text.size())) {
      throw ReadError(what + " is larger than the limit of " + Mebibytes(limitBytes), true);
    }
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

// --- CheckedBuffer ----------------------------------------------------------

CheckedBuffer::CheckedBuffer(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), buffer_(kChunk) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

CheckedBuffer::~CheckedBuffer() { Drain(); }

bool CheckedBuffer::WriteOut(const char* data, size_t size) {
  // write may take only part of the data, so the loop goes on from where it stopped. An
  // interrupted call leaves errno_ at 0 and is tried again.
  while (size > 0 && errno_ == 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno != EINTR) errno_ = errno;
      continue;
    }
    // Without this, a write that takes nothing and sets no error would repeat forever.
    if (n == 0) {
      errno_ = EIO;
      break;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return errno_ == 0;
}

// What is buffered goes out; after an error it is dropped, so that a full
// disk does not grow the buffer.
bool CheckedBuffer::Drain() {
  const auto pending = static_cast<size_t>(pptr() - pbase());
  if (pending > 0) WriteOut(pbase(), pending);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return errno_ == 0;
}

// Draining first keeps the bytes in order and leaves text a write of its own, not joined to
// earlier output.
bool CheckedBuffer::WriteWhole(std::string_view text) {
  return Drain() && WriteOut(text.data(), text.size());
}

bool CheckedBuffer::Flush() { return Drain(); }

std::string CheckedBuffer::Error() const {
  if (errno_ == 0) return "";
  return "cannot write " + name_ + ": " + Reason(errno_);
}

// Draining empties the buffer, so there is room for c. When c is eof there is nothing to store,
// and not_eof turns it into a value that means success.
CheckedBuffer::int_type CheckedBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

// With 60000 of the 65536 bytes used, a text of 10000 does not fit in the 5536 left: the buffer is
// drained and the text stored. A text of 65536 bytes or more skips the copy and goes straight to
// the descriptor.
std::streamsize CheckedBuffer::xsputn(const char* text, std::streamsize count) {
  const auto size = static_cast<size_t>(count);
  if (size <= static_cast<size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), text, size);
    pbump(static_cast<int>(size));
    return count;
  }
  // Larger than the room left: out with what is buffered, then this.
  if (!Drain()) return 0;
  if (size < buffer_.size()) {
    std::memcpy(pptr(), text, size);
    pbump(static_cast<int>(size));
    return count;
  }
  return WriteOut(text, size) ? count : 0;
}

int CheckedBuffer::sync() { return Drain() ? 0 : -1; }

// --- CheckedStandardOutput --------------------------------------------------

CheckedStandardOutput::CheckedStandardOutput()
    : buffer_(STDOUT_FILENO, "the standard output"), previous_(std::cout.rdbuf(&buffer_)) {}

// std::cout outlives this object, so it must get its old buffer back before buffer_ is destroyed.
CheckedStandardOutput::~CheckedStandardOutput() {
  std::cout.flush();
  std::cout.rdbuf(previous_);
}

// The result comes from the buffer's kept errno, so a write that failed much earlier is still
// reported here.
bool CheckedStandardOutput::Finish() {
  std::cout.flush();
  return buffer_.Flush();
}

// --- OutputFile -------------------------------------------------------------

OutputFile::OutputFile(std::string path) : path_(std::move(path)), stream_(nullptr) {}

OutputFile::~OutputFile() {
  Close();
  if (!committed_ && !inPlace_ && !working_.empty()) ::unlink(working_.c_str());
}

bool OutputFile::Open() {
  namespace fs = std::filesystem;
  std::error_code ignored;
  const fs::file_status status = fs::status(path_, ignored);
  // A missing path counts as replaceable and takes the temporary file route.
  inPlace_ = fs::exists(status) && !fs::is_regular_file(status);
  if (inPlace_) {
    working_ = path_;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_TRUNC);
  } else {
    target_ = ReplacedPath(path_);
    // mkostemp overwrites the X characters in this string, which afterwards holds the real name.
    std::string pattern = TemporaryPattern(target_);
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0) {
      working_ = pattern;
      // mkostemp creates the file with mode 0600. The umask can only be read by setting it, so it
      // is put back at once; a mask of 022 gives the file mode 0644.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd_, 0666 & ~mask);
    }
  }
  if (fd_ < 0) {
    error_ = "cannot write " + path_ + ": " + Reason(errno);
    return false;
  }
  buffer_ = std::make_unique<CheckedBuffer>(fd_, path_);
  // The stream was built without a buffer and so refuses output; setting one also clears that
  // error state.
  stream_.rdbuf(buffer_.get());
  return true;
}

bool OutputFile::WriteWhole(std::string_view text) { return buffer_ && buffer_->WriteWhole(text); }

bool OutputFile::Failed() const { return !error_.empty() || (buffer_ && buffer_->Failed()); }

std::string OutputFile::Error() const {
  if (!error_.empty()) return error_;
  return buffer_ ? buffer_->Error() : "";
}

// Flushing must come before close, because the buffer does not own the descriptor. Setting fd_ to
// -1 makes a second call, such as the destructor's after Commit, do nothing.
void OutputFile::Close() {
  if (fd_ < 0) return;
  stream_.flush();
  if (buffer_) buffer_->Flush();
  if (::close(fd_) != 0 && error_.empty() && !Failed()) {
    error_ = "cannot write " + path_ + ": " + Reason(errno);
  }
  fd_ = -1;
}

bool OutputFile::Commit() {
  if (fd_ < 0) return false;
  stream_.flush();
  // The data is forced to disk before the rename, so that a crash cannot leave the target's name
  // on unwritten content. EINVAL means the descriptor does not support fsync and is no failure.
  if (buffer_->Flush() && !inPlace_ && ::fsync(fd_) != 0 && errno != EINVAL) {
    error_ = "cannot write " + path_ + ": " + Reason(errno);
  }
  Close();
  if (Failed()) return false;
  // Both names are in one directory, so the rename replaces the target in one step. If it fails,
  // committed_ stays false and the destructor removes the temporary file.
  if (!inPlace_ && ::rename(working_.c_str(), target_.c_str()) != 0) {
    error_ = "cannot write " + path_ + ": " + Reason(errno);
    return false;
  }
  committed_ = true;
  return true;
}
