// What each key pressed during an Input String capture does to its text:
// the end key that finishes the capture, and the one edit of the
// TextEntryBuffer that every other pressed key makes (a character typed, an
// erase, a caret move), by the keyboard sections the block disables and the
// keyboard state that turns a key into a character.
#pragma once

#include <cstdint>

#include "blocks/keyboard/text_entry_buffer.h"

// What one capture frame applies its keys with.
struct TextEntryKeys {
  bool multiline;
  uint32_t disabledSections;  // KEYBOARD_SECTION_* bits
  const unsigned char* keyState;
};

// Whether key finishes the capture: Enter (either one) on one line, "End Key"
// (none when 0) in multiline mode.
bool IsTextEntryEndKey(uint32_t key, bool multiline, uint32_t endKey);

// One pressed key as one edit; whether it changed the text or the caret.
bool ApplyTextEntryKey(TextEntryBuffer& text, uint32_t key, const TextEntryKeys& keys);
