// The advert network as the game sees it: banners, interstitials and the one shared rewarded
// video, loaded with requests and shown over the game. The house network (platform/adnet) asks
// the game's advert server and draws the adverts itself; the null one never fills.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lapdash {

// Where a banner sits on the screen.
enum class AdPosition : std::uint8_t {
  Top = 0,
  Bottom = 1,
  TopLeft = 2,
  TopRight = 3,
  BottomLeft = 4,
  BottomRight = 5,
  Center = 6,
};

// A banner's size. The smart banner takes the whole screen width and a height the network
// chooses for the screen.
struct AdSize {
  int width = 0;  // pixels; unused for the smart banner
  int height = 0;
  bool fullWidth = false;

  static AdSize SmartBanner() { return AdSize{0, 0, true}; }
};

// What one load asks for besides the unit: test devices and the child-directed tag.
struct AdRequest {
  std::vector<std::string> testDevices;  // devices that get test adverts
  std::optional<bool> childDirected;     // unset: the request carries no tag at all
};

// Builds a request step by step.
class AdRequestBuilder {
 public:
  AdRequestBuilder& AddTestDevice(std::string id) {
    request_.testDevices.push_back(std::move(id));
    return *this;
  }
  AdRequestBuilder& TagForChildDirectedTreatment(bool on) {
    request_.childDirected = on;
    return *this;
  }
  AdRequest Build() const { return request_; }

 private:
  AdRequest request_;
};

// What a rewarded video pays once watched to its end.
struct AdReward {
  std::string type;  // "coins"
  double amount = 0;
};

// The handlers of one event. A handler is added under an owner key and removed by it, so that
// an owner can remove and add its handler again and have it exactly once.
template <typename... Args>
class AdEvent {
 public:
  using Handler = std::function<void(Args...)>;

  // Adds a handler under owner (another handler of the same owner stays).
  void Add(const void* owner, Handler handler) {
    handlers_.emplace_back(owner, std::move(handler));
  }
  // Removes every handler of owner.
  void Remove(const void* owner) {
    std::erase_if(handlers_, [owner](const auto& entry) { return entry.first == owner; });
  }
  // How many handlers there are.
  std::size_t Count() const { return handlers_.size(); }
  // Calls the handlers there were when it began, in the order they were added; they may add,
  // remove, or destroy the object that owns this event.
  void Raise(Args... args) const {
    const auto handlers = handlers_;
    for (const auto& entry : handlers)
      entry.second(args...);
  }

 private:
  std::vector<std::pair<const void*, Handler>> handlers_;
};

// A banner view: loaded, then shown and hidden at its position until destroyed. A banner shown
// before it loaded appears once it has.
class BannerView {
 public:
  virtual ~BannerView() = default;
  // Asks for an advert (a new load replaces the one before).
  virtual void LoadAd(const AdRequest& request) = 0;
  // Whether an advert is loaded.
  virtual bool IsLoaded() const = 0;
  // Shows the banner.
  virtual void Show() = 0;
  // Hides it; it keeps its advert.
  virtual void Hide() = 0;
  // Takes it off the screen for good; no event comes after.
  virtual void Destroy() = 0;

  AdEvent<> OnAdLoaded;
  AdEvent<const std::string&> OnAdFailedToLoad;  // why, one line
};

// A full-screen advert shown between screens; it shows once.
class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  // Shows it over the game when loaded (nothing otherwise); closing it raises OnAdClosed.
  virtual void Show() = 0;
  // Ends it (off the screen when it shows); no event comes after.
  virtual void Destroy() = 0;

  AdEvent<> OnAdLoaded;
  AdEvent<const std::string&> OnAdFailedToLoad;
  AdEvent<> OnAdClosed;
};

// The network's one rewarded video: a full-screen video that pays its reward once watched to
// its end. It is shared by everyone and never destroyed.
class RewardedVideoAd {
 public:
  virtual ~RewardedVideoAd() = default;
  // Asks for a video of a unit (a new load replaces one loaded and not yet shown).
  virtual void LoadAd(const AdRequest& request, const std::string& unitId) = 0;
  virtual bool IsLoaded() const = 0;
  // Shows the loaded video; OnAdRewarded once it has played to its end, OnAdClosed when it is
  // closed (before the end: no reward).
  virtual void Show() = 0;

  AdEvent<> OnAdLoaded;
  AdEvent<const std::string&> OnAdFailedToLoad;
  AdEvent<> OnAdClosed;
  AdEvent<const AdReward&> OnAdRewarded;
};

// The advert network. Every event is raised on the main thread; the null network raises a
// failed load at once (inside LoadAd), the house network in a later frame.
class AdNetwork {
 public:
  virtual ~AdNetwork() = default;
  // Gets the network ready; done is called once on the main thread (nothing needs to wait for
  // it: loads before it work).
  virtual void Initialize(std::function<void()> done) = 0;
  // A new banner view of a unit, a size and a position.
  virtual std::unique_ptr<BannerView> MakeBanner(const std::string& unitId, AdSize size,
                                                 AdPosition position) = 0;
  // A new interstitial of a unit.
  virtual std::unique_ptr<InterstitialAd> MakeInterstitial(const std::string& unitId) = 0;
  // The shared rewarded video.
  virtual RewardedVideoAd& Rewarded() = 0;
};

// No network: every load fails at once.
class NullAdNetwork : public AdNetwork {
 public:
  NullAdNetwork();
  ~NullAdNetwork() override;
  void Initialize(std::function<void()> done) override;
  std::unique_ptr<BannerView> MakeBanner(const std::string& unitId, AdSize size,
                                         AdPosition position) override;
  std::unique_ptr<InterstitialAd> MakeInterstitial(const std::string& unitId) override;
  RewardedVideoAd& Rewarded() override;

 private:
  std::unique_ptr<RewardedVideoAd> rewarded_;
};

// The line a load that no network can fill fails with.
inline constexpr const char* kNoAdNetwork = "no advert network in this run";

}  // namespace lapdash
