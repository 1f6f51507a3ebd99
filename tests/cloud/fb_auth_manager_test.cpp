// FBAuthManager in a menu-like scene through the real engine, the account sign-in library (a
// test browser doing the provider page's HTTP itself) and the real clients against the real
// lapdash-server: every row of what the player sees (no stored sign-in, running, unreachable,
// failed or canceled, record ready, signed in earlier in the run), the stored "google"
// signing in without the panel, an unknown "LOGIN", the account's and the cloud's failures,
// sign-out then a next start, an HTTP error status still reachable, the reachability check's
// time-out, and the address to open by hand where no browser opens.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/account/oauth_text.h"
#include "server/support/sign_in_client.h"
#include "sign_in_scene.h"
#include "support/http_browser.h"

namespace lapdash::testing {
namespace {

// A browser of its own account per test, so that each sign-in finds a new player.
std::unique_ptr<HttpBrowser> NewBrowser(Player player, bool opens = true) {
  static std::atomic<int> accounts{0};
  return std::make_unique<HttpBrowser>(player, opens,
                                       "ada" + std::to_string(++accounts) + "@example.com");
}

// A server that takes connections and never answers (a reachability check that hangs).
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "the silent server did not start";
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// An address where nothing listens (connection refused).
std::string NoServerUrl() {
  SilentServer gone;
  return gone.Url();  // closed when it goes
}

class FBAuthManagerTest : public SignInSceneTest {
 protected:
  // Runs frames until the menu shows; every frame before it must show the connecting message
  // (never the sign-in panel).
  ::testing::AssertionResult ConnectingUntilTheMenu() {
    bool onlyConnecting = true;
    Panels wrong;
    const bool reached = FramesWatching([&] { return Seen().menu; },
                                        [&] {
                                          const Panels seen = Seen();
                                          if (!seen.menu && seen != kConnecting && onlyConnecting) {
                                            onlyConnecting = false;
                                            wrong = seen;
                                          }
                                        });
    if (!onlyConnecting) return ::testing::AssertionFailure() << "a frame showed " << wrong;
    if (!reached) return ::testing::AssertionFailure() << "the menu never showed: " << Seen();
    return ::testing::AssertionSuccess();
  }
  std::string Uid() const { return Auth().FBUSER() ? Auth().FBUSER()->userId : std::string(); }
};

TEST_F(FBAuthManagerTest, FirstStartWithNoNetworkShowsTheProblemAndWritesNothing) {
  HttpBrowser& browser = UseBrowser(NewBrowser(Player::Allow));
  settings_.reachabilityUrl = NoServerUrl();
  StartGame();
  EXPECT_EQ(Seen(), kAsLoaded);
  engine_->Frame();
  EXPECT_EQ(Seen(), kSignInPanel);
  EXPECT_EQ(log_.Count("No loged before"), 1);
  // The panel's control, as its button calls it: the connecting message at once.
  ASSERT_TRUE(Auth().CallOperation("HandleGoogleLogin"));
  EXPECT_EQ(Seen(), kConnecting);
  EXPECT_EQ(log_.Count("LoginGoogleAsync"), 1);
  ASSERT_TRUE(UntilErrorLine("webRequest.isNetworkError"));
  EXPECT_EQ(Seen(), kProblem);
  FramesFor(0.05);
  EXPECT_EQ(browser.Opened(), 0) << "no sign-in is tried";
  EXPECT_FALSE(prefs_->HasKey("LOGIN"));
  EXPECT_FALSE(FBAuthManager::loged);
}

TEST_F(FBAuthManagerTest, AStoredGoogleSignsInWithoutThePanelUntilTheRecordIsReady) {
  HttpBrowser& browser = UseBrowser(NewBrowser(Player::Allow));
  prefs_->SetString("LOGIN", "google");
  StartGame();
  engine_->Frame();
  EXPECT_EQ(log_.Count("Google loged before"), 1);
  EXPECT_EQ(Seen(), kConnecting);
  ASSERT_TRUE(ConnectingUntilTheMenu());
  EXPECT_EQ(Seen(), kMenuShown);
  EXPECT_EQ(browser.Opened(), 1);
  ASSERT_TRUE(Auth().FBUSER());
  const CloudUser user = *Auth().FBUSER();
  EXPECT_EQ(user.userId, auth_->CurrentUser()->userId);
  EXPECT_EQ(log_.Count("Google User signed in successfully: Ada Runner (" + user.userId + ") " +
                       browser.email),
            1);
  EXPECT_EQ(log_.Count("On Player Connected"), 1);
  EXPECT_TRUE(FBAuthManager::loged);
  EXPECT_EQ(prefs_->GetString("LOGIN"), "google");
  // The menu came once the record was there (a new player's, exactly).
  EXPECT_EQ(log_.Count("<b>CreateNewUser completed</b>"), 1);
  EXPECT_EQ(StoredRecord(user.userId), R"({"coin":0,"rD":""})");
}

TEST_F(FBAuthManagerTest, AnUnknownLoginValueChangesNothing) {
  HttpBrowser& browser = UseBrowser(NewBrowser(Player::Allow));
  prefs_->SetString("LOGIN", "someone");
  StartGame();
  FramesFor(0.2);
  EXPECT_EQ(Seen(), kAsLoaded);
  EXPECT_EQ(log_.Count("LoginGoogleAsync"), 0);
  EXPECT_EQ(log_.Count("No loged before") + log_.Count("Google loged before"), 0);
  EXPECT_EQ(browser.Opened(), 0);
  EXPECT_EQ(prefs_->GetString("LOGIN"), "someone");
}

// How a sign-in ends without the player signed in.
struct FailureCase {
  const char* name;
  Player player;
  double pageTimeoutSeconds;
  bool cloudRefuses;  // the cloud service's address answers nothing useful
  const char* errorLine;
  int accountSignOuts;
};

class FBAuthFailureTest : public FBAuthManagerTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FBAuthFailureTest, ShowsTheProblemAndTheSignInPanelAndWritesNoLogin) {
  const FailureCase& c = GetParam();
  UseBrowser(NewBrowser(c.player), c.pageTimeoutSeconds);
  if (c.cloudRefuses) {
    database_.reset();
    auth_ = std::make_unique<HttpCloudAuth>(server_->Url() + "/no-auth-here", *cloudHttp_);
    database_ = std::make_unique<HttpCloudDatabase>(settings_.databaseUrl, *auth_, *cloudHttp_);
  }
  StartGame();
  engine_->Frame();
  ASSERT_EQ(Seen(), kSignInPanel);
  Auth().HandleGoogleLogin();
  bool connectingMeanwhile = true;
  ASSERT_TRUE(FramesWatching([&] { return log_.Count(c.errorLine) == 1; },
                             [&] {
                               if (log_.Count(c.errorLine) == 0 && Seen() != kConnecting)
                                 connectingMeanwhile = false;
                             }));
  FramesFor(0.05);
  EXPECT_TRUE(connectingMeanwhile);
  EXPECT_EQ(Seen(), kProblem);
  EXPECT_EQ(signIn_->signOuts.load(), c.accountSignOuts);
  EXPECT_FALSE(prefs_->HasKey("LOGIN"));
  EXPECT_FALSE(FBAuthManager::loged);
  EXPECT_FALSE(Auth().FBUSER());
  EXPECT_EQ(log_.Count("On Player Connected"), 0);
  if (c.accountSignOuts > 0) {
    EXPECT_FALSE(std::filesystem::exists(StoredSignInFile()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, FBAuthFailureTest,
    ::testing::Values(FailureCase{"Refused", Player::Refuse, 20, false, "Canceled", 1},
                      FailureCase{"PageLeftOpen", Player::Nothing, 1, false, "IsFaulted", 1},
                      FailureCase{"CloudRefuses", Player::Allow, 20, true, "IsFaulted 2", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FBAuthManagerTest, TheMenuSceneAgainInTheSameRunShowsTheMenuAtOnce) {
  HttpBrowser& browser = UseBrowser(NewBrowser(Player::Allow));
  prefs_->SetString("LOGIN", "google");
  StartGame();
  ASSERT_TRUE(ConnectingUntilTheMenu());
  engine_->LoadScene("N1");
  engine_->Frame();
  AdManager::BannerGizle();  // the race hid it
  ASSERT_FALSE(Seen().banner);
  engine_->LoadScene(0);
  engine_->Frame();
  // The new scene's panels: menu and banner in the first frame, nothing else.
  EXPECT_EQ(Seen(), kMenuShown);
  FramesFor(0.2);
  EXPECT_EQ(Seen(), kMenuShown);
  EXPECT_EQ(log_.Count("LoginGoogleAsync"), 1) << "no second check or sign-in";
  EXPECT_EQ(browser.Opened(), 1);
  EXPECT_EQ(log_.Count("Google loged before"), 1);
}

TEST_F(FBAuthManagerTest, AfterSignOutTheNextStartSignsInWithoutAsking) {
  HttpBrowser& browser = UseBrowser(NewBrowser(Player::Allow));
  StartGame();
  engine_->Frame();
  ASSERT_EQ(Seen(), kSignInPanel);
  Auth().HandleGoogleLogin();
  ASSERT_TRUE(ConnectingUntilTheMenu());
  const std::string uid = Uid();
  ASSERT_FALSE(uid.empty());
  EXPECT_EQ(prefs_->GetString("LOGIN"), "google");

  ASSERT_TRUE(Auth().CallOperation("HandleSignOut"));
  EXPECT_EQ(signIn_->signOuts.load(), 1);
  EXPECT_FALSE(auth_->CurrentUser()) << "signed out of the cloud service";
  EXPECT_FALSE(std::filesystem::exists(StoredSignInFile())) << "the account forgotten";
  // The panels, loged, FBuser and "LOGIN" stay.
  EXPECT_EQ(Seen(), kMenuShown);
  EXPECT_TRUE(FBAuthManager::loged);
  EXPECT_EQ(Uid(), uid);
  EXPECT_EQ(prefs_->GetString("LOGIN"), "google");

  // The next start of the application: no panel, the page again (the account was forgotten),
  // the same player's record read.
  FBAuthManager::loged = false;
  StartGame();
  engine_->Frame();
  EXPECT_EQ(log_.Count("Google loged before"), 1);
  ASSERT_TRUE(ConnectingUntilTheMenu());
  EXPECT_EQ(browser.Opened(), 2);
  EXPECT_EQ(Uid(), uid);
  EXPECT_EQ(log_.Count("Kullanıcı kayıtlı."), 1);
}

TEST_F(FBAuthManagerTest, AnHttpErrorStatusIsStillReachable) {
  httplib::Server failing;
  failing.Get("/.*", [](const httplib::Request&, httplib::Response& response) {
    response.status = 503;
    response.set_content("down for maintenance", "text/plain");
  });
  const int port = failing.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { failing.listen_after_bind(); });
  HttpBrowser& browser = UseBrowser(NewBrowser(Player::Allow));
  settings_.reachabilityUrl = "http://127.0.0.1:" + std::to_string(port) + "/";
  prefs_->SetString("LOGIN", "google");
  StartGame();
  EXPECT_TRUE(ConnectingUntilTheMenu());
  EXPECT_EQ(browser.Opened(), 1);
  EXPECT_EQ(log_.Count("webRequest.isNetworkError"), 0);
  // The client's kept connection would hold the server's stop up.
  engine_.reset();
  web_.reset();
  failing.stop();
  serving.join();
}

TEST_F(FBAuthManagerTest, AReachabilityCheckThatNeverAnswersTimesOutAsNoNetwork) {
  SilentServer silent;
  HttpBrowser& browser = UseBrowser(NewBrowser(Player::Allow));
  settings_.reachabilityUrl = silent.Url();
  prefs_->SetString("LOGIN", "google");
  constexpr double kTimeout = 0.5;  // the 10 s, lowered to keep the test quick
  StartGame(kTimeout);
  const auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(UntilErrorLine("webRequest.isNetworkError", 1, 10));
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
  EXPECT_GE(waited, kTimeout * 0.9);
  EXPECT_LT(waited, kTimeout + 3);
  EXPECT_EQ(Seen(), kProblem);
  EXPECT_EQ(browser.Opened(), 0);
  EXPECT_EQ(prefs_->GetString("LOGIN"), "google") << "never cleared";
}

TEST_F(FBAuthManagerTest, WithoutABrowserTheAddressToOpenIsShownWhileTheSignInWaits) {
  HttpBrowser& browser = UseBrowser(NewBrowser(Player::Allow, false));
  StartGame();
  engine_->Frame();
  Auth().HandleGoogleLogin();
  ASSERT_TRUE(FramesUntil([&] { return !AddressShown().empty(); }));
  const std::string address = AddressShown();
  EXPECT_EQ(address.rfind(settings_.signInProviderUrl + "/authorize?", 0), 0u) << address;
  EXPECT_EQ(Seen(), kConnecting) << "the label sits on the connecting message";
  EXPECT_EQ(browser.Opened(), 1);
  browser.OpenByHand(address);
  ASSERT_TRUE(ConnectingUntilTheMenu());
  EXPECT_EQ(AddressShown(), "") << "the label is cleared and hidden once the sign-in ends";
  EXPECT_EQ(StoredRecord(Uid()), R"({"coin":0,"rD":""})");
}

}  // namespace
}  // namespace lapdash::testing
