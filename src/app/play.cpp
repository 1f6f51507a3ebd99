#include "app/play.h"

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "app/demo_mode.h"
#include "app/error_line.h"
#include "app/play_milestones.h"
#include "app/race_summary.h"
#include "app/replay_record.h"
#include "app/sim_run.h"
#include "app/startup.h"
#include "app/trace_writer.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/gl/render_host.h"
#include "platform/render/gl/window.h"
#include "platform/ui/ui_system.h"

namespace lapdash {
namespace {

// Returns the status as well as writing the line, so that a check in RunPlay can report and leave
// in one statement.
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
    sim.autopilot = options.autopilot;
    sim.demo = options.demo;
  } else {
    sim.tapTimes = {1.0, 2.0};
  }
  sim.summaryOnly = options.traceFile.empty();
  sim.traceFile = options.traceFile;
  sim.recordFile = options.recordFile;
  sim.prefsFile = options.prefsFile;
  sim.sceneListFile = options.sceneListFile;
  sim.online = options.online;
  sim.width = options.width;
  sim.height = options.height;
  sim.command = "play";
  out << "lapdash: " << why << "; the scene ran headless for 5 s with "
      << (sim.autopilot || sim.demo ? "the autopilot" : "taps at 1 s and 2 s") << ":\n";
  return RunSim(sim, out, err);
}

// The fields of a replay's header that a windowed play decides.
ReplayHeader PlayHeader(const PlayOptions& options, const StartupOptions& startup,
                        std::optional<std::string> prefs) {
  ReplayHeader header;
  header.command = "play";
  header.scene = PathForReplay(startup.scene);
  header.sceneList = PathForReplay(options.sceneListFile);
  header.seed = startup.seed;
  header.prefs = std::move(prefs);
  header.online = startup.online.backend && startup.online.backend->mode != BackendMode::Off;
  header.autopilot = options.autopilot || options.demo;
  header.demo = options.demo;
  return header;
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
  // A recorded run stays offline unless asked otherwise: the services' answers come when they
  // come and are not in the file, so only an offline run replays exactly.
  if (!options.recordFile.empty() && !startup.online.backend) {
    startup.online.backend = BackendChoice{BackendMode::Off, {}};
  }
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
  std::optional<std::string> prefsAtStart;
  if (!options.recordFile.empty()) {
    prefsAtStart = ReadPrefsForReplay(options.prefsFile.empty() ? PrefsStore::DefaultPath()
                                                                : options.prefsFile);
  }
  startup.adsAutoplay = options.demo;  // nobody is there to close an advert
  StartupProblem problem;
  auto run = GameRun::Start(startup, problem);
  if (!run && problem.badInput) return BadInput(err, problem.line);
  if (!run) return RunHeadless(options, problem.line, out, err);
  Engine& engine = run->GetEngine();
  DemoContinue* demo = EnableAutopilotOrDemo(engine, options.autopilot, options.demo);

  std::unique_ptr<ReplayRecorder> recorder;
  if (!options.recordFile.empty()) {
    ReplayHeader header = PlayHeader(options, startup, std::move(prefsAtStart));
    header.width = UiSystem::Of(engine).ScreenWidth();
    header.height = UiSystem::Of(engine).ScreenHeight();
    std::string error;
    recorder = ReplayRecorder::Open(options.recordFile, header, error);
    if (!recorder) return BadInput(err, error);
    recorder->Attach(engine);
  }
  std::ofstream traceFile;
  std::optional<TraceWriter> trace;
  if (!options.traceFile.empty()) {
    traceFile.open(options.traceFile, std::ios::binary | std::ios::trunc);
    if (!traceFile) return BadInput(err, options.traceFile + ": cannot write the trace file");
    trace.emplace(traceFile);
  }

  RaceWatch race(engine);
  const auto started = std::chrono::steady_clock::now();
  auto& milestones = engine.GetOrAddSystem<PlayMilestones>();
  std::int64_t frames = 0;
  int taps = 0;
  bool open = true;
  while (open) {
    if (recorder) recorder->BeforeFrame(engine);
    open = run->Host()->Frame();
    ++frames;
    milestones.AfterFrame();
    if (demo) demo->AfterFrame();
    race.AfterFrame();
    const bool tap = engine.GetInput().Tap();
    if (tap) ++taps;
    if (recorder) recorder->AfterFrame(engine, tap);
    if (trace) trace->WriteFrame(engine.GetTime(), tap, {});
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  LogFormat("play: {} frames in {:.1f} s ({:.1f} frames per second)", frames, seconds,
            seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
  engine.Quit();
  if (recorder) recorder->Finish(engine);
  if (trace) trace->WriteSummary(SummarizeRun(engine, frames, taps, startup.seed, &race));
  return 0;
}

}  // namespace lapdash
