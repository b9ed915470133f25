// Feeding a frame entry's keys, mouse and joysticks to the scripted device.
#include "player/run/scripted_input.h"

// Feeds one frame entry's device changes to the scripted device beneath the engine's input
// manager. Apply sends each key event in the frame it falls due, and hands the mouse and joysticks
// to their own methods in the entry's first frame alone. A value the entry leaves out causes no
// call or write, so it changes nothing here.
void ScriptedInput::Apply(const FrameStep& step, int frame) {
  for (const KeyStroke& k : step.keys) {
    // after counts from the entry's first frame: with first 10 and after 2, the key goes out in
    // frame 12.
    if (step.first + k.after != frame) continue;
    if (k.press) {
      device_.PressKey(k.code);
    } else {
      device_.ReleaseKey(k.code);
    }
  }
  if (frame != step.first) return;
  if (step.mouse) ApplyMouse(*step.mouse);
  for (const JoystickStep& j : step.joysticks) ApplyJoystick(j);
}

void ScriptedInput::ApplyMouse(const MouseStep& mouse) {
  if (mouse.position) device_.SetMousePosition(mouse.position->x, mouse.position->y);
  if (mouse.move) device_.MoveMouse(mouse.move->x, mouse.move->y);
  if (mouse.motion) device_.SetMouseMotion(mouse.motion->x, mouse.motion->y);
  if (mouse.wheel) device_.TurnWheel(*mouse.wheel);
  for (int button = 0; button < 3; ++button) {
    if (mouse.buttons[button]) device_.SetMouseButton(button, *mouse.buttons[button]);
  }
}

void ScriptedInput::ApplyJoystick(const JoystickStep& j) {
  TQJoystickSnapshot* stick = device_.Joystick(j.number);
  if (!stick) return;  // the reader allows only numbers the device has
  if (j.attached) stick->attached = *j.attached;
  if (j.position) stick->position = *j.position;
  if (j.rotation) stick->rotation = *j.rotation;
  if (j.sliders) stick->sliders = *j.sliders;
  if (j.pov) stick->pointOfView = *j.pov;
  if (j.buttons) stick->buttons = *j.buttons;
}
