// Whole frames of real scenes at 540 x 960: each named scene is loaded as `lapdash shot` loads
// it, its camera is taken off the player and flown along the track (along the bottom of the
// track's bounds from start to end, then back along their top), and the median frame time of
// the flight is reported per scene. Needs a display (xvfb-run, see docs/perf/render.md).
//
//   level_render_bench [--scenes=Race,N1,N2] [benchmark flags]
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/physics/collider.h"
#include "platform/render/camera.h"
#include "platform/render/gl/render_host.h"
#include "platform/render/render_system.h"

namespace lapdash {
namespace {

constexpr int kFlightFrames = 360;  // six seconds at 60 frames a second
constexpr int kWarmUpFrames = 10;   // Mesa compiles its shader variants in the first frames

// The box of the solid colliders (the track), or false when the scene has none.
bool TrackBounds(const Engine& engine, Aabb& bounds) {
  bool any = false;
  engine.ForEachComponent<Collider>([&](const Collider& collider) {
    if (collider.isTrigger || collider.IsMover() || !collider.IsEnabled()) return;
    const Aabb box = collider.GetWorldBounds();
    if (!any) {
      bounds = box;
      any = true;
      return;
    }
    bounds.min = Vector3::Min(bounds.min, box.min);
    bounds.max = Vector3::Max(bounds.max, box.max);
  });
  return any;
}

// Where the camera stands at a moment of the flight (0..1): behind the track like the race
// camera (4 up, 14 back), along the bottom of the bounds, then back along their top.
Vector3 FlightPoint(const Aabb& track, float depth, float t) {
  const float along = t < 0.5f ? t * 2.0f : 2.0f - t * 2.0f;
  const float x = track.min.x + (track.max.x - track.min.x) * along;
  const float y =
      (t < 0.5f ? track.min.y + 1.0f : std::max(track.min.y + 1.0f, track.max.y - 4.0f));
  return {x, y + 4.0f, depth - 14.0f};
}

void BM_LevelFlight(benchmark::State& state, const std::string& scene) {
  if (const char* display = std::getenv("DISPLAY"); !display || !*display) {
    state.SkipWithError("no display: run under xvfb-run (see docs/perf/render.md)");
    return;
  }
  StartupOptions options;
  options.kind = RunKind::Shot;
  options.scene = scene;
  options.fixedFrameTime = 1.0 / 60.0;
  options.window = true;
  options.offscreen = true;
  StartupProblem problem;
  auto run = GameRun::Start(options, problem);
  if (!run) {
    state.SkipWithError(problem.line.c_str());
    return;
  }
  Engine& engine = run->GetEngine();
  RenderHost& host = *run->Host();
  host.Frame();  // the scene's start-up calls run
  Camera* camera = engine.FindComponent<Camera>();
  Aabb track;
  if (!camera || !TrackBounds(engine, track)) {
    state.SkipWithError("the scene has no camera or no track");
    return;
  }
  // The camera is ours for the flight: whatever else steers it is switched off.
  for (const auto& other : camera->GetObject().Components()) {
    if (other.get() != camera) other->SetEnabled(false);
  }
  Transform& eye = camera->GetTransform();
  const Vector3 runnerPlane = engine.FindObject("Player")
                                  ? engine.FindObject("Player")->GetTransform().Position()
                                  : (track.min + track.max) * 0.5f;
  eye.SetEulerAngles({8, 0, 0});
  std::vector<double> times;
  times.reserve(kFlightFrames);
  for (auto _ : state) {
    times.clear();
    for (int i = -kWarmUpFrames; i < kFlightFrames; ++i) {
      const float t = static_cast<float>(std::max(i, 0)) / static_cast<float>(kFlightFrames - 1);
      eye.SetPosition(FlightPoint(track, runnerPlane.z, t));
      const auto start = std::chrono::steady_clock::now();
      host.Frame();
      glFinish();
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      if (i >= 0) times.push_back(took.count());
    }
    double total = 0;
    for (double ms : times)
      total += ms;
    state.SetIterationTime(total / 1000.0);
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  const RenderStats stats = host.Backend().Stats();
  state.counters["median_ms"] = median;
  state.counters["p90_ms"] = times[times.size() * 9 / 10];
  state.counters["median_fps"] = 1000.0 / median;
  state.counters["draw_calls"] = stats.drawCalls;
  state.counters["vertices"] = stats.vertices;
}

// The scene names of --scenes=A,B,... (removed from the arguments), or the dev race.
std::vector<std::string> SceneNames(int& argc, char** argv) {
  std::vector<std::string> names;
  constexpr const char* kFlag = "--scenes=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    std::string list = argv[i] + std::strlen(kFlag);
    for (std::size_t start = 0; start <= list.size();) {
      const std::size_t comma = std::min(list.find(','), list.size());
      std::string name = list.substr(start, comma - start);
      if (!name.empty()) names.push_back(name);
      if (comma >= list.size()) break;
      list[comma] = ' ';
      start = comma + 1;
    }
  }
  argc = kept;
  if (names.empty()) names.push_back("Race");
  return names;
}

}  // namespace
}  // namespace lapdash

int main(int argc, char** argv) {
  for (const std::string& scene : lapdash::SceneNames(argc, argv)) {
    benchmark::RegisterBenchmark(
        ("BM_LevelFlight/" + scene).c_str(),
        [scene](benchmark::State& state) { lapdash::BM_LevelFlight(state, scene); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
