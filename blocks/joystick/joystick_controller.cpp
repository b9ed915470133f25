// Joystick Controller: one joystick turned into the standard joystick messages.
//
// While the block runs, every frame each of buttons 1 to 6 that is held and
// each direction in which the stick is pushed beyond its threshold sends one
// message of the standard set to the block's target, the owner being the
// sender. There is no edge detection: a held condition sends every frame. The
// stick's position is published in "Analog Position".
//
// Send order, which scripts may rely on: buttons 1 to 6, then up, down, left,
// right. Up is negative y. Direction tests are strict, so a reading equal to
// its threshold sends nothing and a NaN never sends; both directions of an
// axis are tested on their own, so a negative threshold can send both.
//
// The identifier table (local 0) is filled on create and on load, since
// identifiers are run-time numbers of the message manager.
#include <cstdint>
#include <cstring>

#include "blocks/block_common.h"
#include "blocks/blocks.h"
#include "blocks/joystick/joystick_messages.h"

TQObjectDeclaration* CreateJoystickControllerDeclaration() {
  return CreateBlockDeclaration({"Joystick Controller",
                                 "Sends standard joystick messages to the building block owner.",
                                 "Controllers/Joystick", TQGUID(0x0085EBC1, 0x21935422), 0x00010000,
                                 CreateJoystickControllerPrototype});
}

// Layout.
[[maybe_unused]] constexpr int JC_IN_ON = 0;  // never cleared by the block
constexpr int JC_IN_OFF = 1;
constexpr int JC_PIN_JOYSTICK = 0;     // "Joystick Number"
constexpr int JC_POUT_POSITION = 0;    // "Analog Position"
constexpr int JC_LOCAL_MESSAGES = 0;   // the identifier table, 40 bytes
constexpr int JC_SET_SENSITIVITY = 1;  // "Axis Sensitivity"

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

// The identifier table in place, or null when the instance holds no whole
// table (restored from a layout without it): nothing can be sent then, rather
// than reading past the buffer.
const uint8_t* IdentifierTable(TQBehavior* behavior) {
  TQParameterLocal* local = behavior->GetLocalParameter(JC_LOCAL_MESSAGES);
  if (!local || local->GetDataSize() < JOYSTICK_MESSAGE_TABLE_SIZE) return nullptr;
  return static_cast<const uint8_t*>(local->GetReadDataPtr());
}

int32_t MessageIdentifier(const uint8_t* table, int message) {
  int32_t identifier = 0;
  std::memcpy(&identifier, table + message * sizeof(int32_t), sizeof(identifier));
  return identifier;
}

void SendHeldMessages(const TQBehaviorContext& context, const uint8_t* table, TQObject* target,
                      TQObject* owner, const LuVector3& position, const LuVector3& sensitivity,
                      uint32_t buttons) {
  TQMessageManager* messages = context.Context->GetMessageManager();
  auto send = [&](int message) {
    messages->SendMessageSingle(MessageIdentifier(table, message), target, owner);
  };
  for (int n = 0; n < JC_MESSAGE_BUTTONS; ++n) {
    if (buttons & (1u << n)) send(JOY_BUTTON1 + n);
  }
  if (position.y < -sensitivity.y) send(JOY_UP);
  if (position.y > sensitivity.y) send(JOY_DOWN);
  if (position.x < -sensitivity.x) send(JOY_LEFT);
  if (position.x > sensitivity.x) send(JOY_RIGHT);
}

}  // namespace

int JoystickController(const TQBehaviorContext& context) {
  TQBehavior* behavior = context.Behavior;
  if (behavior->IsInputActive(JC_IN_OFF)) {
    behavior->ActivateInput(JC_IN_OFF, 0);
    return BR_DONE;
  }
  TQObject* target = behavior->GetTarget();
  if (!target) return BR_OWNER_ERROR;
  TQObject* owner = behavior->GetOwner();  // the sender only; may be missing
  TQInputManager* input = FetchInputManager(context);
  if (!input) return BR_GENERIC_ERROR;

  int joystick = 0;
  behavior->GetInputParameterValue(JC_PIN_JOYSTICK, &joystick);
  if (!input->IsJoystickAttached(joystick)) {
    context.Context->OutputToConsoleEx("Joystick not attached");
    return BR_GENERIC_ERROR;
  }
  LuVector3 sensitivity{0.5f, 0.5f, 0.5f};
  behavior->GetLocalParameterValue(JC_SET_SENSITIVITY, &sensitivity);
  LuVector3 position{0, 0, 0};
  input->GetJoystickPosition(joystick, &position);
  const uint32_t buttons = input->GetJoystickButtonsState(joystick);

  if (const uint8_t* table = IdentifierTable(behavior)) {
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
