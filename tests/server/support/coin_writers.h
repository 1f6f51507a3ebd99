// Many players writing their own coin at once, each on its own connection and thread, each
// noting which of its writes the server acknowledged: the durability test's and the load
// generator's load. Player i writes 1, 2, ... writes to /USERS/UID/coin in order and stops at
// the first write that fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace lapdash::testing {

struct CoinWriter {
  std::string uid;
  std::string token;
  std::int64_t lastAcked = 0;  // the last value the server acknowledged (0: none)
  std::int64_t lastSent = 0;   // the last value sent (one past lastAcked when it failed)
  int failures = 0;
  std::string lastError;  // what the failed write got
};

// Runs every writer to the end (or its first failure); acked counts acknowledged writes as
// they come, so a caller may act mid-way (kill the server). Returns the seconds taken.
double RunCoinWriters(const std::string& host, int port, std::vector<CoinWriter>& writers,
                      int writesEach, std::atomic<std::int64_t>& acked);

}  // namespace lapdash::testing
