// The provider's own refresh tokens (DATA/auth/provider_grants.sqlite): issued with every ID
// token the code exchange gives this server's client (a native app that keeps it so that later
// starts sign in without asking), swapped at POST /oidc/token with grant_type=refresh_token.
// Each is kept only as its SHA-256 with the account, client and nonce of the sign-in it came
// from; each use revokes it and hands out the next of its family, and a revoked token used
// again revokes the whole family.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lapdash::server {
class SqlConnection;
}

namespace lapdash::server::auth {

// What a provider refresh token stands for: the sign-in it came from.
struct ProviderGrant {
  std::string accountId;
  std::string clientId;
  std::string nonce;  // the nonce of that sign-in, carried by every ID token it gives
  std::string scope;
};

enum class GrantProblem { None, Invalid, Expired, StorageError };

inline constexpr std::int64_t kProviderRefreshSeconds = 90 * 24 * 3600;

class ProviderGrants {
 public:
  static std::unique_ptr<ProviderGrants> Open(const std::filesystem::path& file,
                                              std::string& error);
  // The same on a connection of any engine (the tables made when missing).
  static std::unique_ptr<ProviderGrants> Open(std::unique_ptr<SqlConnection> db,
                                              std::string& error);
  ~ProviderGrants();

  // A new refresh token of a new family for grant; none on a storage error.
  std::optional<std::string> Issue(const ProviderGrant& grant, std::int64_t now);
  // Swaps a good token of clientId for the next of its family (next), with its grant. A token
  // of another client is Invalid (and left alone).
  GrantProblem Redeem(const std::string& token, const std::string& clientId, std::int64_t now,
                      ProviderGrant& grant, std::string& next);

 private:
  explicit ProviderGrants(std::unique_ptr<SqlConnection> db);
  bool Add(const ProviderGrant& grant, const std::string& family, std::int64_t now,
           std::string& token);
  std::mutex mutex_;
  std::unique_ptr<SqlConnection> db_;
};

}  // namespace lapdash::server::auth
