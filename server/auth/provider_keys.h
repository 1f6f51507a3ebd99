// The provider's signing keys (DATA/keys/provider): a KeyRing that makes a new key once the
// newest is older than the rotation period. The check is lazy, on each use, so no timer runs;
// the key before stays in the ring (and the JWKS), so tokens signed just before still verify.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "server/auth/key_ring.h"

namespace lapdash::server::auth {

// Where the provider's keys live under the data folder.
std::filesystem::path ProviderKeyFolder(const std::filesystem::path& dataDir);

class ProviderKeys {
 public:
  // Opens the ring under folder; null with error set when it cannot.
  static std::unique_ptr<ProviderKeys> Open(const std::filesystem::path& folder,
                                            std::int64_t rotationSeconds, std::string& error);
  // The same around a ring already open (a shared store's).
  static std::unique_ptr<ProviderKeys> Open(std::unique_ptr<KeyRing> ring,
                                            std::int64_t rotationSeconds);
  // The ring, rotated first when its newest key is rotationSeconds old at now. A failed
  // rotation keeps the old key signing (and is tried again on the next use).
  const KeyRing& At(std::int64_t now);

 private:
  ProviderKeys(std::unique_ptr<KeyRing> ring, std::int64_t rotationSeconds)
      : ring_(std::move(ring)), rotationSeconds_(rotationSeconds) {}
  std::unique_ptr<KeyRing> ring_;
  const std::int64_t rotationSeconds_;
  std::mutex rotateMutex_;
};

}  // namespace lapdash::server::auth
