// Key Waiter: holds the flow until a key comes.
//
// After "In" the block stays active, frame after frame, and fires "Out" and
// stops as soon as the key is there. The setting "Wait For Any Key" chooses
// between two forms, each with its own behavior function and its own "Key":
//
//   FALSE  input parameter 0 "Key", no output parameter     KeyWaiter
//   TRUE   output parameter 0 "Key", no input parameter     KeyWaiterAnyKey
//
// The prototype has the FALSE layout. The callback switches an instance
// between the two on load and on settings edits; whether the layout must
// change is decided by the presence of input parameter 0 alone, so an edit
// that keeps the setting only sets the same function again. Removing the input
// parameter takes its link with it; a new one starts unlinked.
#include "blocks/keyboard/key_waiter.h"

#include <cstdint>

#include "blocks/block_common.h"
#include "blocks/blocks.h"

TQObjectDeclaration* CreateKeyWaiterDeclaration() {
  return CreateBlockDeclaration({"Key Waiter", "Waits for a key to be pressed.",
                                 "Controllers/Keyboard", TQGUID(0x016D010B, 0x017D010B), 0x00010000,
                                 CreateKeyWaiterPrototype});
}

// Layout: key_waiter.h.
constexpr const char* KW_KEY_NAME = "Key";

constexpr uint32_t KW_BEHAVIOR_FLAGS = 0x0C000000;

int CreateKeyWaiterPrototype(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Key Waiter");
  if (!proto) return TQ_PROTOTYPE_NOT_CREATED;
  proto->DeclareInput("In");
  proto->DeclareOutput("Out");
  proto->DeclareInParameter(KW_KEY_NAME, PTYPE_KEY, nullptr);
  proto->DeclareSetting("Wait For Any Key", PTYPE_BOOL, "FALSE");
  proto->SetFlags(TQ_PROTOTYPE_FLAGS);
  proto->SetFunction(KeyWaiter);
  proto->SetBehaviorCallbackFct(KeyWaiterCallback, 0xFFFFFFFF, nullptr);
  proto->SetBehaviorFlags(KW_BEHAVIOR_FLAGS);
  *out = proto;
  return 0;
}

int KeyWaiter(const TQBehaviorContext& context) {
  return TQRunBlock<KW_SHAPE>(context, [](auto& view) { return KeyWaiterSteps(view); });
}

int KeyWaiterAnyKey(const TQBehaviorContext& context) {
  return TQRunBlock<KW_ANY_KEY_SHAPE>(context,
                                      [](auto& view) { return KeyWaiterAnyKeySteps(view); });
}

namespace {

void UseAnyKeyLayout(TQBehavior* behavior) {
  behavior->SetFunction(KeyWaiterAnyKey);
  if (behavior->GetInputParameterCount() <= KW_PARAM_KEY) return;
  TQDestroyObject(behavior->RemoveInputParameter(KW_PARAM_KEY), 0, nullptr);
  behavior->CreateOutputParameter(KW_KEY_NAME, PTYPE_KEY);
}

void UseOneKeyLayout(TQBehavior* behavior) {
  behavior->SetFunction(KeyWaiter);
  if (behavior->GetInputParameterCount() > KW_PARAM_KEY) return;
  TQParameterOut* published = behavior->RemoveOutputParameter(KW_PARAM_KEY);
  if (published) TQDestroyObject(published, 0, nullptr);
  behavior->CreateInputParameter(KW_KEY_NAME, PTYPE_KEY);
}

}  // namespace

int KeyWaiterCallback(const TQBehaviorContext& context) {
  if (context.CallbackMessage != CB_LOAD && context.CallbackMessage != CB_SETTINGS_EDITED) {
    return 0;
  }
  TQBehavior* behavior = context.Behavior;
  if (ReadLocalBool(behavior, KW_SETTING_ANY_KEY, false)) {
    UseAnyKeyLayout(behavior);
  } else {
    UseOneKeyLayout(behavior);
  }
  return 0;
}
