// The message mapping table of the two mapper blocks, and the callback they
// share.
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
// The editing component (the host's editing manager) writes entries in this
// format; that is why the encoding is header-only: the format is shared, the
// block code is not.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int MAPPER_TABLE_LOCAL = 0;
constexpr int MAPPER_COUNT_LOCAL = 1;
constexpr int MAPPING_ENTRY_SIZE = 40;
constexpr int MAPPING_NAME_OFFSET = 8;
constexpr int MAPPING_NAME_SIZE = 32;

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

inline int32_t MappingCommand(const uint8_t* table, int entry) {
  return ReadMappingInt(table + entry * MAPPING_ENTRY_SIZE);
}
inline int32_t MappingMessage(const uint8_t* table, int entry) {
  return ReadMappingInt(table + entry * MAPPING_ENTRY_SIZE + 4);
}
inline void SetMappingMessage(uint8_t* table, int entry, int32_t message) {
  WriteMappingInt(table + entry * MAPPING_ENTRY_SIZE + 4, message);
}

// The entry's name, copied into out (33 bytes) and always zero-terminated.
inline void MappingName(const uint8_t* table, int entry, char out[MAPPING_NAME_SIZE + 1]) {
  const uint8_t* field = table + entry * MAPPING_ENTRY_SIZE + MAPPING_NAME_OFFSET;
  int n = 0;
  while (n < MAPPING_NAME_SIZE && field[n] != 0) ++n;
  std::memcpy(out, field, static_cast<size_t>(n));
  out[n] = '\0';
}

// Writes a whole entry; a name longer than 31 characters is cut to 31.
inline void WriteMappingEntry(uint8_t* table, int entry, int32_t command, int32_t message,
                              const char* name) {
  uint8_t* e = table + entry * MAPPING_ENTRY_SIZE;
  WriteMappingInt(e, command);
  WriteMappingInt(e + 4, message);
  std::memset(e + MAPPING_NAME_OFFSET, 0, MAPPING_NAME_SIZE);
  if (name) {
    size_t n = std::strlen(name);
    if (n > MAPPING_NAME_SIZE - 1) n = MAPPING_NAME_SIZE - 1;
    std::memcpy(e + MAPPING_NAME_OFFSET, name, n);
  }
}

struct TQBehaviorContext;
class TQBehavior;

// A mapper instance's table, in place, and how many of its entries may be
// read (UsableMappingEntries of its count and buffer).
struct MappingTable {
  uint8_t* entries = nullptr;
  int count = 0;
};
MappingTable ReadMappingTable(TQBehavior* behavior);

// The callback of both mapper blocks: CB_LOAD re-registers every entry's name
// and stores the new identifier in the entry; CB_EDITED hands the block to the
// editing manager when the engine has one. Gives 0 for every code.
int MessageMapperCallback(const TQBehaviorContext& context);
