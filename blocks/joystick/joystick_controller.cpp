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
#include "blocks/joystick/joystick_direction.h"
#include "blocks/messages/joystick_messages.h"

TQObjectDeclaration* CreateJoystickControllerDeclaration() {
  return CreateBlockDeclaration({"Joystick Controller",
                                 "Sends standard joystick messages to the building block owner.",
                                 "Controllers/Joystick", TQGUID(0x0085EBC1, 0x21935422), 0x00010000,
                                 CreateJoystickControllerPrototype});
}

// Layout: joystick_controller.h.
constexpr uint32_t JC_BEHAVIOR_FLAGS = 0x00050000;
constexpr int JC_MESSAGE_BUTTONS = 6;  // buttons 1 to 6 have a message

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

namespace {

// The message of each direction, in send order.
struct DirectionMessage {
  JoystickDirection direction;
  JoystickMessage message;
};
constexpr DirectionMessage kDirectionMessages[] = {
    {JoystickDirection::kUp, JOY_UP},
    {JoystickDirection::kDown, JOY_DOWN},
    {JoystickDirection::kLeft, JOY_LEFT},
    {JoystickDirection::kRight, JOY_RIGHT},
};

void SendHeldMessages(const TQBehaviorContext& context, const uint8_t* table, TQObject* target,
                      TQObject* owner, const LuVector3& position, const LuVector3& sensitivity,
                      uint32_t buttons) {
  TQMessageManager* messages = context.Context->GetMessageManager();
  auto send = [&](JoystickMessage message) {
    messages->SendMessageSingle(JoystickMessageIdentifier(table, message), target, owner);
  };
  for (int n = 0; n < JC_MESSAGE_BUTTONS; ++n) {
    if (buttons & (1u << n)) send(static_cast<JoystickMessage>(JOY_BUTTON1 + n));
  }
  for (const DirectionMessage& each : kDirectionMessages) {
    if (IsStickPushed(each.direction, position, sensitivity)) send(each.message);
  }
}

}  // namespace

int JoystickController(const TQBehaviorContext& context) {
  TQBehavior* behavior = context.Behavior;
  if (ConsumeInput(behavior, JC_IN_OFF)) return BR_DONE;
  TQObject* target = behavior->GetTarget();
  if (!target) return BR_OWNER_ERROR;
  TQObject* owner = behavior->GetOwner();  // the sender only; may be missing
  TQInputManager* input = FetchInputManager(context);
  if (!input) return BR_GENERIC_ERROR;

  const int joystick = ReadInput<int32_t>(behavior, JC_PIN_JOYSTICK, 0);
  if (!input->IsJoystickAttached(joystick)) {
    context.Context->OutputToConsoleEx("Joystick not attached");
    return BR_GENERIC_ERROR;
  }
  const LuVector3 sensitivity =
      ReadLocal(behavior, JC_SET_SENSITIVITY, LuVector3{0.5f, 0.5f, 0.5f});
  LuVector3 position{0, 0, 0};
  input->GetJoystickPosition(joystick, &position);
  const uint32_t buttons = input->GetJoystickButtonsState(joystick);

  if (const uint8_t* table = JoystickMessageTable(behavior)) {
    SendHeldMessages(context, table, target, owner, position, sensitivity, buttons);
  }
  behavior->SetOutputParameterValue(JC_POUT_POSITION, &position);
  return BR_AGAIN;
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
