// Fuzz target of the saved-instance loader: any text read as a saved
// instance, and, when it reads, loaded into a fresh instance of the block it
// names and run for a few frames.
//
// A saved instance is outside input (a file a user or an older version
// wrote): its pins, parameter types and raw data may be anything. Reading it
// must fail cleanly or give a record; loading a record must give an instance
// that its block can run, call back and save again without touching memory
// it does not own, and give back every scratch buffer.
//
// Input: the saved form's text. The seed corpus holds the saved form of a
// fresh instance of each block, so mutations keep the declaration's
// identifier and reach the load.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_rig.h"

namespace {

constexpr int kFrames = 3;

constexpr TQGUID INPUT_STRING{0x693E7E4B, 0x100104C4};
constexpr int32_t kLargestMaxSize = 1 << 16;

// Input String sizes its text by its "Max Size" setting (local 0), as it is
// meant to: a saved Max Size of a billion takes a gigabyte, which says
// nothing about the loader but stops the fuzzer for memory. Larger values are
// brought down to a size that still spans many pages.
void BoundMaxSize(TQSavedBehavior& saved) {
  if (!(saved.declaration == INPUT_STRING) || saved.locals.empty()) return;
  std::vector<uint8_t>& data = saved.locals[0].data;
  if (data.size() < sizeof(int32_t)) return;
  int32_t maxSize = 0;
  std::memcpy(&maxSize, data.data(), sizeof maxSize);
  if (maxSize > kLargestMaxSize) std::memcpy(data.data(), &kLargestMaxSize, sizeof maxSize);
}

void RunLoaded(FuzzRig& rig, TQBehavior* b, const std::string& text) {
  // The device state of the frames comes from the text itself, so each
  // mutation also varies what the instance sees.
  FuzzInput in(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // The first input starts the block ("On", "In"); the saved pin flags may
  // activate any other.
  b->ActivateInput(0, 1);
  for (int frame = 0; frame < kFrames; ++frame) {
    rig.DriveDevice(in);
    rig.ctx.RunFrame(16.0f);
    CheckScratchReturned();
  }
  for (uint32_t code : {CB_EDITED, CB_SETTINGS_EDITED, CB_RESET}) {
    b->CallCallback(code);
    CheckScratchReturned();
  }
  rig.ctx.RunFrame(16.0f);
  // What was loaded saves again and reads back.
  TQSavedBehavior again;
  std::string error;
  if (!TQSavedBehaviorFromText(TQSavedBehaviorToText(rig.ctx.SaveBehavior(b)), "again", again,
                               error)) {
    FuzzFail("a saved instance does not read back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TQSavedBehavior saved;
  std::string error;
  if (!TQSavedBehaviorFromText(text, "fuzz", saved, error)) {
    if (error.empty()) FuzzFail("a text that does not read gave no error");
    return 0;
  }
  FuzzRig rig;
  TQObjectDeclaration* declaration = rig.Find(saved.declaration);
  if (!declaration) return 0;
  BoundMaxSize(saved);
  TQBehavior* b = rig.Make(declaration);
  if (!b) FuzzFail("no instance of a declared block");
  if (rig.ctx.LoadBehavior(b, saved, &error) != TQ_OK) FuzzFail("a matching load was refused");
  CheckScratchReturned();
  RunLoaded(rig, b, text);
  return 0;
}
