/*
 * Maps each advert format to its name through one switch, and back by comparing a name, case
 * included, with what that switch gives.
 */
#include "server/ads/ad_format.h"

namespace lapdash::server::ads {

std::string_view FormatName(AdFormat format) {
  switch (format) {
    case AdFormat::Banner:
      return "banner";
    case AdFormat::Interstitial:
      return "interstitial";
    case AdFormat::Rewarded:
      return "rewarded";
  }
  return "banner";
}

std::optional<AdFormat> FormatNamed(std::string_view name) {
  for (AdFormat format : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded}) {
    if (FormatName(format) == name) return format;
  }
  return std::nullopt;
}

}  // namespace lapdash::server::ads
