#include "app/sim_run.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/kinds.h"
#include "app/trace_writer.h"
#include "app/watch_path.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/math/random.h"
#include "platform/prefs/prefs_store.h"
#include "platform/scene/scene_list_file.h"
#include "platform/scene/scene_loader.h"

namespace lapdash {

namespace {

bool IsIndex(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

int BadInput(std::ostream& err, const std::string& line) {
  err << "lapdash sim: " << line << "\n";
  err.flush();
  return kExitBadInput;
}

TraceSummary Summarize(Engine& engine, std::int64_t frames, int taps, std::uint64_t seed) {
  TraceSummary s;
  const Time& time = engine.GetTime();
  s.frames = frames;
  s.time = time.time;
  s.realTime = time.realtimeSinceStartup;
  s.timeScale = time.timeScale;
  s.taps = taps;
  s.seed = seed;
  for (const auto& object : engine.Objects()) {
    if (object->IsBeingDestroyed()) continue;
    ++s.objects;
    if (object->ActiveInHierarchy()) ++s.activeObjects;
    for (const auto& c : object->Components()) {
      if (!c->IsBeingDestroyed()) ++s.components;
    }
  }
  s.routines = engine.Routines().Count();
  s.delayedCalls = engine.Delayed().PendingCount();
  return s;
}

}  // namespace

bool ChooseScene(const SimOptions& options, SceneList& list, SceneChoice& choice,
                 std::string& error) {
  const std::string listPath =
      options.sceneListFile.empty() ? DefaultSceneListPath() : options.sceneListFile;
  const std::string& scene = options.scene;
  std::error_code ec;
  if (std::filesystem::is_regular_file(scene, ec)) {
    choice.file = scene;
    // The list is only needed for loads the scene asks for later; without it those fail and log.
    (void)ReadSceneListFile(listPath, list);
    return true;
  }
  const bool looksLikeFile = scene.find('/') != std::string::npos ||
                             (scene.size() > 5 && scene.substr(scene.size() - 5) == ".json");
  if (looksLikeFile) {
    error = scene + ": cannot read the file (no such file)";
    return false;
  }
  if (auto problem = ReadSceneListFile(listPath, list)) {
    error = *problem;
    return false;
  }
  std::optional<int> index;
  if (IsIndex(scene)) {
    index = std::stoi(scene);
    if (*index >= static_cast<int>(list.scenes.size())) {
      error = "scene index " + scene + " is out of range: " + listPath + " has " +
              std::to_string(list.scenes.size()) + " scenes";
      return false;
    }
  } else {
    index = list.IndexOf(scene);
  }
  if (!index) {
    std::string names;
    for (const SceneEntry& entry : list.scenes)
      names += (names.empty() ? "" : ", ") + entry.name;
    error = "no scene file or scene of the list is named '" + scene + "' (" + listPath +
            " has: " + names + ")";
    return false;
  }
  choice.listIndex = *index;
  choice.file = list.scenes[static_cast<std::size_t>(*index)].file;
  return true;
}

std::optional<std::string> LoadChosenScene(Engine& engine, const SceneChoice& choice) {
  if (choice.listIndex >= 0) {
    if (!engine.LoadSceneNow(choice.listIndex)) {
      return choice.file + ": the scene did not load (see the log)";
    }
    return std::nullopt;
  }
  return LoadSceneFile(engine, choice.file);
}

int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err) {
  if (auto problem = CheckSimOptions(options)) return BadInput(err, *problem);
  RegisterAllKinds();

  // Everything the input decides is checked before the preferences store is opened.
  SceneList list;
  SceneChoice choice;
  std::string error;
  if (!ChooseScene(options, list, choice, error)) return BadInput(err, error);
  if (auto problem = CheckSceneFile(choice.file)) return BadInput(err, *problem);

  PrefsStore prefs(options.prefsFile.empty() ? PrefsStore::DefaultPath() : options.prefsFile);
  prefs.Load();
  Random::Shared().Seed(options.seed);

  Engine engine(EngineSettings{options.dt});
  engine.SetPrefs(&prefs);
  engine.SetSceneList(list);
  InstallSceneLoader(engine);
  engine.SetInputSource(std::make_unique<ScriptedTaps>(options.tapTimes));
  if (auto problem = LoadChosenScene(engine, choice)) return BadInput(err, *problem);

  std::vector<WatchedField> watches;
  for (const std::string& path : options.watches) {
    auto watch = WatchedField::Resolve(engine, path, error);
    if (!watch) return BadInput(err, error);
    watches.push_back(std::move(*watch));
  }

  std::ofstream traceFile;
  if (!options.traceFile.empty()) {
    traceFile.open(options.traceFile, std::ios::binary | std::ios::trunc);
    if (!traceFile) return BadInput(err, options.traceFile + ": cannot write the trace file");
  }
  TraceWriter trace(options.traceFile.empty() ? out : traceFile);

  const std::int64_t frames = options.FrameCount();
  std::vector<std::pair<std::string, nlohmann::json>> values;
  values.reserve(watches.size());
  int taps = 0;
  for (std::int64_t frame = 0; frame < frames; ++frame) {
    engine.Frame();
    const bool tap = engine.GetInput().Tap();
    if (tap) ++taps;
    if (options.summaryOnly) continue;
    values.clear();
    for (const WatchedField& watch : watches)
      values.emplace_back(watch.Path(), watch.Read(engine));
    trace.WriteFrame(engine.GetTime(), tap, values);
  }
  engine.Quit();
  trace.WriteSummary(Summarize(engine, frames, taps, options.seed));
  return 0;
}

}  // namespace lapdash
