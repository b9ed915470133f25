// Key codes in the two forms people meet them: the character a key types, and
// the name a key goes by in the key text form and in scenario files.
//
// Codes are PC set-1 scan codes with extended keys plus 0x80. The characters
// are those of a US keyboard. Caps Lock and Num Lock are not looked at: the
// keypad always gives its digits and signs, letters are upper case only with
// Shift. Backspace gives no character, since byte 0x08 marks the caret in
// entered text; Escape gives 0x1B so that a caller can tell it from a key
// without one.
//
// One table of names serves both directions, so a name read back from a code
// always gives the same code again.
#include <strings.h>

#include <cstdint>

#include "engine/engine_interface.h"
#include "engine/key_codes.h"

namespace {

struct KeyCharacter {
  uint32_t code;
  char plain;
  char shifted;
};

// Keys that type something. Letters are listed lower case; Shift upper-cases
// them through `shifted`.
constexpr KeyCharacter kCharacters[] = {
    {KEY_ESCAPE, 0x1B, 0x1B},
    {KEY_1, '1', '!'},
    {KEY_2, '2', '@'},
    {KEY_3, '3', '#'},
    {KEY_4, '4', '$'},
    {KEY_5, '5', '%'},
    {KEY_6, '6', '^'},
    {KEY_7, '7', '&'},
    {KEY_8, '8', '*'},
    {KEY_9, '9', '('},
    {KEY_0, '0', ')'},
    {KEY_MINUS, '-', '_'},
    {KEY_EQUALS, '=', '+'},
    {KEY_TAB, '\t', '\t'},
    {KEY_Q, 'q', 'Q'},
    {KEY_W, 'w', 'W'},
    {KEY_E, 'e', 'E'},
    {KEY_R, 'r', 'R'},
    {KEY_T, 't', 'T'},
    {KEY_Y, 'y', 'Y'},
    {KEY_U, 'u', 'U'},
    {KEY_I, 'i', 'I'},
    {KEY_O, 'o', 'O'},
    {KEY_P, 'p', 'P'},
    {KEY_LEFT_BRACKET, '[', '{'},
    {KEY_RIGHT_BRACKET, ']', '}'},
    {KEY_ENTER, '\r', '\r'},
    {KEY_A, 'a', 'A'},
    {KEY_S, 's', 'S'},
    {KEY_D, 'd', 'D'},
    {KEY_F, 'f', 'F'},
    {KEY_G, 'g', 'G'},
    {KEY_H, 'h', 'H'},
    {KEY_J, 'j', 'J'},
    {KEY_K, 'k', 'K'},
    {KEY_L, 'l', 'L'},
    {KEY_SEMICOLON, ';', ':'},
    {KEY_APOSTROPHE, '\'', '"'},
    {KEY_GRAVE, '`', '~'},
    {KEY_BACKSLASH, '\\', '|'},
    {KEY_Z, 'z', 'Z'},
    {KEY_X, 'x', 'X'},
    {KEY_C, 'c', 'C'},
    {KEY_V, 'v', 'V'},
    {KEY_B, 'b', 'B'},
    {KEY_N, 'n', 'N'},
    {KEY_M, 'm', 'M'},
    {KEY_COMMA, ',', '<'},
    {KEY_PERIOD, '.', '>'},
    {KEY_SLASH, '/', '?'},
    {KEY_NUMPAD_STAR, '*', '*'},
    {KEY_SPACE, ' ', ' '},
    {KEY_NUMPAD_7, '7', '7'},
    {KEY_NUMPAD_8, '8', '8'},
    {KEY_NUMPAD_9, '9', '9'},
    {KEY_NUMPAD_MINUS, '-', '-'},
    {KEY_NUMPAD_4, '4', '4'},
    {KEY_NUMPAD_5, '5', '5'},
    {KEY_NUMPAD_6, '6', '6'},
    {KEY_NUMPAD_PLUS, '+', '+'},
    {KEY_NUMPAD_1, '1', '1'},
    {KEY_NUMPAD_2, '2', '2'},
    {KEY_NUMPAD_3, '3', '3'},
    {KEY_NUMPAD_0, '0', '0'},
    {KEY_NUMPAD_PERIOD, '.', '.'},
    {KEY_NUMPAD_ENTER, '\r', '\r'},
    {KEY_NUMPAD_SLASH, '/', '/'},
};

struct KeyName {
  uint32_t code;
  const char* name;
};

constexpr KeyName kNames[] = {
    {KEY_ESCAPE, "Escape"},
    {KEY_1, "1"},
    {KEY_2, "2"},
    {KEY_3, "3"},
    {KEY_4, "4"},
    {KEY_5, "5"},
    {KEY_6, "6"},
    {KEY_7, "7"},
    {KEY_8, "8"},
    {KEY_9, "9"},
    {KEY_0, "0"},
    {KEY_MINUS, "Minus"},
    {KEY_EQUALS, "Equals"},
    {KEY_BACKSPACE, "Backspace"},
    {KEY_TAB, "Tab"},
    {KEY_Q, "Q"},
    {KEY_W, "W"},
    {KEY_E, "E"},
    {KEY_R, "R"},
    {KEY_T, "T"},
    {KEY_Y, "Y"},
    {KEY_U, "U"},
    {KEY_I, "I"},
    {KEY_O, "O"},
    {KEY_P, "P"},
    {KEY_LEFT_BRACKET, "LeftBracket"},
    {KEY_RIGHT_BRACKET, "RightBracket"},
    {KEY_ENTER, "Enter"},
    {KEY_LEFT_CTRL, "LeftCtrl"},
    {KEY_A, "A"},
    {KEY_S, "S"},
    {KEY_D, "D"},
    {KEY_F, "F"},
    {KEY_G, "G"},
    {KEY_H, "H"},
    {KEY_J, "J"},
    {KEY_K, "K"},
    {KEY_L, "L"},
    {KEY_SEMICOLON, "Semicolon"},
    {KEY_APOSTROPHE, "Apostrophe"},
    {KEY_GRAVE, "Grave"},
    {KEY_LEFT_SHIFT, "LeftShift"},
    {KEY_BACKSLASH, "Backslash"},
    {KEY_Z, "Z"},
    {KEY_X, "X"},
    {KEY_C, "C"},
    {KEY_V, "V"},
    {KEY_B, "B"},
    {KEY_N, "N"},
    {KEY_M, "M"},
    {KEY_COMMA, "Comma"},
    {KEY_PERIOD, "Period"},
    {KEY_SLASH, "Slash"},
    {KEY_RIGHT_SHIFT, "RightShift"},
    {KEY_NUMPAD_STAR, "NumPadStar"},
    {KEY_LEFT_ALT, "LeftAlt"},
    {KEY_SPACE, "Space"},
    {KEY_CAPS_LOCK, "CapsLock"},
    {KEY_F1, "F1"},
    {KEY_F2, "F2"},
    {KEY_F3, "F3"},
    {KEY_F4, "F4"},
    {KEY_F5, "F5"},
    {KEY_F6, "F6"},
    {KEY_F7, "F7"},
    {KEY_F8, "F8"},
    {KEY_F9, "F9"},
    {KEY_F10, "F10"},
    {KEY_NUM_LOCK, "NumLock"},
    {KEY_SCROLL_LOCK, "ScrollLock"},
    {KEY_NUMPAD_7, "NumPad7"},
    {KEY_NUMPAD_8, "NumPad8"},
    {KEY_NUMPAD_9, "NumPad9"},
    {KEY_NUMPAD_MINUS, "NumPadMinus"},
    {KEY_NUMPAD_4, "NumPad4"},
    {KEY_NUMPAD_5, "NumPad5"},
    {KEY_NUMPAD_6, "NumPad6"},
    {KEY_NUMPAD_PLUS, "NumPadPlus"},
    {KEY_NUMPAD_1, "NumPad1"},
    {KEY_NUMPAD_2, "NumPad2"},
    {KEY_NUMPAD_3, "NumPad3"},
    {KEY_NUMPAD_0, "NumPad0"},
    {KEY_NUMPAD_PERIOD, "NumPadPeriod"},
    {KEY_ISO_BACKSLASH, "IsoBackslash"},  // beside the left Shift on 105-key keyboards
    {KEY_F11, "F11"},
    {KEY_F12, "F12"},
    {KEY_NUMPAD_EQUALS, "NumPadEquals"},
    {KEY_NUMPAD_ENTER, "NumPadEnter"},
    {KEY_RIGHT_CTRL, "RightCtrl"},
    {KEY_NUMPAD_COMMA, "NumPadComma"},
    {KEY_NUMPAD_SLASH, "NumPadSlash"},
    {KEY_PRINT_SCREEN, "PrintScreen"},
    {KEY_RIGHT_ALT, "RightAlt"},
    {KEY_PAUSE, "Pause"},
    {KEY_HOME, "Home"},
    {KEY_UP, "Up"},
    {KEY_PAGE_UP, "PageUp"},
    {KEY_LEFT, "Left"},
    {KEY_RIGHT, "Right"},
    {KEY_END, "End"},
    {KEY_DOWN, "Down"},
    {KEY_PAGE_DOWN, "PageDown"},
    {KEY_INSERT, "Insert"},
    {KEY_DELETE, "Delete"},
    {KEY_LEFT_WIN, "LeftWin"},
    {KEY_RIGHT_WIN, "RightWin"},
    {KEY_APPS, "Apps"},
};

bool IsShiftDown(const unsigned char* keyState) {
  return keyState && (keyState[KEY_LEFT_SHIFT] || keyState[KEY_RIGHT_SHIFT]);
}

}  // namespace

char LuScanCodeToAscii(uint32_t keyCode, const unsigned char* keyState) {
  for (const KeyCharacter& key : kCharacters) {
    if (key.code == keyCode) return IsShiftDown(keyState) ? key.shifted : key.plain;
  }
  return 0;
}

const char* TQKeyName(uint32_t keyCode) {
  for (const KeyName& key : kNames) {
    if (key.code == keyCode) return key.name;
  }
  return nullptr;
}

bool TQKeyFromName(const char* name, uint32_t* keyCode) {
  if (!name || !keyCode) return false;
  for (const KeyName& key : kNames) {
    if (strcasecmp(key.name, name) == 0) {
      *keyCode = key.code;
      return true;
    }
  }
  return false;
}
