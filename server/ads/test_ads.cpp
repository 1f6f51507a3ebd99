/*
 * Holds the built-in test adverts: it recognises the test unit ids, gives the format each serves,
 * and returns that format's creative from a set built on first use.
 */
#include "server/ads/test_ads.h"

#include <array>

namespace lapdash::server::ads {

namespace {

CreativeImage Portrait(const char* file) {
  return {file, 1080, 1920};
}

std::array<Creative, 3> MakeTestCreatives() {
  Creative banner;
  banner.id = "test-banner";
  banner.format = AdFormat::Banner;
  banner.images = {{"test-banner-320x50.png", 320, 50}, {"test-banner-728x90.png", 728, 90}};
  Creative interstitial;
  interstitial.id = "test-interstitial";
  interstitial.format = AdFormat::Interstitial;
  interstitial.images = {Portrait("test-interstitial-1080x1920.png")};
  Creative rewarded;
  rewarded.id = "test-rewarded";
  rewarded.format = AdFormat::Rewarded;
  // The still picture is the same file as the last of the four frames.
  rewarded.images = {Portrait("test-rewarded-4.png")};
  rewarded.frames = {Portrait("test-rewarded-1.png"), Portrait("test-rewarded-2.png"),
                     Portrait("test-rewarded-3.png"), Portrait("test-rewarded-4.png")};
  rewarded.durationSeconds = 15;
  rewarded.rewardType = "coins";
  rewarded.rewardAmount = 10;
  // The order must follow AdFormat's values, since TestCreative uses the format as an index:
  // Rewarded is 2 and finds the third entry.
  std::array<Creative, 3> all = {banner, interstitial, rewarded};
  for (auto& creative : all) {
    // Without this the picker would answer child-directed test requests with no fill.
    creative.childSafe = true;
    creative.test = true;
  }
  return all;
}

}  // namespace

bool IsTestUnit(std::string_view id) {
  return id == kTestBannerUnit || id == kTestInterstitialUnit || id == kTestRewardedUnit;
}

// An id that is neither the banner nor the interstitial unit falls through to Rewarded, so callers
// check IsTestUnit first, as the picker does.
AdFormat TestUnitFormat(std::string_view id) {
  return id == kTestBannerUnit         ? AdFormat::Banner
         : id == kTestInterstitialUnit ? AdFormat::Interstitial
                                       : AdFormat::Rewarded;
}

const Creative& TestCreative(AdFormat format) {
  // Built once, even when several threads arrive together, and kept until the process ends, so
  // pointers to its entries stay valid between requests.
  static const std::array<Creative, 3> creatives = MakeTestCreatives();
  return creatives[static_cast<std::size_t>(format)];
}

}  // namespace lapdash::server::ads
