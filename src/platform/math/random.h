// Random: the game's deterministic random numbers, the same on every platform and compiler.
#pragma once

#include <cstdint>

namespace lapdash {

// A PCG32 generator (64-bit state, 32-bit output). Every draw is computed by this class alone,
// never by std distributions, so a seed gives the same sequence everywhere.
class Random {
 public:
  // A generator seeded with seed.
  explicit Random(std::uint64_t seed = 0) { Seed(seed); }

  // Restarts the sequence from seed on the game's default stream.
  void Seed(std::uint64_t seed) { Seed(seed, kDefaultStream); }
  // Restarts the sequence from seed on one of 2^63 independent streams.
  void Seed(std::uint64_t seed, std::uint64_t stream);

  // The next 32 random bits.
  std::uint32_t NextU32();
  // A uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  int Range(int minInclusive, int maxExclusive);
  // A uniform float in [minInclusive, maxInclusive].
  float Range(float minInclusive, float maxInclusive);
  // A uniform float in [0, 1], both ends included (a 24-bit grid, exact in float).
  float Value();

 private:
  static constexpr std::uint64_t kDefaultStream = 0x4c415044415348ull;

  std::uint64_t state_ = 0;
  std::uint64_t increment_ = 1;
};

}  // namespace lapdash
