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
// The heap puts both texts on 16-byte boundaries, and the buffer's moved
// characters sit one byte on from the string's, past its marker: at an even
// caret the string's can start on a line and the buffer's never can; at an
// odd caret the reverse. So one more row types at 64 neighbouring carets
// about the middle, in 64 texts of each kind, where each side's moved bytes
// start everywhere in a line; its figure is per edit.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// A text of `length` characters in storage, the caret at `caret`; whether
// it could be set up.
bool SetUpText(std::vector<char>& storage, TextEntryBuffer& text, int length, int caret) {
  storage.assign(TextEntryBuffer::StorageSize(RoomFor(length)), 0);
  text = TextEntryBuffer{storage.data(), RoomFor(length), 0};
  text.Load(SampleText(length));
  while (text.caret > caret) text.MoveLeft();
  return text.IsWellFormed() && text.Length() == length + 1 && text.caret == caret;
}

void BufferTyping(benchmark::State& state, int length, int caret) {
  std::vector<char> storage;
  TextEntryBuffer text;
  if (!SetUpText(storage, text, length, caret)) {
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
  std::string text = SampleText(length);
  text.reserve(static_cast<size_t>(RoomFor(length)));
  const auto at = static_cast<size_t>(caret);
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
