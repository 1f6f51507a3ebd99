// Fuzzes the store address's reader (CheckStoreUri) and its masking (MaskStoreUri): a refused
// URI ends in one error line of at most 1,024 bytes that never holds the password; a URI's
// masked form never holds a password given in it, and a password added to a URI
// (WithStorePassword) is masked too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/core/store_uri.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash::server;
  const std::string text(reinterpret_cast<const char*>(data), size);
  constexpr const char* kSecret = "Zq9SecretPw";
  // Bytes that hold the password themselves may show it again: nothing to tell then.
  if (text.find(kSecret) != std::string::npos) return 0;
  // The fuzzer's bytes as a whole URI, and with a known password in its user part.
  for (const std::string& uri : {text, "postgresql://u:" + std::string(kSecret) + "@" + text}) {
    std::string error;
    if (!CheckStoreUri(uri, error)) {
      if (error.empty() || error.size() > 1024 || error.find('\n') != std::string::npos) {
        std::abort();
      }
      if (error.find(kSecret) != std::string::npos) std::abort();
    }
    const std::string masked = MaskStoreUri(uri);
    if (masked.find(kSecret) != std::string::npos) std::abort();
    const std::string added = WithStorePassword(uri, kSecret);
    if (MaskStoreUri(added).find(kSecret) != std::string::npos) std::abort();
  }
  return 0;
}
