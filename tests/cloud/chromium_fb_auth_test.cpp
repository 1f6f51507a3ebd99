// The whole sign-in from the menu-like scene in a real browser: headless Chromium driven by
// playwright-core (tests/browser/sign_in_page.mjs) on the provider's page, through to the menu
// and the new player's record in the database. Skipped, saying so, only where chromium or node
// is missing; scripts/setup.sh installs both and the script's package.

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "sign_in_scene.h"
#include "support/chromium_browser.h"

namespace lapdash::testing {
namespace {

class ChromiumFBAuth : public SignInSceneTest {
 protected:
  void SetUp() override {
    if (const std::string missing = ChromiumMissing(); !missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(PlaywrightInstalled())
        << "playwright-core is not installed in " << kBrowserScriptDir << ": run scripts/setup.sh";
    SignInSceneTest::SetUp();
  }
};

TEST_F(ChromiumFBAuth, ThePlayerSignsInOnTheProvidersPageAndReachesTheMenu) {
  ChromiumBrowser& chromium = UseBrowser(std::make_unique<ChromiumBrowser>(std::vector<std::string>{
                                             "add", "Grace Sprinter", "grace@example.com"}),
                                         30);
  StartGame();
  engine_->Frame();
  ASSERT_EQ(Seen(), kSignInPanel);
  ASSERT_TRUE(Auth().CallOperation("HandleGoogleLogin"));
  EXPECT_EQ(Seen(), kConnecting);
  ASSERT_TRUE(FramesUntil([&] { return Seen().menu; }, 40)) << Seen();
  EXPECT_EQ(Seen(), kMenuShown);
  EXPECT_EQ(chromium.Opened(), 1);
  EXPECT_TRUE(chromium.AllEndedWell()) << "the page did not show the game's answer";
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
