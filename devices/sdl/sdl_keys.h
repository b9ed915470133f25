// The keyboard table of the live backend: SDL scancodes to the PC set-1 codes
// that the input manager and every block speak (extended keys plus 0x80).
//
// One table, written once in sdl_keys.cpp, covers every key of a 105-key PC
// keyboard (the US 104 keys and the ISO key beside the left Shift) and the
// keypad, including the keypad's Equals and Comma. A scancode outside the
// table has no set-1 code and gives 0, which the device drops: 0 is no key.
// Two scancodes share a code where set 1 has one key for both: the ISO hash
// key beside Enter and the US backslash are both 0x2B, and the context-menu
// key is 0xDD whether SDL calls it Application (USB keyboards) or Menu (as
// the X server's keymap names it).
#pragma once

#include <cstdint>
#include <span>

struct TQSdlKeyBinding {
  int scancode;  // an SDL_Scancode
  uint32_t key;  // PC set-1 code, 1..255
};

// Every binding, in set-1 order.
std::span<const TQSdlKeyBinding> TQSdlKeyTable();

// The set-1 code of an SDL scancode; 0 for a scancode without one (also for
// negative or unknown scancodes).
uint32_t TQSdlScancodeToKey(int scancode);
