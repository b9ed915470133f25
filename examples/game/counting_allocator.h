// The game's allocation count: the program replaces the global operator new
// (counting_allocator.cpp) with one that counts every allocation of the
// process, so the loop can show how many fell inside the engine's frames.
#pragma once

#include <cstdint>

// Allocations made so far by the whole process.
uint64_t GameAllocationCount();
