// The house advert network: asks the game's advert server for banners, interstitials and
// rewarded videos over the engine's HttpClient, fetches and decodes their pictures, and draws
// them itself over the game on a canvas of its own (the AdOverlay object).
//
// One per engine (an engine system), so it lives exactly as long as the scene objects it draws
// with; the start-up makes it the engine's Services::ads. Every event reaches the game on the
// main thread in the frame's main-thread phase, never inside the call that caused it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/adnet/ad_answer.h"
#include "platform/core/component.h"
#include "platform/core/engine_system.h"
#include "platform/core/ref.h"
#include "platform/res/image.h"
#include "platform/services/ad_network.h"

namespace lapdash {

class AdOverlay;
class Engine;
class SceneObject;
class UiImage;
class UiText;

// How the house network behaves.
struct HouseAdOptions {
  // Shows finish by themselves after their length, as if watched and closed (headless runs).
  bool autoplay = false;
  // One advert request or picture, seconds; a request that takes longer is a failed load.
  double requestTimeoutSeconds = 8;
  // Seconds of real time before an interstitial's close control appears.
  double interstitialCloseDelaySeconds = 2;
  // An interstitial's length, seconds: autoplay closes it then.
  double interstitialSeconds = 3;
};

// What one advert of the network is doing; shared by the network and the game's handle.
struct HouseAd;

// The house advert network of one engine.
class HouseAdNetwork : public EngineSystem, public AdNetwork {
 public:
  // What the network did since it was made (for tests and the overlay's watched fields).
  struct Counters {
    int requests = 0;  // advert requests sent
    int loads = 0;     // adverts loaded (pictures included)
    int failures = 0;  // failed loads
    int shows = 0;     // full-screen shows begun
    int rewards = 0;   // rewards paid
    int closes = 0;    // full-screen shows closed
  };

  // Made by Engine::GetOrAddSystem.
  explicit HouseAdNetwork(Engine& engine);
  ~HouseAdNetwork() override;
  HouseAdNetwork(const HouseAdNetwork&) = delete;
  HouseAdNetwork& operator=(const HouseAdNetwork&) = delete;

  // The engine's house network, created on first use.
  static HouseAdNetwork& Of(Engine& engine);

  void SetOptions(const HouseAdOptions& options) { options_ = options; }
  const HouseAdOptions& Options() const { return options_; }

  // ---- AdNetwork ----
  void Initialize(std::function<void()> done) override;
  std::unique_ptr<BannerView> MakeBanner(const std::string& unitId, AdSize size,
                                         AdPosition position) override;
  std::unique_ptr<InterstitialAd> MakeInterstitial(const std::string& unitId) override;
  RewardedVideoAd& Rewarded() override;

  // ---- What shows ----

  // Whether a full-screen advert (interstitial or rewarded video) is on screen.
  bool FullScreenShowing() const { return fullScreen_ != nullptr; }
  // Whether the full-screen advert's close control shows.
  bool CloseShown() const;
  // Closes the full-screen advert as its close control does; false when there is none or its
  // control does not show yet.
  bool PressClose();
  // Seconds of the rewarded video left to watch (0 when none plays).
  double SecondsLeft() const;
  // The overlay's root object (made on first use of the network).
  SceneObject* OverlayObject() const;
  const Counters& Stats() const { return stats_; }

  // Takes this frame's taps while a full-screen advert covers the game.
  void OnInput(Input& input) override;
  // The overlay's per-frame step: shows' timing, then the overlay's objects and fields.
  void Step();

  // Used by the handles.
  void Load(const std::shared_ptr<HouseAd>& ad, const AdRequest& request);
  void ShowFullScreen(const std::shared_ptr<HouseAd>& ad);
  std::uint64_t NextShownOrder() { return ++shownOrder_; }

 private:
  struct FullScreen;
  struct Overlay;

  void Fail(const std::shared_ptr<HouseAd>& ad, const std::string& why);
  void OnAnswer(const std::shared_ptr<HouseAd>& ad, std::uint64_t generation,
                const std::string& body);
  void FetchPictures(const std::shared_ptr<HouseAd>& ad, std::uint64_t generation);
  void Loaded(const std::shared_ptr<HouseAd>& ad);
  void CloseFullScreen();
  void EnsureOverlay();
  void DrawBanner();
  void DrawFullScreen();
  double Now() const;

  Engine& engine_;
  HouseAdOptions options_;
  std::shared_ptr<bool> alive_;  // false once the network is gone: late answers are dropped
  Counters stats_;
  std::vector<std::weak_ptr<HouseAd>> ads_;  // banners and interstitials, in making order
  std::shared_ptr<HouseAd> rewardedAd_;
  std::unique_ptr<RewardedVideoAd> rewarded_;
  std::unique_ptr<FullScreen> fullScreen_;  // the full-screen advert on screen, or null
  std::map<std::string, std::weak_ptr<const Image>> pictures_;  // by URL, while in use
  std::unique_ptr<Overlay> overlay_;
  std::string lastFailure_;
  std::uint64_t shownOrder_ = 0;  // grows with every banner Show: the latest one is drawn
};

// The overlay's component, on the AdOverlay object: runs the network's step every frame and
// keeps what shows in fields that traces (`lapdash sim --watch AdOverlay.AdOverlay.FIELD`) read.
class AdOverlay : public Component {
 public:
  bool bannerLoaded = false;        // the latest banner has an advert
  bool bannerShown = false;         // a banner is on screen
  bool interstitialLoaded = false;  // an interstitial waits to be shown
  bool rewardedLoaded = false;      // the rewarded video waits to be shown
  std::string showing;              // "interstitial", "rewarded" or empty
  float secondsLeft = 0;            // of the rewarded video being watched
  bool closeShown = false;          // the full-screen advert's close control shows
  int requests = 0;                 // the network's counters
  int failures = 0;
  int rewards = 0;
  std::string lastFailure;  // why the last load failed

  void Update() override;
};

// Registers the AdOverlay kind.
void RegisterAdNetworkKinds();

}  // namespace lapdash
