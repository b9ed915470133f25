// Mapper bindings as a saved instance brings them: written straight into the
// table with no identifiers, then the load callback registers their names.
// Shared by the allocation proof and the benchmarks, which both want a mapper
// warmed the way a loaded composition warms it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "blocks/messages/mapping_table.h"
#include "engine/engine_interface.h"

// Each binding: a scan code or joystick command, and the message's name.
inline void LoadMapperBindings(TQBehavior* b,
                               const std::vector<std::pair<int32_t, const char*>>& bindings) {
  std::vector<uint8_t> table(bindings.size() * MAPPING_ENTRY_SIZE);
  for (size_t i = 0; i < bindings.size(); ++i) {
    WriteMappingEntry(table.data(), static_cast<int>(i), bindings[i].first, -1, bindings[i].second);
  }
  b->SetLocalParameterValue(MAPPER_TABLE_LOCAL, table.data(), static_cast<int>(table.size()));
  const int count = static_cast<int>(bindings.size());
  b->SetLocalParameterValue(MAPPER_COUNT_LOCAL, &count);
  b->CallCallback(CB_LOAD);
}
