// Key Waiter: the layout, the indices by which the block (key_waiter.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
#pragma once

#include <cstdint>

#include "blocks/block_view.h"

constexpr int KW_IN_IN = 0;
constexpr int KW_OUT_OUT = 0;
constexpr int KW_PARAM_KEY = 0;        // input parameter (FALSE) or output parameter (TRUE)
constexpr int KW_SETTING_ANY_KEY = 0;  // "Wait For Any Key", local parameter 0

// Each form has its own layout: "In", "Out", "Key", "Wait For Any Key".
// FALSE: "Key" an input parameter (the prototype's layout).
inline constexpr TQBlockShape KW_SHAPE =
    TQMakeBlockShape(1, 1, {sizeof(uint32_t)}, {}, {sizeof(int32_t)});
// TRUE: "Key" an output parameter.
inline constexpr TQBlockShape KW_ANY_KEY_SHAPE =
    TQMakeBlockShape(1, 1, {}, {sizeof(uint32_t)}, {sizeof(int32_t)});

// The wait is over: "In" cleared, "Out" fired.
template <typename View>
[[gnu::always_inline]] inline void EndKeyWait(View& view) {
  view.ClearInput(KW_IN_IN);
  view.FireOutput(KW_OUT_OUT);
}

// The steps of each form, over a view of the instance (blocks/block_view.h).
// One key: waits for the key of input parameter 0 to be down. A key already
// held when "In" arrives ends the wait in that same call.
template <typename View>
[[gnu::always_inline]] inline int KeyWaiterSteps(View& view) {
  TQInputManager* input = view.Input();
  if (!input) return BR_GENERIC_ERROR;
  const auto key = view.ReadIn(KW_PARAM_KEY, uint32_t{0});
  if (!input->IsKeyDown(key, nullptr)) return BR_AGAIN;
  EndKeyWait(view);
  return BR_DONE;
}

// Any key: waits for a frame whose first buffered key event is a press, and
// publishes that key. Only the first event is looked at: a frame that starts
// with a release is passed over even if a press follows.
template <typename View>
[[gnu::always_inline]] inline int KeyWaiterAnyKeySteps(View& view) {
  TQInputManager* input = view.Input();
  if (!input) return BR_GENERIC_ERROR;
  uint32_t key = 0;
  if (input->GetKeyFromBuffer(0, key, nullptr) != TQ_KEY_PRESSED) return BR_AGAIN;
  EndKeyWait(view);
  // The size given: output "Key" lies past the prototype, where a save in
  // another layout may hold a wider type than the key it was made as.
  view.WriteOut(KW_PARAM_KEY, key, static_cast<int>(sizeof(key)));
  return BR_DONE;
}
