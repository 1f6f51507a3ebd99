// The animation phase with runners wearing the game's controller: time per runner per frame
// and heap allocations per steady frame.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "common/alloc_counter.h"
#include "platform/anim/animator.h"
#include "platform/anim/animator_system.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {
namespace {

constexpr int kRunners = 64;

// The operations the player's runner offers to clips, doing nothing.
class Receiver : public Component {
 public:
  void Nothing() { ++calls; }
  int calls = 0;
};

void RegisterBenchKinds() {
  RegisterKind<Receiver>("BenchClipReceiver")
      .Operation("CheckGround", &Receiver::Nothing)
      .Operation("SetRunningAnimation", &Receiver::Nothing)
      .Operation("FreezeAnimationSpeed", &Receiver::Nothing)
      .Operation("DelayedSliding", &Receiver::Nothing);
}

// The runner model's bones, each with a mesh child as in the prefab (no renderer: headless).
void BuildRig(Engine& engine, Transform& root) {
  struct Bone {
    const char* name;
    int parent;  // index in this list, -1 for the root
    Vector3 position;
  };
  static const std::array<Bone, 11> kBones = {{{"Hips", -1, {0, -0.1f, 0}},
                                               {"Torso", 0, {0, 0.06f, 0}},
                                               {"Head", 1, {0, 0.46f, 0}},
                                               {"LeftUpperArm", 1, {-0.25f, 0.4f, 0}},
                                               {"LeftLowerArm", 3, {0, -0.3f, 0}},
                                               {"RightUpperArm", 1, {0.25f, 0.4f, 0}},
                                               {"RightLowerArm", 5, {0, -0.3f, 0}},
                                               {"LeftUpperLeg", 0, {-0.1f, -0.02f, 0}},
                                               {"LeftLowerLeg", 7, {0, -0.44f, 0}},
                                               {"RightUpperLeg", 0, {0.1f, -0.02f, 0}},
                                               {"RightLowerLeg", 9, {0, -0.44f, 0}}}};
  std::array<Transform*, 11> made{};
  for (std::size_t i = 0; i < kBones.size(); ++i) {
    Transform* parent =
        kBones[i].parent < 0 ? &root : made[static_cast<std::size_t>(kBones[i].parent)];
    SceneObject& bone = engine.CreateObject(kBones[i].name, parent);
    bone.GetTransform().SetLocalPosition(kBones[i].position);
    engine.CreateObject("Mesh", &bone.GetTransform());
    made[i] = &bone.GetTransform();
  }
}

// An engine with kRunners runners, each a root with the receiver and a model child with the
// Animator on the game's controller.
struct Race {
  Race() {
    RegisterBenchKinds();
    AnimatorSystem::Of(engine).SetAssetsDir(LAPDASH_SOURCE_DIR "/assets");
    for (int i = 0; i < kRunners; ++i) {
      SceneObject& runner = engine.CreateObject("Runner");
      runner.AddComponent<Receiver>();
      SceneObject& model = engine.CreateObject("RunnerModel", &runner.GetTransform());
      BuildRig(engine, model.GetTransform());
      Animator* animator = model.AddComponent<Animator>();
      animator->controller = "anim/runner.json";
      animators[static_cast<std::size_t>(i)] = animator;
    }
    for (int i = 0; i < 5; ++i)
      engine.Frame();  // past the first-frame calls and the controller read
    engine.GetTime().deltaTime = 1.0f / 60.0f;
  }
  Engine engine{EngineSettings{1.0 / 60.0}};
  std::array<Animator*, kRunners> animators{};
};

void Report(benchmark::State& state, std::uint64_t allocations, std::int64_t frames) {
  state.counters["s_per_runner"] =
      benchmark::Counter(static_cast<double>(frames) * kRunners,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(frames ? frames : 1);
}

// Every runner in the running loop (its footfall events included): the animation phase alone.
void BM_AnimateRunningLoop(benchmark::State& state) {
  Race race;
  AnimatorSystem& system = AnimatorSystem::Of(race.engine);
  const std::uint64_t before = bench::AllocationCount();
  std::int64_t frames = 0;
  for (auto _ : state) {
    system.OnAnimate();
    ++frames;
  }
  Report(state, bench::AllocationCount() - before, frames);
}
BENCHMARK(BM_AnimateRunningLoop)->Unit(benchmark::kMicrosecond);

// Runners going through all ten triggers in turn, a new one every 12 frames, staggered, so
// that about a fifth of them blend two states at any frame.
void BM_AnimateStateChanges(benchmark::State& state) {
  static const std::array<const char*, 10> kTriggers = {
      "Running", "Jumping", "Swining", "HipHopDance", "Defeated",
      "Roll",    "Slide",   "Hold",    "Hang",        "Falling"};
  Race race;
  AnimatorSystem& system = AnimatorSystem::Of(race.engine);
  std::int64_t frames = 0;
  std::uint64_t before = 0;
  for (auto _ : state) {
    if (frames == 240) before = bench::AllocationCount();  // after a first round of every state
    for (int i = 0; i < kRunners; ++i) {
      if ((frames + i) % 12 == 0) {
        race.animators[static_cast<std::size_t>(i)]->SetTrigger(
            kTriggers[static_cast<std::size_t>((frames / 12 + i) % 10)]);
      }
    }
    system.OnAnimate();
    ++frames;
  }
  Report(state, frames > 240 ? bench::AllocationCount() - before : 0,
         frames > 240 ? frames - 240 : 0);
}
BENCHMARK(BM_AnimateStateChanges)->Unit(benchmark::kMicrosecond);

// Whole engine frames with the runners running: what a steady race frame allocates.
void BM_EngineFrameWithRunners(benchmark::State& state) {
  Race race;
  const std::uint64_t before = bench::AllocationCount();
  std::int64_t frames = 0;
  for (auto _ : state) {
    race.engine.Frame();
    ++frames;
  }
  Report(state, bench::AllocationCount() - before, frames);
}
BENCHMARK(BM_EngineFrameWithRunners)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lapdash

BENCHMARK_MAIN();
