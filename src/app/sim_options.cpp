#include "app/sim_options.h"

#include <CLI/CLI.hpp>
#include <cmath>

#include "platform/core/time.h"

namespace lapdash {

std::int64_t SimOptions::FrameCount() const {
  if (frames) return *frames;
  const double length = seconds.value_or(kDefaultSeconds);
  // A little slack, so that 5 s of 1/60 s frames is 300 frames and not 301.
  return static_cast<std::int64_t>(std::ceil(length / dt - 1e-9));
}

void AddSimOptions(CLI::App& command, SimOptions& options) {
  command
      .add_option("scene", options.scene,
                  "A scene file, or a scene of the scene list by index or name")
      ->required();
  auto* seconds =
      command.add_option("--seconds", options.seconds, "Run for S seconds of frames (default 5)");
  auto* frames = command.add_option("--frames", options.frames, "Run for N frames");
  seconds->excludes(frames);
  command.add_option("--dt", options.dt, "Seconds of real time per frame (default 1/60)");
  command.add_option("--seed", options.seed, "Seed of the game's random numbers (default 0)");
  command.add_option("--tap-at", options.tapTimes, "Tap at these game times, seconds: T1,T2,...")
      ->delimiter(',');
  command.add_option("--watch", options.watches,
                     "Trace these fields every frame: OBJECT.Component.field ...");
  command.add_option("--trace", options.traceFile, "Write the trace to FILE (default: stdout)");
  command.add_option("--prefs", options.prefsFile, "The preferences file (default: the player's)");
  command.add_option("--scenes", options.sceneListFile,
                     "The scene list file (default: assets/scenes/scenes.json)");
  command.add_flag("--summary", options.summaryOnly, "Write only the summary line");
}

std::optional<std::string> CheckSimOptions(const SimOptions& options) {
  const double maxDt = Time{}.maximumDeltaTime;
  if (!(options.dt > 0.0) || options.dt > maxDt) {
    return "--dt must be more than 0 and at most " + std::to_string(maxDt) + " seconds";
  }
  if (options.seconds && !(std::isfinite(*options.seconds) && *options.seconds >= 0.0)) {
    return "--seconds must be a number of seconds, 0 or more";
  }
  if (options.frames && *options.frames < 0) return "--frames must be 0 or more";
  for (double t : options.tapTimes) {
    if (!(std::isfinite(t) && t >= 0.0)) return "--tap-at times must be seconds, 0 or more";
  }
  return std::nullopt;
}

}  // namespace lapdash
