// Key events as text, "+1E" for a press and "-1E" for a release of set-1
// code 0x1E, so that a failing comparison shows the whole sequence.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/input_manager.h"

// A set-1 code as two or more upper-case hex digits.
inline std::string KeyCodeHex(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X", code);
  return text;
}

inline std::vector<std::string> KeyEventTexts(const std::vector<TQKeyEvent>& events) {
  std::vector<std::string> out;
  for (const TQKeyEvent& event : events)
    out.push_back((event.pressed ? "+" : "-") + KeyCodeHex(event.code));
  return out;
}
