// Fuzzes the reader of the browser's request to the sign-in's loopback address: a request that
// reads has a capital-letter method and a target path from '/', and its query written back
// reads to the same fields; one that does not ends in one short line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/account/loopback_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t end = LoopbackHeadEnd(bytes);
  if (end != std::string::npos && end > bytes.size()) std::abort();
  LoopbackRequest request;
  std::string error;
  if (!ParseLoopbackRequest(end == std::string::npos ? bytes : bytes.substr(0, end), request,
                            error)) {
    lapdash::fuzz::CheckErrorLine(error);
    return 0;
  }
  if (request.method.empty() ||
      request.method.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
    std::abort();
  }
  if (request.path.empty() || request.path.front() != '/' ||
      request.path.find('?') != std::string::npos) {
    std::abort();
  }
  std::vector<std::pair<std::string, std::string>> pairs(request.query.begin(),
                                                         request.query.end());
  QueryFields again;
  if (!ParseQuery(FormText(pairs), again, error) || again != request.query) std::abort();
  return 0;
}
