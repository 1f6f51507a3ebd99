// AdManager against a network the tests drive by hand, on the engine's real-time clock (a fixed
// 0.1 s of real time per frame, so the deadlines are exact and no test sleeps): which units
// and requests each mode uses, the loads at creation and the 15 s check, the show waits and
// request deadlines of the interstitial and the rewarded video (also while the game is paused),
// the reward callback, the failed banner and interstitial, and the second ad manager.
#include "ads/ad_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "fake_ad_network.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/log/log.h"
#include "support/log_lines.h"

namespace lapdash::testing {
namespace {

// Handed to the engine as its fixed real-time step, so 150 frames make 15 s however fast the test
// runs.
constexpr double kFrame = 0.1;  // seconds of real time per frame

// Gives each test its own network, settings and engine, with no ad manager yet: a test first
// adjusts settings_ where it needs to and then calls Create.
class AdManagerTest : public ::testing::Test {
 protected:
  AdManagerTest() : engine_(EngineSettings{kFrame}) {
    RegisterAdsKinds();
    settings_ = ResolveServiceSettings({}, "");
    Services services = Services::Null();
    services.ads = &network_;
    // Passed as a pointer, so unit ids that a test changes after this constructor still reach a
    // manager created later.
    services.settings = &settings_;
    engine_.SetServices(services);
  }

  // An ad manager created as a scene creates it: its fields set, then Awake.
  AdManager& Create(const std::function<void(AdManager&)>& setup = {},
                    const std::string& name = "Ads") {
    // The batch holds Awake back until EndBuildBatch. Without it Awake would run inside
    // AddComponent, before setup had filled the fields that Awake reads.
    engine_.BeginBuildBatch();
    SceneObject& object = engine_.CreateObject(name);
    AdManager* manager = object.AddComponent<AdManager>();
    if (setup) setup(*manager);
    engine_.EndBuildBatch();
    return *manager;
  }
  double Now() const { return engine_.GetTime().realtimeSinceStartup; }
  // Runs frames until real time reaches t.
  void RunUntil(double t) {
    // Sums of 0.1 are not exact, and the small tolerance avoids one extra frame when the clock
    // stands a rounding error below t. A time between two frames is passed, not hit:
    // RunUntil(15.05) stops at about 15.1.
    while (Now() < t - 1e-6)
      engine_.Frame();
  }

  // Members are destroyed in reverse order, so the engine and its ad manager go while the network
  // and the settings they point to still exist. Moving engine_ above them would break that.
  FakeAdNetwork network_;  // outlives the engine, as the start-up's network does
  ServiceSettings settings_;
  Engine engine_;
  LogLines log_;
};

// The blanks, tab and line break around the ids must be gone by the time the units reach the
// network. The rewarded video has a single shared object, so its requests are counted in loads,
// while banners and interstitials are counted as objects made.
TEST_F(AdManagerTest, CreationInitialisesAndLoadsEachFormatWithTrimmedUnits) {
  settings_.bannerAdUnit = "  pub/banner\t";
  settings_.interstitialAdUnit = " pub/interstitial ";
  settings_.rewardedAdUnit = "pub/rewarded\n";
  AdManager& manager = Create([](AdManager& m) { m.bannerPozisyonu = AdPosition::TopLeft; });

  EXPECT_EQ(AdManager::instance, &manager);
  EXPECT_EQ(network_.initializations, 1);
  ASSERT_EQ(network_.banners.size(), 1u);
  EXPECT_EQ(network_.banners[0]->unit, "pub/banner");
  EXPECT_TRUE(network_.banners[0]->size.fullWidth) << "the full-width smart banner";
  EXPECT_EQ(network_.banners[0]->position, AdPosition::TopLeft);
  EXPECT_EQ(network_.banners[0]->loads.size(), 1u);
  EXPECT_FALSE(network_.banners[0]->visible) << "a loaded banner waits hidden for BannerGoster";
  ASSERT_EQ(network_.interstitials.size(), 1u);
  EXPECT_EQ(network_.interstitials[0]->unit, "pub/interstitial");
  EXPECT_EQ(network_.interstitials[0]->loads.size(), 1u);
  // One rewarded request by the creation, one by the first check, which runs at once.
  ASSERT_EQ(network_.rewarded.loads.size(), 2u);
  EXPECT_EQ(network_.rewarded.loads[0].unit, "pub/rewarded");
  EXPECT_EQ(manager.interstitialIstekTimeoutZamani, 10.0f);
  EXPECT_EQ(manager.rewardedVideoIstekTimeoutZamani, 30.0f);
}

TEST_F(AdManagerTest, TheInstanceStaysAcrossSceneLoadsAndALaterOneGoes) {
  SceneList list;
  list.scenes = {{"Menu", "menu"}, {"N1", "level1"}};
  engine_.SetSceneList(list);
  // The loader names the object after the scene file, which lets the checks below tell the manager
  // kept from "menu" from the one that came with "level1".
  engine_.SetSceneFileLoader([this](Engine&, const std::string& file) {
    Create({}, file);  // every scene holds an ad manager
    return true;
  });
  ASSERT_TRUE(engine_.LoadSceneNow(0));
  AdManager* first = AdManager::instance;
  ASSERT_NE(first, nullptr);
  engine_.LoadScene("N1");
  // LoadScene only asks for the load, unlike LoadSceneNow. The two frames give the load and then
  // the later manager's removal time to finish before the checks.
  engine_.Frame();
  engine_.Frame();
  EXPECT_EQ(AdManager::instance, first);
  EXPECT_EQ(engine_.FindObject("menu"), &first->GetObject()) << "kept through the load";
  ASSERT_NE(engine_.FindObject("level1"), nullptr);
  EXPECT_EQ(engine_.FindObject("level1")->GetComponent<AdManager>(), nullptr);
  EXPECT_EQ(network_.initializations, 1);
}

// One mode of the manager: the inputs a scene and the settings give, then the expected outcome.
// When usable is false, testUnits and sentDevice are not looked at.
struct ModeCase {
  const char* name;
  bool testMode;
  std::string device;  // as the scene sets it (trimmed on creation)
  bool productionIds;  // the settings name production units (else they are empty)
  bool childDirected;
  bool usable;             // all three formats load
  bool testUnits;          // ... with the network's test units
  std::string sentDevice;  // the request's test device ("" for none)
};

// AdManagerTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class AdManagerModeTest : public AdManagerTest, public ::testing::WithParamInterface<ModeCase> {};

// All three formats must agree on whether the mode is usable, on the kind of unit and on the
// request's contents, so a mode rule applied to one format only fails here.
TEST_P(AdManagerModeTest, UnitsAndRequestsFollowTheMode) {
  const ModeCase& c = GetParam();
  if (!c.productionIds) {
    settings_.bannerAdUnit.clear();
    settings_.interstitialAdUnit.clear();
    settings_.rewardedAdUnit.clear();
  }
  AdManager& manager = Create([&c](AdManager& m) {
    m.testModu = c.testMode;
    m.testDeviceID = c.device;
    m.cocuklaraYonelikReklamGoster = c.childDirected;
  });
  EXPECT_EQ(manager.BannerGosterebilirMi(), c.usable);
  EXPECT_EQ(manager.InterstitialGosterebilirMi(), c.usable);
  EXPECT_EQ(manager.RewardedVideoGosterebilirMi(), c.usable);
  // With no usable unit the show calls must leave no trace: no object, no load, no show and no
  // stored callback. The test returns here because the checks below index the first banner,
  // interstitial and rewarded load, which do not exist in this case.
  if (!c.usable) {
    EXPECT_TRUE(network_.banners.empty());
    EXPECT_TRUE(network_.interstitials.empty());
    EXPECT_TRUE(network_.rewarded.loads.empty());
    AdManager::BannerGoster();
    EXPECT_TRUE(network_.banners.empty()) << "an unusable banner is never made";
    AdManager::InsterstitialGoster();
    EXPECT_TRUE(network_.interstitials.empty());
    bool called = false;
    AdManager::RewardedReklamGoster([&called](const std::string&, double) { called = true; });
    EXPECT_FALSE(manager.odulDelegate) << "the callback of an unusable video is not kept";
    EXPECT_EQ(network_.rewarded.shows, 0);
    return;
  }
  ASSERT_EQ(network_.banners.size(), 1u);
  ASSERT_EQ(network_.interstitials.size(), 1u);
  ASSERT_FALSE(network_.rewarded.loads.empty());
  EXPECT_EQ(network_.banners[0]->unit,
            c.testUnits ? settings_.testBannerAdUnit : settings_.bannerAdUnit);
  EXPECT_EQ(network_.interstitials[0]->unit,
            c.testUnits ? settings_.testInterstitialAdUnit : settings_.interstitialAdUnit);
  EXPECT_EQ(network_.rewarded.loads[0].unit,
            c.testUnits ? settings_.testRewardedAdUnit : settings_.rewardedAdUnit);
  // The first request of each format is compared, since the three are made at creation from the
  // same mode.
  for (const AdRequest& request :
       {network_.banners[0]->loads.at(0), network_.interstitials[0]->loads.at(0),
        network_.rewarded.loads[0].request}) {
    if (c.sentDevice.empty()) {
      EXPECT_TRUE(request.testDevices.empty());
    } else {
      EXPECT_EQ(request.testDevices, std::vector<std::string>{c.sentDevice});
    }
    if (c.childDirected) {
      EXPECT_EQ(request.childDirected, std::optional<bool>(true));
    } else {
      EXPECT_FALSE(request.childDirected.has_value()) << "no tag at all when the flag is off";
    }
  }
}

// Test mode alone selects the test units, so it works without production ids. A test device in
// test mode selects the production units and is sent trimmed, "  device-7 " as "device-7"; with no
// production ids that leaves nothing to load. Outside test mode the device is ignored and
// production ids are required.
INSTANTIATE_TEST_SUITE_P(
    Modes, AdManagerModeTest,
    ::testing::Values(
        ModeCase{"Production", false, "", true, false, true, false, ""},
        ModeCase{"ProductionChildDirected", false, "", true, true, true, false, ""},
        ModeCase{"TestModeTestUnits", true, "", true, false, true, true, ""},
        ModeCase{"TestModeWithoutProductionIds", true, "", false, true, true, true, ""},
        ModeCase{"TestDeviceProductionUnits", true, "  device-7 ", true, false, true, false,
                 "device-7"},
        ModeCase{"TestDeviceWithoutProductionIds", true, "device-7", false, false, false, false,
                 ""},
        ModeCase{"NoIdsOutsideTestMode", false, "", false, false, false, false, ""},
        ModeCase{"DeviceIgnoredOutsideTestMode", false, "device-7", true, false, true, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The checks fall at 0, 15, 30 and 45 s. The count goes from 2 at creation to 3 at 15 s, stays at
// 3 at 30 s because a video is loaded, and reaches 4 at 45 s once it is not. With timeScale at 0,
// a check that counted game time would never come round again.
TEST_F(AdManagerTest, CheckRequestsTheRewardedVideoEvery15RealSecondsWhilePaused) {
  Create();
  engine_.GetTime().timeScale = 0.0f;  // the game is paused: real time goes on
  ASSERT_EQ(network_.rewarded.loads.size(), 2u);
  RunUntil(14.9);
  EXPECT_EQ(network_.rewarded.loads.size(), 2u);
  RunUntil(15.05);
  EXPECT_EQ(network_.rewarded.loads.size(), 3u);
  network_.rewarded.loaded = true;
  RunUntil(30.05);
  EXPECT_EQ(network_.rewarded.loads.size(), 3u) << "a loaded video is not asked for again";
  network_.rewarded.loaded = false;
  RunUntil(45.05);
  EXPECT_EQ(network_.rewarded.loads.size(), 4u);
  EXPECT_EQ(engine_.GetTime().time, 0.0) << "no game time passed";
}

// No frame runs between the show call and the check, so a loaded interstitial has to be shown
// inside the call itself, without a waiting routine and without a second request.
TEST_F(AdManagerTest, InterstitialShowsAtOnceWhenLoaded) {
  Create();
  network_.interstitials[0]->Load();
  EXPECT_TRUE(AdManager::InterstitialHazirMi());
  AdManager::InsterstitialGoster();
  EXPECT_EQ(network_.interstitials[0]->shows, 1);
  EXPECT_EQ(network_.interstitials.size(), 1u);
}

// Times of one show that finds no loaded interstitial. callAt counts from the creation at 0 s,
// when the first request is made, and loadsAfter counts from the show call.
struct ShowWaitCase {
  const char* name;
  double callAt;      // seconds after the request the show is asked for
  bool newRequest;    // the show asks again (the last request is 10 s old or more)
  double loadsAfter;  // seconds after the call the (current) interstitial loads
  bool shown;
};

class InterstitialShowWaitTest : public AdManagerTest,
                                 public ::testing::WithParamInterface<ShowWaitCase> {};

// A show at 5 s finds a request younger than 10 s and waits on it until 7.5 s: a load at 7.0 s is
// shown, one at 7.8 s is not. A show at 12 s replaces the old request and waits until 14.5 s, so a
// load at 13 s is in time and one at 15 s is too late.
TEST_P(InterstitialShowWaitTest, WaitsTwoAndAHalfRealSeconds) {
  const ShowWaitCase& c = GetParam();
  Create();
  engine_.GetTime().timeScale = 0.0f;
  RunUntil(c.callAt);
  AdManager::InsterstitialGoster();
  ASSERT_EQ(network_.interstitials.size(), c.newRequest ? 2u : 1u);
  if (c.newRequest) {
    EXPECT_TRUE(network_.interstitials[0]->destroyed);
  }
  RunUntil(c.callAt + c.loadsAfter);
  // The last interstitial is the one the manager holds, whether or not the show replaced the
  // first.
  network_.interstitials.back()->Load();
  // Four seconds after the call the wait is over in every case, so a late load has had its chance
  // to be shown wrongly.
  RunUntil(c.callAt + 4);
  EXPECT_EQ(network_.interstitials.back()->shows, c.shown ? 1 : 0);
  AdManager& manager = *AdManager::instance;
  EXPECT_EQ(manager.interstitialGosterRoutine, 0u) << "the routine has ended";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, InterstitialShowWaitTest,
    ::testing::Values(ShowWaitCase{"FiveSecondsAfterLoadsInTime", 5, false, 2.0, true},
                      ShowWaitCase{"FiveSecondsAfterLoadsTooLate", 5, false, 2.8, false},
                      ShowWaitCase{"TwelveSecondsAfterAsksAgain", 12, true, 1.0, true},
                      ShowWaitCase{"TwelveSecondsAfterTooLate", 12, true, 3.0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed load must cut the wait short: the show starts at 1 s and could last until 3.5 s, yet
// the routine is gone by 1.3 s.
TEST_F(AdManagerTest, InterstitialShowEndsWhenTheLoadFails) {
  Create();
  RunUntil(1);
  AdManager::InsterstitialGoster();
  AdManager& manager = *AdManager::instance;
  // A routine id of 0 means that none is running. Checking that one is waiting first gives the
  // zero after the failure its meaning.
  ASSERT_NE(manager.interstitialGosterRoutine, 0u);
  network_.interstitials[0]->FailLoad();
  EXPECT_FALSE(manager.interstitialReklam) << "a failed interstitial is dropped";
  RunUntil(1.3);
  EXPECT_EQ(manager.interstitialGosterRoutine, 0u);
  // The next show makes and loads a new one.
  AdManager::InsterstitialGoster();
  ASSERT_EQ(network_.interstitials.size(), 2u);
  EXPECT_EQ(network_.interstitials[1]->loads.size(), 1u);
}

// An interstitial serves for one show. Closing it destroys it and starts loading its successor at
// once, so the next show need not begin with a request.
TEST_F(AdManagerTest, ClosedInterstitialLogsAndLoadsANewOne) {
  Create();
  network_.interstitials[0]->Load();
  AdManager::InsterstitialGoster();
  network_.interstitials[0]->Close();
  EXPECT_EQ(log_.Count("InterstitialDelegate"), 1);
  ASSERT_EQ(network_.interstitials.size(), 2u);
  EXPECT_TRUE(network_.interstitials[0]->destroyed);
  EXPECT_EQ(network_.interstitials[1]->loads.size(), 1u);
}

// Unlike InsterstitialGoster, which at this age would keep the request and wait, the try call
// waits for nothing: it shows what is ready, or else drops the current interstitial and requests
// another whatever its age.
TEST_F(AdManagerTest, TryReplacesAnInterstitialStillLoadingAndShowsAReadyOne) {
  Create();
  RunUntil(1);  // well inside the 10 s of the first request
  AdManager::TryInsterstitialAd();
  EXPECT_EQ(log_.Count("Geçiş reklamı hazır değil."), 1);
  ASSERT_EQ(network_.interstitials.size(), 2u) << "a new request, deadline or not";
  EXPECT_TRUE(network_.interstitials[0]->destroyed);
  network_.interstitials[1]->Load();
  AdManager::TryInsterstitialAd();
  EXPECT_EQ(log_.Count("Geçiş Reklamı Gösterilecek."), 1);
  EXPECT_EQ(network_.interstitials[1]->shows, 1);
}

// A banner has no retry timer. The 20 s run passes the check at 15 s, which asks for the rewarded
// video and must leave the banner alone. Only the next show makes a new one, and hiding it
// afterwards keeps the object, so showing it again costs no load.
TEST_F(AdManagerTest, FailedBannerIsDroppedAndTheNextShowLoadsAndShowsANewOne) {
  Create();
  network_.banners[0]->FailLoad();
  AdManager& manager = *AdManager::instance;
  EXPECT_FALSE(manager.bannerReklam);
  EXPECT_TRUE(network_.banners[0]->destroyed);
  RunUntil(20);
  EXPECT_EQ(network_.banners.size(), 1u) << "no retry until the next show";
  AdManager::BannerGoster();
  ASSERT_EQ(network_.banners.size(), 2u);
  EXPECT_EQ(network_.banners[1]->loads.size(), 1u);
  EXPECT_TRUE(network_.banners[1]->visible);
  AdManager::BannerGizle();
  EXPECT_FALSE(network_.banners[1]->visible);
  AdManager::BannerGoster();
  EXPECT_EQ(network_.banners.size(), 2u) << "a hidden banner is shown again, not reloaded";
  EXPECT_TRUE(network_.banners[1]->visible);
}

// The show at 5 s may wait until 15 s. The video turns up at 13 s and is shown in the very next
// frame, so the routine has to look at it each frame, and on real time, as the game is paused
// here.
TEST_F(AdManagerTest, RewardedShowWaitsTenSecondsWithoutAskingAgainInsideThirty) {
  Create();
  engine_.GetTime().timeScale = 0.0f;
  RunUntil(5);
  std::vector<double> paid;
  AdManager::RewardedReklamGoster(
      [&paid](const std::string&, double amount) { paid.push_back(amount); });
  EXPECT_EQ(network_.rewarded.loads.size(), 2u) << "the last request is only 5 s old";
  RunUntil(13);
  network_.rewarded.loaded = true;
  engine_.Frame();
  EXPECT_EQ(network_.rewarded.shows, 1);
  network_.rewarded.OnAdRewarded.Raise(AdReward{"coins", 50});
  EXPECT_EQ(paid, std::vector<double>{50});
}

TEST_F(AdManagerTest, RewardedShowGivesUpAfterTenSecondsAndKeepsTheCallback) {
  Create();
  RunUntil(31);
  std::vector<double> paid;
  AdManager::RewardedReklamGoster(
      [&paid](const std::string&, double amount) { paid.push_back(amount); });
  EXPECT_EQ(network_.rewarded.loads.size(), 4u)
      << "creation, the checks at 0 and 30 s and this show's own request (31 s after)";
  // The wait that began at 31 s ends at 41 s, so the video loaded at 41.5 s comes too late to be
  // shown by it.
  RunUntil(41.5);
  network_.rewarded.loaded = true;
  RunUntil(42);
  EXPECT_EQ(network_.rewarded.shows, 0) << "it gave up at 10 s";
  EXPECT_EQ(AdManager::instance->rewardedVideoGosterRoutine, 0u);
  // Giving up ends the wait but leaves the callback stored, so a reward raised later still reaches
  // it.
  network_.rewarded.OnAdRewarded.Raise(AdReward{"coins", 10});
  EXPECT_EQ(paid, std::vector<double>{10}) << "the stored callback gets the next reward";
}

// There is room for one callback: the second show replaces the first one's, and the first reward
// uses it up, so the second reward finds none. The expected list therefore has a single entry,
// although two callbacks were given and three rewards raised.
TEST_F(AdManagerTest, RewardGoesOnceToTheLatestCallback) {
  Create();
  network_.rewarded.loaded = false;
  std::vector<std::string> calls;
  network_.rewarded.OnAdRewarded.Raise(AdReward{"coins", 5});  // no callback: nothing happens
  AdManager::RewardedReklamGoster(
      [&calls](const std::string&, double) { calls.push_back("first"); });
  AdManager::RewardedReklamGoster([&calls](const std::string& type, double amount) {
    calls.push_back("second " + type + " " + std::to_string(static_cast<int>(amount)));
  });
  network_.rewarded.OnAdRewarded.Raise(AdReward{"coins", 50});
  network_.rewarded.OnAdRewarded.Raise(AdReward{"coins", 50});
  EXPECT_EQ(calls, std::vector<std::string>{"second coins 50"});
  // The rewarded video is one shared object, so adding handlers with each load would pay one
  // reward several times.
  EXPECT_EQ(network_.rewarded.OnAdRewarded.Count(), 1u)
      << "the handlers are on the shared video once however often it loads";
}

// The first reward calls the outer callback, which stores the inner one while it is still running;
// the second reward calls the inner one. The manager must empty its stored callback before calling
// it, because clearing it afterwards would wipe out the new one and leave second at 0.
TEST_F(AdManagerTest, CallbackAskingForTheNextVideoKeepsItsNewCallback) {
  Create();
  int second = 0;
  AdManager::RewardedReklamGoster([&second](const std::string&, double) {
    // The inner callback outlives the outer one. It refers to the test's own counter, so it stays
    // valid after the outer one is gone.
    AdManager::RewardedReklamGoster([&second](const std::string&, double) { ++second; });
  });
  network_.rewarded.OnAdRewarded.Raise(AdReward{"coins", 1});
  network_.rewarded.OnAdRewarded.Raise(AdReward{"coins", 1});
  EXPECT_EQ(second, 1);
}

// An empty callback is accepted, and a loaded video is shown at once. The count is taken after the
// show, so the one extra load can only come from the close.
TEST_F(AdManagerTest, ClosedVideoRequestsTheNext) {
  Create();
  network_.rewarded.loaded = true;
  AdManager::RewardedReklamGoster({});
  EXPECT_EQ(network_.rewarded.shows, 1);
  const std::size_t before = network_.rewarded.loads.size();
  network_.rewarded.OnAdClosed.Raise();
  EXPECT_EQ(network_.rewarded.loads.size(), before + 1);
}

// The later manager leaves the instance alone, but its first check still runs and adds one load
// through it. By 15.05 s the instance's own check adds one more; a second check still going would
// make the total before + 3.
TEST_F(AdManagerTest, SecondAdManagerRemovesItselfAfterOneCheck) {
  AdManager& first = Create();
  const std::size_t before = network_.rewarded.loads.size();
  AdManager& second = Create({}, "LaterScene");
  // The object is taken now because the component is freed in the next frame, after which second
  // must not be touched.
  SceneObject& secondObject = second.GetObject();
  EXPECT_EQ(AdManager::instance, &first);
  EXPECT_EQ(network_.rewarded.loads.size(), before + 1)
      << "its one check asks through the single instance";
  EXPECT_EQ(network_.banners.size(), 1u) << "it loads nothing of its own";
  EXPECT_EQ(network_.initializations, 1);
  engine_.Frame();
  EXPECT_EQ(secondObject.GetComponent<AdManager>(), nullptr) << "the component went";
  EXPECT_FALSE(secondObject.IsBeingDestroyed()) << "its object stays";
  RunUntil(15.05);
  EXPECT_EQ(network_.rewarded.loads.size(), before + 2) << "only the instance's check goes on";
}

// The static calls can come from scenes that hold no ad manager, so each must return quietly: no
// network use, a false answer to the ready questions, and no call of the given callback. The first
// check also relies on managers of earlier tests having cleared the static instance.
TEST_F(AdManagerTest, WithoutAnInstanceEverythingIsQuiet) {
  EXPECT_EQ(AdManager::instance, nullptr);
  AdManager::BannerReklamAl();
  AdManager::BannerGoster();
  AdManager::BannerGizle();
  AdManager::InterstitialReklamAl();
  AdManager::InsterstitialGoster();
  AdManager::RewardedReklamAl();
  AdManager::TryInsterstitialAd();
  AdManager::RewardedReklamGoster([](const std::string&, double) { FAIL(); });
  EXPECT_FALSE(AdManager::InterstitialHazirMi());
  EXPECT_FALSE(AdManager::RewardedReklamHazirMi());
  EXPECT_TRUE(network_.banners.empty());
  EXPECT_TRUE(network_.interstitials.empty());
  EXPECT_TRUE(network_.rewarded.loads.empty());
}

// The rewarded video belongs to the network and outlives the manager, so handlers left on it would
// call into freed memory at the next reward. The frame is needed because Destroy only marks the
// object.
TEST_F(AdManagerTest, DestroyedInstanceLeavesNoneAndNoHandlers) {
  AdManager& manager = Create();
  engine_.Destroy(manager.GetObject());
  engine_.Frame();
  EXPECT_EQ(AdManager::instance, nullptr);
  EXPECT_EQ(network_.rewarded.OnAdRewarded.Count(), 0u);
  EXPECT_EQ(network_.rewarded.OnAdClosed.Count(), 0u);
}

// Counts the rewards it receives, beyond its own life.
int receivedRewards = 0;
// The count is kept outside the component so that it can still be read after the component is
// freed.
struct Receiver : Component {
  void Paid(const std::string&, double) { ++receivedRewards; }
};

// The first round shows that OdulOf does reach a living component. In the second the component is
// freed between the show and the reward, so the callback has to notice this itself; the manager
// still treats the reward as delivered and empties its store.
TEST_F(AdManagerTest, CallbackOfAGoneComponentIsNotCalled) {
  Create();
  receivedRewards = 0;
  SceneObject& object = engine_.CreateObject("Receiver");
  Receiver* receiver = object.AddComponent<Receiver>();
  AdManager::RewardedReklamGoster(OdulOf(*receiver, &Receiver::Paid));
  network_.rewarded.OnAdRewarded.Raise(AdReward{"coins", 50});
  EXPECT_EQ(receivedRewards, 1);
  AdManager::RewardedReklamGoster(OdulOf(*receiver, &Receiver::Paid));
  engine_.Destroy(object);
  engine_.Frame();
  network_.rewarded.OnAdRewarded.Raise(AdReward{"coins", 50});  // its scene is gone
  EXPECT_EQ(receivedRewards, 1);
  EXPECT_FALSE(AdManager::instance->odulDelegate) << "the callback was used up all the same";
}

// The null network (offline runs): every load fails at once, inside the call.
TEST(AdManagerOfflineTest, NullNetworkFailsEveryLoadAtOnce) {
  // This engine gets no services, so it works with the null network, and the kinds are registered
  // here because the fixture is not used. Awake runs inside AddComponent, as no build batch is
  // open.
  RegisterAdsKinds();
  Engine engine(EngineSettings{kFrame});
  SceneObject& object = engine.CreateObject("Ads");
  AdManager& manager = *object.AddComponent<AdManager>();
  EXPECT_EQ(AdManager::instance, &manager);
  EXPECT_FALSE(manager.bannerReklam) << "the banner failed and was dropped";
  EXPECT_FALSE(manager.interstitialReklam);
  AdManager::BannerGoster();
  EXPECT_FALSE(manager.bannerReklam);
  // The load fails during the request itself, so the show must look again after asking and start
  // no routine for an interstitial that is already dropped.
  AdManager::InsterstitialGoster();
  EXPECT_EQ(manager.interstitialGosterRoutine, 0u) << "nothing to wait for";
  EXPECT_FALSE(AdManager::RewardedReklamHazirMi());
  // 200 frames of 0.1 s make 20 s, enough to run the check at 15 s against a network where its
  // request fails at once.
  for (int i = 0; i < 200; ++i)
    engine.Frame();
  EXPECT_EQ(AdManager::instance, &manager);
}

}  // namespace
}  // namespace lapdash::testing
