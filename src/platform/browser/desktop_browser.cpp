/*
 * Opens a web address by starting an external command and watching it briefly to tell a failed
 * launch from a running browser. The command is chosen at construction, from the environment or
 * the caller, and Open appends the address to a copy of it. Open then polls the child: an early
 * exit decides the result by its status, while a child that outlives the window counts as success
 * and is handed to a detached thread for reaping.
 */
#include "platform/browser/desktop_browser.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/log/log.h"

extern char** environ;

namespace lapdash {

namespace {

// How long a command gets to fail before it counts as a browser that started.
constexpr auto kFailWindow = std::chrono::milliseconds(1500);

// Splits at runs of spaces and tabs; quotes and backslashes have no special meaning, so a word
// cannot contain a space.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

std::vector<std::string> DefaultBrowserCommand() {
  if (const char* browser = std::getenv("BROWSER"); browser && *browser) {
    // With BROWSER set to "firefox --new-window:chromium" this keeps "firefox --new-window", which
    // becomes two words. A value starting with ':' gives no words and falls through to xdg-open.
    const std::string first = std::string(browser).substr(0, std::string(browser).find(':'));
    auto words = Words(first);
    if (!words.empty()) return words;
  }
  return {"xdg-open"};
}

DesktopBrowser::DesktopBrowser() : command_(DefaultBrowserCommand()) {}

DesktopBrowser::DesktopBrowser(std::vector<std::string> command) : command_(std::move(command)) {}

bool DesktopBrowser::Open(const std::string& url) {
  if (!IsBrowserAddress(url)) {
    LogError("browser: only an http:// or https:// address without spaces is opened");
    return false;
  }
  if (command_.empty()) return false;
  std::vector<std::string> args = command_;
  args.push_back(url);
  // These pointers refer to the strings in args, so args must stay alive and unchanged until the
  // spawn call returns. The null entry ends the list.
  std::vector<char*> argv;
  for (auto& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The child inherits only what is not close-on-exec: the standard streams (the sign-in's
  // sockets are opened close-on-exec).
  const int failed = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (failed != 0) {
    LogErrorFormat("browser: cannot start {} ({})", command_.front(), std::strerror(failed));
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + kFailWindow;
  // WNOHANG makes each check return at once, so the loop looks about every 20 ms until the window
  // closes.
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
      // A child killed by a signal is reported the way shells do it: signal 9 gives 128 + 9 = 137.
      LogErrorFormat("browser: {} could not open the address (exit status {})", command_.front(),
                     WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      return false;
    }
    if (ended < 0) return true;  // reaped elsewhere: it ran
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still running (a browser started directly): reaped when it ends.
  std::thread([pid] {
    // The pid is captured by value because Open returns while this wait is still going on.
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace lapdash
