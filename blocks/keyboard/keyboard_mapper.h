// Keyboard Mapper: the layout, the indices by which the block (keyboard_mapper.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
// The two locals sit where MessageMapperCallback expects them.
#pragma once

#include "formats/mapping_entry.h"

constexpr int KM_IN_ON = 0;
constexpr int KM_IN_OFF = 1;
constexpr int KM_LOCAL_TABLE = MAPPER_TABLE_LOCAL;  // the mapping entries
constexpr int KM_LOCAL_COUNT = MAPPER_COUNT_LOCAL;  // the number of entries
