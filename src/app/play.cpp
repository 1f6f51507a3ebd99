#include "app/play.h"

#include <chrono>
#include <cstdlib>

#include "app/kinds.h"
#include "app/sim_run.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/math/random.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/gl/render_host.h"
#include "platform/scene/scene_loader.h"

namespace lapdash {
namespace {

int BadInput(std::ostream& err, const std::string& line) {
  err << "lapdash play: " << line << "\n";
  err.flush();
  return kExitBadInput;
}

// The run a machine without a display gets: the scene headless for 5 s with two taps.
int RunHeadless(const PlayOptions& options, const std::string& why, std::ostream& out,
                std::ostream& err) {
  SimOptions sim;
  sim.scene = options.scene.empty() ? "0" : options.scene;
  sim.seconds = 5.0;
  sim.tapTimes = {1.0, 2.0};
  sim.summaryOnly = true;
  sim.prefsFile = options.prefsFile;
  sim.sceneListFile = options.sceneListFile;
  out << "lapdash: " << why << "; the scene ran headless for 5 s with taps at 1 s and 2 s:\n";
  return RunSim(sim, out, err);
}

}  // namespace

int RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& err) {
  if (options.width <= 0 || options.height <= 0 || options.width > 16384 ||
      options.height > 16384) {
    return BadInput(err, "--size must be WIDTHxHEIGHT, each 1 to 16384");
  }
  std::string why;
  if (const char* headless = std::getenv("LAPDASH_HEADLESS"); headless && *headless == '1') {
    return RunHeadless(options, "LAPDASH_HEADLESS=1 asks for no window", out, err);
  }
  if (!Window::DisplayAvailable(why)) return RunHeadless(options, why, out, err);

  RegisterAllKinds();
  SimOptions sceneOptions;
  sceneOptions.scene = options.scene.empty() ? "0" : options.scene;
  sceneOptions.sceneListFile = options.sceneListFile;
  SceneList list;
  SceneChoice choice;
  std::string error;
  if (!ChooseScene(sceneOptions, list, choice, error)) return BadInput(err, error);
  if (auto problem = CheckSceneFile(choice.file)) return BadInput(err, *problem);

  PrefsStore prefs(options.prefsFile.empty() ? PrefsStore::DefaultPath() : options.prefsFile);
  prefs.Load();
  Random::Shared().Seed(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));

  Engine engine;
  engine.SetPrefs(&prefs);
  engine.SetSceneList(list);
  InstallSceneLoader(engine);
  WindowSettings settings;
  settings.width = options.width;
  settings.height = options.height;
  settings.fullscreen = options.fullscreen;
  auto host = RenderHost::Open(engine, settings, false, {}, error);
  if (!host) return RunHeadless(options, error, out, err);
  if (auto problem = LoadChosenScene(engine, choice)) return BadInput(err, *problem);

  const auto started = std::chrono::steady_clock::now();
  std::int64_t frames = 1;
  while (host->Frame())
    ++frames;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  LogFormat("play: {} frames in {:.1f} s ({:.1f} frames per second)", frames, seconds,
            seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
  engine.Quit();
  return 0;
}

}  // namespace lapdash
