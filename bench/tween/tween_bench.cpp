// Tween steps: time per tween per frame and heap allocations per steady frame.
#include <benchmark/benchmark.h>

#include "common/alloc_counter.h"
#include "platform/core/engine.h"
#include "platform/tween/tween.h"

namespace lapdash {
namespace {

constexpr int kTweens = 1000;

void Report(benchmark::State& state, std::uint64_t allocations, std::int64_t frames) {
  state.counters["s_per_tween"] =
      benchmark::Counter(static_cast<double>(frames) * kTweens,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(frames ? frames : 1);
}

// 1,000 objects pulsing (endless back-and-forth scale, the default easing) or moving (endless
// restarting position moves, an elastic easing); one tween phase per iteration.
void BM_TweenStep(benchmark::State& state) {
  const bool move = state.range(0) != 0;
  Engine engine{EngineSettings{1.0 / 60.0}};
  Tweens& tweens = Tweens::Of(engine);
  for (int i = 0; i < kTweens; ++i) {
    SceneObject& object = engine.CreateObject("o");
    if (move) {
      tweens.Move(object, {static_cast<float>(i), 5, 0}, 0.5f + 0.001f * static_cast<float>(i))
          .SetEase(Ease::OutElastic)
          .SetLoops(-1, LoopType::Restart);
    } else {
      tweens.Scale(object, 1.2f, 0.5f).SetLoops(-1, LoopType::Yoyo);
    }
  }
  engine.Frame();
  engine.GetTime().deltaTime = 1.0f / 60.0f;
  const std::uint64_t before = bench::AllocationCount();
  std::int64_t frames = 0;
  for (auto _ : state) {
    tweens.OnTweens();
    ++frames;
  }
  Report(state, bench::AllocationCount() - before, frames);
}
BENCHMARK(BM_TweenStep)->Arg(0)->Arg(1)->ArgName("move")->Unit(benchmark::kMicrosecond);

// Tweens that end and are replaced from their completion actions: 1,000 short moves, each
// starting the next one when it completes (the list's space is reused).
void BM_TweenChain(benchmark::State& state) {
  Engine engine{EngineSettings{1.0 / 60.0}};
  Tweens& tweens = Tweens::Of(engine);
  struct Chain {
    Tweens* tweens;
    SceneObject* object;
    int legs = 0;
    void Next() {
      ++legs;
      tweens->Move(*object, {static_cast<float>(legs % 3), 0, 0}, 0.05f).OnComplete([this] {
        Next();
      });
    }
  };
  std::vector<Chain> chains(kTweens);
  for (Chain& chain : chains) {
    chain = {&tweens, &engine.CreateObject("o")};
    chain.Next();
  }
  engine.GetTime().deltaTime = 1.0f / 60.0f;
  for (int i = 0; i < 10; ++i)
    tweens.OnTweens();
  const std::uint64_t before = bench::AllocationCount();
  std::int64_t frames = 0;
  for (auto _ : state) {
    tweens.OnTweens();
    ++frames;
  }
  Report(state, bench::AllocationCount() - before, frames);
}
BENCHMARK(BM_TweenChain)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lapdash

BENCHMARK_MAIN();
