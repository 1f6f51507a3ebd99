// The units file, DATA/ads/units.json: which production units fill, and with which creatives.
// Written with the defaults when missing. A file that cannot be read or is wrong stops the
// server with one line and is left exactly as it is, for its owner to mend: serving adverts from
// anything else than what the operator wrote would be worse than not starting.
#pragma once

#include <filesystem>
#include <string>

#include "server/ads/ad_catalog.h"

namespace lapdash::server::ads {

// Loads adsDir/units.json (writing DefaultUnitsText() there first when there is none); its
// pictures must be in creativesDir. False with error set to one line naming the file.
bool LoadUnitsFile(const std::filesystem::path& adsDir, const std::filesystem::path& creativesDir,
                   AdCatalog& catalog, std::string& error);

}  // namespace lapdash::server::ads
