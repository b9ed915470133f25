// The twelve blocks as the frame benchmarks compose them: each kind in
// registry order, and an instance of it as the mix holds it.
#pragma once

#include "bench/bench_rig.h"
#include "blocks/blocks.h"
#include "engine/key_codes.h"

inline constexpr TQDeclarationFunction kMixDeclarations[] = {
    CreateJoystickControllerDeclaration, CreateJoystickMapperDeclaration,
    CreateJoystickWaiterDeclaration,     CreateKeyEventDeclaration,
    CreateKeyWaiterDeclaration,          CreateKeyboardControllerDeclaration,
    CreateKeyboardMapperDeclaration,     CreateSwitchOnKeyDeclaration,
    CreateInputStringDeclaration,        CreateMousePositionDeclaration,
    CreateMouseDisplacementDeclaration,  CreateMouseWaiterDeclaration,
};
inline constexpr const char* kMixNames[] = {
    "Joystick Controller", "Joystick Mapper",     "Joystick Waiter",        "Key Event",
    "Key Waiter",          "Keyboard Controller", "Keyboard Mapper",        "Switch On Key",
    "Input String",        "Get Mouse Position",  "Get Mouse Displacement", "Mouse Waiter",
};

// An instance of kind as the composition holds it: started, its keys and
// bindings set, the mouse readers started again by their own "Out".
inline TQBehavior* MakeMixInstance(BenchRig& rig, int kind) {
  TQBehavior* b = rig.Make(kMixDeclarations[kind]);
  switch (kind) {
    case 1:
      BenchRig::WriteBindings(b, {{1010, "Left"}, {1012, "Fire"}});
      break;
    case 3:
      BenchRig::SetKey(b, 0, KEY_SPACE);
      break;
    case 4:
      BenchRig::SetKey(b, 0, KEY_Q);  // waits for a key that is not held
      break;
    case 6:
      BenchRig::WriteBindings(b, {{static_cast<int32_t>(KEY_NUMPAD_8), "Up"}});
      break;
    case 7:
      BenchRig::SetKey(b, 0, KEY_SPACE);
      BenchRig::SetKey(b, 1, KEY_Q);
      break;
    case 8:
      BenchRig::SetSetting(b, 1, "FALSE");  // no keyboard repetition
      break;
    case 9:
    case 10:
      rig.ctx.LinkPins(b, 0, b, 0);
      break;
    default:
      break;
  }
  b->ActivateInput(0);
  return b;
}
