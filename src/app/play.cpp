#include "app/play.h"

#include <chrono>
#include <cstdlib>

#include "app/demo_mode.h"
#include "app/error_line.h"
#include "app/play_milestones.h"
#include "app/sim_run.h"
#include "app/startup.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/render/gl/render_host.h"
#include "platform/render/gl/window.h"
#include "runner/autopilot.h"

namespace lapdash {
namespace {

int BadInput(std::ostream& err, const std::string& line) {
  WriteErrorLine(err, "play", line);
  return kExitBadInput;
}

// The run a machine without a display gets: the scene headless for 5 s with two taps.
int RunHeadless(const PlayOptions& options, const std::string& why, std::ostream& out,
                std::ostream& err) {
  SimOptions sim;
  sim.scene = options.scene.empty() ? "0" : options.scene;
  sim.seconds = 5.0;
  if (options.demo || options.autopilot) {
    sim.autopilot = true;
  } else {
    sim.tapTimes = {1.0, 2.0};
  }
  sim.summaryOnly = true;
  sim.prefsFile = options.prefsFile;
  sim.sceneListFile = options.sceneListFile;
  sim.online = options.online;
  sim.width = options.width;
  sim.height = options.height;
  sim.command = "play";
  out << "lapdash: " << why << "; the scene ran headless for 5 s with "
      << (sim.autopilot ? "the autopilot" : "taps at 1 s and 2 s") << ":\n";
  return RunSim(sim, out, err);
}

}  // namespace

int RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& err) {
  MillisecondsSinceProcessStart();  // reads the start now, before the run can fail
  if (options.badOption) return BadInput(err, *options.badOption);
  if (options.width <= 0 || options.height <= 0 || options.width > 8192 || options.height > 8192) {
    return BadInput(err, "--size must be WIDTHxHEIGHT, each 1 to 8192 pixels");
  }
  StartupOptions startup;
  startup.kind = RunKind::Play;
  startup.scene = options.scene.empty() ? "0" : options.scene;
  startup.sceneListFile = options.sceneListFile;
  startup.prefsFile = options.prefsFile;
  startup.online = options.online;
  // A bad scene is refused as such, with or without a display.
  if (auto problem = CheckStartup(startup)) return BadInput(err, *problem);

  std::string why;
  if (const char* headless = std::getenv("LAPDASH_HEADLESS"); headless && *headless == '1') {
    return RunHeadless(options, "LAPDASH_HEADLESS=1 asks for no window", out, err);
  }
  if (!Window::DisplayAvailable(why)) return RunHeadless(options, why, out, err);

  startup.seed =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  startup.width = options.width;
  startup.height = options.height;
  startup.fullscreen = options.fullscreen;
  startup.window = true;
  startup.adsAutoplay = options.demo;  // nobody is there to close an advert
  StartupProblem problem;
  auto run = GameRun::Start(startup, problem);
  if (!run && problem.badInput) return BadInput(err, problem.line);
  if (!run) return RunHeadless(options, problem.line, out, err);
  if (options.demo) {
    EnableDemo(run->GetEngine());
  } else if (options.autopilot) {
    EnableAutopilot(run->GetEngine());
  }
  DemoContinue* demo = run->GetEngine().GetSystem<DemoContinue>();

  const auto started = std::chrono::steady_clock::now();
  auto& milestones = run->GetEngine().GetOrAddSystem<PlayMilestones>();
  std::int64_t frames = 1;
  bool going = run->Host()->Frame();
  milestones.AfterFrame();
  if (demo) demo->AfterFrame();
  while (going) {
    going = run->Host()->Frame();
    milestones.AfterFrame();
    if (demo) demo->AfterFrame();
    ++frames;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  LogFormat("play: {} frames in {:.1f} s ({:.1f} frames per second)", frames, seconds,
            seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
  run->GetEngine().Quit();
  return 0;
}

}  // namespace lapdash
