// The addresses the house network asks: one advert request and the pictures of a creative.
#pragma once

#include <string>
#include <string_view>

#include "platform/adnet/ad_answer.h"
#include "platform/services/ad_network.h"

namespace lapdash {

// Letters, digits and - . _ ~ as they are; every other byte as %XX.
std::string UrlEncode(std::string_view text);

// "{server}/ad?format=F&unit=U[&test_device=ID][&child_directed=1|0]" for a server base URL
// ("http://host:port/ads/v1"): the first test device of the request, and the child-directed tag
// only when the request carries one.
std::string AdRequestUrl(std::string_view server, AdFormat format, std::string_view unit,
                         const AdRequest& request);

// A path on the server ("/ads/v1/creatives/x.png") joined to the scheme, host and port of the
// server's base URL.
std::string ServerPathUrl(std::string_view server, std::string_view path);

}  // namespace lapdash
