// Input String: the layout, the indices by which the block (input_string.cpp)
// and its tests address its pins and parameters, in the order its prototype
// declares them. Locals and settings share one index range: settings 0 to 4,
// then the block's own state. The block's steps are written once over a view
// of the instance, below; its callback and the upgrade of an instance from
// version 1.0 are in input_string.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "blocks/block_view.h"
#include "blocks/keyboard/text_entry_buffer.h"
#include "blocks/keyboard/text_entry_keys.h"
#include "engine/input_manager.h"

constexpr int IS_IN_ON = 0;
constexpr int IS_IN_OFF = 1;

constexpr int IS_OUT_ON = 0;
constexpr int IS_OUT_OFF = 1;
constexpr int IS_OUT_UPDATED_STRING = 2;

constexpr int IS_PIN_RESET_STRING = 0;
constexpr int IS_PIN_END_KEY = 1;

constexpr int IS_POUT_STRING = 0;
constexpr int IS_POUT_KEY = 1;

constexpr int IS_LOCAL_MAX_SIZE = 0;  // settings 0..4
constexpr int IS_LOCAL_KEYBOARD_REPETITION = 1;
constexpr int IS_LOCAL_MULTILINE = 2;
constexpr int IS_LOCAL_DISABLED_SECTIONS = 3;
constexpr int IS_LOCAL_USE_CARET = 4;
constexpr int IS_LOCAL_CARET = 5;   // k of the text buffer
constexpr int IS_LOCAL_TEXT = 6;    // the text buffer's storage, Max Size + 2 bytes
constexpr int IS_LOCAL_ACTIVE = 7;  // TRUE from "On" until "Off", create, reset or load
constexpr int IS_LOCAL_LEGACY = 8;  // present, TRUE, only on an instance upgraded from 1.0

// "On", "Off"; "On", "Off", "Updated String"; "Reset String" (held), "End
// Key"; "String" (held), "Key"; the five settings, the caret, the text (held)
// and the active mark.
inline constexpr TQBlockShape IS_SHAPE = TQMakeBlockShape(
    2, 3, {TQBlockShape::kHeld, sizeof(uint32_t)}, {TQBlockShape::kHeld, sizeof(uint32_t)},
    {sizeof(int32_t), sizeof(int32_t), sizeof(int32_t), sizeof(uint32_t), sizeof(int32_t),
     sizeof(int32_t), TQBlockShape::kHeld, sizeof(int32_t)});

constexpr int32_t IS_DEFAULT_MAX_SIZE = 512;

// A frame whose text the steps cannot edit as it lies (an instance from
// version 1.0, or a text whose storage is to be made again), on the
// instance's own calls: input_string.cpp.
int InputStringPreparedCall(const TQBehaviorContext& context);

// The steps' helpers, over a view of the instance (blocks/block_view.h).
namespace input_string {

// "Max Size" within what a text parameter can hold: at least 1, and small
// enough that Max Size + 2 bytes is a parameter size.
constexpr int32_t LARGEST_MAX_SIZE = INT32_MAX - 2;
constexpr int32_t ClampMaxSize(int32_t maxSize) {
  return maxSize < 1 ? 1 : (maxSize > LARGEST_MAX_SIZE ? LARGEST_MAX_SIZE : maxSize);
}

// Locals are read by their 4 bytes: the legacy mark lies past the prototype,
// where a save in another layout may hold a wider type. Non-zero is TRUE.
template <typename View>
[[gnu::always_inline]] inline bool LocalFlag(View& view, int index, bool start) {
  return view.ReadLocal(index, int32_t{start ? 1 : 0}) != 0;
}

template <typename View>
[[gnu::always_inline]] inline void WriteLocalInt(View& view, int index, int32_t value) {
  view.WriteLocal(index, value, sizeof(value));
}

// The text as local 6 holds it, viewed at the Max Size its storage was made
// for (2 bytes of every storage are the marker and the zero); whether it can
// be edited as it lies: well formed, and made for the Max Size the settings
// have. Only reads (and makes the text's bytes the instance's own).
template <typename View>
[[gnu::always_inline]] inline bool OpenReadyText(View& view, TextEntryBuffer& text) {
  if (view.LocalCount() <= IS_LOCAL_TEXT) return false;  // from version 1.0
  const int32_t maxSize = ClampMaxSize(view.ReadLocal(IS_LOCAL_MAX_SIZE, IS_DEFAULT_MAX_SIZE));
  auto* data = static_cast<char*>(view.LocalData(IS_LOCAL_TEXT));
  text = TextEntryBuffer{data, view.LocalDataSize(IS_LOCAL_TEXT) - 2,
                         view.ReadLocal(IS_LOCAL_CARET, int32_t{0})};
  return text.IsWellFormed() && text.maxSize == maxSize;
}

template <typename View>
[[gnu::always_inline]] inline int UpdateOutput(View& view) {
  // Only an upgraded instance has the legacy mark.
  if (view.LocalCount() <= IS_LOCAL_LEGACY) return IS_OUT_UPDATED_STRING;
  return LocalFlag(view, IS_LOCAL_LEGACY, false) ? IS_OUT_OFF : IS_OUT_UPDATED_STRING;
}

// "Reset String", read no further than its data: a string parameter written
// with raw bytes need not hold a zero. No data is an empty text.
template <typename View>
[[gnu::always_inline]] inline std::string_view ReadResetString(View& view) {
  const void* data = view.InData(IS_PIN_RESET_STRING);
  if (!data) return {};
  const int size = view.InDataSize(IS_PIN_RESET_STRING);
  if (size <= 0) return {};
  return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

// The plain text of more than kOnStack bytes, on the heap.
constexpr int32_t kOnStack = 1024;
template <typename View>
[[gnu::noinline]] void PublishPlainLarge(View& view, const TextEntryBuffer& text, int32_t size) {
  std::vector<char> plain(static_cast<size_t>(size));
  text.CopyPlainText(plain.data());
  view.WriteOutData(IS_POUT_STRING, plain.data(), size);
}

// The one allocation of a frame: the text without its caret. The plain text
// is made on the stack when it fits there, so typing allocates nothing.
template <typename View>
[[gnu::always_inline]] inline void PublishPlain(View& view, const TextEntryBuffer& text) {
  const int32_t size = text.Length();  // the characters and the zero
  if (size > kOnStack) [[unlikely]] {
    PublishPlainLarge(view, text, size);
    return;
  }
  char plain[kOnStack];
  text.CopyPlainText(plain);
  view.WriteOutData(IS_POUT_STRING, plain, size);
}

template <typename View>
[[gnu::always_inline]] inline void Publish(View& view, const TextEntryBuffer& text) {
  if (!LocalFlag(view, IS_LOCAL_USE_CARET, false)) {
    PublishPlain(view, text);
    return;
  }
  view.WriteOutData(IS_POUT_STRING, text.Content(), text.Length() + 1);
}

template <typename View>
[[gnu::always_inline]] inline int StopCapture(View& view, TQInputManager& input,
                                              const TextEntryBuffer& text) {
  if (LocalFlag(view, IS_LOCAL_KEYBOARD_REPETITION, true)) input.EnableKeyboardRepetition(false);
  if (LocalFlag(view, IS_LOCAL_ACTIVE, false)) {
    PublishPlain(view, text);
    WriteLocalInt(view, IS_LOCAL_ACTIVE, 0);
  }
  view.ClearInput(IS_IN_OFF);
  view.FireOutput(IS_OUT_OFF);
  return BR_DONE;
}

template <typename View>
[[gnu::always_inline]] inline int StartCapture(View& view, TQInputManager& input,
                                               TextEntryBuffer& text) {
  WriteLocalInt(view, IS_LOCAL_ACTIVE, 1);
  input.EnableKeyboardRepetition(LocalFlag(view, IS_LOCAL_KEYBOARD_REPETITION, true));
  view.ClearInput(IS_IN_ON);
  text.Load(ReadResetString(view));
  WriteLocalInt(view, IS_LOCAL_CARET, text.caret);
  Publish(view, text);
  view.FireOutput(IS_OUT_ON);
  return BR_AGAIN;  // keys are read from the next frame on
}

// Finishing by the end key leaves the active mark and keyboard repetition as
// they are; a later "Off" publishes the same text again.
template <typename View>
[[gnu::always_inline]] inline int FinishCapture(View& view, const TextEntryBuffer& text) {
  PublishPlain(view, text);
  WriteLocalInt(view, IS_LOCAL_CARET, text.caret);
  view.FireOutput(IS_OUT_OFF);
  return BR_DONE;
}

template <typename View>
[[gnu::always_inline]] inline int CaptureKeys(View& view, TQInputManager& input,
                                              TextEntryBuffer& text) {
  TextEntryKeys keys{LocalFlag(view, IS_LOCAL_MULTILINE, false),
                     view.ReadLocal(IS_LOCAL_DISABLED_SECTIONS, uint32_t{0}), nullptr};
  const uint32_t endKey = keys.multiline ? view.ReadIn(IS_PIN_END_KEY, uint32_t{0}) : 0;

  const int count = input.GetNumberOfKeysInBuffer();
  if (count < 1) return BR_AGAIN;
  keys.keyState = input.GetKeyboardState();
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    uint32_t key = 0;
    if (input.GetKeyFromBuffer(i, key) != TQ_KEY_PRESSED) continue;
    view.WriteOut(IS_POUT_KEY, key, sizeof(key));
    if (IsTextEntryEndKey(key, keys.multiline, endKey)) return FinishCapture(view, text);
    if (ApplyTextEntryKey(text, key, keys)) changed = true;
  }
  if (!changed) return BR_AGAIN;
  WriteLocalInt(view, IS_LOCAL_CARET, text.caret);
  Publish(view, text);
  view.FireOutput(UpdateOutput(view));
  return BR_AGAIN;
}

// A frame on a text that can be edited as it lies.
template <typename View>
[[gnu::always_inline]] inline int Frame(View& view, TextEntryBuffer& text) {
  TQInputManager* input = view.Input();
  if (!input) return BR_GENERIC_ERROR;
  if (view.IsInputActive(IS_IN_OFF)) return StopCapture(view, *input, text);
  if (view.IsInputActive(IS_IN_ON)) return StartCapture(view, *input, text);
  return CaptureKeys(view, *input, text);
}

}  // namespace input_string

// The block's steps, over a view of the instance (blocks/block_view.h). A
// text that cannot be edited as it lies is made ready on the instance's own
// calls, which may edit its layout.
template <typename View>
[[gnu::always_inline]] inline int InputStringSteps(View& view) {
  TextEntryBuffer text{nullptr, 0, 0};
  if (!input_string::OpenReadyText(view, text)) [[unlikely]]
    return view.Checked(InputStringPreparedCall);
  return input_string::Frame(view, text);
}
