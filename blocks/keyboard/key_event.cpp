// Key Event: turns one key, or a combination of keys held together, into two
// signals: "Pressed" in the frame the whole combination is first seen held,
// "Released" in the frame it is first seen no longer held.
//
// Every input parameter is one key of the combination; the user may add more,
// and the callback makes each new one a key. "Key State" is the block's only
// memory between frames: each frame reads the previous state back from it and
// writes the new one, so whatever writes it changes what the next frame
// compares against. "On" writes FALSE there first, so a combination already
// held when the block starts counts as a new press.
#include "blocks/keyboard/key_event.h"

#include <cstdint>
#include <cstdio>

#include "blocks/block_common.h"
#include "blocks/blocks.h"

TQObjectDeclaration* CreateKeyEventDeclaration() {
  return CreateBlockDeclaration(
      {"Key Event",
       "Activates one output when a specific key is pressed and a different output when the "
       "released.",
       "Controllers/Keyboard", TQGUID(0x1AF2274B, 0x6B8C1524), 0x00010000,
       CreateKeyEventPrototype});
}

// Layout: key_event.h.
// Lets the host add input parameters, which the callback turns into keys.
constexpr uint32_t KE_BEHAVIOR_FLAGS = 0x00000200;

int CreateKeyEventPrototype(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Key Event");
  if (!proto) return TQ_PROTOTYPE_NOT_CREATED;
  proto->DeclareInput("On");
  proto->DeclareInput("Off");
  proto->DeclareOutput("Pressed");
  proto->DeclareOutput("Released");
  proto->DeclareInParameter("Key Waited", PTYPE_KEY, nullptr);
  proto->DeclareOutParameter("Key State", PTYPE_BOOL, nullptr);
  proto->SetBehaviorFlags(KE_BEHAVIOR_FLAGS);
  proto->SetFlags(TQ_PROTOTYPE_FLAGS);
  proto->SetFunction(KeyEvent);
  proto->SetBehaviorCallbackFct(KeyEventCallback, 0xFFFFFFFF, nullptr);
  *out = proto;
  return 0;
}

int KeyEvent(const TQBehaviorContext& context) {
  return TQRunBlock<KE_SHAPE>(context, [](auto& view) { return KeyEventSteps(view); });
}

// On CB_EDITED, makes every input parameter that is not a key a key, named
// after its index; parameters that already are keys keep the user's names.
int KeyEventCallback(const TQBehaviorContext& context) {
  if (context.CallbackMessage != CB_EDITED) return 0;
  TQBehavior* behavior = context.Behavior;
  const int count = behavior->GetInputParameterCount();
  for (int i = 0; i < count; ++i) {
    TQParameterIn* parameter = behavior->GetInputParameter(i);
    if (!parameter || parameter->GetGUID() == PTYPE_KEY) continue;
    char name[32];
    std::snprintf(name, sizeof name, "Key Waited %d", i);
    parameter->SetName(name, 0);
    parameter->SetGUID(PTYPE_KEY, 0, nullptr);
  }
  return 0;
}
