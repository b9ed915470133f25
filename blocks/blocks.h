// Every function the plug-in hands to the engine, block by block, in the
// registry's order. Each block's file defines its four (or five) functions;
// the registry in frame/ takes the declaration functions from here.
#pragma once

#include "engine/block_interface.h"

// Joystick Controller
TQObjectDeclaration* CreateJoystickControllerDeclaration();
int CreateJoystickControllerPrototype(TQBehaviorPrototype** out);
int JoystickController(const TQBehaviorContext& context);
int JoystickControllerCallback(const TQBehaviorContext& context);

// Joystick Mapper (its callback is shared with the Keyboard Mapper)
TQObjectDeclaration* CreateJoystickMapperDeclaration();
int CreateJoystickMapperPrototype(TQBehaviorPrototype** out);
int JoystickMapper(const TQBehaviorContext& context);
// The callback of both mappers (blocks/messages/mapping_table.cpp): CB_LOAD
// re-registers every entry's name and stores the new identifier in the entry;
// CB_EDITED hands the block to the editing manager when the engine has one.
// Gives 0 for every code.
int MessageMapperCallback(const TQBehaviorContext& context);

// Joystick Waiter
TQObjectDeclaration* CreateJoystickWaiterDeclaration();
int CreateJoystickWaiterPrototype(TQBehaviorPrototype** out);
int JoystickWaiter(const TQBehaviorContext& context);
int JoystickWaiterVersion1(const TQBehaviorContext& context);
int JoystickWaiterCallback(const TQBehaviorContext& context);

// Key Event
TQObjectDeclaration* CreateKeyEventDeclaration();
int CreateKeyEventPrototype(TQBehaviorPrototype** out);
int KeyEvent(const TQBehaviorContext& context);
int KeyEventCallback(const TQBehaviorContext& context);

// Key Waiter
TQObjectDeclaration* CreateKeyWaiterDeclaration();
int CreateKeyWaiterPrototype(TQBehaviorPrototype** out);
int KeyWaiter(const TQBehaviorContext& context);
int KeyWaiterAnyKey(const TQBehaviorContext& context);
int KeyWaiterCallback(const TQBehaviorContext& context);

// Keyboard Controller
TQObjectDeclaration* CreateKeyboardControllerDeclaration();
int CreateKeyboardControllerPrototype(TQBehaviorPrototype** out);
int KeyboardController(const TQBehaviorContext& context);
int KeyboardControllerCallback(const TQBehaviorContext& context);

// Keyboard Mapper
TQObjectDeclaration* CreateKeyboardMapperDeclaration();
int CreateKeyboardMapperPrototype(TQBehaviorPrototype** out);
int KeyboardMapper(const TQBehaviorContext& context);

// Switch On Key
TQObjectDeclaration* CreateSwitchOnKeyDeclaration();
int CreateSwitchOnKeyPrototype(TQBehaviorPrototype** out);
int SwitchOnKey(const TQBehaviorContext& context);
int SwitchOnKeyCallback(const TQBehaviorContext& context);

// Input String
TQObjectDeclaration* CreateInputStringDeclaration();
int CreateInputStringPrototype(TQBehaviorPrototype** out);
int InputString(const TQBehaviorContext& context);
int InputStringCallback(const TQBehaviorContext& context);

// Get Mouse Position
TQObjectDeclaration* CreateMousePositionDeclaration();
int CreateMousePositionPrototype(TQBehaviorPrototype** out);
int MousePosition(const TQBehaviorContext& context);

// Get Mouse Displacement
TQObjectDeclaration* CreateMouseDisplacementDeclaration();
int CreateMouseDisplacementPrototype(TQBehaviorPrototype** out);
int MouseDisplacement(const TQBehaviorContext& context);

// Mouse Waiter
TQObjectDeclaration* CreateMouseWaiterDeclaration();
int CreateMouseWaiterPrototype(TQBehaviorPrototype** out);
int MouseWaiter(const TQBehaviorContext& context);
int MouseWaiterCallback(const TQBehaviorContext& context);
