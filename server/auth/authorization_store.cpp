/*
 * Holds pending requests and issued codes in two maps that share one mutex and one size limit.
 * Adding an entry first sweeps out expired ones, then hands its random secret to the caller and
 * files the entry under the secret's hash. Look-ups hash what they are given and check the expiry
 * themselves, since an expired entry may still await a sweep.
 */
#include "server/auth/authorization_store.h"

#include "server/core/secret.h"

namespace lapdash::server::auth {

namespace {
// A bound on what unauthenticated requests can make the server hold in memory.
constexpr std::size_t kMaxPending = 20000;
}  // namespace

// The caller must hold mutex_. Passing over both maps is done once per value of now, unless one of
// them is full, when each call tries to make room.
void AuthorizationStore::Sweep(std::int64_t now) {
  if (now == lastSweep_ && requests_.size() < kMaxPending && codes_.size() < kMaxPending) return;
  lastSweep_ = now;
  for (auto it = requests_.begin(); it != requests_.end();) {
    // An entry still counts in its last second: added at 100 with a lifetime of 60, it is kept at
    // 160 and dropped at 161. The look-ups use the same comparison.
    it = it->second.expires < now ? requests_.erase(it) : std::next(it);
  }
  for (auto it = codes_.begin(); it != codes_.end();) {
    it = it->second.expires < now ? codes_.erase(it) : std::next(it);
  }
}

std::optional<std::string> AuthorizationStore::AddRequest(const AuthorizationRequest& request,
                                                          std::int64_t now) {
  std::lock_guard lock(mutex_);
  Sweep(now);
  if (requests_.size() >= kMaxPending) return std::nullopt;
  std::string id = RandomToken(32);
  requests_[Sha256Hex(id)] = {request, now + requestSeconds_, false};
  return id;
}

std::optional<AuthorizationRequest> AuthorizationStore::FindRequest(const std::string& id,
                                                                    std::int64_t now) {
  std::lock_guard lock(mutex_);
  const auto it = requests_.find(Sha256Hex(id));
  if (it == requests_.end() || it->second.expires < now) return std::nullopt;
  return it->second.value;
}

std::optional<AuthorizationRequest> AuthorizationStore::TakeRequest(const std::string& id,
                                                                    std::int64_t now) {
  std::lock_guard lock(mutex_);
  const auto it = requests_.find(Sha256Hex(id));
  if (it == requests_.end()) return std::nullopt;
  auto request = std::move(it->second);
  // Removed before the expiry check, so an expired request is gone after this call as well.
  requests_.erase(it);
  if (request.expires < now) return std::nullopt;
  return std::move(request.value);
}

std::optional<std::string> AuthorizationStore::AddCode(const CodeGrant& grant, std::int64_t now) {
  std::lock_guard lock(mutex_);
  Sweep(now);
  if (codes_.size() >= kMaxPending) return std::nullopt;
  std::string code = RandomToken(32);
  codes_[Sha256Hex(code)] = {grant, now + codeSeconds_, false};
  return code;
}

std::optional<CodeGrant> AuthorizationStore::RedeemCode(const std::string& code, std::int64_t now) {
  std::lock_guard lock(mutex_);
  const auto it = codes_.find(Sha256Hex(code));
  // A spent code stays until it expires, so that its reuse is told from an unknown code (both
  // fail the same way).
  if (it == codes_.end() || it->second.spent || it->second.expires < now) return std::nullopt;
  // Marked under the same lock as the check, so of two simultaneous redemptions only one gets the
  // grant.
  it->second.spent = true;
  return it->second.value;
}

}  // namespace lapdash::server::auth
