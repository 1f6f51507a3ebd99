// The one start-up path of `play`, `sim` and `shot`: kinds registered, the scene and the
// service settings found and checked, preferences, the engine with its seed, the services (the
// embedded backend started for play), scene list and loader, the input source, the window and
// render backend (or the null renderer), then the first scene.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend_options.h"
#include "platform/core/scene_list.h"
#include "platform/input/scripted_input.h"

namespace lapdash {

class Engine;
class GameAudio;
class PrefsStore;
class RenderHost;
struct ServiceSettings;
struct Services;

// Which subcommand starts: it decides the preferences and services a run gets by default.
enum class RunKind { Play, Sim, Shot };

// The exit status of a run that could not start because of its input.
inline constexpr int kExitBadInput = 2;

// The window size `sim` lays the UI out for, and `play` and `shot` open by default.
inline constexpr int kDefaultWidth = 540;
inline constexpr int kDefaultHeight = 960;

// Everything a run is built from.
struct StartupOptions {
  RunKind kind = RunKind::Sim;
  std::string scene;          // a scene file, or a scene of the list by index or name
  std::string sceneListFile;  // the scene list; empty: the game's
  // The preferences file; empty: the player's for play, a temporary store (removed at the
  // end, so the player's saved game is never touched) for sim and shot.
  std::string prefsFile;
  std::optional<double> fixedFrameTime;  // seconds per frame; unset: the real clock
  std::uint64_t seed = 0;                // the seed of the engine's random generator
  int width = kDefaultWidth;             // window (or, headless, UI layout) size in pixels
  int height = kDefaultHeight;
  // A window (and the GL backend) instead of the null renderer; offscreen keeps it hidden and
  // draws into a target ReadFrame reads.
  bool window = false;
  bool offscreen = false;
  bool fullscreen = false;
  std::vector<double> tapTimes;  // scripted Space taps, seconds of game time
  // The online services. backend unset: play uses the settings file's backendUrl or else the
  // embedded server, sim and shot none. settingsFile empty: the player's for play (a missing
  // one is no settings), none for sim and shot. serverDataDir empty: DefaultServerDataDir().
  BackendOptions online;
  // Advert shows finish by themselves after their length (also LAPDASH_ADS_AUTOPLAY=1), so a
  // headless run watches them to their end.
  bool adsAutoplay = false;
};

// Why a run did not start: one line, and whether it was the input's fault (status 2) or the
// machine's (no display, no GL).
struct StartupProblem {
  bool badInput = true;
  std::string line;
};

// The scene a run starts with: a file, and its index when it came from the scene list.
struct SceneChoice {
  std::string file;    // the scene file
  int listIndex = -1;  // its index in the scene list, or -1 for a file given by path
};

// Finds the scene named by scene (an existing file first, then a scene of the list by index or
// by name) and reads the scene list into list; false with error set to one line.
bool ChooseScene(const std::string& scene, const std::string& sceneListFile, SceneList& list,
                 SceneChoice& choice, std::string& error);

// The first step of GameRun::Start alone: the kinds registered, the scene found and checked;
// the one-line problem, or none. Nothing is opened or written.
std::optional<std::string> CheckStartup(const StartupOptions& options);

// One started run; it owns, in this order, the preferences store, the services, the engine and
// the window, and ends them in reverse: the window, the engine (its last calls may still send
// requests), then the services — the HTTP client, cancelling what still runs, and last the
// embedded server.
class GameRun {
 public:
  // Builds the run and loads its first scene. Everything the input decides is checked before
  // the preferences store is opened, so bad input leaves nothing behind. Null with problem set
  // when the run cannot start.
  static std::unique_ptr<GameRun> Start(const StartupOptions& options, StartupProblem& problem);
  ~GameRun();
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  // The implementations behind the engine's Services (startup.cpp).
  struct OwnedServices;

  // The engine.
  Engine& GetEngine() { return *engine_; }
  // The window, or null for a headless run.
  RenderHost* Host() { return host_.get(); }
  // The preferences store.
  PrefsStore& Prefs() { return *prefs_; }
  // The scripted input of a headless run (add presses before the first frame), or null.
  ScriptedInput* Script() { return script_; }
  // The service settings the run resolved (empty addresses when it is offline).
  const ServiceSettings& Settings() const;

 private:
  struct TemporaryFile;
  GameRun();

  std::unique_ptr<TemporaryFile> temporaryPrefs_;
  std::unique_ptr<PrefsStore> prefs_;
  std::unique_ptr<OwnedServices> services_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<RenderHost> host_;
  std::unique_ptr<GameAudio> audio_;  // windowed play only
  ScriptedInput* script_ = nullptr;   // owned by the engine
};

}  // namespace lapdash
