// The serving modes the game's time-outs are tested with (--ads fail|nofill|slow), and the start
// of the advert server: a bad units file or missing pictures stop it with one line and lose
// nothing, and a picture the operator replaced is kept.
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "ads_client.h"

namespace lapdash::server::ads {
namespace {

using lapdash::testing::ServerProcess;
using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(AdModes, FailAndNoFillAnswerEveryRequestSoAndLeavePicturesAlone) {
  struct Case {
    std::string mode;
    int status;
    bool hasFill;
  };
  for (const Case& c : {Case{"fail", 503, false}, Case{"nofill", 200, true}}) {
    SCOPED_TRACE(c.mode);
    lapdash::testing::TempFolder folder("ads-mode");
    std::string error;
    auto server = ServerProcess::Start(folder.Path(), {"--ads", c.mode}, error);
    ASSERT_TRUE(server) << error;
    httplib::Client client(server->Host(), server->Port());
    for (const char* unit : {kProductionBanner, kTestBanner}) {
      const Answer answer = Ask(client, AdQuery("banner", unit));
      EXPECT_EQ(answer.status, c.status) << answer.body;
      ASSERT_TRUE(answer.json.is_object()) << answer.body;
      EXPECT_EQ(answer.json.contains("fill"), c.hasFill);
      if (c.hasFill) {
        EXPECT_EQ(answer.json.at("fill"), false);
      }
    }
    // Bad requests are still told what is wrong; the pictures are still served.
    EXPECT_EQ(Ask(client, "/ads/v1/ad?format=banner").status, 400);
    EXPECT_EQ(Ask(client, "/ads/v1/creatives/banner-320x50.png").status, 200);
  }
}

TEST(AdModes, SlowAnswersNormallyAfterTheDelay) {
  lapdash::testing::TempFolder folder("ads-slow");
  std::string error;
  auto server = ServerProcess::Start(folder.Path(), {"--ads", "slow", "--ads-delay", "0.3"}, error);
  ASSERT_TRUE(server) << error;
  httplib::Client client(server->Host(), server->Port());
  const auto start = Clock::now();
  const Answer answer = Ask(client, AdQuery("interstitial", kProductionInterstitial));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.json.at("fill"), true) << answer.body;
  EXPECT_GE(seconds, 0.3);
  EXPECT_LT(seconds, 10.0);
  // The other routes do not wait.
  const auto again = Clock::now();
  EXPECT_EQ(Ask(client, "/api/ip.txt").status, 200);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - again).count(), 0.25);
}

TEST(AdModes, StoppingDoesNotWaitForASlowAnswer) {
  lapdash::testing::TempFolder folder("ads-slow-stop");
  std::string error;
  auto server = ServerProcess::Start(folder.Path(), {"--ads", "slow", "--ads-delay", "60"}, error);
  ASSERT_TRUE(server) << error;
  auto pending = std::async(std::launch::async, [&server] {
    httplib::Client client(server->Host(), server->Port());
    client.set_read_timeout(90, 0);
    return Ask(client, AdQuery("banner", kProductionBanner));
  });
  // The request is in, waiting out its delay.
  ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  const auto start = Clock::now();
  EXPECT_EQ(server->Stop(), 0);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 10.0);
  const Answer answer = pending.get();
  EXPECT_TRUE(answer.status == 503 || answer.status == 0) << answer.status;
  EXPECT_TRUE(server->WaitForLine("not answered (the server is stopping)", 1));
}

TEST(AdModes, ABadUnitsFileStopsTheStartWithOneLineAndStaysAsItWas) {
  const std::vector<std::string> texts = {
      "{ \"units\": [",
      R"({"units": [{"id": "u", "format": "banner", "creatives": ["gone"]}], "creatives": []})",
      R"({"units": [], "creatives": [{"id": "c", "format": "banner", "child_safe": true,
          "images": [{"file": "not-there.png", "width": 1, "height": 1}]}]})",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    lapdash::testing::TempFolder folder("ads-bad-units");
    std::filesystem::create_directories(folder.Path() / "ads");
    const auto file = folder.Path() / "ads" / "units.json";
    std::ofstream(file) << text;
    std::string error;
    auto server = ServerProcess::Start(folder.Path(), {}, error);
    EXPECT_FALSE(server);
    EXPECT_NE(error.find("lapdash-server: " + file.string() + ": "), std::string::npos) << error;
    EXPECT_NE(error.find("the file is kept as it is"), std::string::npos) << error;
    EXPECT_EQ(ReadAll(file), text);
  }
}

TEST(AdModes, PicturesAreCopiedOnlyWhenMissingAndTheirAbsenceStopsTheStart) {
  lapdash::testing::TempFolder folder("ads-assets");
  // No shipped pictures to copy into an empty data folder: the test creatives cannot be served.
  std::string error;
  auto server = ServerProcess::Start(folder.Path(), {"--ad-assets", "/nonexistent-assets"}, error);
  EXPECT_FALSE(server);
  EXPECT_NE(error.find("test-banner-320x50.png: missing, and /nonexistent-assets has none"),
            std::string::npos)
      << error;

  // A picture the operator put in place stays; the missing ones come from the shipped set.
  const auto creatives = folder.Path() / "ads" / "creatives";
  std::filesystem::create_directories(creatives);
  std::ofstream(creatives / "banner-728x90.png", std::ios::binary) << "operator's own";
  server = ServerProcess::Start(folder.Path(), {}, error);
  ASSERT_TRUE(server) << error;
  EXPECT_EQ(ReadAll(creatives / "banner-728x90.png"), "operator's own");
  EXPECT_TRUE(std::filesystem::exists(creatives / "test-rewarded-4.png"));
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "ads" / "units.json"));
  server->Stop();

  // Once the data folder has them, the shipped set is no longer needed.
  server = ServerProcess::Start(folder.Path(), {"--ad-assets", "/nonexistent-assets"}, error);
  ASSERT_TRUE(server) << error;
  httplib::Client client(server->Host(), server->Port());
  EXPECT_EQ(Ask(client, AdQuery("banner", kTestBanner)).json.at("fill"), true);
}

}  // namespace
}  // namespace lapdash::server::ads
