// The account sign-in with a real browser: headless Chromium driven by playwright-core
// (tests/browser/sign_in_page.mjs) on the backend's provider page. Skipped, saying so, only
// where chromium or node is missing; scripts/setup.sh installs both and the script's package.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/account/oauth_text.h"
#include "platform/account/stored_sign_in.h"
#include "support/chromium_browser.h"
#include "tests/platform/account/sign_in_fixture.h"

namespace lapdash {
namespace {

using testing::ChromiumBrowser;
using testing::kBrowserScriptDir;

// Runs the browser check before the base SetUp, so the server starts only where a browser can be
// used. Each test gives AccountSignIn a ChromiumBrowser with scripted player arguments, waits in
// Finish and checks the outcome against that server and the stored file.
class ChromiumSignIn : public AccountSignInTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so server_ stays null; gtest then leaves out the test body,
    // which would dereference it.
    if (const std::string missing = testing::ChromiumMissing(); !missing.empty())
      GTEST_SKIP() << missing;
    ASSERT_TRUE(testing::PlaywrightInstalled())
        << "playwright-core is not installed in " << kBrowserScriptDir << ": run scripts/setup.sh";
    AccountSignInTest::SetUp();
  }
};

TEST_F(ChromiumSignIn, SignsInOnThePageThenFromTheStoredSignInWithoutABrowser) {
  ChromiumBrowser chromium({"add", "Ada Runner", "ada@example.com"});
  {
    // The inner block ends this AccountSignIn before the next one is built, so the two share only
    // the server and the stored file.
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
  // The second sign-in is given a working browser, so a count of 0 shows it chose not to open one.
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
    // Also keeps the rounds apart: "close" must not find a sign-in left behind by "cancel".
    EXPECT_FALSE(std::filesystem::exists(StoredFile()));
  }
}

TEST_F(ChromiumSignIn, AStaleStoredSignInFallsBackToThePage) {
  std::string error;
  // The first two values equal those in Options(), so the random token is what makes this entry
  // stale.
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
