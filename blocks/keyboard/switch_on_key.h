// Switch On Key: the layout, the indices by which the block (switch_on_key.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
// Outputs and input parameters pair by index from 0.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "blocks/block_view.h"

constexpr int SK_IN_ON = 0;
constexpr int SK_IN_OFF = 1;
constexpr int SK_FIRST_PAIR = 0;

constexpr const char* SK_MISMATCH = "Input parameter / Output mismatch";

// "On", "Off", two outputs and their two keys.
inline constexpr TQBlockShape SK_SHAPE =
    TQMakeBlockShape(2, 2, {sizeof(uint32_t), sizeof(uint32_t)}, {}, {});

// The block's steps, over a view of the instance (blocks/block_view.h). The
// block runs from "On" until "Off" and never clears "On". The mismatch test
// comes after "Off" (which always stops the block) and before the input
// manager. Keys past the two declared ones are read by their 4 bytes: a save
// in another layout may hold a wider type there.
template <typename View>
[[gnu::always_inline]] inline int SwitchOnKeySteps(View& view) {
  if (ConsumeInput(view, SK_IN_OFF)) return BR_DONE;
  const int pairs = view.InputParameterCount();
  if (pairs != view.OutputCount()) throw std::runtime_error(SK_MISMATCH);
  TQInputManager* input = view.Input();
  if (!input) return BR_GENERIC_ERROR;

  uint32_t key = 0;
  for (int i = SK_FIRST_PAIR; i < pairs; ++i) {
    key = view.ReadIn(i, key);
    if (input->IsKeyDown(key, nullptr)) view.FireOutput(i);
  }
  return BR_AGAIN;
}
