// Counts heap allocations of the whole program, to show that a steady frame makes none.
#pragma once

#include <cstdint>

namespace lapdash::bench {

// Heap allocations since the program started.
std::uint64_t AllocationCount();

}  // namespace lapdash::bench
