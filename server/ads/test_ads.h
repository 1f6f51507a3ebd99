// The fixed test units (one per format, always filled with test creatives) and those creatives,
// built into the server so that no units file can break them. Their pictures carry "TEST AD".
#pragma once

#include <string_view>

#include "server/ads/ad_catalog.h"

namespace lapdash::server::ads {

// The test unit ids the game uses in development builds.
inline constexpr std::string_view kTestBannerUnit = "lapdash-pub-0000000000000000/1000000001";
inline constexpr std::string_view kTestInterstitialUnit = "lapdash-pub-0000000000000000/1000000002";
inline constexpr std::string_view kTestRewardedUnit = "lapdash-pub-0000000000000000/1000000003";

// Creative ids and picture names beginning so are the test ones.
inline constexpr std::string_view kTestPrefix = "test-";

// Whether id is one of the test units.
bool IsTestUnit(std::string_view id);
// The format a test unit serves (id must be one).
AdFormat TestUnitFormat(std::string_view id);
// The test creative of a format.
const Creative& TestCreative(AdFormat format);

}  // namespace lapdash::server::ads
