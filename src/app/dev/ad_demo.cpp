/*
 * Shows a banner, an interstitial and a rewarded ad, each once at its own set moment of real time
 * since startup, and records the rewards paid.
 */
#include "app/dev/ad_demo.h"

#include <fmt/format.h>

#include "ads/ad_manager.h"
#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {

namespace {

// Whether a moment set for once has come.
bool Due(float at, bool& done, double now) {
  // A negative moment switches the ad off. With at = 5, a frame at 4.9 gives false, one at 5.1
  // gives true and sets done, and later frames give false.
  if (done || at < 0 || now < at) return false;
  done = true;
  return true;
}

}  // namespace

void AdDemo::Update() {
  const double now = GetEngine().GetTime().realtimeSinceStartup;
  if (Due(bannerAt, bannerDone_, now)) AdManager::BannerGoster();
  if (Due(interstitialAt, interstitialDone_, now)) AdManager::InsterstitialGoster();
  if (Due(rewardedAt, rewardedDone_, now))
    AdManager::RewardedReklamGoster(OdulOf(*this, &AdDemo::Paid));
}

// Handed to the rewarded ad as its reward callback.
void AdDemo::Paid(const std::string& type, double amount) {
  ++rewards;
  lastReward = fmt::format("{} {}", type, amount);
}

void RegisterAdDemoKind() {
  RegisterKind<AdDemo>("AdDemo")
      .Field("bannerAt", &AdDemo::bannerAt)
      .Field("interstitialAt", &AdDemo::interstitialAt)
      .Field("rewardedAt", &AdDemo::rewardedAt)
      .Field("rewards", &AdDemo::rewards)
      .Field("lastReward", &AdDemo::lastReward);
}

}  // namespace lapdash
