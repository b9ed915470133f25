// What the Joystick Mapper and the Keyboard Mapper share: the table reader,
// the opening of a frame and the callback.
//
// The entry format and its bounded readers live in formats/mapping_entry.h. Only the
// name of an entry lasts from one run to the next; its identifier is the
// message manager's number of the moment, so loading an instance registers
// every name again and writes the new identifier back into the table, in
// place. Editing the bindings is the host's editing manager's work: the block
// hands itself over and does nothing else.
#include "blocks/messages/mapping_table.h"

#include <cstdint>

#include "blocks/block_common.h"
#include "blocks/block_view.h"
#include "blocks/blocks.h"
#include "engine/block_interface.h"

namespace {

void RegisterMappingNames(const TQBehaviorContext& context) {
  TQCheckedView view(context);
  const MappingTable table = ReadMappingTable(view);
  TQMessageManager* messages = context.MessageManager;
  char name[MAPPING_NAME_SIZE + 1];
  for (int i = 0; i < table.count; ++i) {
    MappingName(table.entries, i, name);
    SetMappingMessage(table.entries, i, messages->AddMessageType(name));
  }
}

void HandToEditor(const TQBehaviorContext& context) {
  auto* editor =
      static_cast<TQEditorManager*>(context.Context->GetManagerByGuid(EDITOR_MANAGER_GUID));
  if (editor) editor->EditBehavior(context.Behavior, 0);
}

}  // namespace

int MessageMapperCallback(const TQBehaviorContext& context) {
  switch (context.CallbackMessage) {
    case CB_LOAD:
      RegisterMappingNames(context);
      break;
    case CB_EDITED:
      HandToEditor(context);
      break;
    default:
      break;
  }
  return 0;
}
