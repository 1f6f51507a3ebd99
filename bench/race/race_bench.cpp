// The race, on the dev race scene ("Race": the playground's track, the player's runner and five
// AI runners, three checkpoints, the finish line and the race screen), set up as `lapdash sim
// Race` sets it up: headless, 1/60 s frames, the player named "Ada" in the prefs.
//
// BM_RaceFrame/S: whole headless frames (physics, the runners, AI, animation, UI, the race
// components, routines) from S seconds after the start countdown ended, 600 frames (10 s of
// racing) per repetition, each on a fresh engine: /1 the six runners from the start (the
// engine's lists still growing to their sizes), /16 the five after the first elimination. Reports
// time per frame, heap allocations per frame over all frames, and per steady frame: a frame in
// which no checkpoint counted a crossing (a crossing rewrites the rank labels, whose texts
// allocate).
//
// BM_CheckPointCrossing: one checkpoint crossing (the CheckPoint's trigger call on the runner's
// collider, with the re-ranking and the label refresh) on the scene's own objects, 1 s into the
// race with every runner ranked. The crossing runner goes through the three checkpoints in
// order; after each of its laps, outside the timing, the counts, places and crossing marks go
// back to what they were, so that every lap is the same lap. Reports allocations per crossing.
//
// BM_LevelLoad/I: the first load of the race level at scene index I (1..49: N1..N13, N15..N50)
// into a fresh engine: the scene and its prefabs read and checked, built, Awake and OnEnable run.
//
// BM_LargestLevelFrame/S: as BM_RaceFrame, on the level that builds the most objects, with the
// player's runner left without taps (it drops into the first gap's pit; the AI runners race on).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/kinds.h"
#include "common/alloc_counter.h"
#include "platform/core/engine.h"
#include "platform/input/scripted_input.h"
#include "platform/physics/collider.h"
#include "platform/prefs/prefs_store.h"
#include "platform/scene/scene_list_file.h"
#include "platform/scene/scene_loader.h"
#include "platform/ui/ui_system.h"
#include "race/check_point.h"
#include "race/game_manager.h"
#include "race/rank_manager.h"
#include "runner/player_rank.h"

namespace lapdash {
namespace {

constexpr double kDt = 1.0 / 60.0;
constexpr const char* kRace = "Race";  // the dev race in the game's scene list
constexpr int kTimedFrames = 600;
constexpr int kLevels = 49;  // the race levels: scene indexes 1..49

// The race scene loaded into a headless engine and run until 1 s after its countdown ended.
class RaceScene {
 public:
  explicit RaceScene(std::string scene = kRace)
      : scene_(std::move(scene)),
        prefsPath_(std::filesystem::temp_directory_path() /
                   ("lapdash_race_bench_" + std::to_string(::getpid()) + ".json")),
        prefs_(prefsPath_.string()),
        engine_(EngineSettings{kDt, 0}) {}
  ~RaceScene() {
    std::error_code ignored;
    std::filesystem::remove(prefsPath_, ignored);
  }
  RaceScene(const RaceScene&) = delete;
  RaceScene& operator=(const RaceScene&) = delete;

  // Loads and starts the race, runs it for seconds after the countdown; the error, or empty.
  std::string Start(int seconds = 1) {
    RegisterAllKinds();
    prefs_.Load();
    prefs_.SetString("Nick", "Ada");
    engine_.SetPrefs(&prefs_);
    SceneList list;
    if (auto error = ReadSceneListFile(DefaultSceneListPath(), list)) return *error;
    engine_.SetSceneList(list);
    InstallSceneLoader(engine_);
    engine_.SetInputSource(std::make_unique<ScriptedInput>(std::vector<double>{}));
    UiSystem::Of(engine_).SetScreenSize(540, 960);
    const auto index = list.IndexOf(scene_);
    if (!index) return "the scene list has no " + scene_;
    if (!engine_.LoadSceneNow(*index)) return scene_ + " does not load";
    // The countdown waits real seconds at time scale 0: run until it handed over.
    GameManager* game = engine_.FindComponent<GameManager>();
    if (!game) return "the race scene has no GameManager";
    for (int i = 0; i < 600 && (i == 0 || game->countDownCurrentIndex != -1); ++i)
      engine_.Frame();
    if (game->countDownCurrentIndex != -1) return "the countdown does not end";
    for (int i = 0; i < seconds * 60; ++i)
      engine_.Frame();
    ranks_ = engine_.FindComponent<RankManager>();
    if (!ranks_) return "the race scene has no RankManager";
    return {};
  }

  Engine& GetEngine() { return engine_; }
  RankManager& Ranks() { return *ranks_; }

  // Runners still in the race.
  std::size_t ActiveRunners() const { return engine_.FindComponents<PlayerRank>().size(); }

  // Checkpoints crossed by all runners so far.
  int Crossings() const {
    int count = 0;
    for (const PlayerRank* runner : engine_.FindComponents<PlayerRank>())
      count += runner->checkPointCount;
    return count;
  }

 private:
  std::string scene_;
  std::filesystem::path prefsPath_;
  PrefsStore prefs_;
  Engine engine_;
  RankManager* ranks_ = nullptr;
};

// The race level that builds the most objects, by name.
const std::string& LargestLevel() {
  static const std::string name = [] {
    RegisterAllKinds();
    SceneList list;
    if (ReadSceneListFile(DefaultSceneListPath(), list)) return std::string(kRace);
    Engine engine(EngineSettings{kDt, 0});
    engine.SetSceneList(list);
    InstallSceneLoader(engine);
    std::string best = kRace;
    std::size_t most = 0;
    for (int i = 1; i <= kLevels && i < static_cast<int>(list.scenes.size()); ++i) {
      if (engine.LoadSceneNow(i) && engine.Objects().size() > most) {
        most = engine.Objects().size();
        best = list.scenes[i].name;
      }
    }
    return best;
  }();
  return name;
}

void RaceFrames(benchmark::State& state, const std::string& scene) {
  RaceScene race(scene);
  if (const std::string error = race.Start(static_cast<int>(state.range(0))); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  Engine& engine = race.GetEngine();
  std::uint64_t allocations = 0, steadyAllocations = 0;
  int steadyFrames = 0, allocatingSteadyFrames = 0;
  int crossings = race.Crossings();
  for (auto _ : state) {
    const std::uint64_t before = bench::AllocationCount();
    engine.Frame();
    const std::uint64_t made = bench::AllocationCount() - before;
    allocations += made;
    state.PauseTiming();
    const int now = race.Crossings();
    if (now == crossings) {
      ++steadyFrames;
      steadyAllocations += made;
      allocatingSteadyFrames += made > 0;
    }
    crossings = now;
    state.ResumeTiming();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
  state.counters["allocs_per_steady_frame"] =
      steadyFrames ? static_cast<double>(steadyAllocations) / steadyFrames : 0.0;
  state.counters["allocating_steady_frames"] = allocatingSteadyFrames;
  state.counters["crossing_frames"] = frames - steadyFrames;
  state.counters["runners"] = static_cast<double>(race.ActiveRunners());
  state.counters["race_ended"] = race.Ranks().end != RaceEnd::None;
  state.counters["objects"] = static_cast<double>(engine.Objects().size());
}

void BM_RaceFrame(benchmark::State& state) {
  RaceFrames(state, kRace);
}
BENCHMARK(BM_RaceFrame)
    ->Arg(1)
    ->Arg(16)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kTimedFrames)
    ->Repetitions(7)
    ->ReportAggregatesOnly(false);

// What a lap of crossings changes, to put back.
struct RunnerState {
  PlayerRank* runner;
  int rank, lapCount, checkPointCount;
};

void BM_CheckPointCrossing(benchmark::State& state, const char* runnerName) {
  RaceScene race;
  if (const std::string error = race.Start(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  Engine& engine = race.GetEngine();
  RankManager& ranks = race.Ranks();
  std::vector<CheckPoint*> points;
  for (const char* name : {"CheckPoint1", "CheckPoint2", "CheckPoint3"}) {
    SceneObject* object = engine.FindObject(name);
    points.push_back(object ? object->GetComponent<CheckPoint>() : nullptr);
    if (!points.back()) {
      state.SkipWithError("a checkpoint is missing");
      return;
    }
  }
  SceneObject* crosser = engine.FindObject(runnerName);
  Collider* collider = crosser ? crosser->GetComponent<Collider>() : nullptr;
  if (!collider) {
    state.SkipWithError("the crossing runner is missing");
    return;
  }
  // Every runner ranked, as in the race once all have passed the first checkpoint.
  for (PlayerRank* runner : engine.FindComponents<PlayerRank>()) {
    const bool registered = runner->rank >= 0;
    if (!registered) ranks.CalculateRank(*runner);
  }
  std::vector<RunnerState> saved;
  for (PlayerRank* runner : engine.FindComponents<PlayerRank>())
    saved.push_back({runner, runner->rank, runner->lapCount, runner->checkPointCount});
  const int savedTotalLap = ranks.totalLap, savedPos = ranks.pos;
  auto reset = [&] {
    for (const RunnerState& s : saved) {
      s.runner->rank = s.rank;
      s.runner->lapCount = s.lapCount;
      s.runner->checkPointCount = s.checkPointCount;
    }
    ranks.totalLap = savedTotalLap;
    ranks.pos = savedPos;
    for (CheckPoint* point : points) {
      point->crossed = false;
      point->crossedObjects.clear();
    }
  };
  reset();
  std::size_t next = 0;
  const std::uint64_t before = bench::AllocationCount();
  std::uint64_t resetAllocations = 0;
  for (auto _ : state) {
    points[next]->OnTriggerEnter(*collider);
    if (++next == points.size()) {
      next = 0;
      state.PauseTiming();
      const std::uint64_t from = bench::AllocationCount();
      reset();
      resetAllocations += bench::AllocationCount() - from;
      state.ResumeTiming();
    }
  }
  state.counters["allocs_per_crossing"] =
      static_cast<double>(bench::AllocationCount() - before - resetAllocations) /
      static_cast<double>(state.iterations());
  state.counters["eliminations"] = static_cast<double>(ranks.eliminations.size());
}
BENCHMARK_CAPTURE(BM_CheckPointCrossing, player, "Player")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckPointCrossing, ai, "AI3")->Unit(benchmark::kMicrosecond);

void BM_LargestLevelFrame(benchmark::State& state) {
  state.SetLabel(LargestLevel());
  RaceFrames(state, LargestLevel());
}
BENCHMARK(BM_LargestLevelFrame)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kTimedFrames)
    ->Repetitions(7)
    ->ReportAggregatesOnly(false);

void BM_LevelLoad(benchmark::State& state) {
  RegisterAllKinds();
  SceneList list;
  if (auto error = ReadSceneListFile(DefaultSceneListPath(), list)) {
    state.SkipWithError(error->c_str());
    return;
  }
  const int index = static_cast<int>(state.range(0));
  if (index >= static_cast<int>(list.scenes.size())) {
    state.SkipWithError("no such scene");
    return;
  }
  state.SetLabel(list.scenes[index].name);
  std::size_t objects = 0;
  for (auto _ : state) {
    // A fresh engine each time: the level's prefabs are read and checked anew, as at the
    // level's first load in a run.
    state.PauseTiming();
    auto engine = std::make_unique<Engine>(EngineSettings{kDt, 0});
    engine->SetSceneList(list);
    InstallSceneLoader(*engine);
    state.ResumeTiming();
    if (!engine->LoadSceneNow(index)) {
      state.SkipWithError("the level does not load");
      return;
    }
    state.PauseTiming();
    objects = engine->Objects().size();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_LevelLoad)->DenseRange(1, kLevels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lapdash

BENCHMARK_MAIN();
