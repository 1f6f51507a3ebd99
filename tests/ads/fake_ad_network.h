// An advert network the tests drive by hand: it records every banner, interstitial and rewarded
// load with its unit and request, and raises the network's events when a test says so.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/services/ad_network.h"

namespace lapdash::testing {

// What one banner or interstitial of the fake network went through.
struct FakeAdRecord {
  std::string unit;
  AdSize size;
  AdPosition position = AdPosition::Top;
  std::vector<AdRequest> loads;
  // Turns true only through Load(). Each LoadAd clears it, so after two LoadAd calls loads holds 2
  // requests and this stays false until the test calls Load().
  bool loaded = false;
  bool visible = false;
  // Counts calls and is not lowered by hiding: Show, Hide, Show leaves 2 with visible true.
  int shows = 0;
  bool destroyed = false;
  BannerView* banner = nullptr;  // the handle while it lives and is not destroyed
  // Set by the FakeInterstitial constructor. A record belongs to one handle, so at most one of the
  // two pointers is non-null.
  InterstitialAd* interstitial = nullptr;

  // The network's events, as the real one raises them.
  void Load() { loaded = true; }
  // Raises the failure on whichever handle the record still points to. After Destroy or the
  // handle's destruction both pointers are null, so only loaded changes and no event goes out.
  void FailLoad() {
    loaded = false;
    if (banner) banner->OnAdFailedToLoad.Raise("no fill");
    if (interstitial) interstitial->OnAdFailedToLoad.Raise("no fill");
  }
  // Does nothing for a banner's record or once the interstitial is destroyed.
  void Close() {
    if (interstitial) interstitial->OnAdClosed.Raise();
  }
};

class FakeBanner : public BannerView {
 public:
  // The record is shared with FakeAdNetwork::banners, so a test can still read it after the banner
  // is gone.
  explicit FakeBanner(std::shared_ptr<FakeAdRecord> record) : record_(std::move(record)) {
    record_->banner = this;
  }
  ~FakeBanner() override { record_->banner = nullptr; }
  void LoadAd(const AdRequest& request) override {
    record_->loads.push_back(request);
    record_->loaded = false;
  }
  bool IsLoaded() const override { return record_->loaded; }
  void Show() override {
    record_->visible = true;
    ++record_->shows;
  }
  void Hide() override { record_->visible = false; }
  // Cuts the record off from further events at once, though the object lives on until its owner
  // frees it. loaded and visible keep their last values.
  void Destroy() override {
    record_->destroyed = true;
    record_->banner = nullptr;
  }

 private:
  std::shared_ptr<FakeAdRecord> record_;
};

class FakeInterstitial : public InterstitialAd {
 public:
  explicit FakeInterstitial(std::shared_ptr<FakeAdRecord> record) : record_(std::move(record)) {
    record_->interstitial = this;
  }
  ~FakeInterstitial() override { record_->interstitial = nullptr; }
  void LoadAd(const AdRequest& request) override {
    record_->loads.push_back(request);
    record_->loaded = false;
  }
  bool IsLoaded() const override { return record_->loaded; }
  // A show uses up its load, unlike a banner's: showing again as loaded takes another LoadAd and
  // Load().
  void Show() override {
    ++record_->shows;
    record_->loaded = false;
  }
  void Destroy() override {
    record_->destroyed = true;
    record_->interstitial = nullptr;
  }

 private:
  std::shared_ptr<FakeAdRecord> record_;
};

// The shared rewarded video of the fake network.
class FakeRewarded : public RewardedVideoAd {
 public:
  struct Load {
    std::string unit;
    AdRequest request;
  };
  void LoadAd(const AdRequest& request, const std::string& unitId) override {
    loads.push_back({unitId, request});
    loaded = false;
  }
  bool IsLoaded() const override { return loaded; }
  void Show() override {
    ++shows;
    loaded = false;
  }

  std::vector<Load> loads;
  // Nothing here sets it to true, so the test does that itself to make a video ready.
  bool loaded = false;
  int shows = 0;
};

class FakeAdNetwork : public AdNetwork {
 public:
  // Runs done before returning, so code that waits for initialization continues within the same
  // call.
  void Initialize(std::function<void()> done) override {
    ++initializations;
    if (done) done();
  }
  std::unique_ptr<BannerView> MakeBanner(const std::string& unitId, AdSize size,
                                         AdPosition position) override {
    auto record = std::make_shared<FakeAdRecord>();
    record->unit = unitId;
    record->size = size;
    record->position = position;
    // Kept in order of creation: a banner made again after a failure is banners[1], with the first
    // one's record still at banners[0].
    banners.push_back(record);
    return std::make_unique<FakeBanner>(record);
  }
  std::unique_ptr<InterstitialAd> MakeInterstitial(const std::string& unitId) override {
    auto record = std::make_shared<FakeAdRecord>();
    record->unit = unitId;
    interstitials.push_back(record);
    return std::make_unique<FakeInterstitial>(record);
  }
  // The same object on each call, so its loads and shows add up over the network's whole life.
  RewardedVideoAd& Rewarded() override { return rewarded; }

  int initializations = 0;
  std::vector<std::shared_ptr<FakeAdRecord>> banners;
  std::vector<std::shared_ptr<FakeAdRecord>> interstitials;
  FakeRewarded rewarded;
};

}  // namespace lapdash::testing
