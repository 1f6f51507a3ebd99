// The JSON bodies of the advert routes. Picture addresses are paths on this server
// ("/ads/v1/creatives/NAME.png"), so they hold behind any public address.
#pragma once

#include <string>
#include <string_view>

#include "server/ads/ad_catalog.h"
#include "server/ads/ad_request.h"

namespace lapdash::server::ads {

// {"fill": true, "format", "unit", "test", "creative": {...}}.
std::string FillAnswer(const AdRequest& request, const Creative& creative);
// {"fill": false, "reason": reason}.
std::string NoFillAnswer(std::string_view reason);
// {"error": message}: one line.
std::string ErrorAnswer(std::string_view message);

}  // namespace lapdash::server::ads
