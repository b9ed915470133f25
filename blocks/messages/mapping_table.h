// What the two mapper blocks (Joystick Mapper, Keyboard Mapper) share: the
// table in place, the steps a frame starts with, the sending of the entries
// that hold, and the callback. The entry format itself (shared with the host's
// editing manager) lives in formats/mapping_entry.h.
#pragma once

#include <cstdint>

#include "blocks/block_common.h"
#include "engine/block_interface.h"
#include "engine/input_manager.h"
#include "formats/mapping_entry.h"

// A mapper instance's table, in place, and how many of its entries may be
// read (UsableMappingEntries of its count and buffer).
struct MappingTable {
  uint8_t* entries = nullptr;
  int count = 0;
};

// Inline, as the frame's opening below that reads it: both run every frame.
inline MappingTable ReadMappingTable(TQBehavior* behavior) {
  auto* entries =
      static_cast<uint8_t*>(behavior->GetLocalParameterWriteDataPtr(MAPPER_TABLE_LOCAL));
  const int size = behavior->GetLocalParameterDataSize(MAPPER_TABLE_LOCAL);
  const int count = ReadLocal<int32_t>(behavior, MAPPER_COUNT_LOCAL, 0);
  return MappingTable{entries, UsableMappingEntries(count, entries, size)};
}

// Where the steps both mappers start a frame with leave it: "Off" stops the
// block (BR_DONE); "On" is cleared; a missing owner or target is
// BR_OWNER_ERROR; a missing input manager BR_GENERIC_ERROR, with its console
// line. When the frame goes on it holds the owner (the sender), the target
// (the receiver), the input manager and the table.
struct MapperFrame {
  bool goesOn = false;
  int result = BR_DONE;  // the frame's result when it does not go on
  TQObject* owner = nullptr;
  TQObject* target = nullptr;
  TQInputManager* input = nullptr;
  MappingTable table;
};

inline MapperFrame StartMapperFrame(const TQBehaviorContext& context, int inOn, int inOff) {
  MapperFrame frame;
  TQBehavior* behavior = context.Behavior;
  if (ConsumeInput(behavior, inOff)) return frame;
  ConsumeInput(behavior, inOn);
  frame.result = BR_OWNER_ERROR;
  frame.owner = behavior->GetOwner();
  if (!frame.owner) return frame;
  frame.target = behavior->GetTarget();
  if (!frame.target) return frame;
  frame.result = BR_GENERIC_ERROR;
  frame.input = FetchInputManager(context);
  if (!frame.input) return frame;
  frame.table = ReadMappingTable(behavior);
  frame.goesOn = true;
  return frame;
}

// Sends the message of every entry whose command holds (holds(command) is
// true) to the target, the owner being the sender. Entries are judged one by
// one in table order, so two entries on one command both send.
template <typename CommandHolds>
void SendHeldMappings(const TQBehaviorContext& context, const MapperFrame& frame,
                      CommandHolds holds) {
  TQMessageManager* messages = context.MessageManager;
  for (int i = 0; i < frame.table.count; ++i) {
    if (holds(MappingCommand(frame.table.entries, i))) {
      messages->SendMessageSingle(MappingMessage(frame.table.entries, i), frame.target,
                                  frame.owner);
    }
  }
}

// The callback of both mappers, MessageMapperCallback, is declared in
// blocks/blocks.h with the other functions handed to the engine.
