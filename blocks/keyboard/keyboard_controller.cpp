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
#include "engine/key_codes.h"

namespace {

// The keys in the order they are tested and their messages sent: the
// Joystick Controller's order, buttons 1 to 6 first, then up, down, left,
// right. Directions are the keypad digits, not the arrow keys.
struct KeyBinding {
  uint32_t scanCode;
  JoystickMessage message;
};

constexpr KeyBinding kKeyTable[] = {
    {KEY_INSERT, static_cast<JoystickMessage>(JOY_BUTTON1 + 0)},
    {KEY_HOME, static_cast<JoystickMessage>(JOY_BUTTON1 + 1)},
    {KEY_PAGE_UP, static_cast<JoystickMessage>(JOY_BUTTON1 + 2)},
    {KEY_DELETE, static_cast<JoystickMessage>(JOY_BUTTON1 + 3)},
    {KEY_END, static_cast<JoystickMessage>(JOY_BUTTON1 + 4)},
    {KEY_PAGE_DOWN, static_cast<JoystickMessage>(JOY_BUTTON1 + 5)},
    {KEY_NUMPAD_8, JOY_UP},
    {KEY_NUMPAD_2, JOY_DOWN},
    {KEY_NUMPAD_4, JOY_LEFT},
    {KEY_NUMPAD_6, JOY_RIGHT},
};

}  // namespace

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
  TQBehavior* behavior = context.Behavior;
  // "On" is never cleared: the engine runs the block again only when an
  // input is activated anew.
  if (ConsumeInput(behavior, KC_IN_OFF)) return BR_DONE;
  TQObject* target = behavior->GetTarget();
  if (!target) return BR_OWNER_ERROR;
  TQInputManager* input = FetchInputManager(context);
  if (!input) return BR_GENERIC_ERROR;

  const unsigned char* keys = input->GetKeyboardState();
  const uint8_t* table = JoystickMessageTable(behavior);
  if (!table) return BR_AGAIN;
  TQMessageManager* messages = context.MessageManager;
  for (const KeyBinding& binding : kKeyTable) {
    if (keys[binding.scanCode]) {
      messages->SendMessageSingle(JoystickMessageIdentifier(table, binding.message), target,
                                  target);
    }
  }
  return BR_AGAIN;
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
