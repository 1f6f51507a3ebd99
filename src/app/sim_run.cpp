#include "app/sim_run.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/demo_mode.h"
#include "app/error_line.h"
#include "app/race_summary.h"
#include "app/replay_record.h"
#include "app/trace_writer.h"
#include "app/watch_path.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_system.h"

namespace lapdash {

namespace {

int BadInput(std::ostream& err, const std::string& command, const std::string& line) {
  WriteErrorLine(err, command, line);
  return kExitBadInput;
}

// The scripted press of an option: a fixed window position, or the centre of the UI rectangle
// of the object at a path as the UI lays it out in the frame of the press.
std::optional<ScriptedPress> MakePress(Engine& engine, const PressOption& option,
                                       std::string& error) {
  ScriptedPress press;
  press.time = option.time;
  if (option.path.empty()) {
    press.locate = [x = option.x, y = option.y](float& px, float& py) {
      px = x;
      py = y;
      return true;
    };
    return press;
  }
  const std::string where = "--press-at " + option.path + ": ";
  // Looked up once at the start, so a mistyped path is an error before the first frame and not a
  // lost press in the middle of the run.
  const SceneObject* object = FindObjectByPath(engine, option.path, error);
  if (!object) {
    error = where + error;
    return std::nullopt;
  }
  if (!object->GetComponent<UiRect>()) {
    error = where + "object '" + option.path + "' has no UiRect: it is not a UI control";
    return std::nullopt;
  }
  // The callback keeps the id and not the pointer, since the object may be destroyed before the
  // press is due.
  const std::uint64_t id = object->Id();
  Engine* host = &engine;
  std::string path = option.path;
  press.locate = [host, id, path](float& x, float& y) {
    for (const auto& candidate : host->Objects()) {
      if (candidate->Id() != id || candidate->IsBeingDestroyed()) continue;
      const UiRect* rect = candidate->GetComponent<UiRect>();
      // Leaves the loop for the log line below; the run goes on without this press.
      if (!rect || !candidate->ActiveInHierarchy()) break;
      UiSystem& ui = UiSystem::Of(*host);
      ui.BuildDrawList(ui.ScreenWidth(), ui.ScreenHeight());  // lays out the frame as drawn
      const UiBox& box = rect->ScreenBox();
      // The centre of the box: edges at 100 and 300 give 200.
      x = 0.5f * (box.x0 + box.x1);
      y = 0.5f * (box.y0 + box.y1);
      return true;
    }
    LogErrorFormat("--press-at {}: the object is gone or hidden; the press is dropped", path);
    return false;
  };
  return press;
}

}  // namespace

int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err) {
  if (auto problem = CheckSimOptions(options)) return BadInput(err, options.command, *problem);

  StartupOptions startup;
  startup.kind = RunKind::Sim;
  startup.scene = options.scene;
  startup.sceneListFile = options.sceneListFile;
  startup.prefsFile = options.prefsFile;
  startup.online = options.online;
  startup.fixedFrameTime = options.dt;
  startup.seed = options.seed;
  startup.width = options.width;
  startup.height = options.height;
  startup.tapTimes = options.tapTimes;
  startup.adsAutoplay = options.adsAutoplay || options.demo;
  // The preferences as the run finds them, read before the store loads (it may move a bad
  // file aside).
  std::optional<std::string> prefsAtStart;
  if (!options.recordFile.empty()) prefsAtStart = ReadPrefsForReplay(options.prefsFile);
  StartupProblem problem;
  auto run = GameRun::Start(startup, problem);
  if (!run) return BadInput(err, options.command, problem.line);
  Engine& engine = run->GetEngine();
  DemoContinue* demo = EnableAutopilotOrDemo(engine, options.autopilot, options.demo);
  RaceWatch watch(engine);

  std::string error;
  for (const PressOption& option : options.presses) {
    auto press = MakePress(engine, option, error);
    if (!press) return BadInput(err, options.command, error);
    run->Script()->AddPress(std::move(*press));
  }
  std::vector<WatchedField> watches;
  for (const std::string& path : options.watches) {
    auto watch = WatchedField::Resolve(engine, path, error);
    if (!watch) return BadInput(err, options.command, error);
    watches.push_back(std::move(*watch));
  }

  std::unique_ptr<ReplayRecorder> recorder;
  if (!options.recordFile.empty()) {
    ReplayHeader header;
    header.command = options.command == "play" ? "play" : "sim";
    header.scene = PathForReplay(options.scene);
    header.sceneList = PathForReplay(options.sceneListFile);
    header.seed = options.seed;
    header.width = options.width;
    header.height = options.height;
    header.prefs = std::move(prefsAtStart);
    header.watch = options.watches;
    header.summary = options.summaryOnly;
    header.autopilot = options.autopilot || options.demo;
    header.demo = options.demo;
    header.online = options.online.backend && options.online.backend->mode != BackendMode::Off;
    recorder = ReplayRecorder::Open(options.recordFile, header, error);
    if (!recorder) return BadInput(err, options.command, error);
    recorder->Attach(engine);
  }
  std::ofstream traceFile;
  if (!options.traceFile.empty()) {
    traceFile.open(options.traceFile, std::ios::binary | std::ios::trunc);
    if (!traceFile) {
      if (recorder) {
        recorder.reset();
        std::error_code ec;
        std::filesystem::remove(options.recordFile, ec);
      }
      return BadInput(err, options.command, options.traceFile + ": cannot write the trace file");
    }
  }
  TraceWriter trace(options.traceFile.empty() ? out : traceFile);

  const std::int64_t frames = options.FrameCount();
  std::vector<std::pair<std::string, nlohmann::json>> values;
  values.reserve(watches.size());
  int taps = 0;
  std::int64_t played = 0;
  const auto wallStart = std::chrono::steady_clock::now();
  for (std::int64_t frame = 0; frame < frames; ++frame) {
    if (options.realtime) {
      std::this_thread::sleep_until(
          wallStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(options.dt * static_cast<double>(frame))));
    }
    if (recorder) recorder->BeforeFrame(engine);
    engine.Frame();
    ++played;
    watch.AfterFrame();
    if (demo) demo->AfterFrame();
    const bool tap = engine.GetInput().Tap();
    if (tap) ++taps;
    if (recorder) recorder->AfterFrame(engine, tap);
    const bool stop = options.untilEnd && watch.Ended();
    if (options.summaryOnly) {
      if (stop) break;
      continue;
    }
    values.clear();
    for (const WatchedField& watch : watches)
      values.emplace_back(watch.Path(), watch.Read(engine));
    trace.WriteFrame(engine.GetTime(), tap, values);
    if (stop) break;
  }
  engine.Quit();
  if (recorder) recorder->Finish(engine);
  trace.WriteSummary(SummarizeRun(engine, played, taps, options.seed, &watch));
  return 0;
}

}  // namespace lapdash
