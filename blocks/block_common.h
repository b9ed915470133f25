// What every block shares: the common declaration template, the bounded
// reader of parameter values, the opening that stops a block, the rebuild of
// flag-driven outputs, and the fetch of the input manager with its console
// line.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/block_interface.h"
#include "engine/input_manager.h"

constexpr TQGUID TQ_AUTHOR_GUID{0x47414C4C, 0x494D4152};
constexpr const char* TQ_AUTHOR_NAME = "Gallimar";
constexpr int TQ_DECLARATION_TYPE = TQ_DECLARATION_TYPE_BEHAVIOR;
constexpr int TQ_COMPATIBLE_CLASS = TQ_COMPATIBLE_CLASS_BEHAVIOR;
constexpr uint32_t TQ_PROTOTYPE_FLAGS = TQ_PROTOTYPE_FLAGS_BEHAVIOR;
constexpr int TQ_PROTOTYPE_NOT_CREATED = TQ_PROTOTYPE_NOT_MADE;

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

// A value of type T read from a parameter, copying no more than sizeof(T)
// bytes. The engine bounds a copy only by the type the prototype declares at
// that index; a parameter past the prototype (one the host added, or one
// restored from a save in another layout) may hold a wider type. Gives start
// when there is no such parameter or no data; a shorter value replaces only
// the bytes it has. T is the type's value as the block holds it: int32_t or
// uint32_t for ints, bools, keys and flags, LuVector3 for vectors. Inline:
// blocks read these every frame.
template <typename T>
inline T ReadParameter(TQParameter* parameter, T start) {
  static_assert(std::is_trivially_copyable_v<T>, "a parameter value is copied as bytes");
  T value = start;
  if (!parameter) return value;
  const void* data = parameter->GetReadDataPtr();
  const int size = parameter->GetDataSize();
  if (!data || size <= 0) return value;
  if (size >= static_cast<int>(sizeof(T))) {
    std::memcpy(&value, data, sizeof(T));  // a fixed-size copy: one move
  } else {
    std::memcpy(&value, data, static_cast<size_t>(size));
  }
  return value;
}

// The same, read by index without asking for the parameter's object: for a
// fixed-size value in the instance's own storage a compare and a move.
template <typename T>
inline T ReadInput(TQBehavior* behavior, int index, T start) {
  static_assert(std::is_trivially_copyable_v<T>, "a parameter value is copied as bytes");
  return behavior->ReadInputParameterAs(index, start);
}

template <typename T>
inline T ReadOutput(TQBehavior* behavior, int index, T start) {
  static_assert(std::is_trivially_copyable_v<T>, "a parameter value is copied as bytes");
  return behavior->ReadOutputParameterAs(index, start);
}

template <typename T>
inline T ReadLocal(TQBehavior* behavior, int index, T start) {
  static_assert(std::is_trivially_copyable_v<T>, "a parameter value is copied as bytes");
  return behavior->ReadLocalParameterAs(index, start);
}

// A boolean setting or local: 32 bits, non-zero is TRUE.
inline bool ReadLocalBool(TQBehavior* behavior, int index, bool start) {
  return ReadLocal<int32_t>(behavior, index, start ? 1 : 0) != 0;
}

// The opening of a block with an input that stops it: when the input is
// active, makes it inactive and says so; the block then returns BR_DONE
// before anything else. Also clears an "On" that the block consumes.
inline bool ConsumeInput(TQBehavior* behavior, int input) {
  if (!behavior->IsInputActive(input)) return false;
  behavior->ActivateInput(input, 0);
  return true;
}

// Flag-driven outputs, built in a callback: the output at index renamed, or
// one appended when the list ends there; then every output from the final
// index on deleted. Renaming in place keeps links with their positions.
void PlaceOutput(TQBehavior* behavior, int index, const char* name);
void DeleteOutputsFrom(TQBehavior* behavior, int index);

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
