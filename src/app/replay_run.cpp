#include "app/replay_run.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/demo_mode.h"
#include "app/error_line.h"
#include "app/race_summary.h"
#include "app/replay_file.h"
#include "app/replay_record.h"
#include "app/sim_run.h"
#include "app/startup.h"
#include "app/trace_writer.h"
#include "app/watch_path.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/render/gl/render_host.h"
#include "platform/render/gl/window.h"
#include "platform/ui/ui_system.h"

namespace lapdash {

namespace {

int BadInput(std::ostream& err, const std::string& line) {
  WriteErrorLine(err, "replay", line);
  return kExitBadInput;
}

// The replay's own preferences file, holding the recorded text; removed at the end.
struct ReplayPrefs {
  std::string path;
  explicit ReplayPrefs(const std::optional<std::string>& text) {
    static std::atomic<int> counter{0};
    path = (std::filesystem::temp_directory_path() /
            ("lapdash_replay_prefs_" + std::to_string(getpid()) + "_" + std::to_string(counter++) +
             ".json"))
               .string();
    if (text) std::ofstream(path, std::ios::binary | std::ios::trunc) << *text;
  }
  ~ReplayPrefs() {
    // The store's own files beside it go too: a recorded text that was no store is moved aside
    // as PATH.corrupt-..., as the player's would be.
    const std::filesystem::path file(path);
    const std::string stem = file.filename().string();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
      if (entry.path().filename().string().rfind(stem, 0) == 0) {
        std::filesystem::remove(entry.path(), ec);
      }
    }
  }
};

// What a replay found where the recording said something else; empty when nothing.
struct Parting {
  std::string line;
  void Note(std::string why) {
    if (line.empty()) line = std::move(why);
  }
};

}  // namespace

int RunReplay(const ReplayOptions& options, std::ostream& out, std::ostream& err) {
  Replay replay;
  std::string error;
  if (!ReadReplayFile(options.file, replay, error)) return BadInput(err, error);
  const ReplayHeader& header = replay.header;

  bool headless = options.headless;
  if (!headless) {
    std::string why;
    if (const char* env = std::getenv("LAPDASH_HEADLESS"); env && *env == '1') {
      why = "LAPDASH_HEADLESS=1 asks for no window";
    }
    if (!why.empty() || !Window::DisplayAvailable(why)) {
      LogFormat("replay: {}; the replay runs headless", why);
      headless = true;
    }
  }
  if (header.online) {
    LogFormat(
        "replay: {} was recorded online; its services' answers are not in the file, so this "
        "replay runs offline and may part from it",
        options.file);
  }

  ReplayPrefs prefs(header.prefs);
  StartupOptions startup;
  startup.kind = RunKind::Sim;
  startup.scene = header.scene;
  startup.sceneListFile = header.sceneList;
  startup.prefsFile = prefs.path;
  startup.online.backend = BackendChoice{BackendMode::Off, {}};
  startup.fixedFrameTime = replay.steps.empty() ? 0.0 : replay.steps.front().dt;
  startup.seed = header.seed;
  startup.width = header.width;
  startup.height = header.height;
  startup.window = !headless;
  StartupProblem problem;
  auto run = GameRun::Start(startup, problem);
  if (!run && !problem.badInput && !headless) {
    LogFormat("replay: {}; the replay runs headless", problem.line);
    headless = true;
    startup.window = false;
    run = GameRun::Start(startup, problem);
  }
  if (!run) return BadInput(err, options.file + ": " + problem.line);
  Engine& engine = run->GetEngine();
  // The autopilot's taps come from its own reading of the race, not from the input source.
  DemoContinue* demo = EnableAutopilotOrDemo(engine, header.autopilot, header.demo);

  auto input = std::make_unique<ReplayInput>(headless ? nullptr : engine.TakeInputSource());
  ReplayInput& replayInput = *input;
  engine.SetInputSource(std::move(input));

  const std::vector<std::string>& watchPaths = options.watches ? *options.watches : header.watch;
  std::vector<WatchedField> watches;
  for (const std::string& path : watchPaths) {
    auto watch = WatchedField::Resolve(engine, path, error);
    if (!watch) return BadInput(err, options.file + ": " + error);
    watches.push_back(std::move(*watch));
  }
  std::ofstream traceFile;
  if (!options.traceFile.empty()) {
    traceFile.open(options.traceFile, std::ios::binary | std::ios::trunc);
    if (!traceFile) return BadInput(err, options.traceFile + ": cannot write the trace file");
  }
  const bool tracing = headless || !options.traceFile.empty();
  const bool summaryOnly = options.summaryOnly || header.summary;
  TraceWriter trace(options.traceFile.empty() ? out : traceFile);

  UiSystem& ui = UiSystem::Of(engine);
  int width = header.width, height = header.height;
  Parting parting;
  RaceWatch race(engine);
  std::vector<std::pair<std::string, nlohmann::json>> values;
  std::int64_t frames = 0;
  int taps = 0;
  bool closed = false;
  const auto wallStart = std::chrono::steady_clock::now();
  double wallSeconds = 0.0;
  for (const ReplayStep& step : replay.steps) {
    if (step.width && step.height) {
      width = *step.width;
      height = *step.height;
    }
    for (std::int64_t i = 0; i < step.frames && !closed; ++i) {
      // The recorded size before every frame: a window's own resizes do not move the layout.
      ui.SetScreenSize(width, height);
      engine.SetFixedFrameTime(step.dt);
      replayInput.SetNext(step.input);
      if (headless) {
        engine.Frame();
      } else {
        wallSeconds += step.dt;
        closed = !run->Host()->Frame();
        std::this_thread::sleep_until(
            wallStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(wallSeconds)));
      }
      ++frames;
      if (demo) demo->AfterFrame();
      race.AfterFrame();
      const bool tap = engine.GetInput().Tap();
      if (tap) ++taps;
      if (step.scene && engine.ActiveSceneIndex() != *step.scene) {
        parting.Note(fmt::format("at frame {} the recording had scene {} active, the replay {}",
                                 frames, *step.scene, engine.ActiveSceneIndex()));
      }
      if (!tracing || summaryOnly) continue;
      values.clear();
      for (const WatchedField& watch : watches)
        values.emplace_back(watch.Path(), watch.Read(engine));
      trace.WriteFrame(engine.GetTime(), tap, values);
    }
    if (closed) break;
  }
  engine.Quit();
  if (tracing) trace.WriteSummary(SummarizeRun(engine, frames, taps, header.seed, &race));
  if (!replay.end) {
    LogFormat("replay: {} has no end line (the recorded run was cut short); its {} frames ran",
              options.file, replay.frames);
  } else if (!closed) {
    const ReplayEnd& end = *replay.end;
    if (taps != end.taps) {
      parting.Note(fmt::format("the recording counted {} taps, the replay {}", end.taps, taps));
    }
    if (engine.GetTime().time != end.time) {
      parting.Note(fmt::format("the recording ended at game time {}, the replay at {}",
                               FormatTraceNumber(end.time),
                               FormatTraceNumber(engine.GetTime().time)));
    }
  }
  if (!parting.line.empty()) {
    WriteErrorLine(err, "replay",
                   options.file + ": the run parted from the recording: " + parting.line);
    return 1;
  }
  return 0;
}

}  // namespace lapdash
