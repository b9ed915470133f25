// The keyboard table of the Irrlicht backend: Irrlicht's key codes
// (irr::EKEY_CODE, the virtual-key numbering it reports on every platform) to
// the PC set-1 codes that the input manager and every block speak (extended
// keys plus 0x80).
//
// One table, written once in irrlicht_keys.cpp. Irrlicht names a key by what
// it does rather than only where it sits, so a few keys of a PC keyboard reach
// it under another key's code, and they are that key here:
// - the keypad's Enter is Enter, and the keypad's Equals has no code;
// - on X11, Irrlicht reports the keypad's digits and period as the navigation
//   keys they double as (NumPad8 as Up, NumPad0 as Insert, NumPad5 as Home),
//   whatever Num Lock says; its own keypad codes (KEY_NUMPAD0 ...), which
//   other platforms send, are the keypad keys;
// - the generic KEY_SHIFT and KEY_CONTROL, which Irrlicht sends where it does
//   not know the side, are the left ones;
// - KEY_MENU, which Irrlicht's X11 device sends for the context-menu key, is
//   that key (0xDD), as KEY_APPS is; KEY_PRINT, which it sends for Print
//   Screen, is Print Screen, as KEY_SNAPSHOT is.
// TQIrrlichtUnreachableKeys() lists the named keys that no Irrlicht code
// gives. A code outside the table has no set-1 code and gives 0, which the
// device drops: 0 is no key.
#pragma once

#include <cstdint>
#include <span>

struct TQIrrlichtKeyBinding {
  int key;        // an irr::EKEY_CODE
  uint32_t code;  // PC set-1 code, 1..255
};

// Every binding, in set-1 order.
std::span<const TQIrrlichtKeyBinding> TQIrrlichtKeyTable();

// The set-1 code of an Irrlicht key code; 0 for one without (also for codes
// outside 0..255).
uint32_t TQIrrlichtKeyToCode(int key);

// The engine's named keys that Irrlicht reports under another key's code, or
// not at all (see above), in set-1 order.
std::span<const uint32_t> TQIrrlichtUnreachableKeys();
