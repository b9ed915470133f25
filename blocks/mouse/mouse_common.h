// What the mouse blocks share: the rules that turn a reading into a number or
// an event, each a small pure function so that a table of cases can test it
// alone, and the write of the readers' three outputs.
//
// Floats become integers by truncation toward zero. A coordinate that is not a
// number, or lies outside the 32-bit signed range, would make the plain
// conversion undefined; it saturates at the range's ends instead, and NaN
// gives 0, so no reading of the input manager can make a block misbehave.
//
// Comparisons of positions and wheel values are exact. NaN compares unequal
// to everything, so a NaN coordinate counts as a move and a NaN wheel value as
// a turn; a wheel value of 0.0 (either sign) is no turn.
#pragma once

#include <cstdint>
#include <limits>

#include "blocks/block_view.h"
#include "engine/block_interface.h"

// 2^31, the first float above the 32-bit signed range. INT32_MAX itself is
// not a float; the float nearest to it is this value.
constexpr float FLOAT_TWO_POW_31 = 2147483648.0f;

constexpr int32_t TruncateToInt32(float value) {
  if (value != value) return 0;  // NaN
  if (value >= FLOAT_TWO_POW_31) return std::numeric_limits<int32_t>::max();
  if (value < -FLOAT_TWO_POW_31) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

constexpr bool PositionMoved(LuVector2 before, LuVector2 now) {
  return now.x != before.x || now.y != before.y;
}

// Button states as the input manager gives them: nonzero means held.
constexpr bool ButtonWentDown(int32_t before, int32_t now) { return before == 0 && now != 0; }
constexpr bool ButtonWentUp(int32_t before, int32_t now) { return before != 0 && now == 0; }

constexpr bool WheelTurned(float wheel) { return wheel != 0.0f; }

// Edges count as inside. A NaN coordinate is inside no rectangle.
constexpr bool PointInsideRect(const LuRect& rect, LuVector2 point) {
  return rect.left <= point.x && point.x <= rect.right && rect.top <= point.y &&
         point.y <= rect.bottom;
}

// The readers' layout: input "In", output "Out"; output parameters always in
// this order: "X", "Y", then the 2D vector; Get Mouse Position's one setting.
constexpr int MOUSE_READER_IN_IN = 0;
constexpr int MOUSE_READER_OUT_OUT = 0;
constexpr int MOUSE_READER_POUT_X = 0;
constexpr int MOUSE_READER_POUT_Y = 1;
constexpr int MOUSE_READER_POUT_VECTOR = 2;
constexpr int MOUSE_POSITION_SET_WINDOWED_MODE = 0;  // "Windowed Mode"

// Their storage: "In", "Out", the two integers and the vector; Get Mouse
// Position also holds its boolean setting.
inline constexpr TQBlockShape MOUSE_DISPLACEMENT_SHAPE =
    TQMakeBlockShape(1, 1, {}, {sizeof(int32_t), sizeof(int32_t), sizeof(LuVector2)}, {});
inline constexpr TQBlockShape MOUSE_POSITION_SHAPE = TQMakeBlockShape(
    1, 1, {}, {sizeof(int32_t), sizeof(int32_t), sizeof(LuVector2)}, {sizeof(int32_t)});

template <typename View>
[[gnu::always_inline]] inline void WriteMouseReading(View& view, LuVector2 reading) {
  view.WriteOut(MOUSE_READER_POUT_X, TruncateToInt32(reading.x));
  view.WriteOut(MOUSE_READER_POUT_Y, TruncateToInt32(reading.y));
  view.WriteOut(MOUSE_READER_POUT_VECTOR, reading);
}

// The readers' steps, over a view of the instance (blocks/block_view.h). Both
// open by clearing "In" and firing "Out" before anything is read, so "Out"
// fires even when the input manager is missing; then they fetch it.
template <typename View>
[[gnu::always_inline]] inline TQInputManager* OpenMouseReader(View& view) {
  view.ClearInput(MOUSE_READER_IN_IN);
  view.FireOutput(MOUSE_READER_OUT_OUT);
  return view.Input();
}

template <typename View>
[[gnu::always_inline]] inline int MousePositionSteps(View& view) {
  TQInputManager* input = OpenMouseReader(view);
  if (!input) return BR_GENERIC_ERROR;
  const bool windowed = view.ReadLocal(MOUSE_POSITION_SET_WINDOWED_MODE, int32_t{0}) != 0;
  LuVector2 position{0, 0};
  input->GetMousePosition(position, /*absolute=*/!windowed);
  WriteMouseReading(view, position);
  return BR_DONE;
}

template <typename View>
[[gnu::always_inline]] inline int MouseDisplacementSteps(View& view) {
  TQInputManager* input = OpenMouseReader(view);
  if (!input) return BR_GENERIC_ERROR;
  LuVector3 motion{0, 0, 0};
  input->GetMouseRelativePosition(motion);
  WriteMouseReading(view, LuVector2{motion.x, motion.y});
  return BR_DONE;
}
