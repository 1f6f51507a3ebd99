// Fuzzes the advert units file's reader: the bytes as DATA/ads/units.json, where every picture
// name not beginning with "x" is in the creatives. A refusal must be one short line; a catalog
// read must hold together (each unit's creatives exist and are of its format) and answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "server/ads/ad_answer.h"
#include "server/ads/ad_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash::server::ads;
  const auto hasFile = [](const std::string& name) { return !name.starts_with("x"); };
  AdCatalog catalog;
  std::string error;
  if (!ReadUnitsText(std::string_view(reinterpret_cast<const char*>(data), size), hasFile, catalog,
                     error)) {
    lapdash::fuzz::CheckErrorLine(error);
    return 0;
  }
  for (const auto& unit : catalog.units) {
    for (std::size_t index : unit.creatives) {
      if (index >= catalog.creatives.size() || catalog.creatives[index].format != unit.format) {
        std::abort();
      }
      AdRequest request;
      request.format = unit.format;
      request.unit = unit.id;
      const auto answer =
          nlohmann::json::parse(FillAnswer(request, catalog.creatives[index]), nullptr, false);
      if (answer.is_discarded() || answer.at("unit") != unit.id) std::abort();
    }
  }
  return 0;
}
