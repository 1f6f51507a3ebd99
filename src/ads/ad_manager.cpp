/*
 * Loads banner, interstitial and rewarded adverts from the engine's advert network and shows them
 * on request. The first component to wake becomes the shared instance, starts the three loads and
 * keeps a periodic check running; the static operations all act through it. Network events come
 * back through handlers that drop a failed advert, request the next one after a close, or pass a
 * reward to the stored callback. A show that finds nothing loaded leaves a routine behind, which
 * looks again frame by frame until the advert is ready or its wait runs out.
 */
#include "ads/ad_manager.h"

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/log/log.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {

AdManager* AdManager::instance = nullptr;

namespace {

// Seconds of real time: how long a request stands before a show asks again, and how long a
// show waits for its advert to load.
constexpr double kInterstitialRequestSeconds = 10;
constexpr double kRewardedRequestSeconds = 30;
constexpr double kInterstitialShowWait = 2.5;
constexpr double kRewardedShowWait = 10;
// The pause between two looks by CheckAd for a loaded rewarded video.
constexpr double kCheckSeconds = 15;

// Blank text becomes empty, which UsableWith then treats as no id at all. For " ab " the first
// kept index is 1 and the last is 2, so 2 + 1 - 1 = 2 characters are taken.
std::string Trim(const std::string& text) {
  constexpr const char* kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) + 1 - first);
}

}  // namespace

// ---- Creation ----

void AdManager::Awake() {
  // Without settings the fields keep the values they already hold.
  if (const ServiceSettings* settings = GetEngine().GetServices().settings) {
    bannerKimligi = settings->bannerAdUnit;
    interstitialKimligi = settings->interstitialAdUnit;
    rewardedVideoKimligi = settings->rewardedAdUnit;
    testBannerKimligi_ = Trim(settings->testBannerAdUnit);
    testInterstitialKimligi_ = Trim(settings->testInterstitialAdUnit);
    testRewardedVideoKimligi_ = Trim(settings->testRewardedAdUnit);
  }
  if (!instance) {
    instance = this;
    GetEngine().KeepOnLoad(GetObject());
    Network().Initialize([] {});
    // Trimmed before the loads below, because those decide by emptiness whether a format is usable
    // and whether a test device is named.
    bannerKimligi = Trim(bannerKimligi);
    interstitialKimligi = Trim(interstitialKimligi);
    rewardedVideoKimligi = Trim(rewardedVideoKimligi);
    testDeviceID = Trim(testDeviceID);
    BannerReklamYukle();
    InterstitialReklamYukle();
    RewardedReklamYukle();
    StartRoutine(CheckAd());
    return;
  }
  // A later ad manager: its one check runs at once (through the single instance), then it goes.
  StartRoutine(CheckAd());
  if (instance != this) GetEngine().Destroy(*this);
}

// The rewarded video belongs to the network and can outlive this component, so its handlers are
// taken off here; the flag spares a manager that never requested one. The instance is cleared only
// by its holder, so destroying a later duplicate leaves the first manager in charge.
void AdManager::OnDestroy() {
  if (rewardedHandlers_) {
    RewardedVideoAd& video = Network().Rewarded();
    video.OnAdClosed.Remove(this);
    video.OnAdRewarded.Remove(this);
    rewardedHandlers_ = false;
  }
  if (bannerReklam) bannerReklam->Destroy();
  bannerReklam.reset();
  if (interstitialReklam) interstitialReklam->Destroy();
  interstitialReklam.reset();
  if (instance == this) instance = nullptr;
}

// ---- What can be used, and with which unit ----

bool AdManager::UsableWith(const std::string& productionId) const {
  // The second half is the same condition under which UnitFor picks the test unit, so a missing
  // production id does not matter there. Change the two together.
  return !productionId.empty() || (testModu && testDeviceID.empty());
}

bool AdManager::BannerGosterebilirMi() const {
  return UsableWith(bannerKimligi);
}

bool AdManager::InterstitialGosterebilirMi() const {
  return UsableWith(interstitialKimligi);
}

bool AdManager::RewardedVideoGosterebilirMi() const {
  return UsableWith(rewardedVideoKimligi);
}

// Test mode works in two ways: without a device id the test unit is requested, while with one the
// production unit stays and ReklamIstegiOlustur names the device in the request. The result refers
// to one of the arguments, so pass strings that outlive its use.
const std::string& AdManager::UnitFor(const std::string& productionId,
                                      const std::string& testId) const {
  return testModu && testDeviceID.empty() ? testId : productionId;
}

// The pointer is not checked, so the advert network has to be in the engine's services before the
// first manager wakes.
AdNetwork& AdManager::Network() const {
  return *GetEngine().GetServices().ads;
}

double AdManager::Now() const {
  return GetEngine().GetTime().realtimeSinceStartup;
}

AdRequest AdManager::ReklamIstegiOlustur() const {
  AdRequestBuilder builder;
  if (testModu && !testDeviceID.empty()) builder.AddTestDevice(testDeviceID);
  if (cocuklaraYonelikReklamGoster) builder.TagForChildDirectedTreatment(true);
  return builder.Build();
}

// ---- Loads ----

void AdManager::BannerReklamYukle() {
  if (!BannerGosterebilirMi()) return;
  // The old view is destroyed explicitly before its owner is replaced. The new one is hidden after
  // its load and stays so until BannerGoster shows it.
  if (bannerReklam) bannerReklam->Destroy();
  bannerReklam = Network().MakeBanner(UnitFor(bannerKimligi, testBannerKimligi_),
                                      AdSize::SmartBanner(), bannerPozisyonu);
  // Kept for the comparison after the load: the failure handler may empty bannerReklam while
  // LoadAd is still running.
  BannerView* view = bannerReklam.get();
  // Added before LoadAd so that a failure reported during the call is caught. The Ref makes a late
  // event do nothing once the manager is gone.
  view->OnAdFailedToLoad.Add(this, [self = Ref<AdManager>(this)](const std::string& why) {
    if (AdManager* manager = self.Get()) manager->BannerYuklenemedi(why);
  });
  view->LoadAd(ReklamIstegiOlustur());
  // A network that reports the failure inside the load has dropped the view already.
  if (bannerReklam.get() == view) view->Hide();
}

void AdManager::InterstitialReklamYukle() {
  if (!InterstitialGosterebilirMi()) return;
  if (interstitialReklam) interstitialReklam->Destroy();
  interstitialReklam =
      Network().MakeInterstitial(UnitFor(interstitialKimligi, testInterstitialKimligi_));
  InterstitialAd& ad = *interstitialReklam;
  ad.OnAdClosed.Add(this, [self = Ref<AdManager>(this)] {
    if (AdManager* manager = self.Get()) manager->InterstitialDelegate();
  });
  ad.OnAdFailedToLoad.Add(this, [self = Ref<AdManager>(this)](const std::string& why) {
    if (AdManager* manager = self.Get()) manager->InterstitialYuklenemedi(why);
  });
  // The failure handler may free the advert inside this call, so ad must not be used after it.
  ad.LoadAd(ReklamIstegiOlustur());
  // A request made at 100 s stands until 110 s; InsterstitialGoster repeats it from then on.
  interstitialIstekTimeoutZamani = static_cast<float>(Now() + kInterstitialRequestSeconds);
}

void AdManager::RewardedReklamYukle() {
  if (!RewardedVideoGosterebilirMi()) return;
  RewardedVideoAd& video = Network().Rewarded();
  // The video is one shared object and this method runs for each new request, so the old handlers
  // come off before new ones go on. It also runs from OnAdClosed itself, through
  // RewardedVideoDelegate, which means the handler list changes while that event is being raised.
  video.OnAdClosed.Remove(this);
  video.OnAdRewarded.Remove(this);
  video.OnAdClosed.Add(this, [self = Ref<AdManager>(this)] {
    if (AdManager* manager = self.Get()) manager->RewardedVideoDelegate();
  });
  video.OnAdRewarded.Add(this, [self = Ref<AdManager>(this)](const AdReward& reward) {
    if (AdManager* manager = self.Get()) manager->RewardedVideoOdullendir(reward);
  });
  rewardedHandlers_ = true;
  video.LoadAd(ReklamIstegiOlustur(), UnitFor(rewardedVideoKimligi, testRewardedVideoKimligi_));
  // A request made at 100 s stands until 130 s for RewardedReklamGoster; RewardedReklamAl does not
  // look at this time.
  rewardedVideoIstekTimeoutZamani = static_cast<float>(Now() + kRewardedRequestSeconds);
}

// ---- The network's events ----

void AdManager::BannerYuklenemedi(const std::string&) {
  // Leaving no banner makes the next BannerGoster request a fresh one; nothing retries before a
  // caller asks.
  if (bannerReklam) bannerReklam->Destroy();
  bannerReklam.reset();
}

void AdManager::InterstitialYuklenemedi(const std::string&) {
  // The empty pointer is also the signal that ends a waiting InsterstitialGosterRoutine on its
  // next frame.
  if (interstitialReklam) interstitialReklam->Destroy();
  interstitialReklam.reset();
}

void AdManager::InterstitialDelegate() {
  Log("InterstitialDelegate");
  InterstitialReklamYukle();
}

void AdManager::RewardedVideoDelegate() {
  RewardedReklamYukle();
}

void AdManager::RewardedVideoOdullendir(const AdReward& reward) {
  // A reward that nobody waits for is dropped.
  if (!odulDelegate) return;
  // Emptied before the call, so a callback that asks for the next video keeps its new one.
  RewardedVideoOdul callback = std::move(odulDelegate);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly; otherwise
  // the check above could pass for a used callback.
  odulDelegate = nullptr;
  callback(reward.type, reward.amount);
}

// ---- Class-level operations ----

void AdManager::BannerReklamAl() {
  if (instance) instance->BannerReklamYukle();
}

void AdManager::BannerGoster() {
  AdManager* manager = instance;
  if (!manager) return;
  if (!manager->bannerReklam) manager->BannerReklamYukle();
  // Still empty when the format is not usable or the load failed at once.
  if (!manager->bannerReklam) return;
  manager->bannerReklam->Show();
}

void AdManager::BannerGizle() {
  if (instance && instance->bannerReklam) instance->bannerReklam->Hide();
}

bool AdManager::InterstitialHazirMi() {
  return instance && instance->interstitialReklam && instance->interstitialReklam->IsLoaded();
}

void AdManager::InterstitialReklamAl() {
  AdManager* manager = instance;
  if (!manager) return;
  // The request deadline is not consulted here: an interstitial still loading is destroyed and
  // requested again.
  if (!manager->interstitialReklam || !manager->interstitialReklam->IsLoaded())
    manager->InterstitialReklamYukle();
}

void AdManager::InsterstitialGoster() {
  AdManager* manager = instance;
  if (!manager) return;
  if (!manager->interstitialReklam) manager->InterstitialReklamYukle();
  if (!manager->interstitialReklam) return;
  // A newer show call replaces the older wait, so two routines do not compete for the same advert.
  // A stopped routine does not reach its own reset, hence the zero here.
  if (manager->interstitialGosterRoutine) {
    manager->StopRoutine(manager->interstitialGosterRoutine);
    manager->interstitialGosterRoutine = 0;
  }
  if (manager->interstitialReklam->IsLoaded()) {
    manager->interstitialReklam->Show();
    return;
  }
  // A pending request is left alone until its deadline. If the repeated load fails at once, the
  // routine copes with the missing advert.
  if (manager->Now() >= manager->interstitialIstekTimeoutZamani) manager->InterstitialReklamYukle();
  manager->interstitialGosterRoutine = manager->StartRoutine(manager->InsterstitialGosterRoutine());
}

bool AdManager::RewardedReklamHazirMi() {
  return instance && instance->Network().Rewarded().IsLoaded();
}

void AdManager::RewardedReklamAl() {
  if (instance && !instance->Network().Rewarded().IsLoaded()) instance->RewardedReklamYukle();
}

void AdManager::RewardedReklamGoster(RewardedVideoOdul odulFonksiyonu) {
  AdManager* manager = instance;
  // Checked before the callback is stored, so a call that cannot lead to a video leaves an earlier
  // callback in place.
  if (!manager || !manager->RewardedVideoGosterebilirMi()) return;
  if (manager->rewardedVideoGosterRoutine) {
    manager->StopRoutine(manager->rewardedVideoGosterRoutine);
    manager->rewardedVideoGosterRoutine = 0;
  }
  // Stored before Show, so a reward reported during that call finds it. It replaces a callback
  // still waiting, and it outlasts a wait that runs out, until a reward or another call takes its
  // place.
  manager->odulDelegate = std::move(odulFonksiyonu);
  RewardedVideoAd& video = manager->Network().Rewarded();
  if (video.IsLoaded()) {
    video.Show();
    return;
  }
  if (manager->Now() >= manager->rewardedVideoIstekTimeoutZamani) manager->RewardedReklamYukle();
  manager->rewardedVideoGosterRoutine =
      manager->StartRoutine(manager->RewardedVideoGosterRoutine());
}

// The branch without a ready advert does not wait: it requests one for a later call to show.
void AdManager::TryInsterstitialAd() {
  if (InterstitialHazirMi()) {
    Log("Geçiş Reklamı Gösterilecek.");
    InsterstitialGoster();
  } else {
    Log("Geçiş reklamı hazır değil.");
    InterstitialReklamAl();
  }
}

// ---- Routines (real time: a paused game does not stop them) ----

Routine AdManager::InsterstitialGosterRoutine() {
  // Started at 100 s, the wait ends on the first frame after 102.5 s. Loading is tested before the
  // deadline, so an advert that becomes ready by that last frame is still shown.
  const double deadline = Now() + kInterstitialShowWait;
  while (true) {
    if (interstitialReklam && interstitialReklam->IsLoaded()) {
      interstitialReklam->Show();
      break;
    }
    if (Now() > deadline) break;
    co_await WaitFrame{};
    if (!interstitialReklam) break;  // its load failed
  }
  // Tells InsterstitialGoster that there is no wait left to stop.
  interstitialGosterRoutine = 0;
}

Routine AdManager::RewardedVideoGosterRoutine() {
  const double deadline = Now() + kRewardedShowWait;
  while (true) {
    // The shared video is not dropped on failure as the interstitial is, so there is no early exit
    // here: after a failed load the loop runs on to its deadline.
    RewardedVideoAd& video = Network().Rewarded();
    if (video.IsLoaded()) {
      video.Show();
      break;
    }
    if (Now() > deadline) break;
    co_await WaitFrame{};
  }
  rewardedVideoGosterRoutine = 0;
}

Routine AdManager::CheckAd() {
  while (true) {
    // No failure handler is set on the rewarded video, so this check is what requests it again
    // after a failed load. Both calls go through the instance, which lets a later manager's single
    // pass serve the first one.
    if (!RewardedReklamHazirMi()) RewardedReklamAl();
    co_await WaitRealSeconds{kCheckSeconds};
  }
}

// ---- Registration ----

void RegisterAdsKinds() {
  RegisterEnum<AdPosition>("AdPosition", {{"Top", 0},
                                          {"Bottom", 1},
                                          {"TopLeft", 2},
                                          {"TopRight", 3},
                                          {"BottomLeft", 4},
                                          {"BottomRight", 5},
                                          {"Center", 6}});
  // The Op wrappers are private, which is why this function is a friend of the class. They forward
  // to the static operations, so a button bound to one acts on the shared instance, whichever
  // manager it targets.
  RegisterKind<AdManager>("AdManager")
      .Field("bannerKimligi", &AdManager::bannerKimligi)
      .Field("interstitialKimligi", &AdManager::interstitialKimligi)
      .Field("rewardedVideoKimligi", &AdManager::rewardedVideoKimligi)
      .Field("testModu", &AdManager::testModu)
      .Field("testDeviceID", &AdManager::testDeviceID)
      .Field("cocuklaraYonelikReklamGoster", &AdManager::cocuklaraYonelikReklamGoster)
      .Field("bannerPozisyonu", &AdManager::bannerPozisyonu)
      .Field("interstitialIstekTimeoutZamani", &AdManager::interstitialIstekTimeoutZamani)
      .Field("rewardedVideoIstekTimeoutZamani", &AdManager::rewardedVideoIstekTimeoutZamani)
      .Operation("BannerReklamAl", &AdManager::OpBannerReklamAl)
      .Operation("BannerGoster", &AdManager::OpBannerGoster)
      .Operation("BannerGizle", &AdManager::OpBannerGizle)
      .Operation("InterstitialReklamAl", &AdManager::OpInterstitialReklamAl)
      .Operation("InsterstitialGoster", &AdManager::OpInsterstitialGoster)
      .Operation("RewardedReklamAl", &AdManager::OpRewardedReklamAl)
      .Operation("TryInsterstitialAd", &AdManager::OpTryInsterstitialAd);
}

}  // namespace lapdash
