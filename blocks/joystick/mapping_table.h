// The message mapping table of the two mapper blocks, and the callback they
// share. The entry format itself (shared with the host's editing manager)
// lives in formats/mapping_entry.h.
#pragma once

#include <cstdint>

#include "formats/mapping_entry.h"

struct TQBehaviorContext;
class TQBehavior;

// A mapper instance's table, in place, and how many of its entries may be
// read (UsableMappingEntries of its count and buffer).
struct MappingTable {
  uint8_t* entries = nullptr;
  int count = 0;
};
MappingTable ReadMappingTable(TQBehavior* behavior);

// The callback of both mapper blocks: CB_LOAD re-registers every entry's name
// and stores the new identifier in the entry; CB_EDITED hands the block to the
// editing manager when the engine has one. Gives 0 for every code.
int MessageMapperCallback(const TQBehaviorContext& context);
