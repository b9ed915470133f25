// The scratch allocator: buffers lent for the length of a call.
//
// Buffers given back are kept and lent again, so a caller that borrows the
// same size every frame allocates only the first time. The allocator lives
// for the whole process and is never destroyed: the pools it keeps stay
// reachable, and a block may release a buffer from a static destructor
// without finding the allocator gone.
#include <algorithm>
#include <mutex>
#include <new>

#include "engine/engine_interface.h"

namespace {

std::mutex& AllocatorMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

}  // namespace

LuAllocator& LuAllocator::Instance() {
  static auto* allocator = new LuAllocator;
  return *allocator;
}

LuMemoryPool* LuAllocator::XAllocateScratch(int size) {
  if (size < 0) return nullptr;
  std::lock_guard<std::mutex> lock(AllocatorMutex());
  // The smallest kept pool that is large enough, so large pools stay free for
  // large requests.
  auto best = free_.end();
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if ((*it)->m_Size >= size && (best == free_.end() || (*it)->m_Size < (*best)->m_Size))
      best = it;
  }
  LuMemoryPool* pool = nullptr;
  if (best != free_.end()) {
    pool = *best;
    free_.erase(best);
  } else {
    pool = new LuMemoryPool;
    pool->m_Buffer = ::operator new(static_cast<size_t>(std::max(size, 1)));
    pool->m_Size = size;
  }
  ++out_;
  return pool;
}

void LuAllocator::ReleaseScratch(LuMemoryPool* pool) {
  if (!pool) return;
  std::lock_guard<std::mutex> lock(AllocatorMutex());
  // A pool given back twice is kept once, and counted back once.
  if (std::find(free_.begin(), free_.end(), pool) != free_.end()) return;
  free_.push_back(pool);
  --out_;
}

int LuAllocator::ScratchBuffersOut() const {
  std::lock_guard<std::mutex> lock(AllocatorMutex());
  return out_;
}
