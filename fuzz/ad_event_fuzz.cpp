// Fuzzes the reader of the advert event reports (the body of POST /ads/v1/event): a refusal must
// be one short line, an accepted event names a creative of at most 64 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "server/ads/ad_event.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash::server::ads;
  AdEvent event;
  std::string error;
  if (!ReadAdEvent(std::string_view(reinterpret_cast<const char*>(data), size), event, error)) {
    lapdash::fuzz::CheckErrorLine(error);
    return 0;
  }
  if (event.creative.empty() || event.creative.size() > 64) std::abort();
  return 0;
}
