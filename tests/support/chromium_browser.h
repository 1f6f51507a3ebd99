// Headless Chromium as the game's browser in tests: tests/browser/sign_in_page.mjs, driven by
// playwright-core, run once per address the game opens, told what the player does on the
// provider's page ("add" NAME EMAIL, "refuse", "close", ...).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/browser.h"

extern char** environ;

namespace lapdash::testing {

// The Chromium the script drives ($LAPDASH_CHROMIUM, else Debian's).
inline std::string ChromiumPath() {
  const char* path = std::getenv("LAPDASH_CHROMIUM");
  return path && *path ? path : "/usr/bin/chromium";
}

// node on the PATH, or empty.
inline std::string NodePath() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::filesystem::path candidate =
        std::filesystem::path(dirs.substr(start, end - start)) / "node";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

inline const std::string kBrowserScriptDir = std::string(LAPDASH_SOURCE_DIR) + "/tests/browser";

// The "browser": the script driving Chromium, one run per address, told what the player does.
class ChromiumBrowser : public Browser {
 public:
  explicit ChromiumBrowser(std::vector<std::string> player) : player_(std::move(player)) {}
  ~ChromiumBrowser() override {
    std::lock_guard lock(mutex_);
    for (const pid_t pid : pids_)
      Reap(pid);
  }

  bool Open(const std::string& url) override {
    std::vector<std::string> args = {NodePath(), kBrowserScriptDir + "/sign_in_page.mjs",
                                     player_[0], url};
    args.insert(args.end(), player_.begin() + 1, player_.end());
    std::vector<char*> argv;
    for (auto& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    std::lock_guard lock(mutex_);
    pids_.push_back(pid);
    return true;
  }

  int Opened() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(pids_.size());
  }
  // Waits for every run of the script; whether each ended well.
  bool AllEndedWell() {
    std::lock_guard lock(mutex_);
    bool good = true;
    for (const pid_t pid : pids_)
      good = Reap(pid) == 0 && good;
    pids_.clear();
    return good;
  }

 private:
  // Its exit status, after 30 s at most (then it is killed).
  static int Reap(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 300; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return 128 + SIGKILL;
  }

  const std::vector<std::string> player_;
  mutable std::mutex mutex_;
  std::vector<pid_t> pids_;
};

// Why the Chromium tests cannot run here, or empty: chromium or node missing, or the script's
// package not installed (scripts/setup.sh installs all three).
inline std::string ChromiumMissing() {
  if (::access(ChromiumPath().c_str(), X_OK) != 0 || NodePath().empty())
    return "chromium (" + ChromiumPath() + ") or node is missing; scripts/setup.sh installs them";
  return {};
}
inline bool PlaywrightInstalled() {
  return std::filesystem::exists(kBrowserScriptDir + "/node_modules/playwright-core");
}

}  // namespace lapdash::testing
