// Which creative answers an advert request: the test units and a named test device get the test
// creative, a production unit one of its own in turn; child-directed requests only ever get
// creatives marked safe for children.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "server/ads/ad_catalog.h"
#include "server/ads/ad_request.h"

namespace lapdash::server::ads {

struct AdPick {
  const Creative* creative = nullptr;  // null: no fill, for reason
  std::string_view reason;
};

class AdPicker {
 public:
  explicit AdPicker(AdCatalog catalog);
  // Safe to call from many threads at once.
  AdPick Pick(const AdRequest& request);
  const AdCatalog& Catalog() const { return catalog_; }

 private:
  AdCatalog catalog_;
  // Per unit and per child-directed tag, rotates the creatives over the requests answered: each
  // on its own, so that requests of other units or with the other tag in between do not skew
  // the turns (two of each would otherwise always land on the same creative).
  std::unique_ptr<std::atomic<std::size_t>[]> turns_;
};

}  // namespace lapdash::server::ads
