// Fuzzes the advert request's query reader: the bytes as decoded parameters, split at '&' into
// name=value pairs (a name may repeat, a value may hold any byte). A refusal must be one short
// line; an accepted request must hold what the reader promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "server/ads/ad_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash::server::ads;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  QueryParams params;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view pair = text.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    params.emplace(std::string(pair.substr(0, equals)), equals == std::string_view::npos
                                                            ? std::string()
                                                            : std::string(pair.substr(equals + 1)));
    start = end + 1;
  }
  AdRequest request;
  std::string error;
  if (!ReadAdRequest(params, request, error)) {
    lapdash::fuzz::CheckErrorLine(error);
    return 0;
  }
  const auto format = params.find("format");
  if (!IsUnitId(request.unit) || format == params.end() ||
      FormatName(request.format) != format->second || params.count("unit") != 1) {
    std::abort();
  }
  return 0;
}
