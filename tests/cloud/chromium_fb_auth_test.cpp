// The whole sign-in from the menu-like scene in a real browser: headless Chromium driven by
// playwright-core (tests/browser/sign_in_page.mjs) on the provider's page, through to the menu
// and the new player's record in the database. Skipped, saying so, only where chromium or node
// is missing; scripts/setup.sh installs both and the script's package.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "sign_in_scene.h"

extern char** environ;

namespace lapdash::testing {
namespace {

std::string ChromiumPath() {
  const char* path = std::getenv("LAPDASH_CHROMIUM");
  return path && *path ? path : "/usr/bin/chromium";
}

// node on the PATH, or empty.
std::string NodePath() {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const auto candidate = std::filesystem::path(dirs.substr(start, end - start)) / "node";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

const std::string kScriptDir = std::string(LAPDASH_SOURCE_DIR) + "/tests/browser";

// The browser: the script adds an account on the page and allows.
class ChromiumBrowser : public Browser {
 public:
  ChromiumBrowser(std::string name, std::string email)
      : name_(std::move(name)), email_(std::move(email)) {}
  ~ChromiumBrowser() override { (void)EndedWell(); }

  bool Open(const std::string& url) override {
    std::vector<std::string> args = {
        NodePath(), kScriptDir + "/sign_in_page.mjs", "add", url, name_, email_};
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
  // Waits (30 s at most, then kills) for every run of the script; whether each exited 0.
  bool EndedWell() {
    std::lock_guard lock(mutex_);
    bool good = true;
    for (const pid_t pid : pids_) {
      int status = 0;
      bool ended = false;
      for (int i = 0; i < 300 && !ended; ++i) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
      }
      good = good && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    pids_.clear();
    return good;
  }

 private:
  const std::string name_;
  const std::string email_;
  mutable std::mutex mutex_;
  std::vector<pid_t> pids_;
};

class ChromiumFBAuth : public SignInSceneTest {
 protected:
  void SetUp() override {
    if (::access(ChromiumPath().c_str(), X_OK) != 0 || NodePath().empty()) {
      GTEST_SKIP() << "chromium (" << ChromiumPath()
                   << ") or node is missing; scripts/setup.sh installs them";
    }
    ASSERT_TRUE(std::filesystem::exists(kScriptDir + "/node_modules/playwright-core"))
        << "playwright-core is not installed in " << kScriptDir << ": run scripts/setup.sh";
    SignInSceneTest::SetUp();
  }
};

TEST_F(ChromiumFBAuth, ThePlayerSignsInOnTheProvidersPageAndReachesTheMenu) {
  ChromiumBrowser& chromium =
      UseBrowser(std::make_unique<ChromiumBrowser>("Grace Sprinter", "grace@example.com"), 30);
  StartGame();
  engine_->Frame();
  ASSERT_EQ(Seen(), kSignInPanel);
  ASSERT_TRUE(Auth().CallOperation("HandleGoogleLogin"));
  EXPECT_EQ(Seen(), kConnecting);
  ASSERT_TRUE(FramesUntil([&] { return Seen().menu; }, 40)) << Seen();
  EXPECT_EQ(Seen(), kMenuShown);
  EXPECT_EQ(chromium.Opened(), 1);
  EXPECT_TRUE(chromium.EndedWell()) << "the page did not show the game's answer";
  ASSERT_TRUE(Auth().FBUSER());
  const CloudUser user = *Auth().FBUSER();
  EXPECT_EQ(user.email, "grace@example.com");
  EXPECT_EQ(log_.Count("Google User signed in successfully: Grace Sprinter (" + user.userId +
                       ") grace@example.com"),
            1);
  EXPECT_EQ(prefs_->GetString("LOGIN"), "google");
  EXPECT_EQ(StoredRecord(user.userId), R"({"coin":0,"rD":""})");
}

}  // namespace
}  // namespace lapdash::testing
