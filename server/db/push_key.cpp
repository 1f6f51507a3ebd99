/*
 * Makes sortable keys from the clock and random digits. NewPushKey keeps the last time and digits
 * in static variables under one mutex, drawing new digits when the clock has advanced and
 * otherwise counting up; PushKeyAt turns both into text.
 */
#include "server/db/push_key.h"

#include <openssl/rand.h>

#include <chrono>
#include <mutex>
#include <stdexcept>

namespace lapdash::server::db {

namespace {
// In byte order, so that comparing keys compares their numbers.
constexpr char kDigits[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
}  // namespace

std::string PushKeyAt(std::uint64_t ms, const int (&digits)[12]) {
  std::string key(20, '-');
  // Filled from the right, lowest digit last: ms 65 is 1 * 64 + 1 and gives "------00".
  for (int i = 7; i >= 0; --i) {
    key[static_cast<std::size_t>(i)] = kDigits[ms % 64];
    ms /= 64;
  }
  for (int i = 0; i < 12; ++i)
    key[static_cast<std::size_t>(8 + i)] = kDigits[digits[i] & 63];
  return key;
}

std::string NewPushKey() {
  static std::mutex mutex;
  static std::uint64_t lastMs = 0;
  static int last[12] = {};
  const auto ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  std::lock_guard lock(mutex);
  if (ms > lastMs) {
    unsigned char random[12];
    if (RAND_bytes(random, sizeof random) != 1) {
      throw std::runtime_error("the system's secure random generator failed");
    }
    for (int i = 0; i < 12; ++i)
      last[i] = random[i] & 63;
    lastMs = ms;
  } else {
    // Same millisecond (or the clock stepped back): the last key plus one keeps the order.
    int i = 11;
    // Adds one with carry: final digits 5, 63 become 6, 0.
    while (i >= 0 && last[i] == 63) {
      last[i] = 0;
      --i;
    }
    if (i >= 0) ++last[i];
  }
  // Uses lastMs, not ms, so a clock that stepped back does not lower the key.
  return PushKeyAt(lastMs, last);
}

}  // namespace lapdash::server::db
