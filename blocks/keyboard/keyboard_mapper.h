// Keyboard Mapper: the layout, the indices by which the block (keyboard_mapper.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
// The two locals sit where MessageMapperCallback expects them.
#pragma once

#include <cstdint>

#include "blocks/block_view.h"
#include "blocks/messages/mapping_table.h"
#include "formats/mapping_entry.h"

constexpr int KM_IN_ON = 0;
constexpr int KM_IN_OFF = 1;
constexpr int KM_LOCAL_TABLE = MAPPER_TABLE_LOCAL;  // the mapping entries
constexpr int KM_LOCAL_COUNT = MAPPER_COUNT_LOCAL;  // the number of entries

// "On", "Off", the table (held) and its count.
inline constexpr TQBlockShape KM_SHAPE =
    TQMakeBlockShape(2, 0, {}, {}, {TQBlockShape::kHeld, sizeof(int32_t)});

constexpr int KM_KEY_STATE_SIZE = 256;

// A key code names a byte of the key state only inside 0..255.
inline bool IsKeyHeld(const unsigned char* keys, int32_t code) {
  return code >= 0 && code < KM_KEY_STATE_SIZE && keys[code] != 0;
}

// The block's steps, over a view of the instance (blocks/block_view.h).
template <typename View>
[[gnu::always_inline]] inline int KeyboardMapperSteps(View& view) {
  const MapperFrame frame = StartMapperFrame(view, KM_IN_ON, KM_IN_OFF);
  if (!frame.goesOn) return frame.result;

  const unsigned char* keys = frame.input->GetKeyboardState();
  SendHeldMappings(view, frame, [keys](int32_t command) { return IsKeyHeld(keys, command); });
  return BR_AGAIN;
}
