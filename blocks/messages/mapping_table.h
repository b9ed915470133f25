// What the two mapper blocks (Joystick Mapper, Keyboard Mapper) share: the
// table in place, the steps a frame starts with, the sending of the entries
// that hold, and the callback. The entry format itself (shared with the host's
// editing manager) lives in formats/mapping_entry.h.
#pragma once

#include <cstdint>

#include "blocks/block_common.h"
#include "blocks/block_view.h"
#include "engine/block_interface.h"
#include "engine/input_manager.h"
#include "formats/mapping_entry.h"

// A mapper instance's table, in place, and how many of its entries may be
// read (UsableMappingEntries of its count and buffer).
struct MappingTable {
  uint8_t* entries = nullptr;
  int count = 0;
};

// The table over a view of the instance (blocks/block_view.h): its bytes in
// place, read every frame.
template <typename View>
[[gnu::always_inline]] inline MappingTable ReadMappingTable(View& view) {
  auto* entries = static_cast<uint8_t*>(view.LocalData(MAPPER_TABLE_LOCAL));
  const int size = view.LocalDataSize(MAPPER_TABLE_LOCAL);
  const int count = view.ReadLocal(MAPPER_COUNT_LOCAL, int32_t{0});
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

template <typename View>
[[gnu::always_inline]] inline MapperFrame StartMapperFrame(View& view, int inOn, int inOff) {
  MapperFrame frame;
  if (ConsumeInput(view, inOff)) return frame;
  ConsumeInput(view, inOn);
  frame.result = BR_OWNER_ERROR;
  frame.owner = view.Owner();
  if (!frame.owner) return frame;
  frame.target = view.Target();
  if (!frame.target) return frame;
  frame.result = BR_GENERIC_ERROR;
  frame.input = view.Input();
  if (!frame.input) return frame;
  frame.table = ReadMappingTable(view);
  frame.goesOn = true;
  return frame;
}

// Sends the message of every entry whose command holds (holds(command) is
// true) to the target, the owner being the sender. Entries are judged one by
// one in table order, so two entries on one command both send.
template <typename View, typename CommandHolds>
[[gnu::always_inline]] inline void SendHeldMappings(View& view, const MapperFrame& frame,
                                                    CommandHolds holds) {
  for (int i = 0; i < frame.table.count; ++i) {
    if (holds(MappingCommand(frame.table.entries, i)))
      view.Send(MappingMessage(frame.table.entries, i), frame.target, frame.owner);
  }
}

// The callback of both mappers, MessageMapperCallback, is declared in
// blocks/blocks.h with the other functions handed to the engine.
