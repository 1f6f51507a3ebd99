#include "platform/math/random.h"

namespace lapdash {

namespace {
constexpr std::uint64_t kMultiplier = 6364136223846793005ull;
}  // namespace

void Random::Seed(std::uint64_t seed, std::uint64_t stream) {
  // The reference PCG seeding: the stream picks the (odd) increment, then the seed is mixed in.
  state_ = 0;
  increment_ = (stream << 1u) | 1u;
  NextU32();
  state_ += seed;
  NextU32();
}

std::uint32_t Random::NextU32() {
  std::uint64_t old = state_;
  state_ = old * kMultiplier + increment_;
  // XSH RR output: xorshift the high bits down, then rotate by the top five bits.
  auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  auto rot = static_cast<std::uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
  // Lemire's multiply-and-reject: the high half of draw * span is uniform once the low half
  // avoids the few values that would bias it.
  std::uint64_t m = static_cast<std::uint64_t>(NextU32()) * span;
  auto low = static_cast<std::uint32_t>(m);
  if (low < span) {
    std::uint32_t threshold = (0u - span) % span;
    while (low < threshold) {
      m = static_cast<std::uint64_t>(NextU32()) * span;
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<int>(static_cast<std::int64_t>(minInclusive) +
                          static_cast<std::int64_t>(m >> 32));
}

float Random::Range(float minInclusive, float maxInclusive) {
  float v = Value();
  float out = minInclusive + (maxInclusive - minInclusive) * v;
  // Rounding can step just past an end; keep the result inside the range.
  float lo = minInclusive < maxInclusive ? minInclusive : maxInclusive;
  float hi = minInclusive < maxInclusive ? maxInclusive : minInclusive;
  return out < lo ? lo : (out > hi ? hi : out);
}

float Random::Value() {
  // Division (not a multiply by the reciprocal) so the largest draw gives exactly 1.
  return static_cast<float>(NextU32() >> 8u) / 16777215.0f;
}

}  // namespace lapdash
