// The account sign-in with a real browser: headless Chromium driven by playwright-core
// (tests/browser/sign_in_page.mjs) on the backend's provider page. Skipped, saying so, only
// where chromium or node is missing; scripts/setup.sh installs both and the script's package.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/account/oauth_text.h"
#include "platform/account/stored_sign_in.h"
#include "tests/platform/account/sign_in_fixture.h"

extern char** environ;

namespace lapdash {
namespace {

std::string ChromiumPath() {
  const char* path = std::getenv("LAPDASH_CHROMIUM");
  return path && *path ? path : "/usr/bin/chromium";
}

// node on the PATH, or empty.
std::string NodePath() {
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

const std::string kScriptDir = std::string(LAPDASH_SOURCE_DIR) + "/tests/browser";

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
    std::vector<std::string> args = {NodePath(), kScriptDir + "/sign_in_page.mjs", player_[0], url};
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

class ChromiumSignIn : public AccountSignInTest {
 protected:
  void SetUp() override {
    if (::access(ChromiumPath().c_str(), X_OK) != 0 || NodePath().empty()) {
      GTEST_SKIP() << "chromium (" << ChromiumPath()
                   << ") or node is missing; scripts/setup.sh installs them";
    }
    ASSERT_TRUE(std::filesystem::exists(kScriptDir + "/node_modules/playwright-core"))
        << "playwright-core is not installed in " << kScriptDir << ": run scripts/setup.sh";
    AccountSignInTest::SetUp();
  }
};

TEST_F(ChromiumSignIn, SignsInOnThePageThenFromTheStoredSignInWithoutABrowser) {
  ChromiumBrowser chromium({"add", "Ada Runner", "ada@example.com"});
  {
    AccountSignIn signIn(Options(), chromium);
    const auto task = signIn.SignInAsync();
    ASSERT_EQ(Finish(task), TaskStatus::Succeeded) << task.Error();
    EXPECT_EQ(task.Result().email, "ada@example.com");
    EXPECT_EQ(task.Result().displayName, "Ada Runner");
    EXPECT_TRUE(BackendAccepts(task.Result()));
  }
  EXPECT_TRUE(chromium.AllEndedWell()) << "the page did not show the game's answer";
  ChromiumBrowser unused({"add", "Nobody", "nobody@example.com"});
  AccountSignIn again(Options(), unused);
  const auto task = again.SignInAsync();
  ASSERT_EQ(Finish(task), TaskStatus::Succeeded) << task.Error();
  EXPECT_EQ(unused.Opened(), 0);
  EXPECT_TRUE(BackendAccepts(task.Result()));
}

TEST_F(ChromiumSignIn, RefusingOrClosingThePageIsACancel) {
  for (const char* player : {"cancel", "close"}) {
    SCOPED_TRACE(player);
    ChromiumBrowser chromium({player});
    AccountSignIn signIn(Options(), chromium);
    const auto task = signIn.SignInAsync();
    EXPECT_EQ(Finish(task), TaskStatus::Canceled) << task.Error();
    EXPECT_EQ(task.Error(), "the player refused the sign-in");
    EXPECT_TRUE(chromium.AllEndedWell());
    EXPECT_FALSE(std::filesystem::exists(StoredFile()));
  }
}

TEST_F(ChromiumSignIn, AStaleStoredSignInFallsBackToThePage) {
  std::string error;
  ASSERT_TRUE(WriteStoredSignIn(
      StoredFile(), {server_->Url() + "/oidc", "lapdash-game", RandomUrlToken(32), "n"}, error));
  ChromiumBrowser chromium({"add", "Bo", "bo@example.com"});
  AccountSignIn signIn(Options(), chromium);
  const auto task = signIn.SignInAsync();
  ASSERT_EQ(Finish(task), TaskStatus::Succeeded) << task.Error();
  EXPECT_EQ(chromium.Opened(), 1);
  EXPECT_TRUE(BackendAccepts(task.Result()));
  EXPECT_TRUE(chromium.AllEndedWell());
}

}  // namespace
}  // namespace lapdash
