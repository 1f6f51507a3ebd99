// What the advert server can hand out: its creatives (pictures and, for rewarded video, frames
// and a reward) and the units that fill with them, as the units file describes them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/ads/ad_format.h"

namespace lapdash::server::ads {

struct CreativeImage {
  std::string file;  // a name in DATA/ads/creatives (creative_files.h)
  int width = 0;
  int height = 0;
};

struct Creative {
  std::string id;  // 1 to 64 of a-z 0-9 -
  AdFormat format = AdFormat::Banner;
  std::vector<CreativeImage> images;  // the sizes of a banner, the picture of the others
  std::string clickUrl;               // empty: none
  bool childSafe = false;             // may be shown on a child-directed request
  bool test = false;                  // a test creative (marked "Test Ad" in its pictures)
  // Rewarded video only: frames shown in turn over durationSeconds, then the reward.
  std::vector<CreativeImage> frames;
  int durationSeconds = 0;
  std::string rewardType;
  int rewardAmount = 0;
};

struct AdUnit {
  std::string id;
  AdFormat format = AdFormat::Banner;
  std::vector<std::size_t> creatives;  // indices into AdCatalog::creatives
};

struct AdCatalog {
  std::vector<Creative> creatives;
  std::vector<AdUnit> units;
  // The unit of that id; null when there is none.
  const AdUnit* FindUnit(std::string_view id) const;
};

// Reads the units file's text into catalog. Every picture it names must pass hasFile (the
// creatives folder holds it). False with error set to one short line saying where the text is
// wrong; catalog is then left as it was.
bool ReadUnitsText(std::string_view text, const std::function<bool(const std::string&)>& hasFile,
                   AdCatalog& catalog, std::string& error);

// The units file written on the first start: one production unit per format, each filled by
// the house creative of its format.
std::string DefaultUnitsText();

}  // namespace lapdash::server::ads
