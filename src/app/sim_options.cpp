#include "app/sim_options.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cmath>

#include "platform/core/time.h"

namespace lapdash {

namespace {

// Keeps the first complaint and drops later ones, so a command line with several mistakes still
// gives a single error line.
void Refuse(std::optional<std::string>& badOption, std::string line) {
  if (!badOption) badOption = std::move(line);
}

}  // namespace

// An explicit frame count wins over a length in seconds. With neither, the default 5 s at 1/60 s
// gives 300 frames. A part frame counts as a whole one: 0.02 s at 1/60 s is 1.2, so 2 frames run.
// A length of 0 gives 0 frames.
std::int64_t SimOptions::FrameCount() const {
  if (frames) return *frames;
  const double length = seconds.value_or(kDefaultSeconds);
  // A little slack, so that 5 s of 1/60 s frames is 300 frames and not 301.
  return static_cast<std::int64_t>(std::ceil(length / dt - 1e-9));
}

// The callback keeps references to times and badOption, so both must outlive the parse.
void AddTapOption(CLI::App& command, std::vector<double>& times,
                  std::optional<std::string>& badOption) {
  command.add_option_function<std::vector<std::string>>(
      "--tap-at",
      [&times, &badOption](const std::vector<std::string>& lists) {
        // A bad list does not end the loop; the lists after it are still parsed into times.
        for (const std::string& list : lists) {
          std::string error;
          if (!ParseTimeList(list, times, error)) {
            Refuse(badOption, fmt::format("--tap-at takes times T1,T2,... each 0 to {} seconds "
                                          "(got {})",
                                          kMaxSeconds, error));
          }
        }
      },
      fmt::format("Tap Space at these game times, seconds: T1,T2,... (each 0 to {})", kMaxSeconds));
}

void AddSeedOption(CLI::App& command, std::uint64_t& seed, std::optional<std::string>& badOption) {
  // The option is taken as plain text, so a bad seed ends up in badOption and not in a conversion
  // error from CLI11.
  command.add_option_function<std::string>(
      "--seed",
      [&seed, &badOption](const std::string& text) {
        if (!ParseSeed(text, seed)) {
          Refuse(badOption,
                 "--seed must be a whole number 0 to 18446744073709551615 (got '" + text + "')");
        }
      },
      "Seed of the game's random numbers, 0 to 18446744073709551615 (default 0)");
}

void AddSimOptions(CLI::App& command, SimOptions& options) {
  command
      .add_option("scene", options.scene,
                  "A scene file, or a scene of the scene list by index or name")
      ->required();
  auto* seconds = command.add_option(
      "--seconds", options.seconds,
      fmt::format("Run for S seconds of frames, 0 to {} (default 5)", kMaxSeconds));
  auto* frames = command.add_option_function<std::string>(
      "--frames",
      [&options](const std::string& text) {
        std::uint64_t n = 0;
        if (!ParseSeed(text, n) || n > static_cast<std::uint64_t>(kMaxFrames)) {
          Refuse(
              options.badOption,
              fmt::format("--frames must be a whole number 0 to {} (got '{}')", kMaxFrames, text));
          return;
        }
        options.frames = static_cast<std::int64_t>(n);
      },
      fmt::format("Run for N frames, 0 to {}", kMaxFrames));
  seconds->excludes(frames);
  command.add_option("--dt", options.dt,
                     fmt::format("Seconds of real time per frame, {} to {:.6f} (default 1/60)",
                                 kMinFrameTime, Time{}.maximumDeltaTime));
  AddSeedOption(command, options.seed, options.badOption);
  AddTapOption(command, options.tapTimes, options.badOption);
  command.add_option_function<std::vector<std::string>>(
      "--press-at",
      [&options](const std::vector<std::string>& items) {
        for (const std::string& item : items) {
          PressOption press;
          if (!ParseTimedItem(item, press.time, press.path)) {
            Refuse(options.badOption,
                   fmt::format("--press-at takes T:PATH, T seconds 0 to {} (got '{}')", kMaxSeconds,
                               item));
          }
          options.presses.push_back(press);
        }
      },
      "Press the UI control at an object path at game time T, seconds: T:PATH (repeatable)");
  command.add_option_function<std::vector<std::string>>(
      "--pointer-at",
      [&options](const std::vector<std::string>& items) {
        for (const std::string& item : items) {
          PressOption press;
          std::string point;
          if (!ParseTimedItem(item, press.time, point) || !ParsePoint(point, press.x, press.y)) {
            Refuse(options.badOption,
                   fmt::format("--pointer-at takes T:X,Y, T seconds 0 to {}, X and Y window "
                               "pixels (got '{}')",
                               kMaxSeconds, item));
          }
          options.presses.push_back(press);
        }
      },
      "Press the pointer at window pixels X,Y at game time T, seconds: T:X,Y (repeatable)");
  command.add_option_function<std::string>(
      "--size",
      [&options](const std::string& text) {
        if (!ParseSize(text, options.width, options.height)) {
          Refuse(options.badOption,
                 fmt::format("--size must be WIDTHxHEIGHT, each 1 to {} pixels (got '{}')",
                             kMaxSide, text));
        }
      },
      "The window size the UI lays out for, WIDTHxHEIGHT (default 540x960)");
  command.add_option("--watch", options.watches,
                     "Trace these every frame: OBJECT.Component.field, OBJECT.active, "
                     "OBJECT.Component.enabled, OBJECT.Animator.state; OBJECT may be "
                     "Parent/Child");
  command.add_option("--trace", options.traceFile, "Write the trace to FILE (default: stdout)");
  command.add_option("--record", options.recordFile,
                     "Record the run into a replay FILE (lapdash replay FILE plays it again)");
  command.add_option("--prefs", options.prefsFile,
                     "The preferences file (default: a temporary one; the player's is never "
                     "touched unless named here)");
  command.add_option("--scenes", options.sceneListFile,
                     "The scene list file (default: assets/scenes/scenes.json)");
  command.add_flag("--summary", options.summaryOnly, "Write only the summary line");
  command.add_flag("--ads-autoplay", options.adsAutoplay,
                   "Advert shows finish by themselves after their length, as if watched to the "
                   "end and closed");
  command.add_flag("--realtime", options.realtime,
                   "Pace the frames to the wall clock (one --dt of real time each), so that the "
                   "online services' answers arrive as they would in play");
  command.add_flag("--autopilot", options.autopilot,
                   "The player's runner taps by itself, as a good player would");
  command.add_flag("--demo", options.demo,
                   "The autopilot, and every race goes on to the next after its end panel (as "
                   "play --demo)");
  command.add_flag("--until-end", options.untilEnd,
                   "Stop after the frame in which the race ended (a race scene), or at the run's "
                   "length");
  AddBackendOptions(command, options.online, options.badOption, "off");
}

// Returns the first problem found. The order matters: badOption comes first because the other
// fields may then be incomplete, and dt is checked before anything is divided by it.
std::optional<std::string> CheckSimOptions(const SimOptions& options) {
  if (options.badOption) return options.badOption;
  const double maxDt = Time{}.maximumDeltaTime;
  // The negated comparison also refuses NaN, for which every ordered comparison is false. The
  // range checks below use the same form for doubles.
  if (!(options.dt >= kMinFrameTime) || options.dt > maxDt) {
    return fmt::format("--dt must be {} to {:.6f} seconds (got {})", kMinFrameTime, maxDt,
                       options.dt);
  }
  if (options.seconds && !(*options.seconds >= 0.0 && *options.seconds <= kMaxSeconds)) {
    return fmt::format("--seconds must be 0 to {} seconds (got {})", kMaxSeconds, *options.seconds);
  }
  if (options.frames && (*options.frames < 0 || *options.frames > kMaxFrames)) {
    return fmt::format("--frames must be 0 to {} (got {})", kMaxFrames, *options.frames);
  }
  // A length and a dt that are each in range can still make too many frames together. The limit
  // applies to their quotient (10 s at 0.01 s is 1000 frames), which also keeps the cast in
  // FrameCount within range.
  if (!options.frames) {
    const double frames = options.seconds.value_or(SimOptions::kDefaultSeconds) / options.dt;
    if (frames > static_cast<double>(kMaxFrames)) {
      return fmt::format("--seconds {} at --dt {} is {:.0f} frames, more than {}",
                         options.seconds.value_or(SimOptions::kDefaultSeconds), options.dt, frames,
                         kMaxFrames);
    }
  }
  for (double t : options.tapTimes) {
    if (!(t >= 0.0 && t <= kMaxSeconds)) {
      return fmt::format("--tap-at times must be 0 to {} seconds (got {})", kMaxSeconds, t);
    }
  }
  for (const PressOption& press : options.presses) {
    // A press on an object path has no position until the frame of the press, so there is nothing
    // to compare with the window.
    if (!press.path.empty()) continue;
    // The far edges are outside: in a 540x960 window x = 539.5 passes and x = 540 is refused.
    if (!(press.x >= 0.0f && press.x < static_cast<float>(options.width) && press.y >= 0.0f &&
          press.y < static_cast<float>(options.height))) {
      return fmt::format("--pointer-at {},{} is outside the {}x{} window", press.x, press.y,
                         options.width, options.height);
    }
  }
  return std::nullopt;
}

}  // namespace lapdash
