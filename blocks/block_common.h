// What every block shares: the common declaration template and the fetch of
// the input manager with its console line.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/engine_interface.h"
#include "engine/input_manager.h"

constexpr TQGUID TQ_AUTHOR_GUID{0x47414C4C, 0x494D4152};
constexpr const char* TQ_AUTHOR_NAME = "Gallimar";
constexpr int TQ_DECLARATION_TYPE = 4;
constexpr int TQ_COMPATIBLE_CLASS = 19;
constexpr uint32_t TQ_PROTOTYPE_FLAGS = 1;
constexpr int TQ_PROTOTYPE_NOT_CREATED = -6;  // creation function result, nothing stored

// One block's own declaration values.
struct TQBlockDescription {
  const char* name;
  const char* description;
  const char* category;
  TQGUID guid;
  uint32_t version;
  TQPrototypeCreationFunction creation;
};

// Builds a declaration from the block's values and the common template
// (type, author, compatible class, needed input manager). Null when the engine
// gives no declaration; nothing is set then.
TQObjectDeclaration* CreateBlockDeclaration(const TQBlockDescription& block);

// A buffer borrowed from the engine's scratch allocator for the length of a
// scope and given back however the scope is left, an exception included.
// size must not be negative.
class ScratchBuffer {
 public:
  explicit ScratchBuffer(int size) : pool_(LuAllocator::Instance().XAllocateScratch(size)) {}
  ~ScratchBuffer() { LuAllocator::Instance().ReleaseScratch(pool_); }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  char* Text() const { return static_cast<char*>(pool_->m_Buffer); }

 private:
  LuMemoryPool* pool_;
};

// A 32-bit value (key, flag word, count) read from input parameter or local
// parameter index, copying no more than its 4 bytes. The engine bounds a copy
// only by the type the prototype declares at that index; a parameter past the
// prototype (one the host added, or one restored from a save in another
// layout) may hold a wider type. Gives start when there is no such parameter;
// a shorter value replaces only the bytes it has. Inline: blocks read these
// every frame.
inline uint32_t ReadParameterWord(TQParameter* parameter, uint32_t start) {
  uint32_t value = start;
  if (!parameter) return value;
  const void* data = parameter->GetReadDataPtr();
  const int size = parameter->GetDataSize();
  if (!data || size <= 0) return value;
  if (size >= 4) {
    std::memcpy(&value, data, sizeof(value));  // a fixed-size copy: one load
  } else {
    std::memcpy(&value, data, static_cast<size_t>(size));
  }
  return value;
}

inline uint32_t ReadInputWord(TQBehavior* behavior, int index, uint32_t start) {
  return ReadParameterWord(behavior->GetInputParameter(index), start);
}

inline uint32_t ReadLocalWord(TQBehavior* behavior, int index, uint32_t start) {
  return ReadParameterWord(behavior->GetLocalParameter(index), start);
}

// Writes "Can't get the Input Manager" to the console.
void ReportNoInputManager(const TQBehaviorContext& context);

// The input manager of the call's context, fetched anew. On null it writes
// "Can't get the Input Manager" to the console; the caller then returns
// BR_GENERIC_ERROR.
inline TQInputManager* FetchInputManager(const TQBehaviorContext& context) {
  auto* input = static_cast<TQInputManager*>(context.Context->GetManagerByGuid(INPUT_MANAGER_GUID));
  if (!input) ReportNoInputManager(context);
  return input;
}
