// Keyboard Controller: a joystick emulated by ten fixed keys.
//
// While the block runs, every key of its table that is held sends the matching
// message of the standard joystick message set to the block's target, every
// frame, so a script written against the joystick messages runs unchanged on
// the keyboard. The target is both receiver and sender; the owner plays no
// part. There is no edge detection and no exclusion: opposite directions held
// together are both sent.
//
// The identifier table (ten message identifiers) lives in local parameter 0
// and is filled anew on create, load and post-create, because identifiers are
// run-time numbers of the message manager. The frame reads it in place.
#include "blocks/keyboard/keyboard_controller.h"

#include <cstdint>

#include "blocks/block_common.h"
#include "blocks/blocks.h"
#include "blocks/messages/joystick_messages.h"

TQObjectDeclaration* CreateKeyboardControllerDeclaration() {
  return CreateBlockDeclaration({"Keyboard Controller",
                                 "Emulates joystick messages using the keyboard.",
                                 "Controllers/Keyboard", TQGUID(0x43F1D000, 0x1A2B3C4D), 0x00010000,
                                 CreateKeyboardControllerPrototype});
}

// Layout: keyboard_controller.h.
constexpr uint32_t KC_BEHAVIOR_FLAGS = 0x00050000;

int CreateKeyboardControllerPrototype(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Keyboard Controller");
  if (!proto) return TQ_PROTOTYPE_NOT_CREATED;
  proto->DeclareInput("On");
  proto->DeclareInput("Off");
  proto->DeclareLocalParameter("Messages", PTYPE_VOIDBUF, nullptr);
  proto->SetFlags(TQ_PROTOTYPE_FLAGS);
  proto->SetFunction(KeyboardController);
  proto->SetBehaviorFlags(KC_BEHAVIOR_FLAGS);
  proto->SetBehaviorCallbackFct(KeyboardControllerCallback, 0xFFFFFFFF, nullptr);
  *out = proto;
  return 0;
}

int KeyboardController(const TQBehaviorContext& context) {
  return TQRunBlock<KC_SHAPE>(context, [](auto& view) { return KeyboardControllerSteps(view); });
}

int KeyboardControllerCallback(const TQBehaviorContext& context) {
  switch (context.CallbackMessage) {
    case CB_CREATE:
    case CB_LOAD:
    case CB_POSTCREATE:
      RegisterJoystickMessages(context);
      break;
    default:
      break;
  }
  return 0;
}
