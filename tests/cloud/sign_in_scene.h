// A menu-like scene for the sign-in component's tests, run through the real engine and the real
// clients against a real lapdash-server: the four panels, an address label on the connecting
// message, an ad manager on a fake network (to see the banner), the records component and the
// sign-in component, loaded from a scene file; a scene list with a level to leave the menu
// for; the account sign-in library with a test browser; and the preferences store in the
// test's folder. Frames run on the system clock (real time advances).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "ads/ad_manager.h"
#include "ads/fake_ad_network.h"
#include "cloud/cloud_register.h"
#include "cloud/fb_auth_manager.h"
#include "cloud/fb_database_manager.h"
#include "platform/account/account_sign_in.h"
#include "platform/cloudauth/http_cloud_auth.h"
#include "platform/clouddb/http_cloud_database.h"
#include "platform/core/engine.h"
#include "platform/net/curl_http_client.h"
#include "platform/prefs/prefs_store.h"
#include "platform/scene/scene_loader.h"
#include "platform/ui/ui_register.h"
#include "platform/ui/ui_text.h"
#include "support/cloud_server.h"
#include "support/engine_test.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

namespace lapdash::testing {

// The account library, with its sign-outs counted.
class CountingSignIn : public SignIn {
 public:
  explicit CountingSignIn(std::unique_ptr<SignIn> real) : real_(std::move(real)) {}
  void Configure(const SignInConfiguration& configuration) override {
    real_->Configure(configuration);
  }
  Task<SignedInAccount> SignInAsync() override { return real_->SignInAsync(); }
  void SignOut() override {
    ++signOuts;
    real_->SignOut();
  }
  std::string AddressToOpen() const override { return real_->AddressToOpen(); }

  std::atomic<int> signOuts{0};

 private:
  std::unique_ptr<SignIn> real_;
};

// Which of the scene's panels show, and the banner.
struct Panels {
  bool menu = false;
  bool loginPanel = false;
  bool connectingText = false;
  bool checkConnection = false;
  bool banner = false;
  bool operator==(const Panels&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Panels& p) {
  return out << "{menu " << p.menu << ", loginPanel " << p.loginPanel << ", connectingText "
             << p.connectingText << ", CheckConnectionPanel " << p.checkConnection << ", banner "
             << p.banner << "}";
}

// The rows of what the player sees.
inline constexpr Panels kMenuShown{true, false, false, false, true};
inline constexpr Panels kSignInPanel{false, true, false, false, false};
inline constexpr Panels kConnecting{false, false, true, false, false};
inline constexpr Panels kProblem{false, true, false, true, false};
// The scene as it loads: the menu showing, nothing else (the banner not shown yet).
inline constexpr Panels kAsLoaded{true, false, false, false, false};

// The scene file: ids 1-4 the panels, 5 the address label, then the ad manager, the records and
// the sign-in component.
inline constexpr const char* kMenuScene = R"({"objects": [
  {"id": 1, "name": "Menu"},
  {"id": 2, "name": "LoginPanel", "active": false},
  {"id": 3, "name": "ConnectingText", "active": false},
  {"id": 4, "name": "CheckConnectionPanel", "active": false},
  {"id": 5, "name": "AddressToOpen", "parent": 3, "active": false,
   "components": [{"type": "Text", "id": 50}]},
  {"id": 6, "name": "Ads", "components": [{"type": "AdManager"}]},
  {"id": 7, "name": "Records", "components": [{"type": "FBDatabaseManager"}]},
  {"id": 8, "name": "Auth", "components": [{"type": "FBAuthManager", "fields": {
    "menu": 1, "loginPanel": 2, "connectingText": 3, "CheckConnectionPanel": 4,
    "addressToOpenText": 50}}]}
]})";

class SignInSceneTest : public CloudServerSuite<SignInSceneTest> {
 public:
  static constexpr const char* kServerFolder = "fbauth";

 protected:
  void SetUp() override {
    ASSERT_TRUE(server_);
    RegisterUiKinds();
    RegisterAdsKinds();
    RegisterCloudKinds();
    FBAuthManager::loged = false;
    settings_ = ResolveServiceSettings({}, server_->Url());
    std::ofstream(folder_.Dir() + "/menu.json") << kMenuScene;
    std::ofstream(folder_.Dir() + "/level.json") << R"({"objects": [{"name": "Track"}]})";
    prefs_ = std::make_unique<PrefsStore>(folder_.Dir() + "/prefs.json");
    cloudHttp_ = std::make_unique<CurlTaskHttpClient>();
    auth_ = std::make_unique<HttpCloudAuth>(settings_.authUrl, *cloudHttp_);
    database_ = std::make_unique<HttpCloudDatabase>(settings_.databaseUrl, *auth_, *cloudHttp_);
  }

  void TearDown() override {
    // The run ends as the application's does: the engine, then the services.
    engine_.reset();
    web_.reset();
    signIn_.reset();
    browser_.reset();
  }

  // The account library opening pages with browser (kept until the library is gone).
  template <typename B>
  B& UseBrowser(std::unique_ptr<B> browser, double pageTimeoutSeconds = 20) {
    B& kept = *browser;
    signIn_.reset();
    browser_ = std::move(browser);
    AccountSignInOptions options;
    options.providerUrl = settings_.signInProviderUrl;
    options.clientId = settings_.oauthClientId;
    options.storedSignInFile = StoredSignInFile();
    options.pageTimeoutSeconds = pageTimeoutSeconds;
    options.requestTimeoutSeconds = 5;
    signIn_ = std::make_unique<CountingSignIn>(std::make_unique<AccountSignIn>(options, kept));
    return kept;
  }
  std::string StoredSignInFile() const { return folder_.Dir() + "/state/sign-in.json"; }

  // A start of the application: a new engine on the services, the menu scene loaded (its
  // components' Start runs in the first frame).
  void StartGame(double reachabilityTimeoutSeconds = FBAuthManager::kReachabilityTimeoutSeconds) {
    engine_.reset();
    web_.reset();
    engine_ = std::make_unique<Engine>();
    web_ = std::make_unique<CurlHttpClient>(engine_->MainThreadShared());
    Services services = Services::Null();
    services.http = web_.get();
    services.ads = &ads_;
    services.settings = &settings_;
    services.auth = auth_.get();
    services.database = database_.get();
    services.signIn = signIn_.get();
    engine_->SetServices(services);
    engine_->SetPrefs(prefs_.get());
    SceneList list;
    list.scenes = {{"Menu", folder_.Dir() + "/menu.json"}, {"N1", folder_.Dir() + "/level.json"}};
    engine_->SetSceneList(list);
    InstallSceneLoader(*engine_);
    ASSERT_TRUE(engine_->LoadSceneNow(0));
    Auth().reachabilityTimeoutSeconds = reachabilityTimeoutSeconds;
  }

  // The sign-in component of the scene loaded last (a kept one of an earlier load may live on).
  FBAuthManager& Auth() const { return *engine_->FindComponents<FBAuthManager>().back(); }

  Panels Seen() const {
    auto shown = [this](const char* name) {
      SceneObject* found = nullptr;
      for (const auto& object : engine_->Objects()) {
        if (object->name == name && !object->IsBeingDestroyed()) found = object.get();
      }
      return found && found->ActiveSelf();
    };
    Panels panels;
    panels.menu = shown("Menu");
    panels.loginPanel = shown("LoginPanel");
    panels.connectingText = shown("ConnectingText");
    panels.checkConnection = shown("CheckConnectionPanel");
    panels.banner = !ads_.banners.empty() && ads_.banners.back()->visible;
    return panels;
  }
  std::string AddressShown() const {
    for (const auto& object : engine_->Objects()) {
      if (object->name == "AddressToOpen" && object->ActiveSelf())
        return object->GetComponent<UiText>()->text;
    }
    return {};
  }

  // Runs frames (at least one; each followed by everyFrame) until done holds or seconds of real
  // time pass; whether it held.
  template <typename Done, typename Each>
  bool FramesWatching(Done done, Each everyFrame, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine_->Frame();
      everyFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (!done());
    return true;
  }
  template <typename Done>
  bool FramesUntil(Done done, double seconds = 20) {
    return FramesWatching(
        done, [] {}, seconds);
  }
  void FramesFor(double seconds) {
    FramesUntil([] { return false; }, seconds);
  }
  // Runs frames until the error line was written (count times).
  bool UntilErrorLine(const std::string& line, int count = 1, double seconds = 20) {
    return FramesUntil([&] { return log_.Count(line) >= count; }, seconds);
  }

  // The player's record as the database holds it, read with the signed-in session.
  std::string StoredRecord(const std::string& uid) const {
    const Task<std::string> token = auth_->SessionToken();
    if (!token.WaitFor(10) || token.Status() != TaskStatus::Succeeded) return "(no session)";
    return server_->Get("/USERS/" + uid, token.Result()).body;
  }

  LogLines log_;
  TempFolder folder_{"fbauth"};
  FakeAdNetwork ads_;
  ServiceSettings settings_;
  std::unique_ptr<PrefsStore> prefs_;
  std::unique_ptr<Browser> browser_;
  std::unique_ptr<CountingSignIn> signIn_;
  std::unique_ptr<HttpCloudAuth> auth_;
  std::unique_ptr<HttpCloudDatabase> database_;
  std::unique_ptr<CurlHttpClient> web_;
  std::unique_ptr<Engine> engine_;
  // Last, so first to go: it ends the cloud calls still running before what they reach goes.
  std::unique_ptr<CurlTaskHttpClient> cloudHttp_;
};

}  // namespace lapdash::testing
