#include "app/prove.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/error_line.h"
#include "app/prove_report.h"
#include "app/startup.h"
#include "platform/core/scene_list.h"
#include "platform/scene/scene_list_file.h"

extern char** environ;

namespace lapdash {

namespace {

// Frames of real time each race may run: the countdown (3 s at time scale 0) and then the
// longest race the rules allow, with a second to spare.
constexpr double kRaceFrameSeconds = 304.0;
// The nickname the races' player runs under, so that the tables name it.
constexpr const char* kPlayerNick = "Player";
constexpr int kMaxSeeds = 1000;
constexpr int kMaxJobs = 256;

void Refuse(std::optional<std::string>& badOption, std::string line) {
  if (!badOption) badOption = std::move(line);
}

// Whether a scene name is a level's: "N" and a number.
bool IsLevelName(const std::string& name) {
  if (name.size() < 2 || name[0] != 'N') return false;
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last line of text that is not empty.
std::string LastLine(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
    --end;
  const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1));
}

// The first line of text that is not empty.
std::string FirstLine(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) return line;
  }
  return {};
}

// One race to run: which level, seed and player.
struct RaceTask {
  std::size_t level = 0;
  std::size_t seed = 0;
  bool autopilot = false;
};

// Runs `EXE --log LOG sim LEVEL ... --summary` as a child process (no shell), its output into
// files of folder, and reads its summary line.
RaceRun RunRace(const std::string& executable, const std::string& sceneList,
                const std::string& level, std::uint64_t seed, bool autopilot,
                const std::filesystem::path& folder) {
  const std::string stem = fmt::format("{}-{}-{}", level, seed, autopilot ? "auto" : "idle");
  const std::filesystem::path prefs = folder / (stem + ".prefs.json");
  const std::filesystem::path outFile = folder / (stem + ".out");
  const std::filesystem::path errFile = folder / (stem + ".err");
  const std::filesystem::path logFile = folder / (stem + ".log");
  {
    std::ofstream file(prefs, std::ios::binary | std::ios::trunc);
    file << fmt::format("{{\"version\": 1, \"values\": {{\"Nick\": \"{}\"}}}}\n", kPlayerNick);
  }
  std::vector<std::string> args = {"lapdash",
                                   "--log",
                                   logFile.string(),
                                   "sim",
                                   level,
                                   "--seconds",
                                   fmt::format("{}", kRaceFrameSeconds),
                                   "--until-end",
                                   "--summary",
                                   "--seed",
                                   std::to_string(seed),
                                   "--prefs",
                                   prefs.string()};
  if (!sceneList.empty()) {
    args.push_back("--scenes");
    args.push_back(sceneList);
  }
  if (autopilot) args.push_back("--autopilot");
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  RaceRun run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.error = fmt::format("cannot start {}: {}", executable, std::strerror(spawned));
    return run;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string why = FirstLine(ReadWhole(errFile));
    run.error = WIFEXITED(status) ? fmt::format("the race exited with status {}{}{}",
                                                WEXITSTATUS(status), why.empty() ? "" : ": ", why)
                                  : "the race was killed by a signal";
    return run;
  }
  return ReadRaceRun(LastLine(ReadWhole(outFile)));
}

// The levels to prove: the names asked for, each in the list, or every level scene of it.
std::optional<std::string> ChooseLevels(const ProveOptions& options, const std::string& listPath,
                                        std::vector<std::string>& levels) {
  SceneList list;
  if (auto problem = ReadSceneListFile(listPath, list)) return problem;
  if (!options.levels.empty()) {
    for (const std::string& name : options.levels) {
      if (!list.IndexOf(name)) {
        return fmt::format("--levels: {} has no scene named '{}'", listPath, name);
      }
      levels.push_back(name);
    }
    return std::nullopt;
  }
  for (const SceneEntry& entry : list.scenes) {
    if (IsLevelName(entry.name)) levels.push_back(entry.name);
  }
  if (levels.empty()) {
    return fmt::format("{} holds no level scenes (N1, N2, ...); name scenes with --levels",
                       listPath);
  }
  return std::nullopt;
}

bool WriteDocument(const std::string& path, const std::string& section, std::string& error) {
  std::error_code ec;
  std::string document;
  if (std::filesystem::exists(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = path + ": cannot read the document";
      return false;
    }
    document = ReadWhole(path);
  }
  const std::string written = ReplaceProofSection(document, section);
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << written;
    if (!out.flush()) {
      error = path + ": cannot write the document";
      return false;
    }
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    error = path + ": cannot write the document";
    return false;
  }
  return true;
}

}  // namespace

void AddProveOptions(CLI::App& command, ProveOptions& options) {
  command.add_option_function<std::string>(
      "--levels",
      [&options](const std::string& text) {
        std::string item;
        std::istringstream items(text);
        while (std::getline(items, item, ',')) {
          if (item.empty()) {
            Refuse(options.badOption,
                   "--levels takes scene names N1,N2,... with no empty item (got '" + text + "')");
            return;
          }
          options.levels.push_back(item);
        }
        if (options.levels.empty()) Refuse(options.badOption, "--levels needs a scene name");
      },
      "Prove these scenes of the list, NAME1,NAME2,... (default: every N<number> scene)");
  command.add_option_function<std::string>(
      "--seeds",
      [&options](const std::string& text) {
        int n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > kMaxSeeds) {
          Refuse(options.badOption,
                 fmt::format("--seeds must be a whole number 1 to {} (got '{}')", kMaxSeeds, text));
          return;
        }
        options.seeds = n;
      },
      fmt::format("Race seeds 0 to N-1, N 1 to {} (default 10)", kMaxSeeds));
  command.add_option_function<std::string>(
      "--jobs",
      [&options](const std::string& text) {
        int n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > kMaxJobs) {
          Refuse(options.badOption,
                 fmt::format("--jobs must be a whole number 1 to {} (got '{}')", kMaxJobs, text));
          return;
        }
        options.jobs = n;
      },
      fmt::format("Races run side by side, 1 to {} (default: the machine's cores)", kMaxJobs));
  command.add_option("--scenes", options.sceneListFile,
                     "The scene list file (default: assets/scenes/scenes.json)");
  command.add_option("--out", options.out,
                     "Rewrite the proof section of this document (between its proof:begin and "
                     "proof:end lines; made when missing)");
}

int RunProve(const ProveOptions& options, std::ostream& out, std::ostream& err) {
  const auto bad = [&err](const std::string& line) {
    WriteErrorLine(err, "prove", line);
    return kExitBadInput;
  };
  if (options.badOption) return bad(*options.badOption);
  std::error_code ec;
  std::string listPath =
      options.sceneListFile.empty() ? DefaultSceneListPath() : options.sceneListFile;
  std::vector<std::string> levels;
  if (auto problem = ChooseLevels(options, listPath, levels)) return bad(*problem);
  // The races run from the same folder, but an absolute list path keeps them independent of it.
  const std::string childList = options.sceneListFile.empty()
                                    ? std::string()
                                    : std::filesystem::absolute(options.sceneListFile, ec).string();
  const std::string executable =
      options.executable.empty() ? std::string("/proc/self/exe") : options.executable;
  if (access(executable.c_str(), X_OK) != 0) return bad(executable + ": not an executable");

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path(ec) / fmt::format("lapdash_prove_{}", getpid());
  std::filesystem::create_directories(folder, ec);
  if (ec) return bad(folder.string() + ": cannot make the proof's work folder");

  std::vector<LevelProof> proofs(levels.size());
  std::vector<RaceTask> tasks;
  for (std::size_t l = 0; l < levels.size(); ++l) {
    proofs[l].level = levels[l];
    proofs[l].seeds.resize(static_cast<std::size_t>(options.seeds));
    for (std::size_t s = 0; s < proofs[l].seeds.size(); ++s) {
      proofs[l].seeds[s].seed = s;
      tasks.push_back({l, s, true});
      tasks.push_back({l, s, false});
    }
  }
  unsigned jobs = options.jobs > 0 ? static_cast<unsigned>(options.jobs)
                                   : std::max(1u, std::thread::hardware_concurrency());
  jobs = std::min<unsigned>(jobs, static_cast<unsigned>(tasks.size()));

  const auto started = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < tasks.size(); i = next++) {
        const RaceTask& task = tasks[i];
        SeedRuns& seed = proofs[task.level].seeds[task.seed];
        (task.autopilot ? seed.autopilot : seed.idle) =
            RunRace(executable, childList, levels[task.level], seed.seed, task.autopilot, folder);
      }
    });
  }
  for (std::thread& worker : workers)
    worker.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::filesystem::remove_all(folder, ec);

  std::string section = fmt::format(
      "Each level raced headless ({} seeds, 0 to {}): once with the autopilot (`lapdash sim "
      "LEVEL --autopilot`) and once with a player who never taps. A level passes when every "
      "autopilot race ends within 300 s of game time, every AI runner completes a lap (in "
      "either race of a seed) in at least 9 seeds of 10, the autopilot wins at least once and "
      "the never-tapping player never wins. Laps: the player's, then each AI runner's in the "
      "scene's order. Made by `lapdash prove --out docs/levels.md`.\n\n",
      options.seeds, options.seeds - 1);
  bool allPass = true;
  std::string summary, reports;
  std::vector<Verdict> verdicts;
  for (const LevelProof& proof : proofs) {
    verdicts.push_back(Judge(proof));
    allPass = allPass && verdicts.back().pass;
    reports += LevelReport(proof, verdicts.back()) + "\n";
    summary += VerdictLine(proof, verdicts.back()) + "\n";
  }
  section += SummaryTable(proofs, verdicts) + "\n" + reports;
  out << section << summary;
  out << fmt::format("prove: {} races of {} levels in {:.1f} s, {} side by side; {}\n",
                     tasks.size(), levels.size(), seconds, jobs,
                     allPass ? "every level passes" : "some levels fail");
  if (!options.out.empty()) {
    std::string error;
    if (!WriteDocument(options.out, section, error)) {
      WriteErrorLine(err, "prove", error);
      return 1;
    }
  }
  return allPass ? 0 : 1;
}

}  // namespace lapdash
