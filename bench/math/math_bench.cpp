// Costs of the gameplay math that runs per object per frame: rotating vectors (with the
// right-angle snap check), Euler conversions, SmoothDamp and random draws.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/math/quaternion.h"
#include "platform/math/random.h"
#include "platform/math/smooth_damp.h"

namespace lapdash {
namespace {

// Builds 1,024 rotations, a power of two so that callers can wrap their index with a mask. The
// fixed seed gives the same sequence of draws on each call, so runs time the same inputs.
std::vector<Quaternion> MakeRotations(bool rightAngles) {
  Random random(1);
  std::vector<Quaternion> out;
  for (int i = 0; i < 1024; ++i) {
    if (rightAngles) {
      // Integer bounds make each draw a whole number, so each angle is a multiple of 90 degrees.
      out.push_back(Quaternion::Euler(90.0f * random.Range(0, 4), 90.0f * random.Range(0, 4),
                                      90.0f * random.Range(0, 4)));
    } else {
      out.push_back(Quaternion::Euler(random.Range(0.0f, 360.0f), random.Range(0.0f, 360.0f),
                                      random.Range(0.0f, 360.0f)));
    }
  }
  return out;
}

// Rotating a vector: general rotations (the snap check exits early) and right-angle ones.
void BM_RotateVector(benchmark::State& state) {
  // Built before the timed loop, so the Euler conversions here do not count towards the rotation
  // time.
  std::vector<Quaternion> rotations = MakeRotations(state.range(0) != 0);
  Vector3 v(0.3f, 1.2f, -0.7f);
  size_t i = 0;
  for (auto _ : state) {
    // The mask keeps the index within the 1,024 entries: i = 1024 reads entry 0 again.
    benchmark::DoNotOptimize(rotations[i++ & 1023] * v);
  }
}
BENCHMARK(BM_RotateVector)->Arg(0)->Arg(1)->ArgName("rightAngles");

void BM_Euler(benchmark::State& state) {
  float a = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Quaternion::Euler(a, a * 2.0f, a * 3.0f));
    // The angle is not wrapped, so it passes 360 degrees after about 973 iterations.
    a += 0.37f;
  }
}
BENCHMARK(BM_Euler);

void BM_EulerAngles(benchmark::State& state) {
  std::vector<Quaternion> rotations = MakeRotations(false);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rotations[i++ & 1023].EulerAngles());
  }
}
BENCHMARK(BM_EulerAngles);

void BM_SmoothDampVector(benchmark::State& state) {
  Vector3 current, velocity;
  Vector3 target(10, 2, -5);
  for (auto _ : state) {
    current = SmoothDamp(current, target, velocity, 0.3f, 50.0f, 1.0f / 60.0f);
    benchmark::DoNotOptimize(current);
    // Starts again from the origin on arrival; otherwise the remaining iterations would time a
    // vector already at its target.
    if (current == target) current = Vector3();
  }
}
BENCHMARK(BM_SmoothDampVector);

void BM_RandomRangeInt(benchmark::State& state) {
  Random random(3);
  for (auto _ : state)
    benchmark::DoNotOptimize(random.Range(0, 1000));
}
BENCHMARK(BM_RandomRangeInt);

}  // namespace
}  // namespace lapdash

BENCHMARK_MAIN();
