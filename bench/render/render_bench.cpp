// The renderer's costs: CPU time per frame to submit a 2,000-piece level (what the render system
// does before the GL calls), the draw calls it needs, and whole frames drawn by Mesa's software
// rasterizer at 540 x 960 (needs a display: run under xvfb-run, see docs/perf/render.md).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/physics/character_mover.h"
#include "platform/physics/collider.h"
#include "platform/render/camera.h"
#include "platform/render/gl/render_host.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_effect.h"
#include "platform/render/render_system.h"

namespace lapdash {
namespace {

// A backend that takes the frame like a GPU driver would be handed it, and draws nothing.
class CountingBackend : public RenderBackend {
 public:
  bool WantsFrames() const override { return true; }
  int Width() const override { return 540; }
  int Height() const override { return 960; }
  void SetStaticBatch(int, std::span<const LitVertex> vertices,
                      std::span<const std::uint32_t>) override {
    uploadedVertices += static_cast<std::int64_t>(vertices.size());
    ++uploads;
  }
  void ReleaseStaticBatch(int) override {}
  void Draw(const RenderFrame& frame) override {
    drawCalls = static_cast<int>(frame.staticBatches.size()) + (frame.litVertices.empty() ? 0 : 1) +
                static_cast<int>(frame.worldRuns.size()) + static_cast<int>(frame.uiRuns.size());
  }
  RenderStats Stats() const override { return {}; }
  std::int64_t uploadedVertices = 0;
  std::int64_t uploads = 0;
  int drawCalls = 0;
};

// A level of 2,000 still pieces along a track (boxes, wedges, cylinders, spheres in four
// colours), a floor the movers stand on, `moving` pieces that move every frame, `movers`
// runners with blob shadows and dust, and a camera behind them.
void BuildLevel(Engine& engine, int moving, int movers) {
  const MeshKind kinds[4] = {MeshKind::Box, MeshKind::Wedge, MeshKind::Cylinder, MeshKind::Sphere};
  const Color colors[4] = {
      {0.8f, 0.3f, 0.2f}, {0.3f, 0.6f, 0.9f}, {0.9f, 0.8f, 0.2f}, {0.5f, 0.5f, 0.5f}};
  for (int i = 0; i < 2000; ++i) {
    SceneObject& piece = engine.CreateObject("Piece");
    piece.GetTransform().SetPosition(
        {static_cast<float>(i % 10) * 2.0f - 10.0f, static_cast<float>(i % 3), i * 0.6f});
    auto* mesh = piece.AddComponent<MeshRenderer>();
    mesh->mesh = kinds[i % 4];
    mesh->color = colors[(i / 4) % 4];
  }
  SceneObject& floor = engine.CreateObject("Floor");
  floor.GetTransform().SetPosition({0, -0.5f, 600});
  floor.GetTransform().SetLocalScale({30, 1, 1300});
  floor.AddComponent<BoxCollider>();
  for (int i = 0; i < moving; ++i) {
    SceneObject& piece = engine.CreateObject("Moving");
    piece.AddComponent<MeshRenderer>()->mesh = MeshKind::Capsule;
  }
  for (int i = 0; i < movers; ++i) {
    SceneObject& runner = engine.CreateObject("Runner");
    runner.GetTransform().SetPosition({static_cast<float>(i) * 1.5f - 4.0f, 1.1f, 5.0f});
    runner.AddComponent<CharacterMover>();
    runner.AddComponent<MeshRenderer>()->mesh = MeshKind::Capsule;
    runner.AddComponent<ParticleEffect>();
  }
  SceneObject& eye = engine.CreateObject("Camera");
  eye.GetTransform().SetPosition({0, 6, -8});
  eye.GetTransform().SetEulerAngles({15, 0, 0});
  eye.AddComponent<Camera>();
}

// Moves the moving pieces a little, as game code would each frame.
void MovePieces(Engine& engine, float t) {
  int i = 0;
  for (const auto& object : engine.Objects()) {
    if (object->name != "Moving") continue;
    object->GetTransform().SetPosition(
        {static_cast<float>(i % 8) - 4.0f, 1.0f + t, static_cast<float>(i / 8) * 3.0f});
    ++i;
  }
}

// CPU time of the render phase for the level: finding what is visible, batching, moving pieces,
// shadows, particles, and handing the frame over.
void BM_RenderSubmission(benchmark::State& state) {
  Engine engine(EngineSettings{1.0 / 60.0});
  CountingBackend backend;
  RenderSystem& system = RenderSystem::Of(engine);
  system.SetBackend(&backend);
  const int moving = static_cast<int>(state.range(0));
  const int movers = static_cast<int>(state.range(1));
  const bool cameraRuns = state.range(2) != 0;
  BuildLevel(engine, moving, movers);
  engine.Frame();  // the first frame builds the static batches
  Transform& eye = engine.FindObject("Camera")->GetTransform();
  const std::int64_t uploadsBefore = backend.uploads;
  float t = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    if (moving > 0 || cameraRuns) {
      state.PauseTiming();
      if (moving > 0) MovePieces(engine, t += 0.01f);
      // Down the track at the runner's 17 units a second, starting again at the end.
      if (cameraRuns) {
        eye.SetPosition({0, 6, std::fmod(static_cast<float>(frames) * 17.0f / 60.0f, 1200.0f) - 8});
      }
      state.ResumeTiming();
    }
    system.OnRender();
    ++frames;
  }
  state.counters["batch_uploads_per_frame"] =
      static_cast<double>(backend.uploads - uploadsBefore) / static_cast<double>(frames);
  state.counters["draw_calls"] = backend.drawCalls;
  state.counters["static_batches"] = system.StaticBatchCount();
  state.counters["moving_vertices"] = static_cast<double>(system.LastFrame().litVertices.size());
}
BENCHMARK(BM_RenderSubmission)
    ->Args({0, 0, 0})
    ->Args({20, 8, 0})
    ->Args({20, 8, 1})
    ->ArgNames({"moving", "movers", "camera_runs"})
    ->Unit(benchmark::kMicrosecond);

// Whole frames (engine frame, submission, GL drawing and waiting for the rasterizer to finish)
// at 540 x 960 in an offscreen target.
void BM_GlFrame540x960(benchmark::State& state) {
  if (const char* display = std::getenv("DISPLAY"); !display || !*display) {
    state.SkipWithError("no display: run under xvfb-run (see docs/perf/render.md)");
    return;
  }
  Engine engine(EngineSettings{1.0 / 60.0});
  WindowSettings settings;
  std::string error;
  auto host = RenderHost::Open(engine, settings, true, {}, error);
  if (!host) {
    state.SkipWithError(error.c_str());
    return;
  }
  BuildLevel(engine, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // Warm up: Mesa compiles its shader variants during the first frames.
  for (int i = 0; i < 10; ++i)
    host->Frame();
  glFinish();
  float t = 0;
  for (auto _ : state) {
    MovePieces(engine, t += 0.01f);
    host->Frame();
    glFinish();
  }
  const RenderStats stats = host->Backend().Stats();
  state.counters["draw_calls"] = stats.drawCalls;
  state.counters["vertices"] = stats.vertices;
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlFrame540x960)
    ->Args({0, 0})
    ->Args({20, 8})
    ->ArgNames({"moving", "movers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace lapdash

BENCHMARK_MAIN();
