#include "app/shot.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "app/kinds.h"
#include "app/sim_run.h"
#include "platform/core/engine.h"
#include "platform/math/random.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/gl/render_host.h"
#include "platform/res/image.h"
#include "platform/res/image_file.h"
#include "platform/scene/scene_loader.h"

namespace lapdash {
namespace {

constexpr double kShotFrameTime = 1.0 / 60.0;

int Fail(std::ostream& err, const std::string& line, int status) {
  err << "lapdash shot: " << line << "\n";
  err.flush();
  return status;
}

// A preferences file of the shot's own, removed when the shot ends: a picture never changes
// the player's saved game.
class TemporaryPrefs {
 public:
  TemporaryPrefs()
      : path_((std::filesystem::temp_directory_path() /
               ("lapdash_shot_" + std::to_string(getpid()) + ".prefs"))
                  .string()) {}
  ~TemporaryPrefs() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

bool ParseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  auto number = [](const std::string& digits, int& value) {
    if (digits.empty() || digits.size() > 5) return false;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
    }
    value = std::stoi(digits);
    return value >= 1 && value <= 8192;
  };
  return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

int RunShot(const ShotOptions& options, std::ostream& out, std::ostream& err) {
  (void)out;
  int width = 0, height = 0;
  if (!ParseSize(options.size, width, height)) {
    return Fail(err,
                "--size must be WIDTHxHEIGHT, each 1 to 8192 pixels (got '" + options.size + "')",
                kExitBadInput);
  }
  if (!(std::isfinite(options.at) && options.at >= 0.0 && options.at <= 3600.0)) {
    return Fail(err, "--at must be seconds of game time, 0 to 3600", kExitBadInput);
  }
  for (double t : options.tapTimes) {
    if (!(std::isfinite(t) && t >= 0.0)) {
      return Fail(err, "--tap-at times must be seconds, 0 or more", kExitBadInput);
    }
  }
  if (options.out.empty()) return Fail(err, "--out FILE.png is needed", kExitBadInput);

  RegisterAllKinds();
  SimOptions sceneOptions;
  sceneOptions.scene = options.scene;
  sceneOptions.sceneListFile = options.sceneListFile;
  SceneList list;
  SceneChoice choice;
  std::string error;
  if (!ChooseScene(sceneOptions, list, choice, error)) return Fail(err, error, kExitBadInput);
  if (auto problem = CheckSceneFile(choice.file)) return Fail(err, *problem, kExitBadInput);

  TemporaryPrefs temporary;
  PrefsStore prefs(options.prefsFile.empty() ? temporary.Path() : options.prefsFile);
  prefs.Load();
  Random::Shared().Seed(options.seed);

  Engine engine(EngineSettings{kShotFrameTime});
  engine.SetPrefs(&prefs);
  engine.SetSceneList(list);
  InstallSceneLoader(engine);
  WindowSettings settings;
  settings.width = width;
  settings.height = height;
  auto host = RenderHost::Open(engine, settings, true, options.tapTimes, error);
  if (!host) return Fail(err, error, 1);
  if (auto problem = LoadChosenScene(engine, choice)) return Fail(err, *problem, kExitBadInput);

  // Frames until the game time reaches the asked moment; at least one, to have a picture.
  const auto frames = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(std::ceil(options.at / kShotFrameTime - 1e-6)));
  for (std::int64_t i = 0; i < frames; ++i)
    host->Frame();

  Image image;
  if (!host->ReadFrame(image)) return Fail(err, "cannot read the rendered frame back", 1);
  if (!WritePngFile(options.out, image, error)) return Fail(err, error, kExitBadInput);
  return 0;
}

}  // namespace lapdash
