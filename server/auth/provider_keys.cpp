#include "server/auth/provider_keys.h"

namespace lapdash::server::auth {

std::filesystem::path ProviderKeyFolder(const std::filesystem::path& dataDir) {
  return dataDir / "keys" / "provider";
}

std::unique_ptr<ProviderKeys> ProviderKeys::Open(const std::filesystem::path& folder,
                                                 std::int64_t rotationSeconds, std::string& error) {
  auto ring = KeyRing::Open(folder, error);
  if (!ring) return nullptr;
  return std::unique_ptr<ProviderKeys>(new ProviderKeys(std::move(ring), rotationSeconds));
}

std::unique_ptr<ProviderKeys> ProviderKeys::Open(std::unique_ptr<KeyRing> ring,
                                                 std::int64_t rotationSeconds) {
  return std::unique_ptr<ProviderKeys>(new ProviderKeys(std::move(ring), rotationSeconds));
}

const KeyRing& ProviderKeys::At(std::int64_t now) {
  // Instances sharing a store see each other's rotations.
  ring_->Refresh();
  if (now - ring_->CurrentKeyCreated() >= rotationSeconds_) {
    // One request rotates; the others wait, then see the new key and go on.
    std::lock_guard lock(rotateMutex_);
    if (now - ring_->CurrentKeyCreated() >= rotationSeconds_) {
      std::string ignored;
      ring_->Rotate(ignored);
    }
  }
  return *ring_;
}

}  // namespace lapdash::server::auth
