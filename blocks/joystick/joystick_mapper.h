// Joystick Mapper: the layout, the indices by which the block (joystick_mapper.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
// The two first locals sit where MessageMapperCallback expects them.
#pragma once

#include <cstdint>

#include "blocks/block_view.h"
#include "blocks/joystick/joystick_direction.h"
#include "blocks/messages/mapping_table.h"
#include "formats/mapping_entry.h"

constexpr int JM_IN_ON = 0;
constexpr int JM_IN_OFF = 1;
constexpr int JM_PIN_JOYSTICK = 0;                  // "Joystick Number"
constexpr int JM_POUT_POSITION = 0;                 // "Analog Position"
constexpr int JM_LOCAL_TABLE = MAPPER_TABLE_LOCAL;  // the mapping entries
constexpr int JM_LOCAL_COUNT = MAPPER_COUNT_LOCAL;  // the number of entries
constexpr int JM_SET_SENSITIVITY = 2;               // "Axis Sensitivity"

// Whether a command holds this frame. Directions follow the joystick
// direction rule (joystick_direction.h). Any code that is not a direction
// names a button by the low five bits of (code - 1012), worked out unsigned so
// that no code overflows. Here, not in the block's source, so that the
// benchmark's baseline runs the same rule.
inline bool JoystickCommandHolds(int32_t code, const LuVector3& position,
                                 const LuVector3& sensitivity, uint32_t buttons) {
  switch (code) {
    case JOYSTICK_COMMAND_UP:
      return IsStickPushed(JoystickDirection::kUp, position, sensitivity);
    case JOYSTICK_COMMAND_DOWN:
      return IsStickPushed(JoystickDirection::kDown, position, sensitivity);
    case JOYSTICK_COMMAND_LEFT:
      return IsStickPushed(JoystickDirection::kLeft, position, sensitivity);
    case JOYSTICK_COMMAND_RIGHT:
      return IsStickPushed(JoystickDirection::kRight, position, sensitivity);
    default: {
      const uint32_t bit =
          (static_cast<uint32_t>(code) - static_cast<uint32_t>(JOYSTICK_COMMAND_BUTTON1)) & 31u;
      return (buttons >> bit) & 1u;
    }
  }
}

// "On", "Off", the joystick number, the analog position, the table (held),
// its count and the sensitivity.
inline constexpr TQBlockShape JM_SHAPE =
    TQMakeBlockShape(2, 0, {sizeof(int32_t)}, {sizeof(LuVector3)},
                     {TQBlockShape::kHeld, sizeof(int32_t), sizeof(LuVector3)});

// The block's steps, over a view of the instance (blocks/block_view.h). A
// missing joystick is reported each frame but does not stop the block.
template <typename View>
[[gnu::always_inline]] inline int JoystickMapperSteps(View& view) {
  const MapperFrame frame = StartMapperFrame(view, JM_IN_ON, JM_IN_OFF);
  if (!frame.goesOn) return frame.result;

  TQInputManager* input = frame.input;
  const int joystick = view.ReadIn(JM_PIN_JOYSTICK, int32_t{0});
  if (!input->IsJoystickAttached(joystick)) view.Console("Joystick not attached");
  const LuVector3 sensitivity = view.ReadLocal(JM_SET_SENSITIVITY, LuVector3{0.5f, 0.5f, 0.5f});
  LuVector3 position{0, 0, 0};
  input->GetJoystickPosition(joystick, &position);
  const uint32_t buttons = input->GetJoystickButtonsState(joystick);

  SendHeldMappings(view, frame, [&](int32_t command) {
    return JoystickCommandHolds(command, position, sensitivity, buttons);
  });
  view.WriteOut(JM_POUT_POSITION, position);
  return BR_AGAIN;
}
