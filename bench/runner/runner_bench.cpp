// The player's runner on the playground level: its per-frame step (tap, speed, gravity, the
// mover's move, the depth plane) plus its late step (the slide ray and the wall ray behind),
// without the rest of the frame. Reports time per frame and heap allocations per frame.
//
// Two cases: running on the lower floor (turned round every 20 frames so that it stays on one
// clear stretch between the heading setter and the pool), and falling in the air above the
// level (put back up every 30 frames).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "ai/ai_register.h"
#include "common/alloc_counter.h"
#include "platform/anim/anim_register.h"
#include "platform/anim/animator_system.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/physics/character_mover.h"
#include "platform/render/render_register.h"
#include "platform/scene/engine_kinds.h"
#include "platform/scene/scene_loader.h"
#include "runner/player_controller.h"
#include "runner/runner_register.h"

namespace lapdash {
namespace {

constexpr double kDt = 1.0 / 60.0;

// The playground with its runner, settled on the floor.
struct Playground {
  Engine engine{EngineSettings{kDt}};
  PlayerController* player = nullptr;
  CharacterMover* mover = nullptr;

  Playground() {
    RegisterEngineKinds();
    RegisterAnimKinds();
    RegisterRenderKinds();
    RegisterRunnerKinds();
    RegisterAiKinds();  // the playground's AI runners
    const std::string assets = std::string(LAPDASH_SOURCE_DIR) + "/assets";
    AnimatorSystem::Of(engine).SetAssetsDir(assets);
    SceneLoadOptions options;
    options.assetsDir = assets;
    if (auto error = LoadSceneFile(engine, assets + "/scenes/dev/playground.json", options)) {
      std::fprintf(stderr, "%s\n", error->c_str());
      return;
    }
    for (const auto& object : engine.Objects()) {
      if (object->name == "Player") player = object->GetComponent<PlayerController>();
    }
    if (!player) return;
    mover = player->GetObject().GetComponent<CharacterMover>();
    engine.Frame();
    Place({-34, 1.1f, 0}, 270);
    for (int i = 0; i < 20; ++i)
      engine.Frame();
    Place({-34, 1.1f, 0}, 270);
  }

  void Place(Vector3 position, float yaw) {
    player->GetTransform().SetPosition(position);
    player->GetTransform().SetEulerAngles({0, yaw, 0});
  }

  // The runner's own work of one frame.
  void RunnerFrame() {
    player->Update();
    player->LateUpdate();
  }

  // One running frame; every 20 frames the runner turns round, so that it runs to and fro
  // between x = -39.7 and -34.
  void RunToAndFro() {
    RunnerFrame();
    if (++frame_ == 20) {
      frame_ = 0;
      yaw_ = yaw_ == 270 ? 90 : 270;
      player->GetTransform().SetEulerAngles({0, yaw_, 0});
    }
  }

 private:
  int frame_ = 0;
  float yaw_ = 270;
};

void ReportAllocations(benchmark::State& state, std::uint64_t before) {
  const std::uint64_t allocations = bench::AllocationCount() - before;
  state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocations) /
                                                          static_cast<double>(state.iterations()));
}

void BM_RunnerStepRunning(benchmark::State& state) {
  Playground level;
  if (!level.player) {
    state.SkipWithError("no playground runner");
    return;
  }
  // Warm up: one trip there and back, so that scratch buffers have their size.
  for (int i = 0; i < 40; ++i)
    level.RunToAndFro();
  const std::uint64_t before = bench::AllocationCount();
  for (auto _ : state)
    level.RunToAndFro();
  ReportAllocations(state, before);
  state.counters["grounded"] = level.mover->isGrounded ? 1 : 0;
  state.counters["x"] = level.player->GetTransform().Position().x;
}
BENCHMARK(BM_RunnerStepRunning);

void BM_RunnerStepFalling(benchmark::State& state) {
  Playground level;
  if (!level.player) {
    state.SkipWithError("no playground runner");
    return;
  }
  level.Place({-34, 60, 0}, 270);
  for (int i = 0; i < 40; ++i)
    level.RunnerFrame();
  int frame = 0;
  const std::uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    level.RunnerFrame();
    if (++frame == 30) {
      frame = 0;
      level.player->GetTransform().SetPosition({-34, 60, 0});
      level.player->verticalVelocity = 0;
    }
  }
  ReportAllocations(state, before);
  state.counters["grounded"] = level.mover->isGrounded ? 1 : 0;
}
BENCHMARK(BM_RunnerStepFalling);

}  // namespace
}  // namespace lapdash

BENCHMARK_MAIN();
