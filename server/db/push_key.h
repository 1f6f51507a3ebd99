// Keys for POST: 20 characters, the first 8 the time in milliseconds and the rest random, in an
// alphabet whose byte order is its digit order, so keys sort by time of creation. Keys made in
// the same millisecond by this process still sort in the order they were made.
#pragma once

#include <cstdint>
#include <string>

namespace lapdash::server::db {

std::string NewPushKey();

// The key made at millisecond ms with the 12 random digits given (each 0..63); for tests.
std::string PushKeyAt(std::uint64_t ms, const int (&digits)[12]);

}  // namespace lapdash::server::db
