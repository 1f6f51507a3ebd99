// Fuzzes the reader of the sign-in provider's discovery document: one that reads names the
// expected issuer and endpoints the sign-in may send secrets to (https://, or http:// on this
// machine); one that does not ends in one short line and leaves no endpoint behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/account/provider_answers.h"

namespace {

bool SafeEndpoint(const std::string& url) {
  return url.rfind("https://", 0) == 0 || url.rfind("http://127.", 0) == 0 ||
         url.rfind("http://localhost", 0) == 0 || url.rfind("http://[::1]", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* issuer : {"https://accounts.example.org", "http://127.0.0.1:8080/oidc"}) {
    ProviderEndpoints endpoints;
    std::string error;
    if (ParseDiscovery(bytes, issuer, endpoints, error)) {
      if (endpoints.issuer != issuer || !SafeEndpoint(endpoints.authorizationEndpoint) ||
          !SafeEndpoint(endpoints.tokenEndpoint)) {
        std::abort();
      }
    } else {
      lapdash::fuzz::CheckErrorLine(error);
      if (!endpoints.tokenEndpoint.empty() || !endpoints.authorizationEndpoint.empty()) {
        std::abort();
      }
    }
  }
  return 0;
}
