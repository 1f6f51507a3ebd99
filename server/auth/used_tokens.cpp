#include "server/auth/used_tokens.h"

#include "server/core/secret.h"

namespace lapdash::server::auth {

namespace {
// 200,000 sign-ins within a token's few minutes: far more than the server serves.
constexpr std::size_t kMaxHeld = 200000;
}  // namespace

UsedTokens::Use UsedTokens::Record(std::string_view token, std::int64_t expires, std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (now != lastSweep_ || expiries_.size() >= kMaxHeld) {
    lastSweep_ = now;
    for (auto it = expiries_.begin(); it != expiries_.end();) {
      it = it->second < now ? expiries_.erase(it) : std::next(it);
    }
  }
  if (expiries_.size() >= kMaxHeld) return Use::Full;
  return expiries_.emplace(Sha256Hex(token), expires).second ? Use::First : Use::Again;
}

}  // namespace lapdash::server::auth
