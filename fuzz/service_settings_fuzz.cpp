// Fuzzes the service settings reader: the bytes as a settings file. A file refused gets one
// short error line and leaves no values; a file read holds only known keys, whose addresses
// pass the address check, and resolves to settings whose every address is an http(s) one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/services/service_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ServiceSettingValues values;
  std::string error;
  if (!ParseServiceSettings("settings.json", text, values, error)) {
    fuzz::CheckErrorLine(error);
    if (!values.empty()) std::abort();
    return 0;
  }
  const ServiceSettings settings = ResolveServiceSettings(values, "http://127.0.0.1:1");
  for (const std::string* address :
       {&settings.worldTimeUrl, &settings.reachabilityUrl, &settings.databaseUrl, &settings.authUrl,
        &settings.signInProviderUrl, &settings.adServerUrl}) {
    std::string why;
    if (!CheckServiceUrl(*address, why)) std::abort();
  }
  for (const std::string* id :
       {&settings.oauthClientId, &settings.bannerAdUnit, &settings.testRewardedAdUnit}) {
    if (id->empty() || id->find(' ') != std::string::npos) std::abort();
  }
  return 0;
}
