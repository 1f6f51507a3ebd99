// AdDemo: asks the ad manager for its adverts at set moments of real time and counts the
// rewards (development sample component; assets/scenes/dev/ads.json, docs/ads.md).
#pragma once

#include <string>

#include "platform/core/component.h"

namespace lapdash {

// Shows the banner, an interstitial and a rewarded video once each, at seconds of real time
// since start (negative: never), and keeps what the rewarded videos paid.
class AdDemo : public Component {
 public:
  float bannerAt = -1;
  float interstitialAt = -1;
  float rewardedAt = -1;
  int rewards = 0;         // rewards received
  std::string lastReward;  // "coins 10"

  void Update() override;

 private:
  void Paid(const std::string& type, double amount);
  bool bannerDone_ = false;
  bool interstitialDone_ = false;
  bool rewardedDone_ = false;
};

// Registers AdDemo.
void RegisterAdDemoKind();

}  // namespace lapdash
