// The standard joystick message set, shared by the Joystick Controller and the
// Keyboard Controller so that a script waiting for these messages runs the
// same on either device.
//
// Identifiers are run-time numbers of the message manager, one per name for
// the life of a context; registering the set again gives the same numbers,
// which is why both controllers can register it on their own.
#include "blocks/messages/joystick_messages.h"

#include <cstdint>

const char* const JOYSTICK_MESSAGE_NAMES[JOYSTICK_MESSAGE_COUNT] = {
    "Joy_Left",    "Joy_Right",   "Joy_Up",      "Joy_Down",    "Joy_Button1",
    "Joy_Button2", "Joy_Button3", "Joy_Button4", "Joy_Button5", "Joy_Button6",
};

void RegisterJoystickMessages(const TQBehaviorContext& context) {
  TQMessageManager* messages = context.MessageManager;
  int32_t identifiers[JOYSTICK_MESSAGE_COUNT];
  for (int i = 0; i < JOYSTICK_MESSAGE_COUNT; ++i) {
    identifiers[i] = messages->AddMessageType(JOYSTICK_MESSAGE_NAMES[i]);
  }
  context.Behavior->SetLocalParameterValue(JOYSTICK_MESSAGE_TABLE_LOCAL, identifiers,
                                           JOYSTICK_MESSAGE_TABLE_SIZE);
}
