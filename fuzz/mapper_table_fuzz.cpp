// Fuzz target of the mapping table that the Joystick Mapper and the Keyboard
// Mapper share: arbitrary table bytes and an arbitrary count, loaded through
// MessageMapperCallback, then both behavior functions run over them.
//
// The table is outside input twice over: the host's editing component writes
// it and saved instances bring it back byte for byte. Whatever the bytes and
// the count, the callback and the blocks may read only whole entries inside
// the buffer and names within their 32 bytes; the address sanitizer sees any
// byte past the buffer, since the engine keeps it in a vector of exactly its
// size.
//
// Input layout:
//   bytes 0-3   the count (int32, little-endian), any value
//   byte 4      table length in bytes (0-255; 255 takes the rest of the input)
//   then        the table bytes, then device changes for the frames
#include <cstddef>
#include <cstdint>

#include "blocks/messages/mapping_table.h"
#include "fuzz/fuzz_rig.h"

namespace {

constexpr TQGUID JOYSTICK_MAPPER{0x03ED1BEA, 0x25692ECC};
constexpr TQGUID KEYBOARD_MAPPER{0x053B2BDE, 0x2F8F1D74};
constexpr int kFrames = 3;

void LoadTable(TQBehavior* b, std::string_view table, int32_t count) {
  // A zero-length write still leaves a valid (empty) buffer behind.
  const char empty = 0;
  b->SetLocalParameterValue(MAPPER_TABLE_LOCAL, table.empty() ? &empty : table.data(),
                            static_cast<int>(table.size()));
  b->SetLocalParameterValue(MAPPER_COUNT_LOCAL, &count, sizeof count);
  b->CallCallback(CB_LOAD);
  CheckScratchReturned();
}

// The identifiers the load wrote back are the message manager's: each is a
// registered type, so every message the blocks send is one the engine knows.
void CheckIdentifiers(FuzzRig& rig, TQBehavior* b, int32_t count) {
  TQParameterLocal* table = b->GetLocalParameter(MAPPER_TABLE_LOCAL);
  const auto* bytes = static_cast<const uint8_t*>(table->GetReadDataPtr());
  const int entries = UsableMappingEntries(count, bytes, table->GetOwnDataSize());
  TQMessageManager* messages = rig.ctx.GetMessageManager();
  for (int i = 0; i < entries; ++i) {
    if (!messages->GetMessageTypeName(MappingMessage(bytes, i))) {
      FuzzFail("an entry's identifier is not a registered message type");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int32_t count = in.Int32();
  const uint8_t length = in.Byte();
  const std::string_view table = in.Bytes(length == 255 ? in.Left() : length);

  FuzzRig rig;
  TQBehavior* mappers[] = {rig.Make(rig.Find(JOYSTICK_MAPPER)),
                           rig.Make(rig.Find(KEYBOARD_MAPPER))};
  for (TQBehavior* b : mappers) {
    if (!b) FuzzFail("no mapper instance");
    LoadTable(b, table, count);
    CheckIdentifiers(rig, b, count);
    b->ActivateInput(0, 1);
  }
  for (int frame = 0; frame < kFrames; ++frame) {
    rig.DriveDevice(in);
    rig.ctx.RunFrame(16.0f);
    CheckScratchReturned();
  }
  // The behavior functions called directly as well, on the last snapshot.
  TQBehaviorContext call;
  call.Context = &rig.ctx;
  call.MessageManager = rig.ctx.GetMessageManager();
  call.Behavior = mappers[0];
  JoystickMapper(call);
  call.Behavior = mappers[1];
  KeyboardMapper(call);
  for (TQBehavior* b : mappers) b->CallCallback(CB_EDITED);  // no editing manager: nothing
  CheckScratchReturned();
  return 0;
}
