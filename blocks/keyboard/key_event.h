// Key Event: the layout, the indices by which the block (key_event.cpp) and its
// tests address its pins and parameters, in the order its prototype declares
// them. Locals and settings share one index range.
#pragma once

#include <cstdint>

#include "blocks/block_view.h"

constexpr int KE_IN_ON = 0;
constexpr int KE_IN_OFF = 1;
constexpr int KE_OUT_PRESSED = 0;
constexpr int KE_OUT_RELEASED = 1;
constexpr int KE_PARAM_KEY_STATE = 0;  // output parameter; input parameters are all keys

// "On", "Off", "Pressed", "Released", one key, "Key State".
inline constexpr TQBlockShape KE_SHAPE =
    TQMakeBlockShape(2, 2, {sizeof(uint32_t)}, {sizeof(int32_t)}, {});

// The block's steps, over a view of the instance (blocks/block_view.h).
// The combination is held when every key of the input parameters is down;
// the walk stops at the first key that is up, and with no input parameter
// the combination is held. Keys are read by their 4 bytes: a parameter the
// host added may be of a wider type.
template <typename View>
[[gnu::always_inline]] inline int KeyEventSteps(View& view) {
  if (ConsumeInput(view, KE_IN_OFF)) return BR_DONE;
  if (ConsumeInput(view, KE_IN_ON)) view.WriteOut(KE_PARAM_KEY_STATE, int32_t{0});
  auto state = view.ReadOut(KE_PARAM_KEY_STATE, int32_t{0});

  TQInputManager* input = view.Input();
  if (!input) return BR_GENERIC_ERROR;

  bool held = true;
  const int count = view.InputParameterCount();
  for (int i = 0; i < count; ++i) {
    if (!input->IsKeyDown(view.ReadIn(i, uint32_t{0}), nullptr)) {
      held = false;
      break;
    }
  }
  if (held && !state) {
    state = 1;
    view.FireOutput(KE_OUT_PRESSED);
  } else if (!held && state) {
    state = 0;
    view.FireOutput(KE_OUT_RELEASED);
  }
  view.WriteOut(KE_PARAM_KEY_STATE, state);
  return BR_AGAIN;
}
