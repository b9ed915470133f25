// Joystick Mapper: the layout, the indices by which the block (joystick_mapper.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
// The two first locals sit where MessageMapperCallback expects them.
#pragma once

#include "formats/mapping_entry.h"

constexpr int JM_IN_ON = 0;
constexpr int JM_IN_OFF = 1;
constexpr int JM_PIN_JOYSTICK = 0;                  // "Joystick Number"
constexpr int JM_POUT_POSITION = 0;                 // "Analog Position"
constexpr int JM_LOCAL_TABLE = MAPPER_TABLE_LOCAL;  // the mapping entries
constexpr int JM_LOCAL_COUNT = MAPPER_COUNT_LOCAL;  // the number of entries
constexpr int JM_SET_SENSITIVITY = 2;               // "Axis Sensitivity"
