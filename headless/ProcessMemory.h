// This process's resident memory, for spotting leaks across many plugin instances.
#pragma once

#include <cstdint>

namespace vrk::headless {

// Bytes resident now; 0 where the platform does not say.
uint64_t ResidentBytes();

// Bytes the C heap has handed out and not taken back; 0 where the allocator does not say. Unlike
// residency it grows with a leak even when the leak reuses pages that are already resident.
uint64_t HeapInUseBytes();

}  // namespace vrk::headless
