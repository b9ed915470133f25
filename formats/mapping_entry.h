// The mapping-table entry format: what a mapper block (Joystick Mapper,
// Keyboard Mapper) reads and what a host's editing manager writes. Both sides
// include this header, so the format lives in one neutral place and neither
// side includes the other's code.
//
// Local parameter 0 (raw buffer) holds the entries back to back, entry i at
// byte 40 * i; local parameter 1 (int) holds the number of valid entries.
// An entry, 40 bytes, little-endian:
//   bytes 0-3   command code (int32): a joystick command or a key scan code
//   bytes 4-7   message identifier (int32), handed to SendMessageSingle
//   bytes 8-39  message name, zero-terminated within the field (at most 31
//               characters)
// The name is the lasting part of a binding; the identifier is recomputed from
// it whenever an instance is loaded.
//
// Reading is bounded by the buffer: only whole entries inside it are used,
// whatever the count says (a negative count uses none), and a name without its
// zero is read within its 32 bytes only.
//
// A Joystick Mapper's command codes: 1008 up, 1009 down, 1010 left, 1011
// right; any other code names a button by the low five bits of (code - 1012),
// so 1012 + n is button n + 1.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr int MAPPER_TABLE_LOCAL = 0;
constexpr int MAPPER_COUNT_LOCAL = 1;
constexpr int MAPPING_ENTRY_SIZE = 40;
constexpr int MAPPING_NAME_OFFSET = 8;
constexpr int MAPPING_NAME_SIZE = 32;

constexpr int32_t JOYSTICK_COMMAND_UP = 1008;
constexpr int32_t JOYSTICK_COMMAND_DOWN = 1009;
constexpr int32_t JOYSTICK_COMMAND_LEFT = 1010;
constexpr int32_t JOYSTICK_COMMAND_RIGHT = 1011;
constexpr int32_t JOYSTICK_COMMAND_BUTTON1 = 1012;  // 1012 + n: button n + 1

// How many entries may be read: count bounded by the whole entries that a
// buffer of bufferSize bytes holds; 0 for a negative count or a null buffer.
inline int UsableMappingEntries(int count, const void* buffer, int bufferSize) {
  if (!buffer || count <= 0 || bufferSize <= 0) return 0;
  const int whole = bufferSize / MAPPING_ENTRY_SIZE;
  return count < whole ? count : whole;
}

inline int32_t ReadMappingInt(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

inline void WriteMappingInt(uint8_t* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Entry i of a table, at byte 40 * i.
inline const uint8_t* MappingEntryAt(const uint8_t* table, int entry) {
  return table + static_cast<std::ptrdiff_t>(entry) * MAPPING_ENTRY_SIZE;
}
inline uint8_t* MappingEntryAt(uint8_t* table, int entry) {
  return table + static_cast<std::ptrdiff_t>(entry) * MAPPING_ENTRY_SIZE;
}

inline int32_t MappingCommand(const uint8_t* table, int entry) {
  return ReadMappingInt(MappingEntryAt(table, entry));
}
inline int32_t MappingMessage(const uint8_t* table, int entry) {
  return ReadMappingInt(MappingEntryAt(table, entry) + 4);
}
inline void SetMappingMessage(uint8_t* table, int entry, int32_t message) {
  WriteMappingInt(MappingEntryAt(table, entry) + 4, message);
}

// The entry's name, copied into out (33 bytes) and always zero-terminated.
inline void MappingName(const uint8_t* table, int entry, char out[MAPPING_NAME_SIZE + 1]) {
  const uint8_t* field = MappingEntryAt(table, entry) + MAPPING_NAME_OFFSET;
  int n = 0;
  while (n < MAPPING_NAME_SIZE && field[n] != 0) ++n;
  std::memcpy(out, field, static_cast<size_t>(n));
  out[n] = '\0';
}

// Writes a whole entry; a name longer than 31 characters is cut to 31.
inline void WriteMappingEntry(uint8_t* table, int entry, int32_t command, int32_t message,
                              const char* name) {
  uint8_t* e = MappingEntryAt(table, entry);
  WriteMappingInt(e, command);
  WriteMappingInt(e + 4, message);
  // The field is zeroed first, so the name copied in keeps its terminator.
  std::memset(e + MAPPING_NAME_OFFSET, 0, MAPPING_NAME_SIZE);
  if (name) {
    size_t n = std::strlen(name);
    if (n > MAPPING_NAME_SIZE - 1) n = MAPPING_NAME_SIZE - 1;
    std::copy_n(name, n, e + MAPPING_NAME_OFFSET);
  }
}
