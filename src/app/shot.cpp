#include "app/shot.h"

#include <cmath>

#include "app/error_line.h"
#include "app/option_values.h"
#include "app/startup.h"
#include "platform/core/engine.h"
#include "platform/render/gl/render_host.h"
#include "platform/render/render_system.h"
#include "platform/res/image.h"
#include "platform/res/image_file.h"

namespace lapdash {
namespace {

constexpr double kShotFrameTime = 1.0 / 60.0;

int Fail(std::ostream& err, const std::string& line, int status) {
  WriteErrorLine(err, "shot", line);
  return status;
}

}  // namespace

int RunShot(const ShotOptions& options, std::ostream& out, std::ostream& err) {
  (void)out;
  if (options.badOption) return Fail(err, *options.badOption, kExitBadInput);
  int width = 0, height = 0;
  if (!ParseSize(options.size, width, height)) {
    return Fail(err,
                "--size must be WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxSide) +
                    " pixels (got '" + options.size + "')",
                kExitBadInput);
  }
  if (!(options.at >= 0.0 && options.at <= kMaxSeconds)) {
    return Fail(err, "--at must be 0 to 3600 seconds of game time", kExitBadInput);
  }
  for (double t : options.tapTimes) {
    if (!(t >= 0.0 && t <= kMaxSeconds)) {
      return Fail(err, "--tap-at times must be 0 to 3600 seconds", kExitBadInput);
    }
  }
  if (options.out.empty()) return Fail(err, "--out FILE.png is needed", kExitBadInput);

  StartupOptions startup;
  startup.kind = RunKind::Shot;
  startup.scene = options.scene;
  startup.sceneListFile = options.sceneListFile;
  startup.prefsFile = options.prefsFile;
  startup.online = options.online;
  startup.fixedFrameTime = kShotFrameTime;
  startup.seed = options.seed;
  startup.width = width;
  startup.height = height;
  startup.window = true;
  startup.offscreen = true;
  startup.tapTimes = options.tapTimes;
  StartupProblem problem;
  auto run = GameRun::Start(startup, problem);
  if (!run) return Fail(err, problem.line, problem.badInput ? kExitBadInput : 1);
  RenderHost& host = *run->Host();

  // Frames until the game time reaches the asked moment; at least one, to have a picture. All
  // but the last go to the null renderer: the game runs the same (the render system still
  // steps particles), and the GL frames never drawn cannot pile up in the driver.
  const auto frames = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(std::ceil(options.at / kShotFrameTime - 1e-6)));
  RenderSystem& render = RenderSystem::Of(run->GetEngine());
  render.SetBackend(nullptr);
  for (std::int64_t i = 0; i + 1 < frames; ++i)
    host.Frame();
  render.SetBackend(&host.Backend());
  host.Frame();

  Image image;
  std::string error;
  if (!host.ReadFrame(image)) return Fail(err, "cannot read the rendered frame back", 1);
  if (!WritePngFile(options.out, image, error)) return Fail(err, error, kExitBadInput);
  return 0;
}

}  // namespace lapdash
