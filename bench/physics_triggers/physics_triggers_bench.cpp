// Trigger volumes: 64 movers walking among random trigger boxes; the time of the world's
// per-step trigger pass (refresh of the moved movers, overlap pairs, diff, delivery), the same
// steps replayed to separate the pass's own tail from the machine's, and a check of the
// delivered enter/exit events against a brute-force overlap test every step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "common/alloc_counter.h"
#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/overlap.h"
#include "platform/physics/physics_world.h"

namespace lapdash {
namespace {

constexpr int kMovers = 64;

// A capsule that counts as a mover; the benchmark places it by teleports, as tweens do.
class BenchMover : public CapsuleCollider {
 public:
  bool IsMover() const override { return true; }
};

// Where PairBook handlers add up their heap allocations (when set), so that the world's own
// can be told apart.
std::uint64_t* handlerAllocations = nullptr;

// The pairs its object is in, by the events it received: (own collider, other collider).
class PairBook : public Component {
 public:
  std::set<std::pair<const Collider*, const Collider*>>* book = nullptr;
  const Collider* self = nullptr;
  std::int64_t events = 0;
  void OnTriggerEnter(Collider& other) override {
    ++events;
    std::uint64_t before = bench::AllocationCount();
    if (book && self->IsMover()) book->insert({self, &other});
    if (handlerAllocations) *handlerAllocations += bench::AllocationCount() - before;
  }
  void OnTriggerExit(Collider& other) override {
    ++events;
    if (book && self->IsMover()) book->erase({self, &other});
  }
};

struct TriggerScene {
  Engine engine{EngineSettings{1.0 / 60.0}};
  PhysicsWorld& world = PhysicsWorld::Of(engine);
  std::vector<BenchMover*> movers;
  std::vector<BoxCollider*> volumes;
  std::vector<Vector3> headings;
  std::set<std::pair<const Collider*, const Collider*>> book;
  std::mt19937 rng{42};
  float side = 0;

  explicit TriggerScene(int volumeCount) {
    // Constant density: about one volume per 25 square units of the x-y plane.
    side = std::sqrt(static_cast<float>(volumeCount) * 25.0f);
    std::uniform_real_distribution<float> pos(-side / 2, side / 2);
    std::uniform_real_distribution<float> half(0.5f, 2.0f);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    for (int i = 0; i < volumeCount; ++i) {
      SceneObject& object = engine.CreateObject("volume");
      object.GetTransform().SetPosition({pos(rng), pos(rng), 0});
      if (i % 2) object.GetTransform().SetEulerAngles({0, 0, 30});
      auto* box = object.AddComponent<BoxCollider>();
      box->size = Vector3(2 * half(rng), 2 * half(rng), 2);
      box->isTrigger = true;
      object.AddComponent<PairBook>()->self = box;
      volumes.push_back(box);
    }
    for (int i = 0; i < kMovers; ++i) {
      SceneObject& object = engine.CreateObject("runner");
      object.GetTransform().SetPosition({pos(rng) * 0.5f, pos(rng) * 0.5f, 0});
      auto* mover = object.AddComponent<BenchMover>();
      mover->radius = 0.5f;
      mover->height = 2.0f;
      auto* pairs = object.AddComponent<PairBook>();
      pairs->self = mover;
      pairs->book = &book;
      movers.push_back(mover);
      float a = turn(rng);
      headings.push_back({std::cos(a), std::sin(a), 0});
    }
    world.Refresh();
  }

  // Every mover walks 17 units per second for one 0.02 s step, turning back at the edges.
  void MoveMovers() {
    for (int i = 0; i < kMovers; ++i) {
      Transform& t = movers[static_cast<std::size_t>(i)]->GetTransform();
      Vector3 p = t.Position() + headings[static_cast<std::size_t>(i)] * (17.0f * 0.02f);
      if (std::fabs(p.x) > side / 2) headings[static_cast<std::size_t>(i)].x *= -1;
      if (std::fabs(p.y) > side / 2) headings[static_cast<std::size_t>(i)].y *= -1;
      t.SetPosition(p);
    }
  }

  // The pairs a test of every mover against every volume finds.
  std::set<std::pair<const Collider*, const Collider*>> BruteForce() const {
    std::set<std::pair<const Collider*, const Collider*>> pairs;
    for (const BenchMover* m : movers) {
      WorldShape ms = m->GetWorldShape();
      for (const BoxCollider* v : volumes) {
        WorldShape vs = v->GetWorldShape();
        if (ShapesOverlap(ms, BoxFrame{}, vs, MakeBoxFrame(vs.box))) pairs.insert({m, v});
      }
    }
    return pairs;
  }
};

// Moves the movers one step, then times the world's trigger pass, in microseconds; the
// teleports are outside the timing.
double TimedStep(TriggerScene& scene) {
  scene.MoveMovers();
  auto start = std::chrono::steady_clock::now();
  scene.world.OnFixedStepEnd();
  auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(stop - start).count();
}

// The value below which a share q (0 to 1) of the times lie.
double Quantile(std::vector<double> times, double q) {
  if (times.empty()) return 0.0;
  std::sort(times.begin(), times.end());
  std::size_t i = static_cast<std::size_t>(q * static_cast<double>(times.size()));
  return times[std::min(times.size() - 1, i)];
}

// Time of one physics step's trigger pass.
void BM_TriggerStep(benchmark::State& state) {
  TriggerScene scene(static_cast<int>(state.range(0)));
  std::vector<double> perStep;
  perStep.reserve(1 << 16);
  // Allocations in the steps after the first ones (which size the world's lists): all, and
  // the handlers' share.
  constexpr std::size_t kWarmSteps = 1000;
  std::uint64_t allocations = 0;
  std::uint64_t inHandlers = 0;
  for (auto _ : state) {
    const bool warm = perStep.size() >= kWarmSteps;
    handlerAllocations = warm ? &inHandlers : nullptr;
    std::uint64_t before = bench::AllocationCount();
    double micros = TimedStep(scene);
    if (warm) allocations += bench::AllocationCount() - before;
    state.SetIterationTime(micros * 1e-6);
    perStep.push_back(micros);
  }
  handlerAllocations = nullptr;
  state.counters["us_per_step_median"] = Quantile(perStep, 0.5);
  state.counters["us_per_step_p99"] = Quantile(perStep, 0.99);
  state.counters["pairs"] = static_cast<double>(scene.book.size());
  // The handlers' std::set allocates on every enter; the world's steady steps should not.
  state.counters["world_allocs_after_warm_up"] = static_cast<double>(allocations - inHandlers);
}
BENCHMARK(BM_TriggerStep)
    ->ArgName("volumes")
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(30000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The same 20,000 steps on three fresh scenes, keeping each step's shortest time. A shared
// virtual machine stops a thread for 5 to 20 µs about a thousand times a second, which lands
// in one or two steps out of a hundred; it rarely hits the same step in all three runs, so
// these figures show the tail of the pass's own work.
void BM_TriggerReplay(benchmark::State& state) {
  constexpr int kSteps = 20000;
  constexpr int kRuns = 3;
  std::vector<double> shortest;
  for (auto _ : state) {
    shortest.assign(kSteps, std::numeric_limits<double>::infinity());
    for (int run = 0; run < kRuns; ++run) {
      TriggerScene scene(static_cast<int>(state.range(0)));
      for (double& best : shortest)
        best = std::min(best, TimedStep(scene));
    }
  }
  state.counters["us_per_step_median"] = Quantile(shortest, 0.5);
  state.counters["us_per_step_p99"] = Quantile(shortest, 0.99);
}
BENCHMARK(BM_TriggerReplay)
    ->ArgName("volumes")
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(30000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// 600 steps with 1,000 volumes: after every step the pairs the events announced must equal the
// brute-force pairs.
void BM_TriggerCheck(benchmark::State& state) {
  std::int64_t mismatches = 0;
  std::int64_t events = 0;
  std::int64_t steps = 0;
  for (auto _ : state) {
    TriggerScene scene(static_cast<int>(state.range(0)));
    for (int step = 0; step < 600; ++step) {
      scene.MoveMovers();
      scene.world.OnFixedStepEnd();
      mismatches += scene.book != scene.BruteForce();
      ++steps;
    }
    for (const BenchMover* m : scene.movers) {
      events += m->GetObject().GetComponent<PairBook>()->events;
    }
  }
  state.counters["mismatched_steps"] = static_cast<double>(mismatches);
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["mover_events"] = static_cast<double>(events);
}
BENCHMARK(BM_TriggerCheck)
    ->ArgName("volumes")
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lapdash

BENCHMARK_MAIN();
