// The three kinds of advert the game shows, and their names on the wire and in the units file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lapdash::server::ads {

enum class AdFormat : std::uint8_t { Banner, Interstitial, Rewarded };

// "banner", "interstitial", "rewarded".
std::string_view FormatName(AdFormat format);
// The format of that name; none for any other text.
std::optional<AdFormat> FormatNamed(std::string_view name);

}  // namespace lapdash::server::ads
