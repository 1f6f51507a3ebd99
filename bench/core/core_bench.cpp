// Frame dispatch, delayed calls and routine resumes of the engine core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/alloc_counter.h"
#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {
namespace {

// A component with a little per-frame work, the shape of most game components.
class Mover : public Component {
 public:
  float speed = 1.0f;
  float x = 0.0f;
  void Update() override { x += speed * GetEngine().GetTime().deltaTime; }
  void Ping() { ++pings; }
  int pings = 0;
  Routine Loop() {
    for (;;) {
      ++steps;
      co_await WaitFrame{};
    }
  }
  int steps = 0;
};

void RegisterBenchKinds() {
  RegisterKind<Mover>("Mover").Operation("Ping", &Mover::Ping);
}

// 10,000 objects x 3 components, one Frame per iteration; reports time per component call.
void BM_FrameDispatch(benchmark::State& state) {
  RegisterBenchKinds();
  constexpr int kObjects = 10000;
  constexpr int kPerObject = 3;
  Engine engine{EngineSettings{1.0 / 60.0}};
  for (int i = 0; i < kObjects; ++i) {
    SceneObject& object = engine.CreateObject("o");
    for (int j = 0; j < kPerObject; ++j)
      object.AddComponent<Mover>();
  }
  for (int i = 0; i < 10; ++i)
    engine.Frame();  // past the first-frame calls
  const std::uint64_t allocationsBefore = bench::AllocationCount();
  std::int64_t frames = 0;
  for (auto _ : state) {
    engine.Frame();
    ++frames;
  }
  const std::uint64_t allocations = bench::AllocationCount() - allocationsBefore;
  state.counters["s_per_call"] =
      benchmark::Counter(static_cast<double>(frames) * kObjects * kPerObject,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(frames ? frames : 1);
}
BENCHMARK(BM_FrameDispatch)->Unit(benchmark::kMicrosecond);

// Schedules 1,000 delayed calls by name and fires them all; reports time per call.
void BM_DelayedCallScheduleAndFire(benchmark::State& state) {
  RegisterBenchKinds();
  Engine engine{EngineSettings{1.0 / 60.0}};
  Mover& mover = *engine.CreateObject("o").AddComponent<Mover>();
  constexpr int kCalls = 1000;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i)
      mover.Invoke("Ping", 0.001f * static_cast<float>(i % 17));
    engine.Delayed().RunDue(engine.GetTime().time + 1.0);
  }
  benchmark::DoNotOptimize(mover.pings);
  state.counters["s_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCalls,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DelayedCallScheduleAndFire)->Unit(benchmark::kMicrosecond);

// 1,000 routines waiting a frame each; one routine phase per iteration; reports time per resume.
void BM_RoutineResume(benchmark::State& state) {
  RegisterBenchKinds();
  Engine engine{EngineSettings{1.0 / 60.0}};
  Mover& mover = *engine.CreateObject("o").AddComponent<Mover>();
  constexpr int kRoutines = 1000;
  for (int i = 0; i < kRoutines; ++i)
    mover.StartRoutine(mover.Loop());
  Time& time = engine.GetTime();
  const std::uint64_t allocationsBefore = bench::AllocationCount();
  for (auto _ : state) {
    ++time.frameCount;
    engine.Routines().Advance(time);
  }
  state.counters["allocs_per_phase"] =
      static_cast<double>(bench::AllocationCount() - allocationsBefore) /
      static_cast<double>(state.iterations());
  state.counters["s_per_resume"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRoutines,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutineResume)->Unit(benchmark::kMicrosecond);

// Reads 10,000 component Refs in a shuffled order, every other target freed; reports time per
// read (the look-up a game step pays for each reference it follows).
void BM_RefRead(benchmark::State& state) {
  constexpr int kObjects = 10000;
  Engine engine{EngineSettings{1.0 / 60.0}};
  std::vector<Ref<Mover>> refs;
  for (int i = 0; i < kObjects; ++i) {
    SceneObject& object = engine.CreateObject("o");
    refs.emplace_back(object.AddComponent<Mover>());
    if (i % 2 == 1) engine.Destroy(object);
  }
  engine.Frame();
  std::mt19937 shuffle(7);
  std::shuffle(refs.begin(), refs.end(), shuffle);
  std::int64_t reads = 0;
  for (auto _ : state) {
    int live = 0;
    for (const Ref<Mover>& ref : refs)
      live += ref.Get() != nullptr;
    benchmark::DoNotOptimize(live);
    reads += kObjects;
  }
  state.counters["s_per_read"] = benchmark::Counter(
      static_cast<double>(reads), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RefRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lapdash

BENCHMARK_MAIN();
