// The whole game's speeds, measured on the real `lapdash play` window under a private Xvfb
// (Mesa's software GL) with the embedded backend, its data in a folder of the bench's own:
//
//   game_bench launch [--runs N]        launch to the menu drawn, for a player signed in before
//                                       (the first start signs in once through headless
//                                       Chromium); median of N runs
//   game_bench memory [--minutes M] [--every S] [--scene SCENE] [--scenes LIST]
//                                       resident memory of `play --demo` (the autopilot, races
//                                       going on by themselves) sampled every S seconds for M
//                                       minutes: the curve's figures
//
// Without a mode it runs `launch`. The times are from just before the executable is started
// (posix_spawn) to the log line the game writes at that frame (app/play_milestones.h), read as
// it arrives; the game's own figure (since the kernel started the process) is given beside.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game_driver.h"
#include "platform/log/log.h"

namespace fs = std::filesystem;
using lapdash::e2e::ChildProcess;
using lapdash::e2e::GameWindow;
using lapdash::e2e::LogFile;
using Clock = std::chrono::steady_clock;

namespace {

struct Bench {
  fs::path folder;
  std::string display;

  std::vector<std::string> Environment() const {
    return {"DISPLAY=" + display,
            "XDG_DATA_HOME=" + (folder / "data").string(),
            "XDG_STATE_HOME=" + (folder / "state").string(),
            "XDG_CONFIG_HOME=" + (folder / "config").string(),
            "LIBGL_ALWAYS_SOFTWARE=1",
            "BROWSER=" + std::string(LAPDASH_SOURCE_DIR) +
                "/tests/e2e/sign_in_browser.sh Bench bench@example.com",
            "LAPDASH_ADS_AUTOPLAY=1"};
  }

  std::unique_ptr<ChildProcess> Start(const std::string& run, std::vector<std::string> args) {
    std::vector<std::string> argv = {LAPDASH_EXE, "--log", (folder / (run + ".log")).string(),
                                     "play"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::error_code ignored;
    fs::remove(folder / (run + ".log"), ignored);
    std::string error;
    auto child = ChildProcess::Start(argv, Environment(), folder / (run + ".out"),
                                     folder / (run + ".err"), error);
    if (!child) std::cerr << "game_bench: " << error << "\n";
    return child;
  }
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The number after "after " in the log line, ms.
double GameFigure(const std::string& line) {
  const std::size_t at = line.find("after ");
  return at == std::string::npos ? -1 : std::atof(line.c_str() + at + 6);
}

// Waits for a log line holding text; the seconds since start when it was seen, or -1.
double SeenAfter(const LogFile& log, const std::string& text, Clock::time_point start,
                 double seconds) {
  while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
    if (log.Count(text) > 0) return std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

int Launch(Bench& bench, int runs) {
  // Once: the first start, signed in through the provider's page in headless Chromium.
  std::string error;
  auto menu =
      lapdash::e2e::LayOut("", "0", 540, 960, {"MenuCanvas/LoginPanel/Card/GoogleLogin"}, error);
  if (!menu) {
    std::cerr << "game_bench: " << error << "\n";
    return 1;
  }
  {
    const auto start = Clock::now();
    auto game = bench.Start("first", {});
    if (!game) return 1;
    const LogFile log(bench.folder / "first.log");
    const double panel = SeenAfter(log, "play: the first frame is on screen", start, 30);
    auto window = GameWindow::Find(game->Pid(), 20, error);
    if (panel < 0 || !window) {
      std::cerr << "game_bench: the first start showed no window: " << error << "\n";
      return 1;
    }
    std::printf(
        "first start (no stored sign-in, fresh data folder): first frame %.0f ms "
        "(game: %.0f ms)\n",
        panel * 1000, GameFigure(log.LineWith("play: the first frame is on screen")));
    const auto& button = menu->begin()->second;
    window->Click(button.CentreX(), button.CentreY());
    if (!log.WaitFor("play: the menu is on screen", 60)) {
      std::cerr << "game_bench: the first sign-in did not reach the menu\n";
      return 1;
    }
    game->Stop(20);
  }
  std::vector<double> first, shown, gameShown;
  for (int i = 0; i < runs; ++i) {
    const std::string run = "launch" + std::to_string(i);
    const auto start = Clock::now();
    auto game = bench.Start(run, {});
    if (!game) return 1;
    const LogFile log(bench.folder / (run + ".log"));
    const double frame = SeenAfter(log, "play: the first frame is on screen", start, 30);
    const double menuAt = SeenAfter(log, "play: the menu is on screen", start, 30);
    if (frame < 0 || menuAt < 0) {
      std::cerr << "game_bench: run " << i << " did not reach the menu within 30 s\n";
      return 1;
    }
    first.push_back(frame * 1000);
    shown.push_back(menuAt * 1000);
    gameShown.push_back(GameFigure(log.LineWith("play: the menu is on screen")));
    std::printf("run %d: first frame %.0f ms, menu %.0f ms (game: %.0f ms)\n", i, frame * 1000,
                menuAt * 1000, gameShown.back());
    game->Stop(20);
  }
  std::printf("launch to the first frame: median %.0f ms (%.0f to %.0f) of %d runs\n",
              Median(first), *std::min_element(first.begin(), first.end()),
              *std::max_element(first.begin(), first.end()), runs);
  std::printf(
      "launch to the menu drawn (signed in before): median %.0f ms (%.0f to %.0f); the "
      "game's own figure %.0f ms\n",
      Median(shown), *std::min_element(shown.begin(), shown.end()),
      *std::max_element(shown.begin(), shown.end()), Median(gameShown));
  return 0;
}

int Memory(Bench& bench, double minutes, double every, const std::string& scene,
           const std::string& sceneList) {
  const auto start = Clock::now();
  std::vector<std::string> args = {scene, "--demo"};
  if (!sceneList.empty()) args.insert(args.end(), {"--scenes", sceneList});
  auto game = bench.Start("demo", args);
  if (!game) return 1;
  const LogFile log(bench.folder / "demo.log");
  std::printf("seconds,rss_kb,races_ended,scene_loads\n");
  std::vector<std::pair<double, long>> samples;
  while (true) {
    const double now = std::chrono::duration<double>(Clock::now() - start).count();
    if (now > minutes * 60 || !game->Running()) break;
    const long rss = game->ResidentKb();
    if (rss > 0) {
      samples.emplace_back(now, rss);
      std::printf("%.0f,%ld,%d,%d\n", now, rss, log.Count("Oyun bitti"), log.Count("play: scene "));
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(every));
  }
  const long peak = game->PeakResidentKb();
  const bool ranToTheEnd = game->Running();
  const int status = game->Stop(30);
  if (samples.size() < 4) {
    std::cerr << "game_bench: too few samples (the game ended early, status " << status << ")\n";
    return 1;
  }
  // The curve after its first minute (loading and the first race) in two halves, and its trend.
  std::vector<long> early, late;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  const double span = samples.back().first;
  for (const auto& [t, rss] : samples) {
    if (t < 60) continue;
    (t < 60 + (span - 60) / 2 ? early : late).push_back(rss);
    sx += t;
    sy += static_cast<double>(rss);
    sxx += t * t;
    sxy += t * static_cast<double>(rss);
    ++n;
  }
  const double slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0;
  auto maxOf = [](const std::vector<long>& v) {
    return v.empty() ? 0L : *std::max_element(v.begin(), v.end());
  };
  std::printf("demo %s for %.1f min (%s), %d races ended, %d scene loads\n", scene.c_str(),
              span / 60, ranToTheEnd ? "ran to the end" : "ENDED EARLY", log.Count("Oyun bitti"),
              log.Count("play: scene "));
  std::printf(
      "resident: first sample %ld kB, peak (VmHWM) %ld kB; max of the first half after "
      "minute 1 %ld kB, of the second half %ld kB; trend %.1f kB per minute\n",
      samples.front().second, peak, maxOf(early), maxOf(late), slope * 60);
  return ranToTheEnd ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "launch";
  int runs = 7;
  double minutes = 30, every = 10;
  std::string scene = "1";
  std::string sceneList;
  // A number of at least low, or none: every value is checked before anything starts.
  auto number = [](const std::string& text, double low) -> std::optional<double> {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < low) return std::nullopt;
    return value;
  };
  for (int i = 2; i < argc; i += 2) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "game_bench: " << flag << " needs a value\n";
      return 2;
    }
    const std::string value = argv[i + 1];
    std::optional<double> parsed;
    if (flag == "--runs" && (parsed = number(value, 1))) {
      runs = static_cast<int>(std::min(*parsed, 1000.0));
    } else if (flag == "--minutes" && (parsed = number(value, 0.1))) {
      minutes = *parsed;
    } else if (flag == "--every" && (parsed = number(value, 0.1))) {
      every = *parsed;
    } else if (flag == "--scene") {
      scene = value;
    } else if (flag == "--scenes") {
      sceneList = value;
    } else {
      std::cerr << "game_bench: bad option " << flag << " " << value
                << " (--runs N >= 1, --minutes M >= 0.1, --every S >= 0.1, --scene SCENE, "
                   "--scenes LIST)\n";
      return 2;
    }
  }
  if (mode != "launch" && mode != "memory") {
    std::cerr << "game_bench: the mode is launch or memory, not '" << mode << "'\n";
    return 2;
  }
  if (const std::string missing = lapdash::e2e::MissingTools(); !missing.empty()) {
    std::cerr << "game_bench: missing " << missing << "; scripts/setup.sh installs them\n";
    return 1;
  }
  Bench bench;
  bench.folder = fs::temp_directory_path() / ("lapdash_game_bench_" + std::to_string(getpid()));
  fs::remove_all(bench.folder);
  for (const char* sub : {"data", "state", "config"})
    fs::create_directories(bench.folder / sub);
  lapdash::SetLogFile((bench.folder / "bench.log").string());
  std::string error;
  auto display = lapdash::e2e::PrivateDisplay::Start(error);
  if (!display) {
    std::cerr << "game_bench: " << error << "\n";
    return 1;
  }
  bench.display = display->Name();
  setenv("DISPLAY", bench.display.c_str(), 1);
  const int status =
      mode == "launch" ? Launch(bench, runs) : Memory(bench, minutes, every, scene, sceneList);
  display.reset();
  if (status == 0)
    fs::remove_all(bench.folder);
  else
    std::cerr << "game_bench: its files are kept in " << bench.folder << "\n";
  return status;
}
