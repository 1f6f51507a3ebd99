// The advert server's answer to one advert request, read and checked: a fill with its creative
// (picture paths, video frames, reward) or a no fill with its reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/ad_network.h"

namespace lapdash {

// The three advert formats, as the server names them.
enum class AdFormat { Banner, Interstitial, Rewarded };

// "banner", "interstitial" or "rewarded".
const char* AdFormatName(AdFormat format);

// One picture of a creative: a path on the advert server and its size.
struct AdPicture {
  std::string path;  // "/ads/v1/creatives/banner-320x50.png"
  int width = 0;
  int height = 0;
};

// One frame of a rewarded video: a picture shown for its seconds.
struct AdFrame {
  AdPicture picture;
  double seconds = 0;
};

// What a fill shows.
struct AdCreative {
  std::string id;
  std::string label;  // "Test Ad" on test creatives, else empty
  bool test = false;
  std::vector<AdPicture> images;   // banner sizes; the interstitial; the rewarded end card
  std::vector<AdFrame> frames;     // rewarded only, shown in turn
  double durationSeconds = 0;      // rewarded only: the frames' seconds added up
  std::optional<AdReward> reward;  // rewarded only
};

// The answer: a fill, or none and why.
struct AdAnswer {
  bool fill = false;
  std::string reason;  // why there was no fill
  AdCreative creative;
};

// The most bytes of an answer read (a creative is a few hundred).
inline constexpr std::size_t kMaxAdAnswerBytes = 64 * 1024;

// Reads the body of a 200 answer to a request of format. False, with error set to one line,
// when it is not JSON, misses what a fill of that format needs (a picture, frames, a reward),
// has a picture path that is not a plain path on the server, a size or time out of range, or is
// of another format.
bool ParseAdAnswer(std::string_view body, AdFormat format, AdAnswer& answer, std::string& error);

}  // namespace lapdash
