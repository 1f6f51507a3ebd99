// The adverts as a player sees them, in real frames (Xvfb and Mesa's software rasterizer): the
// banner strip at each of its seven positions, the interstitial over the whole window, and the
// rewarded video's frame of the moment, each checked against the creative's own pixels where it
// belongs (and not where it does not). The pictures come from the real advert server.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "ads/ad_manager.h"
#include "platform/adnet/house_ad_network.h"
#include "platform/core/engine.h"
#include "platform/net/curl_http_client.h"
#include "platform/render/gl/render_host.h"
#include "platform/res/image_file.h"
#include "platform/ui/ui_register.h"
#include "platform/ui/ui_system.h"
#include "render/xvfb_display.h"
#include "server/support/server_process.h"
#include "support/temp_folder.h"

namespace lapdash::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 270;
constexpr int kHeight = 480;
constexpr double kTick = 0.001;  // seconds of real time per frame (see house_network_test.cpp)

// A rectangle of the window, pixels.
struct Box {
  float x0, y0, x1, y1;
};

Image ReadCreative(const std::string& name) {
  Image image;
  std::string error;
  EXPECT_TRUE(ReadPngFile(LAPDASH_SOURCE_DIR "/assets/ads/" + name, image, error)) << error;
  return image;
}

// The share of a grid of points of box whose colour in the frame is within 0.15 of the
// creative's pixel at the same place of the creative's part from (sx0, sy0) to (sx1, sy1)
// (fractions of the creative) stretched over box.
double Match(const Image& frame, const Box& box, const Image& creative, float sx0 = 0,
             float sy0 = 0, float sx1 = 1, float sy1 = 1) {
  int good = 0, total = 0;
  for (int j = 0; j < 12; ++j) {
    for (int i = 0; i < 24; ++i) {
      const float fx = (i + 0.5f) / 24, fy = (j + 0.5f) / 12;
      const int x = static_cast<int>(box.x0 + fx * (box.x1 - box.x0));
      const int y = static_cast<int>(box.y0 + fy * (box.y1 - box.y0));
      const int u = static_cast<int>((sx0 + fx * (sx1 - sx0)) * creative.width);
      const int v = static_cast<int>((sy0 + fy * (sy1 - sy0)) * creative.height);
      if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) continue;
      const std::uint8_t* a = &frame.rgba[static_cast<std::size_t>((y * frame.width + x) * 4)];
      const std::uint8_t* b =
          &creative.rgba[static_cast<std::size_t>((v * creative.width + u) * 4)];
      bool near = true;
      for (int c = 0; c < 3; ++c)
        near = near && std::abs(a[c] - b[c]) <= 38;
      good += near ? 1 : 0;
      ++total;
    }
  }
  return total ? static_cast<double>(good) / total : 0;
}

// The full-screen adverts below the label and close control (the window has the pictures'
// shape, so they fill it).
constexpr Box kBelowLabel{0, 60, kWidth, kHeight};
constexpr float kBelowShare = 60.0f / kHeight;

class AdShotTest : public ::testing::Test {
 protected:
  AdShotTest() : folder_("adshot") {
    RegisterAdsKinds();
    RegisterUiKinds();
  }
  ~AdShotTest() override {
    host_.reset();
    engine_.reset();
    http_.reset();
  }
  void Start(AdPosition position = AdPosition::Bottom) {
    std::string error;
    server_ = ServerProcess::Start(folder_.Path() / "server", {}, error);
    ASSERT_TRUE(server_) << error;
    settings_ = ResolveServiceSettings({}, server_->Url());
    engine_ = std::make_unique<Engine>(EngineSettings{kTick});
    http_ = std::make_unique<CurlHttpClient>(engine_->MainThreadShared());
    network_ = &HouseAdNetwork::Of(*engine_);
    Services services = Services::Null();
    services.http = http_.get();
    services.ads = network_;
    services.settings = &settings_;
    engine_->SetServices(services);
    WindowSettings window;
    window.width = kWidth;
    window.height = kHeight;
    host_ = RenderHost::Open(*engine_, window, true, {}, error);
    ASSERT_TRUE(host_) << error;
    engine_->BeginBuildBatch();
    AdManager* manager = engine_->CreateObject("Ads").AddComponent<AdManager>();
    manager->testModu = true;
    manager->bannerPozisyonu = position;
    engine_->EndBuildBatch();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    const AdOverlay& fields = *network_->OverlayObject()->GetComponent<AdOverlay>();
    while (!(fields.bannerLoaded && fields.interstitialLoaded && fields.rewardedLoaded)) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << fields.lastFailure;
      engine_->Frame();
      std::this_thread::sleep_for(1ms);
    }
  }
  // Runs the clock ahead, then draws one frame and reads it.
  const Image& Shot(double seconds = 0) {
    const double until = engine_->GetTime().realtimeSinceStartup + seconds;
    while (engine_->GetTime().realtimeSinceStartup < until)
      engine_->Frame();
    host_->Frame();
    host_->Frame();
    EXPECT_TRUE(host_->ReadFrame(picture_));
    if (const char* dir = std::getenv("LAPDASH_TEST_PICTURES"); dir && *dir) {
      std::string error;
      WritePngFile(std::string(dir) + "/" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png",
                   picture_, error);
    }
    return picture_;
  }

  TempFolder folder_;
  std::unique_ptr<ServerProcess> server_;
  ServiceSettings settings_;
  std::unique_ptr<CurlHttpClient> http_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<RenderHost> host_;
  HouseAdNetwork* network_ = nullptr;
  Image picture_;
};

struct BannerCase {
  const char* name;
  AdPosition position;
  const char* creative;  // the size the strip shows
  float y;               // the strip's place: 0 top, 0.5 centre, 1 bottom
  float x;               // the picture's side: 0 left, 0.5 centre, 1 right
};

class BannerShotTest : public AdShotTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(BannerShotTest, TheStripShowsItsPictureAtItsPlace) {
  const BannerCase& c = GetParam();
  Start(c.position);
  AdManager::BannerGoster();
  const Image& frame = Shot(0.05);
  const Image creative = ReadCreative(c.creative);
  // The strip: the window's width, the height of the 728x90 shape (at most 12% of the window).
  const float strip = std::min(kWidth * 90.0f / 728.0f, kHeight * 0.12f);
  const float width = std::min(static_cast<float>(kWidth),
                               strip * static_cast<float>(creative.width) / creative.height);
  const float top = c.y * (kHeight - strip);
  const float left = c.x * (kWidth - width);
  const Box where{left, top, left + width, top + strip};
  EXPECT_GE(Match(frame, where, creative), 0.8);
  const float elsewhere = c.y < 0.75f ? kHeight - strip : 0;
  EXPECT_LT(Match(frame, Box{left, elsewhere, left + width, elsewhere + strip}, creative), 0.5)
      << "nothing of it at the opposite edge";
}

INSTANTIATE_TEST_SUITE_P(
    Positions, BannerShotTest,
    ::testing::Values(
        BannerCase{"Top", AdPosition::Top, "test-banner-728x90.png", 0, 0.5f},
        BannerCase{"Bottom", AdPosition::Bottom, "test-banner-728x90.png", 1, 0.5f},
        BannerCase{"TopLeft", AdPosition::TopLeft, "test-banner-320x50.png", 0, 0},
        BannerCase{"TopRight", AdPosition::TopRight, "test-banner-320x50.png", 0, 1},
        BannerCase{"BottomLeft", AdPosition::BottomLeft, "test-banner-320x50.png", 1, 0},
        BannerCase{"BottomRight", AdPosition::BottomRight, "test-banner-320x50.png", 1, 1},
        BannerCase{"Center", AdPosition::Center, "test-banner-728x90.png", 0.5f, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdShotTest, InterstitialCoversTheWindow) {
  Start();
  AdManager::InsterstitialGoster();
  const Image& frame = Shot(0.05);
  const Image creative = ReadCreative("test-interstitial-1080x1920.png");
  // The window has the picture's shape: it fills it (below the label's corner).
  EXPECT_GE(Match(frame, kBelowLabel, creative, 0, kBelowShare, 1, 1), 0.8);
  EXPECT_FALSE(network_->CloseShown());
}

TEST_F(AdShotTest, RewardedVideoShowsTheFrameOfTheMomentAndItsCloseControl) {
  Start();
  AdManager::RewardedReklamGoster({});
  const Image first = ReadCreative("test-rewarded-1.png");
  const Image second = ReadCreative("test-rewarded-2.png");
  const Image& early = Shot(1);
  EXPECT_GE(Match(early, kBelowLabel, first, 0, kBelowShare, 1, 1), 0.8);
  const Image& later = Shot(4);  // 5 s in: the second of the four 3.75 s frames
  EXPECT_GE(Match(later, kBelowLabel, second, 0, kBelowShare, 1, 1), 0.8);
  EXPECT_GT(Match(later, kBelowLabel, second, 0, kBelowShare, 1, 1),
            Match(later, kBelowLabel, first, 0, kBelowShare, 1, 1));
  // The close control's dark square in the top-right corner (120 reference pixels, 24 in).
  const float scale = std::sqrt((kWidth / 1080.0f) * (kHeight / 1920.0f));
  const int cx = static_cast<int>(kWidth - (24 + 60) * scale);
  const int cy = static_cast<int>((24 + 20) * scale);
  const std::uint8_t* p = &later.rgba[static_cast<std::size_t>((cy * later.width + cx) * 4)];
  EXPECT_LT(p[0] + p[1] + p[2], 3 * 70) << "dark close control";
}

}  // namespace
}  // namespace lapdash::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new lapdash::testing::XvfbDisplay);
  return RUN_ALL_TESTS();
}
