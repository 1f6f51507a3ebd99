// Which creative answers an advert request: the test units and a named test device get the test
// creative, a production unit one of its own in turn; child-directed requests only ever get
// creatives marked safe for children.
#pragma once

#include <atomic>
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
  explicit AdPicker(AdCatalog catalog) : catalog_(std::move(catalog)) {}
  // Safe to call from many threads at once.
  AdPick Pick(const AdRequest& request);
  const AdCatalog& Catalog() const { return catalog_; }

 private:
  AdCatalog catalog_;
  std::atomic<std::size_t> turn_{0};  // rotates a unit's creatives over the requests
};

}  // namespace lapdash::server::ads
