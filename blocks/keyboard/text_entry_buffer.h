// TextEntryBuffer: the text that Input String captures, and the editing
// operations it applies to it, one per key.
//
// It is a plain view over storage that the caller owns (Input String keeps it
// in a local parameter, so it survives from frame to frame): the view holds a
// pointer to the bytes, the Max Size M, the caret index k and the count A of
// characters after the caret, and edits the bytes in place. It knows nothing
// of the engine, the input manager or key codes, so it builds and is tested
// on its own.
//
// The caret lives inside the text as one marker byte, so that the text can be
// published with the caret in it and drawn by whatever shows the string. The
// text has a hard limit of M characters; a full text keeps the caret before its
// last character, where typing replaces that character and Backspace removes it.
//
// Invariants, kept by every operation (and checked by IsWellFormed):
//   - storage holds exactly M + 2 bytes: M characters, the marker, the zero;
//     M >= 1.
//   - the content is a zero-terminated string of length L, 1 <= L <= M + 1,
//     holding exactly one CARET_MARKER, at index k (0 <= k <= L - 1). The
//     marker is found by k alone, never by searching for it.
//   - caret rule: when the text is full (L = M + 1), k <= M - 1. k = M - 1 in
//     a full text is the last-character position.
//   - characters are any bytes but 0 and CARET_MARKER; 0x0A separates lines.
//
// Length rule: the view keeps A = L - k - 1, the characters after the caret;
// L is k + 1 + A. Neither is ever in the bytes: they are the text as it is
// saved, loaded and published, byte for byte, and hold nothing else. Making
// a view finds A once, from the first zero at or after k, with one memchr
// bounded by the storage: the read that telling a well-formed text from
// storage as it lies needs in any case. Every operation then sets A from what
// it wrote, so Length() is k + strlen(storage + k) for as long as the view is
// the only writer of its storage. Input String makes its view afresh on every
// call, from the bytes as they lie, and edits them only through it; bytes
// written any other way want a new view. Typing and Backspace leave A as it
// is (but in a full text); the moves, Delete and a full text's edits change
// it. A damaged text with a zero before k keeps the same rule: a move that
// takes the caret back over such a zero finds it, and the text ends there.
//
// Cost: no editing operation allocates or looks for the end of the text.
// Typing and erasing move the A characters after the caret one place, with
// one memmove, the bytes that std::string's insert and erase move: at the end
// of the text that is nothing (constant time, a few stores), in the middle
// what std::string pays. The other edits move at most the bytes between the
// caret and a newline or the end of the text; moving the caret back to the
// start of a line or of the text also reads the bytes it moved once more, for
// the damaged case's zero. Lines are looked for with memchr and memrchr, not
// byte by byte. Making a view reads from k to the end of the text once, with
// memchr. Only PlainText (one copy; CopyPlainText fills the caller's bytes)
// and Resize (new storage) allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr char CARET_MARKER = 0x08;
constexpr char TEXT_NEWLINE = 0x0A;

// Storage made by Resize: exactly M' + 2 bytes, and the caret index in it.
struct TextEntryStorage {
  std::vector<char> bytes;
  int32_t caret = 0;
};

struct TextEntryBuffer {
  char* storage;    // M + 2 bytes, owned by the caller
  int32_t caret;    // k, the marker's index
  int32_t maxSize;  // M, at least 1

  // A view over storage as it lies, which finds A (the length rule above).
  // Any fields may be given; IsWellFormed tells whether they make a text. The
  // bytes are read only when storage is set, M >= 1 and 0 <= k <= M, and then
  // only from k on, within the M + 2 bytes.
  TextEntryBuffer(char* bytes, int32_t m, int32_t k);
  TextEntryBuffer() : TextEntryBuffer(nullptr, 0, 0) {}

  // Bytes of storage that a text of maxSize characters needs.
  static constexpr size_t StorageSize(int32_t maxSize) { return static_cast<size_t>(maxSize) + 2; }

  // Whether the view meets the invariants that keep every edit inside the
  // storage: M >= 1, marker at k, a terminating zero within the storage, the
  // caret rule. Reads two bytes: the zero was looked for when the view was
  // made. (A second marker byte elsewhere is not looked for: it cannot make
  // an edit leave the storage.)
  bool IsWellFormed() const {
    return after_ >= 0 && storage[caret] == CARET_MARKER && storage[Length()] == 0 &&
           (Length() < maxSize + 1 || caret <= maxSize - 1);
  }

  // The content with the caret, and its length L (the characters and the
  // marker), from what the view keeps.
  const char* Content() const { return storage; }
  int32_t Length() const { return caret + 1 + after_; }

  // The content becomes the marker alone; k = 0.
  void Clear();
  // Takes in text up to its first zero byte or its end, whichever comes first,
  // with every CARET_MARKER removed. A text of M characters or more is cut to M
  // and the caret put in the last-character position; otherwise the caret goes
  // after the last character.
  void Load(std::string_view text);
  // The content without the marker: a new string.
  std::string PlainText() const;
  // The same into dest, which holds Length() bytes: the L - 1 characters and
  // a terminating zero. Allocates nothing.
  void CopyPlainText(char* dest) const;

  // Each editing operation returns whether it changed the content or the caret.
  // Typing and erasing at the end of the text, the common case, are inline:
  // a few stores, nothing measured or moved. The fields are read once: a
  // byte stored through storage could be any of them, to the compiler.
  bool InsertChar(char c) {  // 0 and CARET_MARKER are refused (not changed)
    char* const s = storage;
    const int32_t k = caret;
    if (c != 0 && c != CARET_MARKER && after_ == 0 && k < maxSize - 1) {
      s[k] = c;
      s[k + 1] = CARET_MARKER;
      s[k + 2] = 0;
      caret = k + 1;
      return true;
    }
    return InsertCharElsewhere(c);
  }
  bool EraseBackward() {
    char* const s = storage;
    const int32_t k = caret;
    if (k != 0 && after_ == 0) {  // the marker steps back over the last character
      s[k - 1] = CARET_MARKER;
      s[k] = 0;
      caret = k - 1;
      return true;
    }
    return EraseBackwardElsewhere();
  }
  bool EraseForward();
  bool MoveLeft();
  bool MoveRight();
  bool MoveToTextStart();
  bool MoveToTextEnd();
  bool MoveToLineStart(bool multiline);
  bool MoveToLineEnd(bool multiline);

  // New storage for a Max Size of newMaxSize (below 1 taken as 1). A text that
  // fits is copied unchanged, except that a text of exactly newMaxSize
  // characters with the caret after its last one gets the caret in the
  // last-character position, as the caret rule wants. A longer text is cut to
  // newMaxSize characters, the caret in the last-character position.
  TextEntryStorage Resize(int32_t newMaxSize) const;

  // Storage of maxSize (below 1 taken as 1) holding Clear's content.
  static TextEntryStorage MakeCleared(int32_t maxSize);

  // Every other case of the two, out of line.
  bool InsertCharElsewhere(char c);
  bool EraseBackwardElsewhere();

 private:
  // Moves the bytes [from, caret) one place on and puts the marker at from,
  // its new index; the text ends at a zero among the moved bytes, if any.
  void MoveCaretBackTo(int32_t from);

  // A; -1 when the fields make no text (IsWellFormed is false). Not beside
  // the caret: the moves change the two together, and as neighbours the
  // compiler writes them as one 8-byte vector store, from which the next
  // edit's 4-byte loads of them are not forwarded.
  int32_t after_;
};
