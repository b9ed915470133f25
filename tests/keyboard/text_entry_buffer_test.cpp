// Tests of the text buffer on its own. Contents are written as in the
// buffer's notes: the marker as '|', so "ab|c" is the text abc with the caret
// before c. Every buffer lives in storage of exactly M + 2 bytes followed by
// guard bytes, and every check also proves the guard untouched and the
// length the view keeps the text's own.
#include "blocks/keyboard/text_entry_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/case_table.h"

namespace {

constexpr char kGuard = 0x5A;
constexpr size_t kGuardBytes = 16;

// A buffer of Max Size m built from its notation.
class Buffer {
 public:
  // The notation must hold one '|': without it find gives npos and the write to content[caret] is
  // out of range. Content and zero must also fit the storage, as "ab|c" with M = 3 just does: four
  // bytes and a zero make five, M + 2.
  Buffer(int32_t m, const std::string& notation)
      : bytes_(TextEntryBuffer::StorageSize(m) + kGuardBytes, kGuard) {
    const size_t caret = notation.find('|');
    std::string content = notation;
    content[caret] = CARET_MARKER;
    std::copy(content.begin(), content.end(), bytes_.begin());
    bytes_[content.size()] = 0;
    view = TextEntryBuffer{bytes_.data(), m, static_cast<int32_t>(caret)};
  }
  explicit Buffer(int32_t m) : Buffer(m, "|") {}

  // The content in notation, or what is wrong with the buffer.
  std::string Show() const {
    for (size_t i = TextEntryBuffer::StorageSize(view.maxSize); i < bytes_.size(); ++i) {
      if (bytes_[i] != kGuard) return "<wrote past the storage>";
    }
    if (!view.IsWellFormed()) return "<not well formed>";
    std::string shown(view.Content());
    if (static_cast<size_t>(view.Length()) != shown.size()) return "<length not the text's>";
    if (shown.find(CARET_MARKER) != static_cast<size_t>(view.caret) ||
        shown.find(CARET_MARKER, view.caret + 1) != std::string::npos) {
      return "<marker not once at the caret>";
    }
    shown[view.caret] = '|';
    return shown;
  }

  // Points into bytes_, so a copy of a Buffer would still edit the storage of the one it was
  // copied from.
  TextEntryBuffer view{};

 private:
  std::vector<char> bytes_;
};

// One editing operation applied to one content.
struct EditCase {
  const char* name;
  int32_t maxSize;
  const char* before;
  std::function<bool(TextEntryBuffer&)> edit;
  const char* after;
  // The operation's return value, which can be true with nothing moved: some moves to an end
  // report a change although the caret was already there.
  bool changed;
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name << ": max size " << c.maxSize << ", \"" << c.before << "\" gives \"" << c.after
      << "\"" << (c.changed ? ", changed" : ", unchanged");
}

class TextEntryEdit : public testing::TestWithParam<EditCase> {};

TEST_P(TextEntryEdit, GivesContentAndChange) {
  const EditCase& c = GetParam();
  Buffer b(c.maxSize, c.before);
  const bool changed = c.edit(b.view);
  EXPECT_EQ(b.Show(), c.after) << "M = " << c.maxSize << ", from " << c.before;
  EXPECT_EQ(changed, c.changed) << "M = " << c.maxSize << ", from " << c.before;
}

auto Insert(char c) {
  return [c](TextEntryBuffer& t) { return t.InsertChar(c); };
}
bool Backspace(TextEntryBuffer& t) { return t.EraseBackward(); }
bool Delete(TextEntryBuffer& t) { return t.EraseForward(); }
bool Left(TextEntryBuffer& t) { return t.MoveLeft(); }
bool Right(TextEntryBuffer& t) { return t.MoveRight(); }
bool TextStart(TextEntryBuffer& t) { return t.MoveToTextStart(); }
bool TextEnd(TextEntryBuffer& t) { return t.MoveToTextEnd(); }
// With true the move stays within the caret's line; with false it aims at the whole text. From
// "ab\ncd|" LineStart gives "ab\n|cd" and SingleLineStart gives "|ab\ncd", but with the caret just
// after a newline both stay put.
bool LineStart(TextEntryBuffer& t) { return t.MoveToLineStart(true); }
bool LineEnd(TextEntryBuffer& t) { return t.MoveToLineEnd(true); }
bool SingleLineStart(TextEntryBuffer& t) { return t.MoveToLineStart(false); }
bool SingleLineEnd(TextEntryBuffer& t) { return t.MoveToLineEnd(false); }

// A text of M characters is full, and its caret goes no further than M - 1. With M = 3, 'c' into
// "ab|" gives "ab|c", and 'd' then replaces c. Further left, an insert pushes the last character
// out: 'x' into "|abc" gives "x|ab". A newline is refused where it would become character M, so
// with M = 4 "abc|" refuses it and "ab|" takes it. A zero byte would end the text early and a
// marker byte would be a second caret, so both are refused.
const EditCase kInsertCases[] = {
    {"IntoEmpty", 3, "|", Insert('a'), "a|", true},
    {"AtEnd", 3, "a|", Insert('b'), "ab|", true},
    {"LastPlaceGoesAfterCaret", 3, "ab|", Insert('c'), "ab|c", true},
    {"FullAtLastCharacterReplaces", 3, "ab|c", Insert('d'), "ab|d", true},
    {"FullAtStartDropsLast", 3, "|abc", Insert('x'), "x|ab", true},
    {"FullInMiddleDropsLast", 4, "a|bcd", Insert('x'), "ax|bc", true},
    {"InMiddle", 5, "a|c", Insert('b'), "ab|c", true},
    {"NewlineBeforeLastPlace", 4, "ab|", Insert('\n'), "ab\n|", true},
    {"NewlineIntoLastPlaceRefused", 4, "abc|", Insert('\n'), "abc|", false},
    {"LetterIntoLastPlace", 4, "abc|", Insert('x'), "abc|x", true},
    {"NewlineOverLastCharacterRefused", 3, "ab|c", Insert('\n'), "ab|c", false},
    {"NewlineInsideFullText", 3, "|abc", Insert('\n'), "\n|ab", true},
    {"MaxSizeOneFirstCharacter", 1, "|", Insert('a'), "|a", true},
    {"MaxSizeOneReplaces", 1, "|a", Insert('b'), "|b", true},
    {"ZeroByteRefused", 3, "a|", Insert('\0'), "a|", false},
    {"MarkerByteRefused", 3, "a|", Insert(CARET_MARKER), "a|", false},
};
INSTANTIATE_TEST_SUITE_P(InsertChar, TextEntryEdit, testing::ValuesIn(kInsertCases), CaseName());

// With the caret at M - 1 in a full text, Backspace removes the character after the caret: with M
// = 3, "ab|c" becomes "ab|", not "a|c". Further left it removes the one before, so "a|bc" becomes
// "|bc".
const EditCase kEraseCases[] = {
    {"BackspaceAtStartNothing", 3, "|ab", Backspace, "|ab", false},
    {"BackspaceEmptyNothing", 3, "|", Backspace, "|", false},
    {"BackspaceRemovesBefore", 3, "ab|", Backspace, "a|", true},
    {"BackspaceInMiddle", 5, "ab|cd", Backspace, "a|cd", true},
    {"BackspaceFullRemovesLast", 3, "ab|c", Backspace, "ab|", true},
    {"BackspaceFullInMiddle", 3, "a|bc", Backspace, "|bc", true},
    {"DeleteAtEndNothing", 3, "ab|", Delete, "ab|", false},
    {"DeleteEmptyNothing", 3, "|", Delete, "|", false},
    {"DeleteRemovesAfter", 3, "a|b", Delete, "a|", true},
    {"DeleteFullAtLastCharacter", 3, "ab|c", Delete, "ab|", true},
    {"DeleteAtStart", 5, "|abc", Delete, "|bc", true},
};
INSTANTIATE_TEST_SUITE_P(Erase, TextEntryEdit, testing::ValuesIn(kEraseCases), CaseName());

// Right stops at M - 1 in a full text, which has no caret place after its last character. TextEnd
// returns true for "ab|c" with M = 3 though nothing moves, but false for "abc|" with M = 5.
const EditCase kMoveCases[] = {
    {"LeftAtStartNothing", 3, "|ab", Left, "|ab", false},
    {"Left", 3, "ab|", Left, "a|b", true},
    {"RightAtEndNothing", 5, "ab|", Right, "ab|", false},
    {"Right", 5, "a|b", Right, "ab|", true},
    {"RightStopsAtLastCharacter", 3, "ab|c", Right, "ab|c", false},
    {"RightIntoLastCharacterPosition", 3, "a|bc", Right, "ab|c", true},
    {"TextStart", 5, "ab\ncd|", TextStart, "|ab\ncd", true},
    {"TextStartAtStartNothing", 5, "|ab", TextStart, "|ab", false},
    {"TextEnd", 5, "a|bc", TextEnd, "abc|", true},
    {"TextEndAtEndNothing", 5, "abc|", TextEnd, "abc|", false},
    {"TextEndFullGoesBeforeLast", 3, "|abc", TextEnd, "ab|c", true},
    {"TextEndFullInPlaceStillChanged", 3, "ab|c", TextEnd, "ab|c", true},
};
INSTANTIATE_TEST_SUITE_P(Move, TextEntryEdit, testing::ValuesIn(kMoveCases), CaseName());

// LineEnd returns true before a newline even when the caret is already there, but false at the end
// of a last line that leaves room. When the text is full, the last line ends at M - 1: with M = 4,
// "a\n|bc" gives "a\nb|c".
const EditCase kLineCases[] = {
    {"StartOfSecondLine", 10, "ab\ncd|", LineStart, "ab\n|cd", true},
    {"StartAlreadyThere", 10, "ab\n|cd", LineStart, "ab\n|cd", false},
    {"StartOfFirstLine", 10, "ab|\ncd", LineStart, "|ab\ncd", true},
    {"StartAtTextStart", 10, "|ab", LineStart, "|ab", false},
    {"StartMiddleLine", 10, "a\nbc|d\ne", LineStart, "a\n|bcd\ne", true},
    {"SingleLineStartGoesToTextStart", 10, "ab\ncd|", SingleLineStart, "|ab\ncd", true},
    {"SingleLineStartAfterNewlineStays", 10, "ab\n|cd", SingleLineStart, "ab\n|cd", false},
    {"EndBeforeNewline", 10, "a|b\ncd", LineEnd, "ab|\ncd", true},
    {"EndAlreadyThereStillChanged", 10, "ab|\ncd", LineEnd, "ab|\ncd", true},
    {"EndOfLastLine", 10, "ab\nc|d", LineEnd, "ab\ncd|", true},
    {"EndOfLastLineAtEnd", 10, "ab\ncd|", LineEnd, "ab\ncd|", false},
    {"EndFullLastLine", 4, "a\n|bc", LineEnd, "a\nb|c", true},
    {"EndFullTrailingNewline", 3, "|ab\n", LineEnd, "ab|\n", true},
    {"SingleLineEndGoesToTextEnd", 10, "a|b\ncd", SingleLineEnd, "ab\ncd|", true},
    {"SingleLineEndAtEnd", 10, "ab\ncd|", SingleLineEnd, "ab\ncd|", false},
};
INSTANTIATE_TEST_SUITE_P(Line, TextEntryEdit, testing::ValuesIn(kLineCases), CaseName());

TEST(TextEntryBuffer, TypingPastMaxSizeReplacesAndBackspaceUndoes) {
  Buffer b(3);
  // The steps share one buffer, so each expected text is the start of the next. The caret stays at
  // 2 from "ab|" through both replacements and the first Backspace; only the second Backspace
  // moves it to 1.
  struct Step {
    std::function<bool(TextEntryBuffer&)> edit;
    const char* after;
  };
  const Step steps[] = {{Insert('a'), "a|"},   {Insert('b'), "ab|"}, {Insert('c'), "ab|c"},
                        {Insert('d'), "ab|d"}, {Backspace, "ab|"},   {Backspace, "a|"}};
  for (const Step& step : steps) {
    EXPECT_TRUE(step.edit(b.view));
    EXPECT_EQ(b.Show(), step.after);
  }
}

TEST(TextEntryBuffer, ClearLeavesMarkerAlone) {
  Buffer b(3, "ab|c");
  b.view.Clear();
  EXPECT_EQ(b.Show(), "|");
  EXPECT_EQ(b.view.caret, 0);
}

struct LoadCase {
  int32_t maxSize;
  std::string text;
  const char* content;
  int32_t caret;
};

TEST(TextEntryBuffer, LoadCutsToMaxSizeAndDropsMarkers) {
  // Markers are dropped before the cut, so two markers and "abc" still give all three letters with
  // M = 3. The literals are split after \x08 because a hex escape takes in every hex digit that
  // follows, a and b included. The caret lands after the text, or at M - 1 when it is full: "abc"
  // gives 3 with M = 4 and 2 with M = 3.
  const LoadCase cases[] = {
      {3, "hello", "he|l", 2},
      {3, "", "|", 0},
      {5,
       std::string("a\x08"
                   "b"),
       "ab|", 2},
      {3,
       std::string("\x08\x08"
                   "abc"),
       "ab|c", 2},
      {3, "abc", "ab|c", 2},
      {4, "abc", "abc|", 3},
      {1, "xyz", "|x", 0},
      {5, std::string("ab\0cd", 5), "ab|", 2},  // stops at the first zero
      {6, "line\n", "line\n|", 5},
      {5, "line\n", "line|\n", 4},  // full: the caret before the last
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE("M = " + std::to_string(c.maxSize) + ", text " + c.text);
    Buffer b(c.maxSize, "x|");
    b.view.Load(c.text);
    EXPECT_EQ(b.Show(), c.content);
    EXPECT_EQ(b.view.caret, c.caret);
  }
}

TEST(TextEntryBuffer, LoadReadsNoFurtherThanTheViewEnds) {
  const char bytes[] = {'a', 'b', 'c', 'd'};  // no zero
  // Max size 10 leaves room for all four bytes, so reading past the view would show as extra
  // letters instead of being cut off.
  Buffer b(10);
  b.view.Load(std::string_view(bytes, 2));
  EXPECT_EQ(b.Show(), "ab|");
}

TEST(TextEntryBuffer, PlainTextLeavesOutTheMarker) {
  const struct {
    int32_t maxSize;
    const char* content;
    std::string plain;
  } cases[] = {{3, "he|l", "hel"}, {3, "|", ""}, {5, "|ab", "ab"}, {5, "ab|", "ab"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    Buffer b(c.maxSize, c.content);
    const std::string plain = b.view.PlainText();
    EXPECT_EQ(plain, c.plain);
    EXPECT_EQ(plain.c_str()[plain.size()], '\0');
    // Length() is one more than the plain text, which leaves room for the ending zero: "hel" gives
    // 4, so this string has five bytes and the last '#' must survive the copy.
    std::string copied(static_cast<size_t>(b.view.Length()) + 1, '#');  // one byte past it
    b.view.CopyPlainText(copied.data());
    EXPECT_EQ(copied, c.plain + '\0' + '#') << "the length's bytes, ending in a zero";
    EXPECT_EQ(b.Show(), c.content) << "PlainText must not touch the buffer";
  }
}

struct ResizeCase {
  const char* name;
  int32_t maxSize;
  const char* before;
  int32_t newMaxSize;
  const char* after;
};

TEST(TextEntryBuffer, ResizeKeepsWhatFitsAndCutsTheRest) {
  // A cut gives up the old caret: "abcdef" cut to 4 becomes "abc|d" wherever the caret was. A text
  // that fits keeps a caret inside it, as "a|bcd" does with M = 4.
  const ResizeCase cases[] = {
      {"Cut", 10, "abcdef|", 4, "abc|d"},
      {"CutCaretAtStart", 10, "|abcdef", 4, "abc|d"},
      {"CutCaretInside", 10, "ab|cdef", 4, "abc|d"},
      {"Fits", 10, "ab|", 4, "ab|"},
      {"Grows", 3, "ab|c", 6, "ab|c"},
      {"ExactlyFullCaretInside", 10, "a|bcd", 4, "a|bcd"},
      // The caret rule of a full text, restored: the caret goes before the
      // last character, where the next key replaces it.
      {"ExactlyFullCaretAfterLast", 10, "abcd|", 4, "abc|d"},
      {"ToOne", 10, "abc|", 1, "|a"},
      {"BelowOneTakenAsOne", 10, "abc|", 0, "|a"},
      {"EmptyToOne", 10, "|", 1, "|"},
  };
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer b(c.maxSize, c.before);
    const TextEntryStorage resized = b.view.Resize(c.newMaxSize);
    const int32_t newMaxSize = std::max(c.newMaxSize, 1);
    ASSERT_EQ(resized.bytes.size(), TextEntryBuffer::StorageSize(newMaxSize));
    Buffer after(newMaxSize, "|");
    std::vector<char> bytes = resized.bytes;
    after.view = TextEntryBuffer{bytes.data(), newMaxSize, resized.caret};
    // Asserted because the next lines read up to the zero and index by the caret, so both must lie
    // within the storage.
    ASSERT_TRUE(after.view.IsWellFormed());
    std::string shown(bytes.data());
    shown[resized.caret] = '|';
    EXPECT_EQ(shown, c.after);
    EXPECT_EQ(b.Show(), c.before) << "Resize must leave the old storage alone";
  }
}

TEST(TextEntryBuffer, ResizedFullTextTakesTheNextKeyInPlace) {
  Buffer b(10, "abcd|");
  TextEntryStorage resized = b.view.Resize(4);
  TextEntryBuffer view{resized.bytes.data(), 4, resized.caret};
  EXPECT_TRUE(view.InsertChar('x'));
  EXPECT_TRUE(view.IsWellFormed());
  EXPECT_EQ(view.PlainText(), "abcx");
  EXPECT_EQ(resized.bytes.size(), 6u);
}

TEST(TextEntryBuffer, MakeClearedHoldsTheMarkerAlone) {
  for (int32_t m : {-5, 0, 1, 7}) {
    SCOPED_TRACE(m);
    TextEntryStorage s = TextEntryBuffer::MakeCleared(m);
    const int32_t expected = std::max(m, 1);
    ASSERT_EQ(s.bytes.size(), TextEntryBuffer::StorageSize(expected));
    EXPECT_EQ(s.caret, 0);
    EXPECT_EQ(s.bytes[0], CARET_MARKER);
    EXPECT_EQ(s.bytes[1], 0);
  }
}

TEST(TextEntryBuffer, IsWellFormedRefusesViewsThatWouldLeaveTheStorage) {
  char ok[] = {'a', CARET_MARKER, 0, 0, 0};                  // M = 3, "a|"
  char fullAfterLast[] = {'a', 'b', 'c', CARET_MARKER, 0};   // M = 3, "abc|"
  // The marker is at the caret, so only the missing zero makes this view bad. The search for it
  // has to stop after the five bytes of storage, M + 2.
  char unterminated[] = {'a', CARET_MARKER, 'b', 'c', 'd'};  // M = 3, no zero
  const struct {
    const char* name;
    TextEntryBuffer view;
    bool wellFormed;
  } cases[] = {
      {"Good", {ok, 3, 1}, true},
      {"NullStorage", {nullptr, 3, 0}, false},
      {"MaxSizeZero", {ok, 0, 1}, false},
      {"CaretNotOnMarker", {ok, 3, 0}, false},
      {"CaretNegative", {ok, 3, -1}, false},
      {"CaretPastMaxSize", {ok, 3, 4}, false},
      {"FullWithCaretAfterLast", {fullAfterLast, 3, 3}, false},
      {"NoZeroInStorage", {unterminated, 3, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.view.IsWellFormed(), c.wellFormed);
  }
}

// A damaged text, with a zero before the caret (a save may hold any bytes):
// the length a view keeps is still what a view made afresh finds, the first
// zero from the caret on, after the caret moves back over that zero.
TEST(TextEntryBuffer, DamagedTextKeepsTheLengthAFreshViewFinds) {
  const struct {
    const char* name;
    int32_t maxSize;
    std::string bytes;
    int32_t caret;
    std::function<bool(TextEntryBuffer&)> edit;
    int32_t length;  // after the edit
  } cases[] = {
      {"LeftBesideTheZero", 5, std::string("a\0b\x08\0", 5), 3, Left, 4},
      {"LeftOverTheZero", 5, std::string("a\0\x08q\0", 5), 2, Left, 2},
      {"TextStart", 5, std::string("a\0b\x08\0", 5), 3, TextStart, 2},
      {"SingleLineStart", 5, std::string("a\0b\x08\0", 5), 3, SingleLineStart, 2},
      {"LineStart", 8, std::string("x\na\0b\x08\0", 7), 5, LineStart, 4},
      {"LineStartNoZeroInTheLine", 8, std::string("\0\na\x08\0", 5), 3, LineStart, 4},
      {"BackspaceOverTheZero", 5, std::string("a\0\x08q\0", 5), 2, Backspace, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> bytes(TextEntryBuffer::StorageSize(c.maxSize), kGuard);
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin());
    TextEntryBuffer view{bytes.data(), c.maxSize, c.caret};
    ASSERT_TRUE(view.IsWellFormed());
    EXPECT_TRUE(c.edit(view));
    EXPECT_EQ(view.Length(), c.length);
    const TextEntryBuffer fresh{bytes.data(), c.maxSize, view.caret};
    EXPECT_EQ(view.Length(), fresh.Length());
    EXPECT_EQ(view.IsWellFormed(), fresh.IsWellFormed());
  }
}

// Every content of up to M characters over a small alphabet, with the caret
// anywhere the caret rule allows, goes through every operation: each result
// must keep the invariants and stay inside the storage.
TEST(TextEntryBuffer, EveryOperationKeepsTheInvariantsFromEveryState) {
  const std::function<bool(TextEntryBuffer&)> edits[] = {
      Insert('a'), Insert('\n'), Backspace, Delete,          Left,         Right, TextStart,
      TextEnd,     LineStart,    LineEnd,   SingleLineStart, SingleLineEnd};
  const char alphabet[] = {'a', '\n'};
  int states = 0;
  for (int32_t m = 1; m <= 4; ++m) {
    for (int32_t n = 0; n <= m; ++n) {
      // Bit i of pattern picks character i, so all 2^n texts are tried: with n = 2, pattern 2
      // gives 'a' and then a newline.
      for (int pattern = 0; pattern < (1 << n); ++pattern) {
        std::string text;
        for (int i = 0; i < n; ++i) text += alphabet[(pattern >> i) & 1];
        // A full text allows one caret place fewer: with m = 3, two and three characters both give
        // 2. A caret after the last of three would make the starting state itself ill-formed.
        const int32_t lastCaret = n == m ? m - 1 : n;
        for (int32_t k = 0; k <= lastCaret; ++k) {
          for (const auto& edit : edits) {
            const std::string notation = text.substr(0, k) + "|" + text.substr(k);
            // Built again for each operation, because the edit changes the buffer and the next one
            // must start from the same state.
            Buffer b(m, notation);
            edit(b.view);
            // Relies on Show() beginning its failure texts with '<', a character that no content
            // built here contains.
            EXPECT_EQ(b.Show().find('<'), std::string::npos)
                << "M = " << m << ", from " << notation << ": " << b.Show();
            ++states;
          }
        }
      }
    }
  }
  // Guards against loops that quietly test too little. As written they give 170 combinations of
  // size, text and caret, each put through twelve operations, so 2040 in all.
  EXPECT_GT(states, 500);
}

// Long texts: a std::string of the characters and a caret index, edited by
// the buffer's rules written out plainly (its operations, by the buffer's
// names), beside a buffer doing the same edits. After every edit the two must hold the same text
// and caret, and the edit must say the same about whether it changed anything.
class TextModel {
 public:
  TextModel(size_t maxSize, std::string chars, size_t caret)
      : max_(maxSize), chars_(std::move(chars)), caret_(caret) {}

  bool InsertChar(char c) {
    if (c == 0 || c == CARET_MARKER) return false;
    if (caret_ == max_ - 1) {  // a full text's last character, or its one place left
      if (c == TEXT_NEWLINE) return false;
      if (Full()) {
        chars_.back() = c;
      } else {
        chars_.push_back(c);
      }
      return true;
    }
    chars_.insert(caret_++, 1, c);
    if (chars_.size() > max_) chars_.pop_back();
    return true;
  }
  bool EraseBackward() {
    if (caret_ == 0) return false;
    if (Full() && caret_ == max_ - 1) {
      chars_.pop_back();
      return true;
    }
    chars_.erase(--caret_, 1);
    return true;
  }
  bool EraseForward() {
    if (caret_ == chars_.size()) return false;
    chars_.erase(caret_, 1);
    return true;
  }
  bool MoveLeft() {
    if (caret_ == 0) return false;
    --caret_;
    return true;
  }
  bool MoveRight() {
    if (caret_ == chars_.size() || caret_ + 1 >= max_) return false;
    ++caret_;
    return true;
  }
  bool MoveToTextStart() {
    if (caret_ == 0) return false;
    caret_ = 0;
    return true;
  }
  bool MoveToTextEnd() {
    if (caret_ == chars_.size()) return false;
    caret_ = Full() ? max_ - 1 : chars_.size();
    return true;
  }
  bool MoveToLineStart(bool multiline) {
    if (caret_ == 0 || chars_[caret_ - 1] == TEXT_NEWLINE) return false;
    if (!multiline) return MoveToTextStart();
    const size_t newline = chars_.rfind(TEXT_NEWLINE, caret_ - 1);
    caret_ = newline == std::string::npos ? 0 : newline + 1;
    return true;
  }
  bool MoveToLineEnd(bool multiline) {
    if (!multiline) return MoveToTextEnd();
    const size_t newline = chars_.find(TEXT_NEWLINE, caret_);
    if (newline == std::string::npos) return MoveToTextEnd();
    caret_ = newline;
    return true;
  }

  // The characters with the marker at the caret.
  std::string Content() const {
    std::string content = chars_;
    content.insert(caret_, 1, CARET_MARKER);
    return content;
  }
  size_t Caret() const { return caret_; }

 private:
  bool Full() const { return chars_.size() == max_; }

  size_t max_;
  std::string chars_;
  size_t caret_;
};

// A script of edits, one character each: '#' Backspace, '~' Delete, '<' and
// '>' the arrows, '^' and '$' the text's start and end, '[' and ']' a line's
// start and end in a multiline text, '{' and '}' the same in a single-line
// text; any other character is typed (a letter, a newline, a zero). Text is
// a TextEntryBuffer or the model.
template <typename Text>
bool Apply(Text& text, char key) {
  switch (key) {
    case '#':
      return text.EraseBackward();
    case '~':
      return text.EraseForward();
    case '<':
      return text.MoveLeft();
    case '>':
      return text.MoveRight();
    case '^':
      return text.MoveToTextStart();
    case '$':
      return text.MoveToTextEnd();
    case '[':
      return text.MoveToLineStart(true);
    case ']':
      return text.MoveToLineEnd(true);
    case '{':
      return text.MoveToLineStart(false);
    case '}':
      return text.MoveToLineEnd(false);
    default:
      return text.InsertChar(key);
  }
}

// A text of `length` characters, in lines of `lineLength` (0: one line).
std::string LongText(int32_t length, int32_t lineLength) {
  std::string text;
  text.reserve(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) {
    const bool lineEnd = lineLength > 0 && i % lineLength == lineLength - 1;
    text.push_back(lineEnd ? TEXT_NEWLINE : static_cast<char>('a' + i % 26));
  }
  return text;
}

struct LongEditCase {
  const char* name;
  int32_t maxSize;
  int32_t length;      // characters of the text before the edits
  int32_t caret;       // where the caret starts; -1: where Load puts it
  int32_t lineLength;  // see LongText
  std::string script;  // see Apply
  int repeat;          // how many times the script runs
};

void PrintTo(const LongEditCase& c, std::ostream* os) {
  *os << c.name << ": max size " << c.maxSize << ", " << c.length << " characters, caret at "
      << c.caret << ", \"" << c.script << "\" " << c.repeat << " times";
}

class TextEntryLongEdit : public testing::TestWithParam<LongEditCase> {};

// The storage past the text is filled with guard bytes: no edit may write
// past the longest text there has been, and a view made afresh over the
// bytes must find the length that the edited view keeps.
TEST_P(TextEntryLongEdit, FollowsTheStringModel) {
  const LongEditCase& c = GetParam();
  std::vector<char> bytes(TextEntryBuffer::StorageSize(c.maxSize) + kGuardBytes, kGuard);
  TextEntryBuffer view{bytes.data(), c.maxSize, 0};
  view.Load(LongText(c.length, c.lineLength));
  while (c.caret >= 0 && view.caret > c.caret) ASSERT_TRUE(view.MoveLeft());
  ASSERT_TRUE(view.IsWellFormed());
  const std::string loaded(view.Content());
  const auto caret = static_cast<size_t>(view.caret);
  TextModel model(static_cast<size_t>(c.maxSize),
                  loaded.substr(0, caret) + loaded.substr(caret + 1), caret);
  ASSERT_EQ(model.Content(), loaded);

  int32_t longest = view.Length();
  int step = 0;
  for (int round = 0; round < c.repeat; ++round) {
    for (const char key : c.script) {
      SCOPED_TRACE("step " + std::to_string(step++) + ", key " + std::to_string(key));
      const bool changed = Apply(view, key);
      ASSERT_EQ(changed, Apply(model, key));
      ASSERT_TRUE(view.IsWellFormed());
      ASSERT_EQ(static_cast<size_t>(view.caret), model.Caret());
      const std::string expected = model.Content();
      ASSERT_EQ(static_cast<size_t>(view.Length()), expected.size());
      ASSERT_EQ(std::memcmp(view.Content(), expected.c_str(), expected.size() + 1), 0)
          << "the content is not the model's";
      ASSERT_EQ(TextEntryBuffer(bytes.data(), c.maxSize, view.caret).Length(), view.Length());
      longest = std::max(longest, view.Length());
      const auto past = static_cast<size_t>(longest) + 1;
      ASSERT_EQ(
          std::string_view(bytes.data() + past, bytes.size() - past).find_first_not_of(kGuard),
          std::string_view::npos)
          << "an edit wrote past the text";
    }
  }
}

constexpr int32_t k64KiB = 64 * 1024;
constexpr int32_t kHalf = k64KiB / 2;

const LongEditCase kLongEditCases[] = {
    // Room to type: the text grows and shrinks in its middle.
    {"TypeAndEraseInTheMiddle", 2 * k64KiB, k64KiB, kHalf, 0, "x#", 50},
    {"TypeAWordThenEraseIt", 2 * k64KiB, k64KiB, kHalf, 0, "hello#####", 10},
    {"DeleteInTheMiddle", 2 * k64KiB, k64KiB, kHalf, 0, "~~~~~x<", 10},
    {"TypeWhileMoving", 2 * k64KiB, k64KiB, kHalf, 0, "ab<<c>>d#>#<~", 20},
    {"TypeAtTheStart", 2 * k64KiB, k64KiB, 0, 0, "#<x#x<#>~", 10},
    {"TypeAtTheEnd", 2 * k64KiB, k64KiB, -1, 0, "xy#~>$^$", 10},
    {"ZeroAndMarkerRefusedInTheMiddle", 2 * k64KiB, k64KiB, kHalf, 0, std::string("a\0\x08#", 4),
     5},
    {"LinesInTheMiddle", 2 * k64KiB, k64KiB, kHalf + 7, 61, "[]]<[>>\n]#[#{}^$]", 10},
    {"SingleLineKeysAcrossLines", 2 * k64KiB, k64KiB, kHalf + 7, 61, "{>}<{~}#", 5},
    // At the Max Size: a full text of 64 KiB.
    {"FullTypeInTheMiddleDropsTheLast", k64KiB, k64KiB, kHalf, 0, "xyz", 20},
    {"FullEraseAndTypeInTheMiddle", k64KiB, k64KiB, kHalf, 0, "#x~y<#z", 20},
    {"FullLastCharacterReplaced", k64KiB, k64KiB, -1, 0, "xy\n", 10},
    {"FullLastCharacterErasedThenRetyped", k64KiB, k64KiB, -1, 0, "#xy#x", 10},
    {"FullDeleteAtTheLastCharacter", k64KiB, k64KiB, -1, 0, "~x~x<~>x", 10},
    {"FullMovesKeepTheCaretRule", k64KiB, k64KiB, kHalf, 61, ">$>^$]$[<>>", 10},
    {"FullNewlineInTheMiddle", k64KiB, k64KiB, kHalf, 0, "\n\n#", 10},
    // One place, and two places, short of the Max Size.
    {"OnePlaceLeftAtTheEnd", k64KiB, k64KiB - 1, -1, 0, "\nx#\nyz#", 5},
    {"OnePlaceLeftInTheMiddle", k64KiB, k64KiB - 1, kHalf, 0, "x#xy##", 10},
    {"TwoPlacesLeftFillUp", k64KiB, k64KiB - 2, kHalf, 0, "abc###$ab##", 10},
    {"TwoPlacesLeftAtTheEnd", k64KiB, k64KiB - 2, -1, 0, "abc####", 5},
};
INSTANTIATE_TEST_SUITE_P(LongText, TextEntryLongEdit, testing::ValuesIn(kLongEditCases),
                         CaseName());

}  // namespace
