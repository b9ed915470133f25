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

bool TextEntryBuffer::IsWellFormed() const {
  if (!storage || maxSize < 1 || caret < 0 || caret > maxSize) return false;
  if (storage[caret] != CARET_MARKER) return false;
  const size_t rest = StorageSize(maxSize) - static_cast<size_t>(caret);
  const void* zero = std::memchr(storage + caret, 0, rest);
  if (!zero) return false;
  const auto length = static_cast<int32_t>(static_cast<const char*>(zero) - storage);
  return length < maxSize + 1 || caret <= maxSize - 1;
}

int32_t TextEntryBuffer::Length() const {
  return caret + static_cast<int32_t>(std::strlen(storage + caret));
}

void TextEntryBuffer::Clear() {
  storage[0] = CARET_MARKER;
  storage[1] = 0;
  caret = 0;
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
  const int32_t length = Length();
  const bool full = length == maxSize + 1;
  const bool atLastCharacter = caret == maxSize - 1;
  if (full && atLastCharacter) {
    if (c == TEXT_NEWLINE) return false;
    storage[caret + 1] = c;
    return true;
  }
  if (length == maxSize && atLastCharacter) {  // one place left, caret at the end
    if (c == TEXT_NEWLINE) return false;
    storage[caret + 1] = c;
    storage[caret + 2] = 0;
    return true;
  }
  // Shift the marker and what follows it one place on; a full text drops its
  // last character, keeping its zero where it was.
  const int32_t moved = full ? length - 1 - caret : length + 1 - caret;
  std::memmove(storage + caret + 1, storage + caret, static_cast<size_t>(moved));
  storage[caret] = c;
  ++caret;
  return true;
}

// What the inline EraseBackward leaves: the caret at the start, or inside
// the text.
bool TextEntryBuffer::EraseBackwardElsewhere() {
  if (caret == 0) return false;
  const int32_t length = Length();
  if (length == maxSize + 1 && caret == maxSize - 1) {
    storage[caret + 1] = 0;  // the last character, after the caret
    return true;
  }
  std::memmove(storage + caret - 1, storage + caret, static_cast<size_t>(length - caret) + 1);
  --caret;
  return true;
}

bool TextEntryBuffer::EraseForward() {
  const int32_t length = Length();
  if (caret == length - 1) return false;
  std::memmove(storage + caret + 1, storage + caret + 2, static_cast<size_t>(length - caret - 1));
  return true;
}

bool TextEntryBuffer::MoveLeft() {
  if (caret == 0) return false;
  std::swap(storage[caret - 1], storage[caret]);
  --caret;
  return true;
}

bool TextEntryBuffer::MoveRight() {
  if (storage[caret + 1] == 0 || caret + 1 >= maxSize) return false;
  std::swap(storage[caret], storage[caret + 1]);
  ++caret;
  return true;
}

bool TextEntryBuffer::MoveToTextStart() {
  if (caret == 0) return false;
  std::memmove(storage + 1, storage, static_cast<size_t>(caret));
  storage[0] = CARET_MARKER;
  caret = 0;
  return true;
}

bool TextEntryBuffer::MoveToTextEnd() {
  const int32_t length = Length();
  if (caret == length - 1) return false;
  const int32_t target = length == maxSize + 1 ? maxSize - 1 : length - 1;
  std::memmove(storage + caret, storage + caret + 1, static_cast<size_t>(target - caret));
  storage[target] = CARET_MARKER;
  caret = target;
  return true;  // also when a full text's caret was already in place
}

bool TextEntryBuffer::MoveToLineStart(bool multiline) {
  if (caret == 0 || storage[caret - 1] == TEXT_NEWLINE) return false;
  if (!multiline) return MoveToTextStart();
  int32_t lineStart = caret - 1;
  while (lineStart > 0 && storage[lineStart - 1] != TEXT_NEWLINE) --lineStart;
  std::memmove(storage + lineStart + 1, storage + lineStart,
               static_cast<size_t>(caret - lineStart));
  storage[lineStart] = CARET_MARKER;
  caret = lineStart;
  return true;
}

bool TextEntryBuffer::MoveToLineEnd(bool multiline) {
  if (!multiline) return MoveToTextEnd();
  const int32_t length = Length();
  const void* found =
      std::memchr(storage + caret + 1, TEXT_NEWLINE, static_cast<size_t>(length - caret - 1));
  if (!found) return MoveToTextEnd();
  const auto newline = static_cast<int32_t>(static_cast<const char*>(found) - storage);
  std::memmove(storage + caret, storage + caret + 1, static_cast<size_t>(newline - 1 - caret));
  storage[newline - 1] = CARET_MARKER;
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
