// Fuzz target of Input String: arbitrary streams of key events, interleaved
// with settings edits, starts, stops, resets and a save and load, through the
// engine as a host would drive the block.
//
// Whatever the order, every frame must leave the text the block keeps
// well-formed for its Max Size (the invariants of text_entry_buffer.h), the
// published "String" zero-terminated inside its data, and every scratch
// buffer given back. The text lives in a parameter vector of exactly its
// size, so the address sanitizer sees any edit that reaches past it.
//
// Input: a sequence of operations, one byte each (see Perform), some
// followed by argument bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "blocks/keyboard/input_string.h"
#include "blocks/keyboard/text_entry_buffer.h"
#include "fuzz/fuzz_rig.h"

namespace {

constexpr TQGUID INPUT_STRING{0x693E7E4B, 0x100104C4};
constexpr int kLargestMaxSize = 4096;  // larger sizes add nothing but memory
constexpr int kMaxOperations = 512;

int32_t ReadInt(TQBehavior* b, int local, int32_t start) {
  int32_t value = start;
  b->GetLocalParameterValue(local, &value);
  return value;
}

void CheckText(TQBehavior* b) {
  TQParameterLocal* text = b->GetLocalParameter(IS_LOCAL_TEXT);
  if (!text) return;  // before the first frame of an instance without it
  int32_t maxSize = ReadInt(b, IS_LOCAL_MAX_SIZE, 512);
  if (maxSize < 1) maxSize = 1;
  if (static_cast<size_t>(text->GetOwnDataSize()) != TextEntryBuffer::StorageSize(maxSize)) {
    return;  // not yet sized for an edit made without its callback; the next frame resizes
  }
  const TextEntryBuffer view{static_cast<char*>(text->GetWriteDataPtr()), maxSize,
                             ReadInt(b, IS_LOCAL_CARET, 0)};
  if (!view.IsWellFormed()) FuzzFail("the kept text is not well-formed after a frame");
}

void CheckPublished(TQBehavior* b) {
  TQParameterOut* out = b->GetOutputParameter(IS_POUT_STRING);
  const int size = out->GetDataSize();
  if (size == 0) return;  // nothing published yet
  const auto* bytes = static_cast<const char*>(out->GetReadDataPtr());
  if (!std::memchr(bytes, 0, static_cast<size_t>(size))) FuzzFail("\"String\" without its zero");
}

void EditSetting(FuzzInput& in, TQBehavior* b) {
  const int setting = in.Byte() % 5;
  int32_t value = 0;
  if (setting == IS_LOCAL_MAX_SIZE) {
    value = static_cast<int16_t>(in.Byte() | in.Byte() << 8) % (kLargestMaxSize + 1);
  } else {
    value = in.Byte() % 4;
  }
  b->SetLocalParameterValue(setting, &value, sizeof value);
  if (in.Byte() & 1) b->CallCallback(CB_SETTINGS_EDITED);  // or left for the frame to find
}

void SaveAndLoad(FuzzRig& rig, TQBehavior* b) {
  std::string error;
  const TQSavedBehavior saved = rig.ctx.SaveBehavior(b);
  if (rig.ctx.LoadBehavior(b, saved, &error) != TQ_OK) FuzzFail("a saved instance does not load");
}

// One operation; false at the end of the input.
bool Perform(FuzzInput& in, FuzzRig& rig, TQBehavior* b) {
  if (in.AtEnd()) return false;
  const uint8_t op = in.Byte();
  switch (op % 12) {
    case 0:
    case 1:
    case 2:
      rig.device.PressKey(in.Byte());
      break;
    case 3:
      rig.device.ReleaseKey(in.Byte());
      break;
    case 4:
    case 5:
      rig.ctx.RunFrame(static_cast<float>(in.Byte()) * 4.0f);
      CheckScratchReturned();
      CheckText(b);
      CheckPublished(b);
      break;
    case 6:
      b->ActivateInput(op & 0x10 ? IS_IN_OFF : IS_IN_ON, 1);
      break;
    case 7:
      EditSetting(in, b);
      break;
    case 8: {
      const std::string text(in.Bytes(in.Byte()));
      b->GetInputParameter(IS_PIN_RESET_STRING)
          ->SetValue(text.data(), static_cast<int>(text.size()));
      break;
    }
    case 9: {
      const uint32_t key = in.Byte();
      b->SetInputParameterValue(IS_PIN_END_KEY, &key);
      break;
    }
    case 10:
      b->CallCallback(op & 0x10 ? CB_RESET : CB_EDITED);
      CheckScratchReturned();
      break;
    case 11:
      SaveAndLoad(rig, b);
      break;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  FuzzRig rig;
  // Read one after the other: the order of arguments' evaluation is unspecified.
  const auto delay = static_cast<float>(in.Byte());
  const float interval = static_cast<float>(in.Byte()) + 1.0f;
  rig.ctx.GetInputManager()->SetRepetitionTiming(delay, interval);
  TQBehavior* b = rig.Make(rig.Find(INPUT_STRING));
  if (!b) FuzzFail("no Input String instance");
  const int32_t useCaret = in.Byte() & 1;
  b->SetLocalParameterValue(IS_LOCAL_USE_CARET, &useCaret, sizeof useCaret);
  for (int i = 0; i < kMaxOperations && Perform(in, rig, b); ++i) {
  }
  rig.ctx.RunFrame(16.0f);
  CheckScratchReturned();
  CheckText(b);
  CheckPublished(b);
  return 0;
}
