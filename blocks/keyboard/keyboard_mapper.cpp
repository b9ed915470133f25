// Keyboard Mapper: messages of the user's choice bound to keyboard keys.
//
// The block holds the mapping table that it shares with the Joystick Mapper
// (what both share in blocks/messages/mapping_table.h), with keyboard scan
// codes as command codes. While it runs, every frame each entry whose key is
// held sends its message to the target, the owner being the sender; entries
// are judged one by one in table order, so two entries on one key both send.
// The bindings themselves are written by the host's editing component.
//
// Bounds: the key state has 256 bytes, so an entry whose code lies outside
// 0..255 never holds; and only the whole entries inside the table's buffer are
// used, whatever the count says.
#include "blocks/keyboard/keyboard_mapper.h"

#include <cstdint>

#include "blocks/block_common.h"
#include "blocks/blocks.h"
#include "blocks/messages/mapping_table.h"

TQObjectDeclaration* CreateKeyboardMapperDeclaration() {
  return CreateBlockDeclaration({"Keyboard Mapper", "Binds specific messages to keyboard keys.",
                                 "Controllers/Keyboard", TQGUID(0x053B2BDE, 0x2F8F1D74), 0x00010000,
                                 CreateKeyboardMapperPrototype});
}

// Layout: keyboard_mapper.h.
constexpr uint32_t KM_BEHAVIOR_FLAGS = 0x000D0000;

int CreateKeyboardMapperPrototype(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Keyboard Mapper");
  if (!proto) return TQ_PROTOTYPE_NOT_CREATED;
  proto->DeclareInput("On");
  proto->DeclareInput("Off");
  proto->DeclareLocalParameter(nullptr, PTYPE_VOIDBUF, nullptr);
  proto->DeclareLocalParameter(nullptr, PTYPE_INT, "0");
  proto->SetFlags(TQ_PROTOTYPE_FLAGS);
  proto->SetFunction(KeyboardMapper);
  proto->SetBehaviorFlags(KM_BEHAVIOR_FLAGS);
  proto->SetBehaviorCallbackFct(MessageMapperCallback, 0xFFFFFFFF, nullptr);
  *out = proto;
  return 0;
}

int KeyboardMapper(const TQBehaviorContext& context) {
  return TQRunBlock<KM_SHAPE>(context, [](auto& view) { return KeyboardMapperSteps(view); });
}
