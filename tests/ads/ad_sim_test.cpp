// `lapdash sim` reaching the advert state through --watch: online, the house network's overlay
// fields and the ad manager's fields follow the loads of a real advert server (frames paced to
// the wall clock); offline there is no overlay, and every load has failed at once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/sim_options.h"
#include "app/sim_run.h"
#include "server/support/server_process.h"
#include "support/temp_folder.h"

namespace lapdash::testing {
namespace {

const std::string kAdsScene = LAPDASH_SOURCE_DIR "/assets/scenes/dev/ads.json";

// The watched values of the trace's last frame.
nlohmann::json LastWatch(const std::string& trace) {
  std::istringstream lines(trace);
  std::string line, last;
  while (std::getline(lines, line)) {
    if (line.find("\"watch\"") != std::string::npos) last = line;
  }
  return last.empty() ? nlohmann::json() : nlohmann::json::parse(last)["watch"];
}

TEST(AdSimTest, OnlineRunWatchesTheAdvertsLoad) {
  TempFolder folder("adsim");
  std::string error;
  auto server = ServerProcess::Start(folder.Path() / "server", {}, error);
  ASSERT_TRUE(server) << error;
  SimOptions options;
  options.scene = kAdsScene;
  options.seconds = 1.5;
  options.dt = 0.05;
  options.realtime = true;
  options.online.backend = BackendChoice{BackendMode::Remote, server->Url()};
  options.watches = {"AdOverlay.AdOverlay.bannerLoaded", "AdOverlay.AdOverlay.bannerShown",
                     "AdOverlay.AdOverlay.rewardedLoaded", "Ads.AdManager.testModu",
                     "Ads.AdManager.bannerPozisyonu"};
  std::ostringstream out, err;
  ASSERT_EQ(RunSim(options, out, err), 0) << err.str();
  const nlohmann::json watch = LastWatch(out.str());
  EXPECT_EQ(watch["AdOverlay.AdOverlay.bannerLoaded"], true) << out.str().substr(0, 400);
  EXPECT_EQ(watch["AdOverlay.AdOverlay.bannerShown"], true) << "the sample shows it at 1 s";
  EXPECT_EQ(watch["AdOverlay.AdOverlay.rewardedLoaded"], true);
  EXPECT_EQ(watch["Ads.AdManager.testModu"], true);
  EXPECT_EQ(watch["Ads.AdManager.bannerPozisyonu"], "Bottom");
}

TEST(AdSimTest, OfflineRunHasNoOverlayToWatch) {
  SimOptions options;
  options.scene = kAdsScene;
  options.seconds = 0.5;
  options.watches = {"AdOverlay.AdOverlay.showing"};
  std::ostringstream out, err;
  EXPECT_EQ(RunSim(options, out, err), 2);
  EXPECT_NE(err.str().find("AdOverlay"), std::string::npos) << err.str();
  options.watches = {"Ads.AdManager.rewardedVideoIstekTimeoutZamani"};
  std::ostringstream out2, err2;
  ASSERT_EQ(RunSim(options, out2, err2), 0) << err2.str();
  EXPECT_EQ(LastWatch(out2.str())["Ads.AdManager.rewardedVideoIstekTimeoutZamani"], 30.0)
      << "the request stands, although it failed at once";
}

}  // namespace
}  // namespace lapdash::testing
