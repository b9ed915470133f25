// The editing operations of TextEntryBuffer. The invariants they keep are
// written once, at the top of text_entry_buffer.h; every function below
// assumes them on entry (the caller checks a view it did not build itself with
// IsWellFormed) and restores them before it returns.
#include "blocks/keyboard/text_entry_buffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// Puts the caret into storage whose first `count` characters are in place
// (count <= maxSize), where the caret rule wants it for a text of that many
// characters: after the last one when the text is not full, before it when it
// is. Writes the marker and the zero; gives k.
int32_t PlaceCaret(char* storage, int32_t maxSize, int32_t count) {
  assert(count <= maxSize);
  if (count < maxSize) {
    storage[count] = CARET_MARKER;
    storage[count + 1] = 0;
    return count;
  }
  storage[maxSize] = storage[maxSize - 1];
  storage[maxSize - 1] = CARET_MARKER;
  storage[maxSize + 1] = 0;
  return maxSize - 1;
}

}  // namespace

TextEntryBuffer::TextEntryBuffer(char* bytes, int32_t m, int32_t k)
    : storage(bytes), caret(k), maxSize(m), after_(-1) {
  if (!bytes || m < 1 || k < 0 || k > m) return;
  const void* zero = std::memchr(bytes + k, 0, StorageSize(m) - static_cast<size_t>(k));
  if (zero) after_ = static_cast<int32_t>(static_cast<const char*>(zero) - bytes) - k - 1;
}

void TextEntryBuffer::Clear() {
  storage[0] = CARET_MARKER;
  storage[1] = 0;
  caret = 0;
  after_ = 0;
}

void TextEntryBuffer::Load(std::string_view text) {
  int32_t count = 0;
  for (char c : text) {
    if (c == 0) break;
    if (c == CARET_MARKER) continue;
    storage[count++] = c;
    if (count == maxSize) break;
  }
  caret = PlaceCaret(storage, maxSize, count);
  after_ = count - caret;
}

void TextEntryBuffer::CopyPlainText(char* dest) const {
  const int32_t length = Length();
  std::memcpy(dest, storage, static_cast<size_t>(caret));
  std::memcpy(dest + caret, storage + caret + 1, static_cast<size_t>(length - caret - 1));
  dest[length - 1] = 0;
}

std::string TextEntryBuffer::PlainText() const {
  std::string text(static_cast<size_t>(Length() - 1), '\0');
  CopyPlainText(text.data());  // its zero lands on the string's own
  return text;
}

// What the inline InsertChar leaves: a refused character, a caret inside
// the text, and a text with no room for two more characters.
bool TextEntryBuffer::InsertCharElsewhere(char c) {
  if (c == 0 || c == CARET_MARKER) return false;
  char* const s = storage;
  const int32_t k = caret;
  const int32_t after = after_;
  if (k == maxSize - 1) {  // a full text's last character, or its one place left
    if (c == TEXT_NEWLINE) return false;
    s[k + 1] = c;
    if (after == 0) {
      s[k + 2] = 0;
      after_ = 1;
    }
    return true;
  }
  // The characters after the caret move one place on, as many as
  // std::string's insert moves; c and the marker take the two places that
  // leaves. A full text drops its last character and keeps its zero where
  // it was; any other gets a new zero one place on. Everything outside the
  // moved bytes is written first, so that only the marker waits for the move.
  const int32_t length = k + 1 + after;
  const bool full = length == maxSize + 1;
  s[k] = c;
  caret = k + 1;
  if (full) {
    after_ = after - 1;
  } else {
    s[length + 1] = 0;
  }
  const auto moved = static_cast<size_t>(full ? after - 1 : after);
  static_cast<char*>(std::memmove(s + k + 2, s + k + 1, moved))[-1] = CARET_MARKER;
  return true;
}

// What the inline EraseBackward leaves: the caret at the start, or inside
// the text.
bool TextEntryBuffer::EraseBackwardElsewhere() {
  char* const s = storage;
  const int32_t k = caret;
  if (k == 0) return false;
  const int32_t after = after_;
  if (k + 1 + after == maxSize + 1 && k == maxSize - 1) {
    s[k + 1] = 0;  // the last character, after the caret
    after_ = 0;
    return true;
  }
  // The characters after the caret move one place back, the marker before
  // them and the zero after them.
  s[k - 1] = CARET_MARKER;
  caret = k - 1;
  static_cast<char*>(std::memmove(s + k, s + k + 1, static_cast<size_t>(after)))[after] = 0;
  return true;
}

bool TextEntryBuffer::EraseForward() {
  const int32_t after = after_;
  if (after == 0) return false;
  // The characters after the erased one move one place back, the zero after them.
  after_ = after - 1;
  char* const moved = storage + caret + 1;
  static_cast<char*>(std::memmove(moved, moved + 1, static_cast<size_t>(after - 1)))[after - 1] = 0;
  return true;
}

bool TextEntryBuffer::MoveLeft() {
  if (caret == 0) return false;
  const char before = storage[caret - 1];
  storage[caret - 1] = CARET_MARKER;
  storage[caret] = before;
  --caret;
  after_ = before == 0 ? 0 : after_ + 1;  // a damaged text's zero ends it after the caret
  return true;
}

bool TextEntryBuffer::MoveRight() {
  if (after_ == 0 || caret + 1 >= maxSize) return false;
  std::swap(storage[caret], storage[caret + 1]);
  ++caret;
  --after_;
  return true;
}

void TextEntryBuffer::MoveCaretBackTo(int32_t from) {
  const int32_t moved = caret - from;
  std::memmove(storage + from + 1, storage + from, static_cast<size_t>(moved));
  storage[from] = CARET_MARKER;
  caret = from;
  // A well-formed text has no zero before the caret; a damaged one may.
  const void* zero = std::memchr(storage + from + 1, 0, static_cast<size_t>(moved));
  after_ = zero ? static_cast<int32_t>(static_cast<const char*>(zero) - storage) - from - 1
                : after_ + moved;
}

bool TextEntryBuffer::MoveToTextStart() {
  if (caret == 0) return false;
  MoveCaretBackTo(0);
  return true;
}

bool TextEntryBuffer::MoveToTextEnd() {
  if (after_ == 0) return false;
  const int32_t length = Length();
  const int32_t target = length == maxSize + 1 ? maxSize - 1 : length - 1;
  std::memmove(storage + caret, storage + caret + 1, static_cast<size_t>(target - caret));
  storage[target] = CARET_MARKER;
  caret = target;
  after_ = length - 1 - target;
  return true;  // also when a full text's caret was already in place
}

bool TextEntryBuffer::MoveToLineStart(bool multiline) {
  if (caret == 0 || storage[caret - 1] == TEXT_NEWLINE) return false;
  if (!multiline) return MoveToTextStart();
  // The last newline before the character before the caret (not one itself).
  const void* newline = memrchr(storage, TEXT_NEWLINE, static_cast<size_t>(caret - 1));
  const int32_t lineStart =
      newline ? static_cast<int32_t>(static_cast<const char*>(newline) - storage) + 1 : 0;
  MoveCaretBackTo(lineStart);
  return true;
}

bool TextEntryBuffer::MoveToLineEnd(bool multiline) {
  if (!multiline) return MoveToTextEnd();
  const void* found = std::memchr(storage + caret + 1, TEXT_NEWLINE, static_cast<size_t>(after_));
  if (!found) return MoveToTextEnd();
  const auto newline = static_cast<int32_t>(static_cast<const char*>(found) - storage);
  std::memmove(storage + caret, storage + caret + 1, static_cast<size_t>(newline - 1 - caret));
  storage[newline - 1] = CARET_MARKER;
  after_ = Length() - newline;
  caret = newline - 1;
  return true;  // also when the caret was already before the newline
}

TextEntryStorage TextEntryBuffer::Resize(int32_t newMaxSize) const {
  newMaxSize = std::max<int32_t>(newMaxSize, 1);
  TextEntryStorage result;
  result.bytes.assign(StorageSize(newMaxSize), 0);
  const int32_t length = Length();
  const int32_t count = length - 1;
  const bool fits = count < newMaxSize || (count == newMaxSize && caret < count);
  if (fits) {
    std::memcpy(result.bytes.data(), storage, static_cast<size_t>(length) + 1);
    result.caret = caret;
    return result;
  }
  // Cut, or exactly full with the caret after the last character: the first
  // newMaxSize characters, the caret in the last-character position.
  char* bytes = result.bytes.data();
  const int32_t before = std::min(caret, newMaxSize);
  std::memcpy(bytes, storage, static_cast<size_t>(before));
  std::memcpy(bytes + before, storage + caret + 1, static_cast<size_t>(newMaxSize - before));
  result.caret = PlaceCaret(bytes, newMaxSize, newMaxSize);
  return result;
}

TextEntryStorage TextEntryBuffer::MakeCleared(int32_t maxSize) {
  maxSize = std::max<int32_t>(maxSize, 1);
  TextEntryStorage result;
  result.bytes.assign(StorageSize(maxSize), 0);
  TextEntryBuffer view{result.bytes.data(), maxSize, 0};
  view.Clear();
  result.caret = view.caret;
  return result;
}
