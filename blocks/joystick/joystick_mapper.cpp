// Joystick Mapper: messages of the user's choice bound to joystick commands.
//
// The block holds a mapping table (format in formats/mapping_entry.h; what
// both mappers share in blocks/messages/mapping_table.h) whose command codes
// are joystick commands: 1008 up, 1009 down, 1010 left, 1011 right, and every
// other code a button. While the block runs, every frame each entry whose
// command holds sends its message to the target, the owner being the sender.
// Entries are judged one by one in table order, so two entries on one command
// both send. The bindings themselves are written by the host's editing
// component.
//
// A missing joystick is reported each frame but does not stop the block: the
// bindings are judged on what the input manager reports for that number.
// Only whole entries inside the table's buffer are used, whatever the count
// says.
#include "blocks/joystick/joystick_mapper.h"

#include <cstdint>

#include "blocks/block_common.h"
#include "blocks/blocks.h"
#include "blocks/joystick/joystick_direction.h"
#include "blocks/messages/mapping_table.h"

TQObjectDeclaration* CreateJoystickMapperDeclaration() {
  return CreateBlockDeclaration({"Joystick Mapper", "Binds specific messages to joystick commands.",
                                 "Controllers/Joystick", TQGUID(0x03ED1BEA, 0x25692ECC), 0x00010000,
                                 CreateJoystickMapperPrototype});
}

// Layout: joystick_mapper.h.
constexpr uint32_t JM_BEHAVIOR_FLAGS = 0x000D0000;

int CreateJoystickMapperPrototype(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Joystick Mapper");
  if (!proto) return TQ_PROTOTYPE_NOT_CREATED;
  proto->DeclareInput("On");
  proto->DeclareInput("Off");
  proto->DeclareInParameter("Joystick Number", PTYPE_INT, "0");
  proto->DeclareOutParameter("Analog Position", PTYPE_VECTOR, "0,0,0");
  proto->DeclareLocalParameter(nullptr, PTYPE_VOIDBUF, nullptr);
  proto->DeclareLocalParameter(nullptr, PTYPE_INT, "0");
  proto->DeclareSetting("Axis Sensitivity", PTYPE_VECTOR, "0.5,0.5,0.5");
  proto->SetFlags(TQ_PROTOTYPE_FLAGS);
  proto->SetBehaviorFlags(JM_BEHAVIOR_FLAGS);
  proto->SetFunction(JoystickMapper);
  proto->SetBehaviorCallbackFct(MessageMapperCallback, 0xFFFFFFFF, nullptr);
  *out = proto;
  return 0;
}

int JoystickMapper(const TQBehaviorContext& context) {
  return TQRunBlock<JM_SHAPE>(context, [](auto& view) { return JoystickMapperSteps(view); });
}
