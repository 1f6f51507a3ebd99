// AdManager: the one component that talks to the advert network. It loads and shows the
// banner, the interstitial and the rewarded video; the rest of the game reaches it only through
// its class-level operations, which act on the single instance (the first one created, kept
// across scene loads) and do nothing, or answer false, while there is none.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/services/ad_network.h"

namespace lapdash {

// The reward callback: receives the reward of a watched rewarded video (its type and amount).
using RewardedVideoOdul = std::function<void(const std::string& type, double amount)>;

// A reward callback that calls fn on component while the component lives, and nothing once it
// is gone (a reward may come after its scene was unloaded).
template <typename T>
RewardedVideoOdul OdulOf(T& component, void (T::*fn)(const std::string&, double)) {
  return [ref = Ref<T>(&component), fn](const std::string& type, double amount) {
    if (T* target = ref.Get()) (target->*fn)(type, amount);
  };
}

class AdManager : public Component {
 public:
  // The single ad manager; null until the first one is created (and again once it is gone).
  static AdManager* instance;

  // Production unit ids of the three formats, from the settings when the component is created.
  std::string bannerKimligi;
  std::string interstitialKimligi;
  std::string rewardedVideoKimligi;
  bool testModu = false;                      // test mode
  std::string testDeviceID;                   // a test device's id; may be empty
  bool cocuklaraYonelikReklamGoster = false;  // tag every request as child-directed
  AdPosition bannerPozisyonu = AdPosition::Bottom;
  std::unique_ptr<BannerView> bannerReklam;            // the current banner, or none
  std::unique_ptr<InterstitialAd> interstitialReklam;  // the current interstitial, or none
  // Real time before which a show call does not repeat a pending request: the last request's
  // time plus 10 (interstitial) or 30 (rewarded video) seconds.
  float interstitialIstekTimeoutZamani = 0;
  float rewardedVideoIstekTimeoutZamani = 0;
  RoutineId interstitialGosterRoutine = 0;   // the running InsterstitialGosterRoutine, or 0
  RoutineId rewardedVideoGosterRoutine = 0;  // the running RewardedVideoGosterRoutine, or 0
  RewardedVideoOdul odulDelegate;            // waits for the next reward

  // Whether a format can be used at all: a production id, or test mode without a test device
  // (then the network's test units serve).
  bool BannerGosterebilirMi() const;
  bool InterstitialGosterebilirMi() const;
  bool RewardedVideoGosterebilirMi() const;

  // ---- Class-level operations (on the single instance) ----

  // Loads a new banner.
  static void BannerReklamAl();
  // Shows the banner, loading one first when there is none.
  static void BannerGoster();
  // Hides the banner; it stays for the next BannerGoster.
  static void BannerGizle();
  // Whether the interstitial is loaded.
  static bool InterstitialHazirMi();
  // Loads a new interstitial when the current one is missing or not loaded.
  static void InterstitialReklamAl();
  // Shows the interstitial now, or when it loads within 2.5 s of real time.
  static void InsterstitialGoster();
  // Whether the shared rewarded video is loaded.
  static bool RewardedReklamHazirMi();
  // Requests a rewarded video when none is loaded.
  static void RewardedReklamAl();
  // Shows the rewarded video now or when it loads within 10 s of real time; odulFonksiyonu
  // gets the reward.
  static void RewardedReklamGoster(RewardedVideoOdul odulFonksiyonu);
  // Shows the interstitial when it is ready, else requests a new one.
  static void TryInsterstitialAd();

  void Awake() override;
  void OnDestroy() override;

 private:
  friend void RegisterAdsKinds();

  void BannerReklamYukle();
  void InterstitialReklamYukle();
  void RewardedReklamYukle();
  AdRequest ReklamIstegiOlustur() const;

  // The network's events.
  void BannerYuklenemedi(const std::string& why);
  void InterstitialYuklenemedi(const std::string& why);
  void InterstitialDelegate();
  void RewardedVideoDelegate();
  void RewardedVideoOdullendir(const AdReward& reward);

  Routine InsterstitialGosterRoutine();
  Routine RewardedVideoGosterRoutine();
  Routine CheckAd();

  // The class-level operations as registered operations (button bindings).
  void OpBannerReklamAl() { BannerReklamAl(); }
  void OpBannerGoster() { BannerGoster(); }
  void OpBannerGizle() { BannerGizle(); }
  void OpInterstitialReklamAl() { InterstitialReklamAl(); }
  void OpInsterstitialGoster() { InsterstitialGoster(); }
  void OpRewardedReklamAl() { RewardedReklamAl(); }
  void OpTryInsterstitialAd() { TryInsterstitialAd(); }

  bool UsableWith(const std::string& productionId) const;
  const std::string& UnitFor(const std::string& productionId, const std::string& testId) const;
  AdNetwork& Network() const;
  double Now() const;

  std::string testBannerKimligi_;
  std::string testInterstitialKimligi_;
  std::string testRewardedVideoKimligi_;
  bool rewardedHandlers_ = false;  // this component's handlers are on the shared video
};

// Registers AdManager and the AdPosition enumeration.
void RegisterAdsKinds();

}  // namespace lapdash
