// Switch On Key: routes the flow by key.
//
// Invariant: the instance has as many input parameters as outputs, and input
// parameter i holds the key of output i. Pairing is by index only; names play
// no part in it. While the block runs (from "On" until "Off"), every frame
// each output whose key is down fires, so several can fire in one frame.
//
// The host may add or remove outputs; on the edit callback the block restores
// the invariant by appending "Key n" parameters or removing them from the end,
// never renaming or retyping one. An instance whose counts still differ when
// it runs raises "Input parameter / Output mismatch" and tests no key.
#include "blocks/keyboard/switch_on_key.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "blocks/block_common.h"
#include "blocks/blocks.h"

TQObjectDeclaration* CreateSwitchOnKeyDeclaration() {
  return CreateBlockDeclaration({"Switch On Key",
                                 "Activates the appropriate output when receiving a Key.",
                                 "Controllers/Keyboard", TQGUID(0x1F49612E, 0x6CD63DE0), 0x00010000,
                                 CreateSwitchOnKeyPrototype});
}

// Layout: switch_on_key.h.
constexpr const char* SK_KEY_NAME_FORMAT = "Key %d";

constexpr uint32_t SK_BEHAVIOR_FLAGS = 0x04000100;

int CreateSwitchOnKeyPrototype(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Switch On Key");
  if (!proto) return TQ_PROTOTYPE_NOT_CREATED;
  proto->DeclareInput("On");
  proto->DeclareInput("Off");
  proto->DeclareOutput("Out 0");
  proto->DeclareOutput("Out 1");
  proto->DeclareInParameter("Key 0", PTYPE_KEY, nullptr);
  proto->DeclareInParameter("Key 1", PTYPE_KEY, nullptr);
  proto->SetBehaviorFlags(SK_BEHAVIOR_FLAGS);
  proto->SetFlags(TQ_PROTOTYPE_FLAGS);
  proto->SetFunction(SwitchOnKey);
  proto->SetBehaviorCallbackFct(SwitchOnKeyCallback, 0xFFFFFFFF, nullptr);
  *out = proto;
  return 0;
}

int SwitchOnKey(const TQBehaviorContext& context) {
  return TQRunBlock<SK_SHAPE>(context, [](auto& view) { return SwitchOnKeySteps(view); });
}

namespace {

// Appends "Key n" parameters until there is one per output. Stops if the
// engine makes none, so a refusal cannot loop forever.
void AddKeyParameters(TQBehavior* behavior, int outputs) {
  char name[32];
  for (int n = behavior->GetInputParameterCount(); n < outputs; ++n) {
    std::snprintf(name, sizeof(name), SK_KEY_NAME_FORMAT, n);
    if (!behavior->CreateInputParameter(name, PTYPE_KEY)) return;
  }
}

// Removes parameters from the end until there is one per output.
void RemoveKeyParameters(const TQBehaviorContext& context, int outputs) {
  TQBehavior* behavior = context.Behavior;
  for (int n = behavior->GetInputParameterCount(); n > outputs; --n) {
    TQParameterIn* removed = behavior->RemoveInputParameter(n - 1);
    if (!removed) return;
    context.Context->DestroyObject(removed, 0, nullptr);
  }
}

}  // namespace

int SwitchOnKeyCallback(const TQBehaviorContext& context) {
  if (context.CallbackMessage != CB_EDITED) return 0;
  const int outputs = context.Behavior->GetOutputCount();
  AddKeyParameters(context.Behavior, outputs);
  RemoveKeyParameters(context, outputs);
  return 0;
}
