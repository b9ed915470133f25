// The global allocation function of the game, each allocation counted (see
// counting_allocator.h). Counting is one relaxed atomic add. The library's
// other forms (arrays, nothrow) come through this one; the aligned forms,
// which nothing on a frame's path uses, keep the library's own.
#include "examples/game/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> gAllocations{0};

}  // namespace

uint64_t GameAllocationCount() { return gAllocations.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }
