// Counts the program's heap allocations, so the benchmark can report allocations per move.
#pragma once

#include <cstdint>

namespace lapdash {

// Heap allocations made by the whole program so far.
std::uint64_t AllocationCount();

}  // namespace lapdash
