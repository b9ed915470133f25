// Joystick Controller: one joystick turned into the standard joystick messages.
//
// While the block runs, every frame each of buttons 1 to 6 that is held and
// each direction in which the stick is pushed beyond its threshold sends one
// message of the standard set to the block's target, the owner being the
// sender. There is no edge detection: a held condition sends every frame. The
// stick's position is published in "Analog Position".
//
// Send order, which scripts may rely on: buttons 1 to 6, then up, down, left,
// right, each direction by the joystick direction rule (joystick_direction.h:
// strict thresholds, up is negative y, a NaN never sends).
//
// The identifier table (local 0) is filled on create and on load, since
// identifiers are run-time numbers of the message manager.
#include "blocks/joystick/joystick_controller.h"

#include <cstdint>

#include "blocks/block_common.h"
#include "blocks/blocks.h"
#include "blocks/messages/joystick_messages.h"

TQObjectDeclaration* CreateJoystickControllerDeclaration() {
  return CreateBlockDeclaration({"Joystick Controller",
                                 "Sends standard joystick messages to the building block owner.",
                                 "Controllers/Joystick", TQGUID(0x0085EBC1, 0x21935422), 0x00010000,
                                 CreateJoystickControllerPrototype});
}

// Layout: joystick_controller.h.
constexpr uint32_t JC_BEHAVIOR_FLAGS = 0x00050000;

int CreateJoystickControllerPrototype(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Joystick Controller");
  if (!proto) return TQ_PROTOTYPE_NOT_CREATED;
  proto->DeclareInput("On");
  proto->DeclareInput("Off");
  proto->DeclareInParameter("Joystick Number", PTYPE_INT, "0");
  proto->DeclareOutParameter("Analog Position", PTYPE_VECTOR, "0,0,0");
  proto->DeclareLocalParameter(nullptr, PTYPE_VOIDBUF, nullptr);
  proto->DeclareSetting("Axis Sensitivity", PTYPE_VECTOR, "0.5,0.5,0.5");
  proto->SetFlags(TQ_PROTOTYPE_FLAGS);
  proto->SetFunction(JoystickController);
  proto->SetBehaviorFlags(JC_BEHAVIOR_FLAGS);
  proto->SetBehaviorCallbackFct(JoystickControllerCallback, 0xFFFFFFFF, nullptr);
  *out = proto;
  return 0;
}

int JoystickController(const TQBehaviorContext& context) {
  return TQRunBlock<JC_SHAPE>(context, [](auto& view) { return JoystickControllerSteps(view); });
}

int JoystickControllerCallback(const TQBehaviorContext& context) {
  switch (context.CallbackMessage) {
    case CB_CREATE:
    case CB_LOAD:
      RegisterJoystickMessages(context);
      break;
    default:
      break;
  }
  return 0;
}
