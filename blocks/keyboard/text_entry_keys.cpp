// The keys of Input String as edits of its TextEntryBuffer (text_entry_keys.h).
#include "blocks/keyboard/text_entry_keys.h"

#include "blocks/flags_types.h"
#include "engine/block_interface.h"
#include "engine/key_codes.h"

namespace {

// Turns one pressed key into at most one edit of the text: a key of a disabled section is dropped,
// an editing key picks a buffer operation, and the rest become characters. The end-key test is
// separate and edits nothing, so it has to come first: ApplyTextEntryKey inserts a newline for
// Enter even on one line.
constexpr char CHAR_ESCAPE = 0x1B;

// The keypad keys give their digit or sign whatever the state of Num Lock.
struct KeypadKey {
  uint32_t code;
  char character;
};
constexpr KeypadKey KEYPAD_KEYS[] = {
    {KEY_NUMPAD_STAR, '*'},   {KEY_NUMPAD_MINUS, '-'}, {KEY_NUMPAD_PLUS, '+'},
    {KEY_NUMPAD_PERIOD, '.'}, {KEY_NUMPAD_COMMA, ','}, {KEY_NUMPAD_SLASH, '/'},
    {KEY_NUMPAD_EQUALS, '='}, {KEY_NUMPAD_0, '0'},     {KEY_NUMPAD_1, '1'},
    {KEY_NUMPAD_2, '2'},      {KEY_NUMPAD_3, '3'},     {KEY_NUMPAD_4, '4'},
    {KEY_NUMPAD_5, '5'},      {KEY_NUMPAD_6, '6'},     {KEY_NUMPAD_7, '7'},
    {KEY_NUMPAD_8, '8'},      {KEY_NUMPAD_9, '9'},
};

char KeypadCharacter(uint32_t key) {
  for (const KeypadKey& pad : KEYPAD_KEYS) {
    if (pad.code == key) return pad.character;
  }
  return 0;
}

// A key in neither section, such as Backspace or the main Enter, gives 0, so no mask can disable
// it.
uint32_t SectionOf(uint32_t key) {
  switch (key) {
    case KEY_NUMPAD_ENTER:
      return KEYBOARD_SECTION_NUMPAD;
    case KEY_HOME:
    case KEY_END:
    case KEY_PAGE_UP:
    case KEY_PAGE_DOWN:
    case KEY_LEFT:
    case KEY_RIGHT:
      return KEYBOARD_SECTION_ARROWS;
    default:
      return KeypadCharacter(key) ? KEYBOARD_SECTION_NUMPAD : 0;
  }
}

}  // namespace

bool IsTextEntryEndKey(uint32_t key, bool multiline, uint32_t endKey) {
  // Without the zero test, an unset end key would match key code 0.
  if (multiline) return endKey != 0 && key == endKey;
  return key == KEY_ENTER || key == KEY_NUMPAD_ENTER;
}

bool ApplyTextEntryKey(TextEntryBuffer& text, uint32_t key, const TextEntryKeys& keys) {
  if (SectionOf(key) & keys.disabledSections) return false;
  switch (key) {
    case KEY_BACKSPACE:
      return text.EraseBackward();
    case KEY_DELETE:
      return text.EraseForward();
    case KEY_ENTER:
    case KEY_NUMPAD_ENTER:
      // Refused where only the last place is left: with maxSize 3, "ab" and the caret at the end,
      // nothing changes.
      return text.InsertChar(TEXT_NEWLINE);  // multiline only
    case KEY_HOME:
      return text.MoveToLineStart(keys.multiline);
    case KEY_END:
      return text.MoveToLineEnd(keys.multiline);
    case KEY_PAGE_UP:
      return text.MoveToTextStart();
    case KEY_PAGE_DOWN:
      return text.MoveToTextEnd();
    case KEY_LEFT:
      return text.MoveLeft();
    case KEY_RIGHT:
      return text.MoveRight();
    default:
      break;
  }
  if (const char pad = KeypadCharacter(key)) return text.InsertChar(pad);
  const char c = LuScanCodeToAscii(key, keys.keyState);
  // Escape is stopped here because the buffer would store 0x1B like any other character.
  if (c == 0 || c == CHAR_ESCAPE) return false;
  return text.InsertChar(c);
}
