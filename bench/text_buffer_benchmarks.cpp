// TextEntryBuffer typing into a 512-character and a 64 KiB text, at its end
// and in its middle, beside std::string doing the same edit with insert and
// erase.
//
// One operation is one key typed and then erased again (InsertChar then
// EraseBackward; insert then erase), so the text is the same before every
// operation and the figures do not drift as it would grow. Typing at the end
// is also measured on a 64-character text: the buffer's cost there must not
// depend on the length of the text before the caret.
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

void BufferTyping(benchmark::State& state, int length, int caret) {
  std::vector<char> storage(TextEntryBuffer::StorageSize(RoomFor(length)));
  TextEntryBuffer text{storage.data(), RoomFor(length), 0};
  text.Load(SampleText(length));
  while (text.caret > caret) text.MoveLeft();
  if (!text.IsWellFormed() || text.Length() != length + 1 || text.caret != caret) {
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
  return true;
}();

}  // namespace
