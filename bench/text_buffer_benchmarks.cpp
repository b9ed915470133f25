// TextEntryBuffer typing into a 512-character and a 64 KiB text, at its end
// and in its middle, beside std::string doing the same edit with insert and
// erase.
//
// One operation is one key typed and then erased again (InsertChar then
// EraseBackward; insert then erase), so the text is the same before every
// operation and the figures do not drift as it would grow. Typing at the end
// is also measured on a 64-character text: the buffer's cost there must not
// depend on the length of the text before the caret.
//
// In the middle of 512 characters one edit moves 256 bytes, 8 vector loads
// and stores, and what they cost depends on where in a cache line they start.
// So each row of one caret puts both texts where the bytes that an edit moves
// start on a cache line: the string's (a std::pmr::string, whose bytes go
// where its resource gives them, and whose insert and erase are the string's
// own) from the caret on, the buffer's from one byte past the caret, after
// its marker. Left to the heap, which puts either on any 16-byte boundary,
// the row read the buffer 1.05x in one run and 1.27x in the next. One more
// row types at 64 neighbouring carets about the middle, in 64 texts of each
// kind on the heap, where each side's moved bytes start everywhere in a
// line; its figure is per edit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <vector>

#include "bench/bench_rig.h"
#include "blocks/keyboard/text_entry_buffer.h"

namespace {

// Room to type: the text is never full.
constexpr int32_t RoomFor(int length) { return std::max(1024, 2 * length); }

std::string SampleText(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

// A text of `length` characters in bytes (StorageSize of RoomFor(length)),
// the caret at `caret`; whether it could be set up.
bool SetUpText(char* bytes, TextEntryBuffer& text, int length, int caret) {
  text = TextEntryBuffer{bytes, RoomFor(length), 0};
  text.Load(SampleText(length));
  while (text.caret > caret) text.MoveLeft();
  return text.IsWellFormed() && text.Length() == length + 1 && text.caret == caret;
}

bool SetUpText(std::vector<char>& storage, TextEntryBuffer& text, int length, int caret) {
  storage.assign(TextEntryBuffer::StorageSize(RoomFor(length)), 0);
  return SetUpText(storage.data(), text, length, caret);
}

constexpr size_t kLine = 64;

// Bytes of `size` in which byte `at` starts a cache line.
class LineArena {
 public:
  LineArena(size_t size, size_t at) : bytes_(size + 2 * kLine) {
    const auto start = reinterpret_cast<uintptr_t>(bytes_.data()) + at;
    start_ = bytes_.data() + ((kLine - start % kLine) % kLine);
  }
  char* data() { return start_; }
  size_t size() const { return bytes_.size() - static_cast<size_t>(start_ - bytes_.data()); }

 private:
  std::vector<char> bytes_;
  char* start_;
};

void BufferTyping(benchmark::State& state, int length, int caret) {
  // The characters after the caret start a line: the marker ends the one
  // before.
  LineArena arena(TextEntryBuffer::StorageSize(RoomFor(length)), static_cast<size_t>(caret) + 1);
  TextEntryBuffer text;
  if (!SetUpText(arena.data(), text, length, caret)) {
    state.SkipWithError("the text could not be set up");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.InsertChar('x'));
    benchmark::DoNotOptimize(text.EraseBackward());
    benchmark::ClobberMemory();
  }
}

void StringTyping(benchmark::State& state, int length, int caret) {
  // The string's one allocation (its room) starts the resource's bytes, so
  // the characters from the caret on start a line.
  const auto at = static_cast<size_t>(caret);
  LineArena arena(static_cast<size_t>(RoomFor(length)) + 1, at);
  std::pmr::monotonic_buffer_resource resource(arena.data(), arena.size(),
                                               std::pmr::null_memory_resource());
  std::pmr::string text(&resource);
  text.reserve(static_cast<size_t>(RoomFor(length)));
  text = SampleText(length);
  if (text.data() != arena.data()) {
    state.SkipWithError("the string's bytes are not where they were put");
    return;
  }
  for (auto _ : state) {
    text.insert(at, 1, 'x');
    text.erase(at, 1);
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
}

// The 64-caret row: text i has its caret at caret - 32 + i.
constexpr int kCarets = 64;

void BufferTypingAround(benchmark::State& state, int length, int caret) {
  std::vector<std::vector<char>> storage(kCarets);
  std::vector<TextEntryBuffer> texts(kCarets);
  for (int i = 0; i < kCarets; ++i) {
    if (!SetUpText(storage[i], texts[i], length, caret - kCarets / 2 + i)) {
      state.SkipWithError("the texts could not be set up");
      return;
    }
  }
  for (auto _ : state) {
    for (TextEntryBuffer& text : texts) {
      benchmark::DoNotOptimize(text.InsertChar('x'));
      benchmark::DoNotOptimize(text.EraseBackward());
      benchmark::ClobberMemory();
    }
  }
  state.counters[kItemsCounter] = kCarets;
}

void StringTypingAround(benchmark::State& state, int length, int caret) {
  std::vector<std::string> texts(kCarets, SampleText(length));
  for (std::string& text : texts) text.reserve(static_cast<size_t>(RoomFor(length)));
  for (auto _ : state) {
    auto at = static_cast<size_t>(caret - kCarets / 2);
    for (std::string& text : texts) {
      text.insert(at, 1, 'x');
      text.erase(at, 1);
      benchmark::DoNotOptimize(text.data());
      benchmark::ClobberMemory();
      ++at;
    }
  }
  state.counters[kItemsCounter] = kCarets;
}

struct TypingCase {
  const char* name;
  int length;
  int caret;
};

const TypingCase kTypingCases[] = {
    {"Text entry, type+erase at the end of 512", 512, 512},
    {"Text entry, type+erase in the middle of 512", 512, 256},
    {"Text entry, type+erase at the end of 64", 64, 64},
    {"Text entry, type+erase at the end of 64 KiB", 65536, 65536},
    {"Text entry, type+erase in the middle of 64 KiB", 65536, 32768},
};

[[maybe_unused]] const bool kRegistered = [] {
  for (const TypingCase& c : kTypingCases) {
    FastestOfTen(RegisterRow(std::string(c.name) + kBlockSuffix, BufferTyping, c.length, c.caret));
    FastestOfTen(
        RegisterRow(std::string(c.name) + kBaselineSuffix, StringTyping, c.length, c.caret));
  }
  const std::string around = "Text entry, 64 carets in the middle of 512";
  FastestOfTen(RegisterRow(around + kBlockSuffix, BufferTypingAround, 512, 256));
  FastestOfTen(RegisterRow(around + kBaselineSuffix, StringTypingAround, 512, 256));
  return true;
}();

}  // namespace
