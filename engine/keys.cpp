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

namespace {

constexpr uint32_t kLeftShift = 0x2A;
constexpr uint32_t kRightShift = 0x36;

struct KeyCharacter {
  uint8_t code;
  char plain;
  char shifted;
};

// Keys that type something. Letters are listed lower case; Shift upper-cases
// them through `shifted`.
constexpr KeyCharacter kCharacters[] = {
    {0x01, 0x1B, 0x1B}, {0x02, '1', '!'},   {0x03, '2', '@'},   {0x04, '3', '#'},
    {0x05, '4', '$'},   {0x06, '5', '%'},   {0x07, '6', '^'},   {0x08, '7', '&'},
    {0x09, '8', '*'},   {0x0A, '9', '('},   {0x0B, '0', ')'},   {0x0C, '-', '_'},
    {0x0D, '=', '+'},   {0x0F, '\t', '\t'}, {0x10, 'q', 'Q'},   {0x11, 'w', 'W'},
    {0x12, 'e', 'E'},   {0x13, 'r', 'R'},   {0x14, 't', 'T'},   {0x15, 'y', 'Y'},
    {0x16, 'u', 'U'},   {0x17, 'i', 'I'},   {0x18, 'o', 'O'},   {0x19, 'p', 'P'},
    {0x1A, '[', '{'},   {0x1B, ']', '}'},   {0x1C, '\r', '\r'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'},   {0x20, 'd', 'D'},   {0x21, 'f', 'F'},   {0x22, 'g', 'G'},
    {0x23, 'h', 'H'},   {0x24, 'j', 'J'},   {0x25, 'k', 'K'},   {0x26, 'l', 'L'},
    {0x27, ';', ':'},   {0x28, '\'', '"'},  {0x29, '`', '~'},   {0x2B, '\\', '|'},
    {0x2C, 'z', 'Z'},   {0x2D, 'x', 'X'},   {0x2E, 'c', 'C'},   {0x2F, 'v', 'V'},
    {0x30, 'b', 'B'},   {0x31, 'n', 'N'},   {0x32, 'm', 'M'},   {0x33, ',', '<'},
    {0x34, '.', '>'},   {0x35, '/', '?'},   {0x37, '*', '*'},   {0x39, ' ', ' '},
    {0x47, '7', '7'},   {0x48, '8', '8'},   {0x49, '9', '9'},   {0x4A, '-', '-'},
    {0x4B, '4', '4'},   {0x4C, '5', '5'},   {0x4D, '6', '6'},   {0x4E, '+', '+'},
    {0x4F, '1', '1'},   {0x50, '2', '2'},   {0x51, '3', '3'},   {0x52, '0', '0'},
    {0x53, '.', '.'},   {0x9C, '\r', '\r'}, {0xB5, '/', '/'},
};

struct KeyName {
  uint8_t code;
  const char* name;
};

constexpr KeyName kNames[] = {
    {0x01, "Escape"},
    {0x02, "1"},
    {0x03, "2"},
    {0x04, "3"},
    {0x05, "4"},
    {0x06, "5"},
    {0x07, "6"},
    {0x08, "7"},
    {0x09, "8"},
    {0x0A, "9"},
    {0x0B, "0"},
    {0x0C, "Minus"},
    {0x0D, "Equals"},
    {0x0E, "Backspace"},
    {0x0F, "Tab"},
    {0x10, "Q"},
    {0x11, "W"},
    {0x12, "E"},
    {0x13, "R"},
    {0x14, "T"},
    {0x15, "Y"},
    {0x16, "U"},
    {0x17, "I"},
    {0x18, "O"},
    {0x19, "P"},
    {0x1A, "LeftBracket"},
    {0x1B, "RightBracket"},
    {0x1C, "Enter"},
    {0x1D, "LeftCtrl"},
    {0x1E, "A"},
    {0x1F, "S"},
    {0x20, "D"},
    {0x21, "F"},
    {0x22, "G"},
    {0x23, "H"},
    {0x24, "J"},
    {0x25, "K"},
    {0x26, "L"},
    {0x27, "Semicolon"},
    {0x28, "Apostrophe"},
    {0x29, "Grave"},
    {0x2A, "LeftShift"},
    {0x2B, "Backslash"},
    {0x2C, "Z"},
    {0x2D, "X"},
    {0x2E, "C"},
    {0x2F, "V"},
    {0x30, "B"},
    {0x31, "N"},
    {0x32, "M"},
    {0x33, "Comma"},
    {0x34, "Period"},
    {0x35, "Slash"},
    {0x36, "RightShift"},
    {0x37, "NumPadStar"},
    {0x38, "LeftAlt"},
    {0x39, "Space"},
    {0x3A, "CapsLock"},
    {0x3B, "F1"},
    {0x3C, "F2"},
    {0x3D, "F3"},
    {0x3E, "F4"},
    {0x3F, "F5"},
    {0x40, "F6"},
    {0x41, "F7"},
    {0x42, "F8"},
    {0x43, "F9"},
    {0x44, "F10"},
    {0x45, "NumLock"},
    {0x46, "ScrollLock"},
    {0x47, "NumPad7"},
    {0x48, "NumPad8"},
    {0x49, "NumPad9"},
    {0x4A, "NumPadMinus"},
    {0x4B, "NumPad4"},
    {0x4C, "NumPad5"},
    {0x4D, "NumPad6"},
    {0x4E, "NumPadPlus"},
    {0x4F, "NumPad1"},
    {0x50, "NumPad2"},
    {0x51, "NumPad3"},
    {0x52, "NumPad0"},
    {0x53, "NumPadPeriod"},
    {0x56, "IsoBackslash"},  // beside the left Shift on 105-key keyboards
    {0x57, "F11"},
    {0x58, "F12"},
    {0x8D, "NumPadEquals"},
    {0x9C, "NumPadEnter"},
    {0x9D, "RightCtrl"},
    {0xB3, "NumPadComma"},
    {0xB5, "NumPadSlash"},
    {0xB7, "PrintScreen"},
    {0xB8, "RightAlt"},
    {0xC5, "Pause"},
    {0xC7, "Home"},
    {0xC8, "Up"},
    {0xC9, "PageUp"},
    {0xCB, "Left"},
    {0xCD, "Right"},
    {0xCF, "End"},
    {0xD0, "Down"},
    {0xD1, "PageDown"},
    {0xD2, "Insert"},
    {0xD3, "Delete"},
    {0xDB, "LeftWin"},
    {0xDC, "RightWin"},
    {0xDD, "Apps"},
};

bool IsShiftDown(const unsigned char* keyState) {
  return keyState && (keyState[kLeftShift] || keyState[kRightShift]);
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
