// The advert request's query: which format, for which unit, and the two tags a request may carry.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "server/ads/ad_format.h"

namespace lapdash::server::ads {

struct AdRequest {
  AdFormat format = AdFormat::Banner;
  std::string unit;
  bool testDevice = false;     // the request named a test device (its id is not kept)
  bool childDirected = false;  // the app asked for treatment as directed to children
};

// The query's decoded parameters, as the HTTP server hands them over (a name may repeat).
using QueryParams = std::multimap<std::string, std::string>;

// Reads format (banner|interstitial|rewarded), unit, and the optional test_device=ID and
// child_directed=0|1. Any other parameter, a repeated one, an empty or malformed value is
// refused: false with error set to one short line that never quotes the client's text.
bool ReadAdRequest(const QueryParams& params, AdRequest& request, std::string& error);

// Whether text can be an advert unit id: 1 to 128 of A-Z a-z 0-9 . _ - /.
bool IsUnitId(std::string_view text);

}  // namespace lapdash::server::ads
