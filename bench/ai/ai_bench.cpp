// The AI runners.
//
// BM_AiStep: one AI runner of the playground, its per-frame step (gravity, the move) plus its
// late step (the slide ray below and the 10-unit look-ahead), without the rest of the frame;
// running on the lower floor, turned round every 20 frames so that it stays on one clear
// stretch. Reports time per frame and heap allocations per frame.
//
// BM_HundredAiFrame: whole headless frames (physics steps, every runner's steps, delayed calls,
// tweens, animation of 100 models, late steps) of 100 AI runners spread along a generated loop
// of 2,000 pieces. With LAPDASH_AI_LOOP_OUT=FILE the loop is also written to FILE, for timing
// `lapdash sim FILE`.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ai/ai_controller.h"
#include "ai/ai_register.h"
#include "common/alloc_counter.h"
#include "platform/anim/anim_register.h"
#include "platform/anim/animator_system.h"
#include "platform/core/engine.h"
#include "platform/physics/character_mover.h"
#include "platform/render/render_register.h"
#include "platform/scene/engine_kinds.h"
#include "platform/scene/scene_loader.h"

namespace lapdash {
namespace {

constexpr double kDt = 1.0 / 60.0;
const std::string kAssets = std::string(LAPDASH_SOURCE_DIR) + "/assets";

void RegisterKinds() {
  RegisterEngineKinds();
  RegisterAnimKinds();
  RegisterRenderKinds();
  RegisterAiKinds();
}

// Loads a scene file into engine; false (with the error on stderr) when it does not load.
bool Load(Engine& engine, const std::string& path) {
  AnimatorSystem::Of(engine).SetAssetsDir(kAssets);
  SceneLoadOptions options;
  options.assetsDir = kAssets;
  if (auto error = LoadSceneFile(engine, path, options)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return false;
  }
  return true;
}

void ReportAllocations(benchmark::State& state, std::uint64_t before) {
  const std::uint64_t allocations = bench::AllocationCount() - before;
  state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocations) /
                                                          static_cast<double>(state.iterations()));
}

void BM_AiStep(benchmark::State& state) {
  RegisterKinds();
  Engine engine{EngineSettings{kDt}};
  if (!Load(engine, kAssets + "/scenes/dev/playground.json")) {
    state.SkipWithError("no playground");
    return;
  }
  AIController* ai = nullptr;
  for (const auto& object : engine.Objects()) {
    if (object->name == "AI2") ai = object->GetComponent<AIController>();
  }
  if (!ai) {
    state.SkipWithError("no AI runner");
    return;
  }
  // Settle it on a clear stretch of the lower floor (between the heading setter and the pool;
  // the frames here also start it and schedule its delayed calls).
  auto place = [&](float yaw) {
    ai->GetTransform().SetPosition({-34, 1.1f, 0});
    ai->GetTransform().SetEulerAngles({0, yaw, 0});
  };
  engine.Frame();
  place(90);
  for (int i = 0; i < 20; ++i)
    engine.Frame();
  place(90);
  int frame = 0;
  float yaw = 90;
  auto step = [&] {
    ai->Update();
    ai->LateUpdate();
    if (++frame == 20) {
      frame = 0;
      yaw = yaw == 90 ? 270 : 90;
      ai->GetTransform().SetEulerAngles({0, yaw, 0});
    }
  };
  for (int i = 0; i < 40; ++i)
    step();
  const std::uint64_t before = bench::AllocationCount();
  for (auto _ : state)
    step();
  ReportAllocations(state, before);
  state.counters["grounded"] = ai->controller->isGrounded ? 1 : 0;
  state.counters["x"] = ai->GetTransform().Position().x;
}
BENCHMARK(BM_AiStep);

std::string Num(float v) {
  return std::to_string(v);
}

// A loop of 2,000 pieces on one level: 1,000 floor slabs of 10 units (x from 0 to 10,000), on
// them a piece every 10 units in turn (an obstacle to jump, a pool, a stretch of hand-holds, a
// low wall to jump at), "Jump" walls at both ends that turn the runners back, and 100 AI
// runners spread along it.
std::string GeneratedLoop() {
  std::string text = R"({"objects": [)";
  int id = 1;
  auto add = [&](const std::string& entry) {
    if (id > 1) text += ",\n";
    text += entry;
    ++id;
  };
  auto box = [&](const std::string& name, const std::string& tag, float x, float y, float sx,
                 float sy, bool trigger, const std::string& more = "") {
    add(R"({"id": )" + std::to_string(id) + R"(, "name": ")" + name + R"(", "tag": ")" + tag +
        R"(", "position": [)" + Num(x) + "," + Num(y) +
        R"(, 0], "components": [{"type": "BoxCollider", "fields": {"size": [)" + Num(sx) + "," +
        Num(sy) + R"(, 4], "isTrigger": )" + (trigger ? "true" : "false") + "}}" + more + "]}");
  };
  const int slabs = 1000;
  for (int i = 0; i < slabs; ++i)
    box("Floor", "", 10.0f * static_cast<float>(i) + 5, -0.5f, 10, 1, false);
  for (int i = 0; i < slabs - 2; ++i) {
    const float x = 10.0f * static_cast<float>(i) + 15;
    switch (i % 4) {
      case 0:
        box("Hurdle", "JustJump", x, 0.3f, 0.4f, 0.6f, false);
        break;
      case 1:
        box("Pool", "Pool", x, 0.6f, 4, 1.2f, true);
        break;
      case 2:
        box("Holds", "Hold", x, 5.5f, 6, 3, true);
        break;
      default:
        box("Step", "", x, 0.15f, 1, 0.3f, false);
        break;
    }
  }
  box("LeftWall", "Jump", -0.5f, 7.5f, 1, 15, false);
  box("RightWall", "Jump", 10000.5f, 7.5f, 1, 15, false);
  for (int i = 0; i < 100; ++i) {
    add(R"({"id": )" + std::to_string(id) + R"(, "prefab": "prefabs/runner/ai", "name": "AI)" +
        std::to_string(i) + R"(", "position": [)" + Num(50.0f + 99.0f * static_cast<float>(i)) +
        R"(, 1.1, 0], "rotation": [0, 90, 0], "overrides": {"AIController": {"speed": 15}}})");
  }
  text += "]}\n";
  return text;
}

void BM_HundredAiFrame(benchmark::State& state) {
  RegisterKinds();
  const std::string text = GeneratedLoop();
  std::string path = "/tmp/lapdash_ai_loop_" + std::to_string(std::rand()) + ".json";
  if (const char* out = std::getenv("LAPDASH_AI_LOOP_OUT")) path = out;
  std::ofstream(path) << text;
  Engine engine{EngineSettings{kDt}};
  const bool loaded = Load(engine, path);
  if (!std::getenv("LAPDASH_AI_LOOP_OUT")) std::remove(path.c_str());
  if (!loaded) {
    state.SkipWithError("the generated loop does not load");
    return;
  }
  // Two seconds in: every runner started, running, jumping and in the pieces.
  for (int i = 0; i < 120; ++i)
    engine.Frame();
  const std::uint64_t before = bench::AllocationCount();
  for (auto _ : state)
    engine.Frame();
  ReportAllocations(state, before);
  int grounded = 0;
  for (const auto* ai : engine.FindComponents<AIController>())
    grounded += ai->controller && ai->controller->isGrounded;
  state.counters["runners"] = static_cast<double>(engine.FindComponents<AIController>().size());
  state.counters["grounded"] = grounded;
}
BENCHMARK(BM_HundredAiFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lapdash

BENCHMARK_MAIN();
