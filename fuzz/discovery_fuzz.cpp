// Fuzzes the reader of the sign-in provider's discovery document: one that reads names the
// expected issuer and endpoints the sign-in may send secrets to (https://, or http:// on this
// machine); one that does not ends in one short line and leaves no endpoint behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/account/provider_answers.h"

namespace {

// https://, or http:// to exactly a loopback host (never 127.0.0.1.example.org).
bool SafeEndpoint(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return true;
  if (url.rfind("http://", 0) != 0) return false;
  std::string authority = url.substr(7, url.find('/', 7) - 7);
  if (authority == "[::1]" || authority.rfind("[::1]:", 0) == 0) return true;
  const std::string host = authority.substr(0, authority.find(':'));
  return host == "localhost" || (host.rfind("127.", 0) == 0 &&
                                 host.find_first_not_of("0123456789.") == std::string::npos &&
                                 std::count(host.begin(), host.end(), '.') == 3);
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
