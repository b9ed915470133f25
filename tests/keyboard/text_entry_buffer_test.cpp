// Tests of the text buffer on its own. Contents are written as in the
// buffer's notes: the marker as '|', so "ab|c" is the text abc with the caret
// before c. Every buffer lives in storage of exactly M + 2 bytes followed by
// guard bytes, and every check also proves the guard untouched.
#include "blocks/keyboard/text_entry_buffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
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
    // The guard is checked first, by index into the vector, so an overrun is reported even when it
    // also spoiled the content. A write beyond the guard bytes is not seen here.
    for (size_t i = TextEntryBuffer::StorageSize(view.maxSize); i < bytes_.size(); ++i) {
      if (bytes_[i] != kGuard) return "<wrote past the storage>";
    }
    if (!view.IsWellFormed()) return "<not well formed>";
    std::string shown(view.Content());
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

}  // namespace
