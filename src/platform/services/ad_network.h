// Adverts between races and for rewards.
#pragma once

#include <cstdint>
#include <functional>

namespace lapdash {

// The kinds of advert the game shows.
enum class AdKind : std::uint8_t {
  Interstitial,  // between races, may be skipped
  Rewarded,      // watched to the end for a reward
};

// How showing an advert ended.
enum class AdOutcome : std::uint8_t {
  NotFilled,  // the network had no advert to show
  Skipped,    // shown, but closed before the end (no reward)
  Watched,    // shown to the end
};

// Shows adverts.
class AdNetwork {
 public:
  using Done = std::function<void(AdOutcome outcome)>;
  virtual ~AdNetwork() = default;
  // Shows an advert of kind over the game; done is called exactly once on the main thread when
  // it is over (or at once, possibly before this returns, when there is none).
  virtual void Show(AdKind kind, Done done) = 0;
};

// No network: no request is ever filled.
class NullAdNetwork : public AdNetwork {
 public:
  void Show(AdKind kind, Done done) override;
};

}  // namespace lapdash
