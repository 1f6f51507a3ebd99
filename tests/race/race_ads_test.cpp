// The race end with a live AdManager on an advert network the test drives: the interstitial is
// tried at every end, and after a loss the rewarded video is offered in the stage strip's place
// and, once it has paid, gives back the wins the loss took.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "../ads/fake_ad_network.h"
#include "menu/progress.h"
#include "race/canvas_script.h"
#include "race_fixture.h"
#include "support/log_lines.h"

namespace lapdash::testing {
namespace {

// The network outlives the engine, as the start-up's does.
struct FakeAds {
  FakeAdNetwork network;
  ServiceSettings settings = ResolveServiceSettings({}, "");
};

enum class End { Won, Lost, Lapping };

class RaceAds : public FakeAds, public RaceTest {
 protected:
  RaceAds() {
    Services services = Services::Null();
    services.ads = &network;
    services.settings = &settings;
    engine.SetServices(services);
  }

  // A two-runner race at totalLap 0 on one checkpoint, with `wins` on the frontier level, run
  // by crossings to the given end.
  void Race(int wins, End end, const std::function<void()>& beforeTheEnd = {}) {
    RaceSetup setup;
    setup.runners = {"Ada", "Bo"};
    setup.checkPoints = 1;
    setup.totalLap = 0;
    setup.adManager = true;
    Build(setup);
    progress::SetCurrentLevel(&prefs, 1);
    progress::SetPlayedCurrentLevel(&prefs, wins);
    if (beforeTheEnd) beforeTheEnd();
    switch (end) {
      case End::Won:  // Ada laps first and again before Bo: Bo, behind place 0, is out.
        Cross("Ada", 0);
        Cross("Bo", 0);
        Cross("Ada", 0);
        break;
      case End::Lost:  // Bo laps twice first: Ada, the player, is out.
        Cross("Bo", 0);
        Cross("Ada", 0);
        Finish("Bo");
        Cross("Bo", 0);
        break;
      case End::Lapping:
        Cross("Ada", 0);
        ranks->PlayerCompletedLaps();
        break;
    }
    engine.Frame();
  }

  FakeAdRecord& Interstitial() { return *network.interstitials.at(0); }

  LogLines log;
};

// Each end, with the interstitial the ad manager made at creation loaded or still loading (a
// load still within its deadline is not asked for again: the ad manager's own tests show that).
class RaceAdsAtEveryEnd : public RaceAds,
                          public ::testing::WithParamInterface<std::tuple<End, bool>> {};

TEST_P(RaceAdsAtEveryEnd, TheInterstitialIsTried) {
  const End end = std::get<0>(GetParam());
  const bool loaded = std::get<1>(GetParam());
  Race(0, end, [&] {
    if (loaded) Interstitial().Load();
  });
  ASSERT_TRUE(RaceEnded());
  for (int i = 0; i < 3; ++i)
    engine.Frame();
  EXPECT_EQ(Interstitial().shows, loaded ? 1 : 0);
  EXPECT_EQ(log.Count("Geçiş reklamı hazır değil."), loaded ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, RaceAdsAtEveryEnd,
                         ::testing::Combine(::testing::Values(End::Won, End::Lost, End::Lapping),
                                            ::testing::Bool()));

TEST_F(RaceAds, ALossAfterWinsOffersTheVideoThatGivesThemBack) {
  // The ad manager asks for a video at creation; it has come by the end.
  Race(2, End::Lost, [&] { network.rewarded.loaded = true; });
  ASSERT_TRUE(RaceEnded());
  EXPECT_EQ(progress::PlayedCurrentLevel(&prefs), 0) << "the loss took the wins";
  EXPECT_TRUE(Visible("Offer"));
  for (const char* stage : {"1", "2", "3", "Transition1", "Transition2"})
    EXPECT_FALSE(Visible(stage)) << stage << ": the offer takes the strip's place";
  EXPECT_FALSE(Visible("Next"));

  CanvasScript::instance->HandleRewardedAd();
  EXPECT_EQ(network.rewarded.shows, 1);
  network.rewarded.OnAdRewarded.Raise(AdReward{"coins", 1});
  network.rewarded.OnAdClosed.Raise();
  engine.Frame();
  EXPECT_EQ(progress::PlayedCurrentLevel(&prefs), 2) << "the video gave the wins back";
  EXPECT_TRUE(Visible("Continue"));
  EXPECT_FALSE(Visible("Offer"));
  EXPECT_TRUE(Visible("Next"));
}

TEST_F(RaceAds, NoOfferWithoutWins) {
  Race(0, End::Lost, [&] { network.rewarded.loaded = true; });
  ASSERT_TRUE(RaceEnded());
  EXPECT_FALSE(Visible("Offer"));
  EXPECT_TRUE(Visible("1")) << "the strip stays";
}

TEST_F(RaceAds, NoOfferWithoutAVideo) {
  Race(1, End::Lost);
  ASSERT_TRUE(RaceEnded());
  EXPECT_FALSE(Visible("Offer"));
  EXPECT_TRUE(Visible("1"));
  EXPECT_EQ(network.rewarded.shows, 0);
}

TEST_F(RaceAds, AWinShowsNoOffer) {
  Race(1, End::Won, [&] { network.rewarded.loaded = true; });
  ASSERT_TRUE(RaceEnded());
  EXPECT_EQ(progress::PlayedCurrentLevel(&prefs), 2);
  EXPECT_FALSE(Visible("Offer"));
}

}  // namespace
}  // namespace lapdash::testing
