// Irrlicht key codes to PC set-1 codes. Irrlicht's codes are virtual keys: the
// letter and digit keys are named by their US legend, which is also their
// position, so one table serves the layouts Irrlicht reads.
#include "devices/irrlicht/irrlicht_keys.h"

#include <Keycodes.h>

#include <array>

#include "engine/key_codes.h"

namespace {

// The left column must keep its irr:: qualifier: both sides use names such as KEY_ESCAPE, and the
// unqualified one is the engine's code, not Irrlicht's. Several Irrlicht keys may share a code, as
// LCONTROL and CONTROL do, but an Irrlicht key should have one row, since BuildLookup lets a later
// row overwrite an earlier one. The row order does not affect the lookup otherwise; it matters to
// callers of TQIrrlichtKeyTable, who are promised set-1 order.
constexpr TQIrrlichtKeyBinding kBindings[] = {
    {irr::KEY_ESCAPE, KEY_ESCAPE},
    {irr::KEY_KEY_1, KEY_1},
    {irr::KEY_KEY_2, KEY_2},
    {irr::KEY_KEY_3, KEY_3},
    {irr::KEY_KEY_4, KEY_4},
    {irr::KEY_KEY_5, KEY_5},
    {irr::KEY_KEY_6, KEY_6},
    {irr::KEY_KEY_7, KEY_7},
    {irr::KEY_KEY_8, KEY_8},
    {irr::KEY_KEY_9, KEY_9},
    {irr::KEY_KEY_0, KEY_0},
    {irr::KEY_MINUS, KEY_MINUS},
    {irr::KEY_PLUS, KEY_EQUALS},  // the "=+" key
    {irr::KEY_BACK, KEY_BACKSPACE},
    {irr::KEY_TAB, KEY_TAB},
    {irr::KEY_KEY_Q, KEY_Q},
    {irr::KEY_KEY_W, KEY_W},
    {irr::KEY_KEY_E, KEY_E},
    {irr::KEY_KEY_R, KEY_R},
    {irr::KEY_KEY_T, KEY_T},
    {irr::KEY_KEY_Y, KEY_Y},
    {irr::KEY_KEY_U, KEY_U},
    {irr::KEY_KEY_I, KEY_I},
    {irr::KEY_KEY_O, KEY_O},
    {irr::KEY_KEY_P, KEY_P},
    {irr::KEY_OEM_4, KEY_LEFT_BRACKET},
    {irr::KEY_OEM_6, KEY_RIGHT_BRACKET},
    {irr::KEY_RETURN, KEY_ENTER},
    {irr::KEY_LCONTROL, KEY_LEFT_CTRL},
    {irr::KEY_CONTROL, KEY_LEFT_CTRL},
    {irr::KEY_KEY_A, KEY_A},
    {irr::KEY_KEY_S, KEY_S},
    {irr::KEY_KEY_D, KEY_D},
    {irr::KEY_KEY_F, KEY_F},
    {irr::KEY_KEY_G, KEY_G},
    {irr::KEY_KEY_H, KEY_H},
    {irr::KEY_KEY_J, KEY_J},
    {irr::KEY_KEY_K, KEY_K},
    {irr::KEY_KEY_L, KEY_L},
    {irr::KEY_OEM_1, KEY_SEMICOLON},
    {irr::KEY_OEM_7, KEY_APOSTROPHE},
    {irr::KEY_OEM_3, KEY_GRAVE},
    {irr::KEY_LSHIFT, KEY_LEFT_SHIFT},
    {irr::KEY_SHIFT, KEY_LEFT_SHIFT},
    {irr::KEY_OEM_5, KEY_BACKSLASH},
    {irr::KEY_KEY_Z, KEY_Z},
    {irr::KEY_KEY_X, KEY_X},
    {irr::KEY_KEY_C, KEY_C},
    {irr::KEY_KEY_V, KEY_V},
    {irr::KEY_KEY_B, KEY_B},
    {irr::KEY_KEY_N, KEY_N},
    {irr::KEY_KEY_M, KEY_M},
    {irr::KEY_COMMA, KEY_COMMA},
    {irr::KEY_PERIOD, KEY_PERIOD},
    {irr::KEY_OEM_2, KEY_SLASH},
    {irr::KEY_RSHIFT, KEY_RIGHT_SHIFT},
    {irr::KEY_MULTIPLY, KEY_NUMPAD_STAR},
    {irr::KEY_LMENU, KEY_LEFT_ALT},
    {irr::KEY_SPACE, KEY_SPACE},
    {irr::KEY_CAPITAL, KEY_CAPS_LOCK},
    {irr::KEY_F1, KEY_F1},
    {irr::KEY_F2, KEY_F2},
    {irr::KEY_F3, KEY_F3},
    {irr::KEY_F4, KEY_F4},
    {irr::KEY_F5, KEY_F5},
    {irr::KEY_F6, KEY_F6},
    {irr::KEY_F7, KEY_F7},
    {irr::KEY_F8, KEY_F8},
    {irr::KEY_F9, KEY_F9},
    {irr::KEY_F10, KEY_F10},
    {irr::KEY_NUMLOCK, KEY_NUM_LOCK},
    {irr::KEY_SCROLL, KEY_SCROLL_LOCK},
    {irr::KEY_NUMPAD7, KEY_NUMPAD_7},
    {irr::KEY_NUMPAD8, KEY_NUMPAD_8},
    {irr::KEY_NUMPAD9, KEY_NUMPAD_9},
    {irr::KEY_SUBTRACT, KEY_NUMPAD_MINUS},
    {irr::KEY_NUMPAD4, KEY_NUMPAD_4},
    {irr::KEY_NUMPAD5, KEY_NUMPAD_5},
    {irr::KEY_NUMPAD6, KEY_NUMPAD_6},
    {irr::KEY_ADD, KEY_NUMPAD_PLUS},
    {irr::KEY_NUMPAD1, KEY_NUMPAD_1},
    {irr::KEY_NUMPAD2, KEY_NUMPAD_2},
    {irr::KEY_NUMPAD3, KEY_NUMPAD_3},
    {irr::KEY_NUMPAD0, KEY_NUMPAD_0},
    {irr::KEY_DECIMAL, KEY_NUMPAD_PERIOD},
    {irr::KEY_OEM_102, KEY_ISO_BACKSLASH},
    {irr::KEY_F11, KEY_F11},
    {irr::KEY_F12, KEY_F12},
    {irr::KEY_RCONTROL, KEY_RIGHT_CTRL},
    {irr::KEY_SEPARATOR, KEY_NUMPAD_COMMA},
    {irr::KEY_DIVIDE, KEY_NUMPAD_SLASH},
    {irr::KEY_SNAPSHOT, KEY_PRINT_SCREEN},
    {irr::KEY_PRINT, KEY_PRINT_SCREEN},  // what Irrlicht's X11 device sends for it
    {irr::KEY_RMENU, KEY_RIGHT_ALT},
    {irr::KEY_PAUSE, KEY_PAUSE},
    {irr::KEY_HOME, KEY_HOME},
    {irr::KEY_UP, KEY_UP},
    {irr::KEY_PRIOR, KEY_PAGE_UP},
    {irr::KEY_LEFT, KEY_LEFT},
    {irr::KEY_RIGHT, KEY_RIGHT},
    {irr::KEY_END, KEY_END},
    {irr::KEY_DOWN, KEY_DOWN},
    {irr::KEY_NEXT, KEY_PAGE_DOWN},
    {irr::KEY_INSERT, KEY_INSERT},
    {irr::KEY_DELETE, KEY_DELETE},
    {irr::KEY_LWIN, KEY_LEFT_WIN},
    {irr::KEY_RWIN, KEY_RIGHT_WIN},
    {irr::KEY_APPS, KEY_APPS},
    {irr::KEY_MENU, KEY_APPS},
};

// Named keys that arrive under another key's code, or not at all.
constexpr uint32_t kUnreachable[] = {KEY_NUMPAD_EQUALS, KEY_NUMPAD_ENTER};

using Lookup = std::array<uint8_t, irr::KEY_KEY_CODES_COUNT>;

// Turns the list of pairs into an array indexed by Irrlicht key code, so that translating a key is
// one array read instead of a search through kBindings.
constexpr Lookup BuildLookup() {
  // The braces zero every entry, so a key without a row reads as 0, the value that OnKey drops.
  Lookup lookup{};
  for (const TQIrrlichtKeyBinding& binding : kBindings) {
    // The cast fits because set-1 codes end at 255; a larger code would lose its high bits here.
    // For example, the KEY_APPS row stores 0xDD, which is 221. A key beyond the array would stop
    // the build, since this runs in a constant expression.
    lookup[static_cast<size_t>(binding.key)] = static_cast<uint8_t>(binding.code);
  }
  return lookup;
}

// Being constexpr, the array is complete before any code runs, so lookups do not depend on the
// order in which static objects are initialised.
constexpr Lookup kLookup = BuildLookup();

}  // namespace

// The span views a static array, so it stays valid for the whole run and the caller owns nothing.
// Whoever searches it by set-1 code must expect more than one match, for instance two rows for
// KEY_LEFT_CTRL.
std::span<const TQIrrlichtKeyBinding> TQIrrlichtKeyTable() { return kBindings; }

uint32_t TQIrrlichtKeyToCode(int key) {
  // Negative keys have to be caught before the conversion to size_t below, which would turn -1
  // into a huge index. The size is cast to int so that the comparison stays signed.
  if (key < 0 || key >= static_cast<int>(kLookup.size())) return 0;
  return kLookup[static_cast<size_t>(key)];
}

// This list is kept by hand beside kBindings: neither of its codes appears in the right-hand
// column there. A new row that yields one of them means taking that code out of kUnreachable, or
// the two would contradict each other.
std::span<const uint32_t> TQIrrlichtUnreachableKeys() { return kUnreachable; }
