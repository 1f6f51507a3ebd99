// The house advert network and AdManager against the real advert server (lapdash-server on an
// ephemeral port), through the curl client: the loads of every format with the test units, the
// test device and the child-directed tag as the server sees them, a rewarded video watched to
// its end (one reward) or closed early (none), shows finishing by themselves, taps kept from
// the game under a full-screen advert, the failing, not-filling and slow server, and the show
// waits counted in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ads/ad_manager.h"
#include "platform/adnet/house_ad_network.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/input/scripted_input.h"
#include "platform/log/log.h"
#include "platform/net/curl_http_client.h"
#include "platform/ui/ui_image.h"
#include "server/support/server_process.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

namespace lapdash::testing {
namespace {

using namespace std::chrono_literals;

// A millisecond of real time per frame: pumping frames with a millisecond's sleep keeps the
// engine's real-time clock near the wall clock while answers come, and Advance runs the clock
// ahead through a long show without waiting for it.
constexpr double kTick = 0.001;

class HouseNetworkTest : public ::testing::Test {
 protected:
  HouseNetworkTest() : folder_("ads") { RegisterAdsKinds(); }
  ~HouseNetworkTest() override {
    engine_.reset();  // the engine (and the network in it) before the client and the server
    http_.reset();
  }

  // Starts the server and an engine on the fixed tick, or on the wall clock.
  void Start(const std::vector<std::string>& serverArgs = {}, bool wallClock = false,
             HouseAdOptions options = {}) {
    std::string error;
    server_ = ServerProcess::Start(folder_.Path() / "server", serverArgs, error);
    ASSERT_TRUE(server_) << error;
    settings_ = ResolveServiceSettings({}, server_->Url());
    EngineSettings engineSettings;
    if (!wallClock) engineSettings.fixedFrameTime = kTick;
    engine_ = std::make_unique<Engine>(engineSettings);
    http_ = std::make_unique<CurlHttpClient>(engine_->MainThreadShared());
    network_ = &HouseAdNetwork::Of(*engine_);
    network_->SetOptions(options);
    Services services = Services::Null();
    services.http = http_.get();
    services.ads = network_;
    services.settings = &settings_;
    engine_->SetServices(services);
  }
  AdManager& CreateManager(bool testMode, const std::string& device = "",
                           bool childDirected = false) {
    engine_->BeginBuildBatch();
    AdManager* manager = engine_->CreateObject("Ads").AddComponent<AdManager>();
    manager->testModu = testMode;
    manager->testDeviceID = device;
    manager->cocuklaraYonelikReklamGoster = childDirected;
    engine_->EndBuildBatch();
    return *manager;
  }
  // Runs frames (a millisecond's sleep each) until done holds or 20 s of wall time pass.
  template <typename Pred>
  bool Pump(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine_->Frame();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // Runs the engine's clock seconds ahead without waiting (the fixed tick only).
  void Advance(double seconds) {
    const double until = Now() + seconds;
    while (Now() < until)
      engine_->Frame();
  }
  double Now() const { return engine_->GetTime().realtimeSinceStartup; }
  const AdOverlay& Fields() const { return *network_->OverlayObject()->GetComponent<AdOverlay>(); }
  bool AllLoaded() const {
    const AdOverlay& f = Fields();
    return f.bannerLoaded && f.interstitialLoaded && f.rewardedLoaded;
  }

  TempFolder folder_;
  std::unique_ptr<ServerProcess> server_;
  ServiceSettings settings_;
  std::unique_ptr<CurlHttpClient> http_;
  std::unique_ptr<Engine> engine_;
  HouseAdNetwork* network_ = nullptr;
  LogLines log_;
};

TEST_F(HouseNetworkTest, TestUnitsLoadEveryFormatAndTheBannerShows) {
  Start();
  settings_.bannerAdUnit.clear();  // test mode without a device needs no production unit
  AdManager& manager = CreateManager(true);
  ASSERT_TRUE(Pump([&] { return AllLoaded(); })) << Fields().lastFailure;
  EXPECT_TRUE(server_->WaitForLine(
      "ads: banner unit=lapdash-pub-0000000000000000/1000000001 test_device=no "
      "child_directed=no: fill test-banner"));
  EXPECT_TRUE(server_->WaitForLine("ads: rewarded unit=lapdash-pub-0000000000000000/1000000003"));
  EXPECT_FALSE(Fields().bannerShown) << "loaded hidden";
  AdManager::BannerGoster();
  engine_->Frame();
  EXPECT_TRUE(Fields().bannerShown);
  Transform* banner = network_->OverlayObject()->GetTransform().Find("AdBanner/Picture");
  ASSERT_NE(banner, nullptr);
  const UiImage* picture = banner->GetObject().GetComponent<UiImage>();
  ASSERT_NE(picture->Picture(), nullptr);
  EXPECT_EQ(picture->Picture()->width, 728) << "the widest size for a banner across the screen";
  AdManager::BannerGizle();
  engine_->Frame();
  EXPECT_FALSE(Fields().bannerShown);
  EXPECT_TRUE(manager.bannerReklam);
}

TEST_F(HouseNetworkTest, TestDeviceAndChildDirectedTagReachTheServer) {
  Start();
  CreateManager(true, "device-42", true);
  ASSERT_TRUE(Pump([&] { return AllLoaded(); })) << Fields().lastFailure;
  EXPECT_TRUE(server_->WaitForLine(
      "ads: interstitial unit=lapdash-pub-7304918265530417/5913807264 test_device=yes "
      "child_directed=yes: fill test-interstitial"));
  EXPECT_EQ(log_.CountContaining("device-42"), 0) << "the device's id is never logged";
}

TEST_F(HouseNetworkTest, RewardedVideoWatchedToItsEndPaysOnceAndClosingLoadsTheNext) {
  Start();
  CreateManager(true);
  ASSERT_TRUE(Pump([&] { return AllLoaded(); })) << Fields().lastFailure;
  std::vector<std::string> paid;
  AdManager::RewardedReklamGoster([&paid](const std::string& type, double amount) {
    paid.push_back(type + " " + std::to_string(static_cast<int>(amount)));
  });
  ASSERT_TRUE(network_->FullScreenShowing());
  Advance(14);
  EXPECT_TRUE(paid.empty());
  EXPECT_NEAR(network_->SecondsLeft(), 1.0, 0.01);
  EXPECT_EQ(Fields().showing, "rewarded");
  Advance(1.1);
  ASSERT_TRUE(Pump([&] { return !paid.empty(); }));
  EXPECT_EQ(paid, std::vector<std::string>{"coins 10"});
  EXPECT_TRUE(network_->FullScreenShowing()) << "the end card stays until it is closed";
  const int requests = network_->Stats().requests;
  ASSERT_TRUE(network_->PressClose());
  ASSERT_TRUE(Pump([&] { return network_->Stats().requests > requests; }))
      << "the closed video asks for the next";
  Advance(40);
  EXPECT_EQ(paid.size(), 1u);
  EXPECT_EQ(network_->Stats().rewards, 1);
}

TEST_F(HouseNetworkTest, RewardedVideoClosedEarlyPaysNothing) {
  Start();
  CreateManager(true);
  ASSERT_TRUE(Pump([&] { return AllLoaded(); })) << Fields().lastFailure;
  int paid = 0;
  AdManager::RewardedReklamGoster([&paid](const std::string&, double) { ++paid; });
  Advance(5);
  EXPECT_TRUE(network_->CloseShown()) << "the close control shows from the start";
  const int requests = network_->Stats().requests;
  ASSERT_TRUE(network_->PressClose());
  ASSERT_TRUE(Pump([&] { return network_->Stats().requests > requests; }));
  Advance(30);
  EXPECT_EQ(paid, 0);
  EXPECT_EQ(network_->Stats().rewards, 0);
  EXPECT_TRUE(AdManager::instance->odulDelegate) << "kept for the next video watched through";
}

TEST_F(HouseNetworkTest, AutoplayFinishesEveryShowByItself) {
  HouseAdOptions options;
  options.autoplay = true;
  Start({}, false, options);
  CreateManager(true);
  ASSERT_TRUE(Pump([&] { return AllLoaded(); })) << Fields().lastFailure;
  AdManager::InsterstitialGoster();
  EXPECT_EQ(Fields().showing, "");
  engine_->Frame();
  EXPECT_EQ(Fields().showing, "interstitial");
  Advance(1);
  EXPECT_FALSE(network_->CloseShown()) << "the close control comes after 2 s";
  EXPECT_FALSE(network_->PressClose());
  Advance(1.1);
  EXPECT_TRUE(network_->CloseShown());
  Advance(1);
  ASSERT_TRUE(Pump([&] { return log_.CountContaining("InterstitialDelegate") == 1; }));
  EXPECT_FALSE(network_->FullScreenShowing());
  ASSERT_TRUE(Pump([&] { return Fields().interstitialLoaded && Fields().rewardedLoaded; }));
  int paid = 0;
  AdManager::RewardedReklamGoster([&paid](const std::string&, double) { ++paid; });
  Advance(15.1);
  ASSERT_TRUE(Pump([&] { return paid == 1 && !network_->FullScreenShowing(); }));
  Advance(1);
  EXPECT_EQ(paid, 1);
}

TEST_F(HouseNetworkTest, FullScreenAdvertKeepsTapsFromTheGame) {
  Start();
  CreateManager(true);
  ASSERT_TRUE(Pump([&] { return AllLoaded(); })) << Fields().lastFailure;
  const double t0 = engine_->GetTime().time;  // game time runs with real time here
  engine_->SetInputSource(std::make_unique<ScriptedInput>(std::vector<double>{t0 + 0.5, t0 + 2.5}));
  AdManager::InsterstitialGoster();
  int spaces = 0;
  int taps = 0;
  const auto runTo = [&](double t) {
    while (engine_->GetTime().time < t) {
      engine_->Frame();
      spaces += engine_->GetInput().GetKeyDown(Key::Space) ? 1 : 0;
      taps += engine_->GetInput().Tap() ? 1 : 0;
    }
  };
  runTo(t0 + 1);
  EXPECT_EQ(spaces, 1);
  EXPECT_EQ(taps, 0) << "Space under the interstitial is no tap";
  runTo(t0 + 2.2);
  ASSERT_TRUE(network_->PressClose());
  runTo(t0 + 3);
  EXPECT_EQ(spaces, 2);
  EXPECT_EQ(taps, 1) << "taps reach the game again once it is closed";
}

struct FailingCase {
  const char* name;
  std::vector<std::string> args;
  std::string reason;  // in the failure
  HouseAdOptions options;
};

class HouseNetworkFailureTest : public HouseNetworkTest,
                                public ::testing::WithParamInterface<FailingCase> {};

TEST_P(HouseNetworkFailureTest, EveryLoadFailsAndTheAdvertsAreDropped) {
  const FailingCase& c = GetParam();
  Start(c.args, false, c.options);
  AdManager& manager = CreateManager(true);
  // Banner, interstitial and the two rewarded requests: each answer comes in its own time, so
  // wait for the three formats' failures, not only for the two adverts to be dropped.
  ASSERT_TRUE(Pump([&] {
    return !manager.bannerReklam && !manager.interstitialReklam && network_->Stats().failures >= 3;
  }));
  EXPECT_NE(Fields().lastFailure.find(c.reason), std::string::npos) << Fields().lastFailure;
  EXPECT_FALSE(AdManager::RewardedReklamHazirMi());
  EXPECT_GE(network_->Stats().failures, 3);
  EXPECT_EQ(network_->Stats().loads, 0);
  // The next show tries again, and fails again.
  AdManager::BannerGoster();
  EXPECT_TRUE(manager.bannerReklam);
  ASSERT_TRUE(Pump([&] { return !manager.bannerReklam; }));
  EXPECT_FALSE(Fields().bannerShown);
}

HouseAdOptions ShortTimeout() {
  HouseAdOptions options;
  options.requestTimeoutSeconds = 0.5;
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HouseNetworkFailureTest,
    ::testing::Values(
        FailingCase{"Failing", {"--ads", "fail"}, "answered 503", {}},
        FailingCase{"NotFilling", {"--ads", "nofill"}, "no fill (no fill)", {}},
        FailingCase{"TooSlow", {"--ads", "slow", "--ads-delay", "3"}, "imed out", ShortTimeout()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HouseNetworkTest, SlowServerMissesTheInterstitialWaitButNotTheRewardedOne) {
  Start({"--ads", "slow", "--ads-delay", "4"}, true);
  CreateManager(true);
  const double start = Now();
  AdManager::InsterstitialGoster();  // the request of the creation is 0 s old: no new one
  int paid = 0;
  AdManager::RewardedReklamGoster([&paid](const std::string&, double) { ++paid; });
  ASSERT_TRUE(Pump([&] { return network_->FullScreenShowing(); }));
  engine_->Frame();  // the overlay's fields follow in the next frame
  EXPECT_EQ(Fields().showing, "rewarded") << "the interstitial's 2.5 s wait ran out first";
  EXPECT_GE(Now() - start, 4.0);
  EXPECT_TRUE(Fields().interstitialLoaded) << "it loaded late and waits for the next show";
  EXPECT_EQ(network_->Stats().shows, 1);
}

}  // namespace
}  // namespace lapdash::testing
