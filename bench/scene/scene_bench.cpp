// Loading a scene file of 2,000 objects × 5 components: the whole load, and its stages.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/json/json_file.h"
#include "platform/reflect/kind_builder.h"
#include "platform/scene/scene_builder.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/scene_loader.h"

namespace lapdash {
namespace {

constexpr int kObjects = 2000;

// Five kinds with the field mix of game components: numbers, vectors, texts, colours,
// enumerations, references and lists.
enum class Lane { Left, Middle, Right };

class Runner : public Component {
 public:
  float speed = 0.0f;
  float jumpForce = 0.0f;
  Vector3 direction;
  Lane lane = Lane::Middle;
  void Awake() override { ++awake; }
  int awake = 0;
};
class Health : public Component {
 public:
  int hitPoints = 0;
  int maximum = 0;
  bool invulnerable = false;
};
class Label : public Component {
 public:
  std::string text;
  Color tint;
};
class Link : public Component {
 public:
  SceneObject* target = nullptr;
  Transform* anchor = nullptr;
  Runner* runner = nullptr;
};
class Waypoints : public Component {
 public:
  std::vector<int> order;
  std::array<float, 3> weights{};
};

void RegisterBenchKinds() {
  RegisterEnum<Lane>("Lane", {{"Left", 0}, {"Middle", 1}, {"Right", 2}});
  RegisterKind<Runner>("Runner")
      .Field("speed", &Runner::speed)
      .Field("jumpForce", &Runner::jumpForce)
      .Field("direction", &Runner::direction)
      .Field("lane", &Runner::lane);
  RegisterKind<Health>("Health")
      .Field("hitPoints", &Health::hitPoints)
      .Field("maximum", &Health::maximum)
      .Field("invulnerable", &Health::invulnerable);
  RegisterKind<Label>("Label").Field("text", &Label::text).Field("tint", &Label::tint);
  RegisterKind<Link>("Link")
      .Field("target", &Link::target)
      .Field("anchor", &Link::anchor)
      .Field("runner", &Link::runner);
  RegisterKind<Waypoints>("Waypoints")
      .Field("order", &Waypoints::order)
      .Field("weights", &Waypoints::weights);
}

// Writes the scene: every other object is the child of the one before; links point backwards
// and forwards through the file, by object id and by component id.
std::string WriteScene() {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("lapdash_scene_bench_" + std::to_string(getpid()) + ".json"))
                               .string();
  std::ofstream out(path);
  out << "{\"objects\": [\n";
  for (int i = 0; i < kObjects; ++i) {
    const int id = i * 10 + 1;
    const int target = ((i + 7) % kObjects) * 10 + 1;
    const int runner = ((i + kObjects - 3) % kObjects) * 10 + 2;
    out << "{\"id\": " << id << ", \"name\": \"Object" << i << "\", \"tag\": \"T" << i % 4
        << "\", \"layer\": " << i % 32;
    if (i % 2 == 1) out << ", \"parent\": " << id - 10;
    out << ", \"position\": [" << i << ", 0.5, " << -i << "], \"rotation\": [0, " << i % 360
        << ", 0], \"scale\": [1, 1, 1], \"components\": [\n"
        << "  {\"type\": \"Runner\", \"id\": " << id + 1
        << ", \"fields\": {\"speed\": 17.5, \"jumpForce\": 9, \"direction\": [1, 0, 0], "
           "\"lane\": \"Right\"}},\n"
        << "  {\"type\": \"Health\", \"fields\": {\"hitPoints\": 3, \"maximum\": 5, "
           "\"invulnerable\": false}},\n"
        << "  {\"type\": \"Label\", \"fields\": {\"text\": \"Runner " << i
        << "\", \"tint\": [1, 0.5, 0.25, 1]}},\n"
        << "  {\"type\": \"Link\", \"fields\": {\"target\": " << target
        << ", \"anchor\": " << target << ", \"runner\": " << runner << "}},\n"
        << "  {\"type\": \"Waypoints\", \"fields\": {\"order\": [3, 1, 2, 0], "
           "\"weights\": [0.25, 0.5, 0.25]}}\n"
        << "]}" << (i + 1 < kObjects ? ",\n" : "\n");
  }
  out << "]}\n";
  return path;
}

// The shared scene file, written once per run of the program and removed at its end.
struct SceneFileOnDisk {
  SceneFileOnDisk() {
    RegisterBenchKinds();
    path = WriteScene();
  }
  ~SceneFileOnDisk() { std::filesystem::remove(path); }
  std::string path;
};

const std::string& ScenePath() {
  static const SceneFileOnDisk file;
  return file.path;
}

// The whole load as the game does it: read, check, trial build, build, creation calls.
void BM_LoadSceneFile(benchmark::State& state) {
  const std::string& path = ScenePath();
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>(EngineSettings{1.0 / 60.0});
    state.ResumeTiming();
    if (auto error = LoadSceneFile(*engine, path)) state.SkipWithError(error->c_str());
    benchmark::DoNotOptimize(engine->Objects().size());
    state.PauseTiming();
    engine.reset();  // freeing the scene is not part of the load
    state.ResumeTiming();
  }
  state.counters["objects"] = kObjects;
  state.counters["components"] = kObjects * 5;
}
BENCHMARK(BM_LoadSceneFile)->Unit(benchmark::kMillisecond);

// A level's load as the game's commands do it: the scene file checked before anything else is
// opened, then loaded into the engine.
void BM_CheckThenLoadSceneFile(benchmark::State& state) {
  const std::string& path = ScenePath();
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>(EngineSettings{1.0 / 60.0});
    state.ResumeTiming();
    if (auto error = CheckSceneFile(path)) state.SkipWithError(error->c_str());
    if (auto error = LoadSceneFile(*engine, path)) state.SkipWithError(error->c_str());
    benchmark::DoNotOptimize(engine->Objects().size());
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CheckThenLoadSceneFile)->Unit(benchmark::kMillisecond);

// Reading the file: the JSON text taken apart, plus the checks of shape, kinds, fields, ids and
// parents.
void BM_ReadSceneFile(benchmark::State& state) {
  const std::string& path = ScenePath();
  for (auto _ : state) {
    SceneFileReader reader;
    std::string error;
    auto file = reader.ReadScene(path, error);
    if (!file) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(file.get());
  }
}
BENCHMARK(BM_ReadSceneFile)->Unit(benchmark::kMillisecond);

// For comparison: parsing the file into a whole JSON document (nlohmann-json) and freeing it,
// which the reader avoids by taking the text apart as it streams.
void BM_ParseJson(benchmark::State& state) {
  const std::string& path = ScenePath();
  for (auto _ : state) {
    nlohmann::json doc;
    std::string error;
    if (!ReadJsonFile(path, doc, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(doc.size());
  }
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond);

// The trial build that checks every field value in a scratch engine.
void BM_CheckFieldValues(benchmark::State& state) {
  SceneFileReader reader;
  std::string error;
  auto file = reader.ReadScene(ScenePath(), error);
  if (!file) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    auto problem = CheckSceneFieldValues(*file);
    benchmark::DoNotOptimize(problem);
  }
}
BENCHMARK(BM_CheckFieldValues)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lapdash

BENCHMARK_MAIN();
