// Fuzz target of TextEntryBuffer: an arbitrary Max Size, a loaded text and a
// sequence of operations, with every invariant of text_entry_buffer.h checked
// after each operation. The storage is a heap block of exactly M + 2 bytes, so
// the address sanitizer reports any byte touched outside it; a broken
// invariant aborts.
//
// Input layout (every field is optional: a short input stops early):
//   byte 0      Max Size: 1 + b % 64, or, when b >= 0xF8, a larger one from
//               the next byte (up to 2048)
//   byte        length t of the text to load, then t bytes of text (any bytes,
//               zeros and markers included)
//   then        operations, one byte each (low nibble: which; bit 7: the
//               multiline flag), some followed by an argument byte
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "blocks/keyboard/text_entry_buffer.h"

namespace {

// Reads the input front to back; past the end every read gives 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ >= size_; }
  uint8_t Byte() { return AtEnd() ? 0 : data_[pos_++]; }
  std::string_view Bytes(size_t n) {
    n = std::min(n, size_ - std::min(pos_, size_));
    std::string_view view(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return view;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

[[noreturn]] void Fail(const char* what, const TextEntryBuffer& b) {
  std::fprintf(stderr, "invariant broken: %s (M = %d, k = %d)\n", what, b.maxSize, b.caret);
  std::abort();
}

// The storage: a heap block of exactly M + 2 bytes, garbage-filled so that a
// read of a byte never written shows as a broken invariant.
class Storage {
 public:
  explicit Storage(int32_t maxSize) { Reset(maxSize); }
  ~Storage() { delete[] bytes_; }
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  void Reset(int32_t maxSize) {
    delete[] bytes_;
    size_ = TextEntryBuffer::StorageSize(maxSize);
    bytes_ = new char[size_];
    std::memset(bytes_, 0xA5, size_);
  }
  char* Bytes() const { return bytes_; }
  size_t Size() const { return size_; }

 private:
  char* bytes_ = nullptr;
  size_t size_ = 0;
};

int32_t ReadMaxSize(Input& in) {
  const uint8_t b = in.Byte();
  if (b < 0xF8) return 1 + b % 64;
  return 1 + (((b & 0x07) << 8) | in.Byte()) % 2048;
}

void CheckInvariants(const TextEntryBuffer& b, const Storage& s) {
  if (b.storage != s.Bytes()) Fail("the view left its storage", b);
  if (b.maxSize < 1) Fail("Max Size below 1", b);
  if (TextEntryBuffer::StorageSize(b.maxSize) != s.Size()) Fail("storage not M + 2 bytes", b);
  const void* zero = std::memchr(s.Bytes(), 0, s.Size());
  if (!zero) Fail("no terminating zero within the storage", b);
  const auto length = static_cast<int32_t>(static_cast<const char*>(zero) - s.Bytes());
  if (length < 1 || length > b.maxSize + 1) Fail("length outside 1..M + 1", b);
  if (b.caret < 0 || b.caret >= length) Fail("caret outside the content", b);
  int markers = 0;
  for (int32_t i = 0; i < length; ++i) markers += s.Bytes()[i] == CARET_MARKER;
  if (markers != 1) Fail("not exactly one marker", b);
  if (s.Bytes()[b.caret] != CARET_MARKER) Fail("marker not at the caret", b);
  if (length == b.maxSize + 1 && b.caret > b.maxSize - 1) Fail("caret rule of a full text", b);
  if (!b.IsWellFormed()) Fail("IsWellFormed disagrees", b);
  if (b.Length() != length) Fail("Length disagrees", b);
}

void CheckPlainText(const TextEntryBuffer& b) {
  std::string expected(b.Content());
  expected.erase(static_cast<size_t>(b.caret), 1);
  if (b.PlainText() != expected) Fail("PlainText is not the content without the marker", b);
}

// One editing operation; true when it is one whose "not changed" can be
// checked against the content before it.
bool Edit(TextEntryBuffer& b, uint8_t op, Input& in, bool& changed) {
  const bool multiline = (op & 0x80) != 0;
  switch (op & 0x0F) {
    case 0:
      changed = b.InsertChar(static_cast<char>(in.Byte()));
      return true;
    case 1:
      changed = b.InsertChar(static_cast<char>('a' + (op >> 4) % 8));
      return true;
    case 2:
      changed = b.InsertChar(TEXT_NEWLINE);
      return true;
    case 3:
      changed = b.EraseBackward();
      return true;
    case 4:
      changed = b.EraseForward();
      return true;
    case 5:
      changed = b.MoveLeft();
      return true;
    case 6:
      changed = b.MoveRight();
      return true;
    case 7:
      changed = b.MoveToTextStart();
      return true;
    case 8:
      changed = b.MoveToTextEnd();
      return true;
    case 9:
      changed = b.MoveToLineStart(multiline);
      return true;
    case 10:
      changed = b.MoveToLineEnd(multiline);
      return true;
    default:
      return false;
  }
}

void Resize(TextEntryBuffer& b, Storage& s, int32_t newMaxSize) {
  const std::string plain = b.PlainText();
  TextEntryStorage resized = b.Resize(newMaxSize);
  const int32_t m = newMaxSize < 1 ? 1 : newMaxSize;
  if (resized.bytes.size() != TextEntryBuffer::StorageSize(m)) Fail("Resize storage size", b);
  s.Reset(m);
  std::memcpy(s.Bytes(), resized.bytes.data(), s.Size());
  b = TextEntryBuffer{s.Bytes(), m, resized.caret};
  CheckInvariants(b, s);
  if (b.PlainText() != plain.substr(0, static_cast<size_t>(m))) Fail("Resize lost text", b);
}

void Run(Input& in) {
  const int32_t maxSize = ReadMaxSize(in);
  Storage s(maxSize);
  TextEntryBuffer b{s.Bytes(), maxSize, 0};
  b.Load(in.Bytes(in.Byte()));
  CheckInvariants(b, s);
  while (!in.AtEnd()) {
    const uint8_t op = in.Byte();
    const std::string before(b.Content());
    const int32_t caretBefore = b.caret;
    bool changed = false;
    if (Edit(b, op, in, changed)) {
      CheckInvariants(b, s);
      if (!changed && (before != b.Content() || caretBefore != b.caret)) {
        Fail("an operation that reported no change changed the buffer", b);
      }
      continue;
    }
    switch (op & 0x0F) {
      case 11:
        Resize(b, s, static_cast<int8_t>(in.Byte()) % 70);
        break;
      case 12:
        b.Load(in.Bytes(in.Byte() % 80));
        break;
      case 13:
        b.Clear();
        break;
      default:
        CheckPlainText(b);
        break;
    }
    CheckInvariants(b, s);
  }
  CheckPlainText(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  Run(in);
  return 0;
}
