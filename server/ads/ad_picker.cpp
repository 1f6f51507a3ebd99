/*
 * Chooses the creative for a request by its unit, format and tags. Test units are settled before
 * the catalogue is consulted, while a test device still needs a known unit of the right format to
 * get the test creative. Otherwise the unit's creatives are filtered for child safety and an
 * atomic counter picks the next one.
 */
#include "server/ads/ad_picker.h"

#include <vector>

#include "server/ads/test_ads.h"

namespace lapdash::server::ads {

namespace {

constexpr std::string_view kWrongFormat = "the unit serves another format";
constexpr std::string_view kNotForChildren = "no creative suitable for a child-directed request";

AdPick Test(const AdRequest& request) {
  const Creative& creative = TestCreative(request.format);
  if (request.childDirected && !creative.childSafe) return {nullptr, kNotForChildren};
  return {&creative, {}};
}

}  // namespace

// catalog_ is initialised before turns_, which takes its size from it: two counters for each unit,
// starting at zero. Picks from the catalogue point into catalog_, so they last only as long as the
// picker.
AdPicker::AdPicker(AdCatalog catalog)
    : catalog_(std::move(catalog)),
      turns_(std::make_unique<std::atomic<std::size_t>[]>(2 * catalog_.units.size())) {}

AdPick AdPicker::Pick(const AdRequest& request) {
  if (IsTestUnit(request.unit)) {
    if (TestUnitFormat(request.unit) != request.format) return {nullptr, kWrongFormat};
    return Test(request);
  }
  const AdUnit* unit = catalog_.FindUnit(request.unit);
  if (!unit) return {nullptr, "unknown unit"};
  if (unit->format != request.format) return {nullptr, kWrongFormat};
  if (request.testDevice) return Test(request);
  std::vector<const Creative*> eligible;
  for (std::size_t index : unit->creatives) {
    const Creative& creative = catalog_.creatives[index];
    if (!request.childDirected || creative.childSafe) eligible.push_back(&creative);
  }
  if (eligible.empty()) {
    return {nullptr, request.childDirected ? kNotForChildren : "the unit has no creatives"};
  }
  const auto unitIndex = static_cast<std::size_t>(unit - catalog_.units.data());
  // Unit 1 uses slot 2 for ordinary requests and slot 3 for child-directed ones. With two eligible
  // creatives, counts 0, 1, 2 give entries 0, 1, 0.
  std::atomic<std::size_t>& turn = turns_[2 * unitIndex + (request.childDirected ? 1 : 0)];
  return {eligible[turn.fetch_add(1, std::memory_order_relaxed) % eligible.size()], {}};
}

}  // namespace lapdash::server::ads
