#include "server/auth/provider_grants.h"

#include "server/core/secret.h"
#include "server/core/sqlite.h"
#include "server/core/store.h"

namespace lapdash::server::auth {

ProviderGrants::ProviderGrants(std::unique_ptr<SqlConnection> db) : db_(std::move(db)) {}
ProviderGrants::~ProviderGrants() = default;

std::unique_ptr<ProviderGrants> ProviderGrants::Open(const std::filesystem::path& file,
                                                     std::string& error) {
  std::unique_ptr<SqlConnection> db = Sqlite::Open(file, error);
  if (!db) return nullptr;
  auto store = Open(std::move(db), error);
  if (!store) error = file.string() + ": " + error;
  return store;
}

std::unique_ptr<ProviderGrants> ProviderGrants::Open(std::unique_ptr<SqlConnection> db,
                                                     std::string& error) {
  std::string why;
  if (!db->SetUp("CREATE TABLE IF NOT EXISTS grants("
                 " hash TEXT PRIMARY KEY, account TEXT NOT NULL, client TEXT NOT NULL,"
                 " nonce TEXT NOT NULL, scope TEXT NOT NULL, family TEXT NOT NULL,"
                 " created INTEGER NOT NULL, expires INTEGER NOT NULL,"
                 " revoked INTEGER NOT NULL DEFAULT 0);"
                 "CREATE INDEX IF NOT EXISTS grants_family ON grants(family);",
                 why)) {
    error = "cannot set up the provider's refresh tokens (" + why + ")";
    return nullptr;
  }
  return std::unique_ptr<ProviderGrants>(new ProviderGrants(std::move(db)));
}

// Runs under the caller's lock and inside its transaction, and the caller must commit. The token
// is set before the insert runs, so after a failure it holds a value that no stored row backs.
bool ProviderGrants::Add(const ProviderGrant& grant, const std::string& family, std::int64_t now,
                         std::string& token) {
  token = RandomToken(32);
  Statement insert(*db_,
                   "INSERT INTO grants(hash, account, client, nonce, scope, family, created, "
                   "expires) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
  insert.Bind(1, Sha256Hex(token)).Bind(2, grant.accountId).Bind(3, grant.clientId);
  insert.Bind(4, grant.nonce).Bind(5, grant.scope).Bind(6, family).Bind(7, now);
  // The lifetime restarts with each swap: a token redeemed on day 80 gives one that is good until
  // day 170.
  insert.Bind(8, now + kProviderRefreshSeconds);
  return insert.Run();
}

std::optional<std::string> ProviderGrants::Issue(const ProviderGrant& grant, std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*db_);
  if (!transaction.Began()) return std::nullopt;
  // Tokens long past their expiry are dropped as new ones come (kept a while to spot replays).
  Statement prune(*db_, "DELETE FROM grants WHERE expires < ?");
  // A row lives for two periods: created on day 0, it expires on day 90 and is deleted by the
  // first Issue after day 180.
  prune.Bind(1, now - kProviderRefreshSeconds);
  if (!prune.Run()) return std::nullopt;
  std::string token;
  if (!Add(grant, RandomToken(16), now, token) || !transaction.Commit()) return std::nullopt;
  return token;
}

// The order of the checks matters. The client comes first, so another client's attempt cannot
// revoke the family; revocation comes before expiry, so replaying a token that is both spent and
// expired still revokes the family. The caller may use grant and next only when the result is
// None.
GrantProblem ProviderGrants::Redeem(const std::string& token, const std::string& clientId,
                                    std::int64_t now, ProviderGrant& grant, std::string& next) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*db_);
  if (!transaction.Began()) return GrantProblem::StorageError;
  const std::string hash = Sha256Hex(token);
  Statement find(*db_,
                 "SELECT account, client, nonce, scope, family, expires, revoked FROM grants "
                 "WHERE hash = ?");
  find.Bind(1, hash);
  // No row and a failed query both end the step, and Failed tells them apart.
  if (!find.Step()) return find.Failed() ? GrantProblem::StorageError : GrantProblem::Invalid;
  ProviderGrant found{find.Text(0), find.Text(1), find.Text(2), find.Text(3)};
  const std::string family = find.Text(4);
  const std::int64_t expires = find.Int(5);
  const bool revoked = find.Int(6) != 0;
  if (!ConstantTimeEquals(found.clientId, clientId)) return GrantProblem::Invalid;
  if (revoked) {
    // A spent token used again: it was copied, so the family's newest one stops working too.
    Statement revokeAll(*db_, "UPDATE grants SET revoked = 1 WHERE family = ?");
    revokeAll.Bind(1, family);
    // The answer is a refusal, yet the commit is needed or the revocation would not last.
    if (!revokeAll.Run() || !transaction.Commit()) return GrantProblem::StorageError;
    return GrantProblem::Invalid;
  }
  if (expires <= now) return GrantProblem::Expired;
  Statement revoke(*db_, "UPDATE grants SET revoked = 1 WHERE hash = ?");
  revoke.Bind(1, hash);
  if (!revoke.Run()) return GrantProblem::StorageError;
  // The old row's revocation and the new row are committed together, so the old token is not spent
  // without a stored successor.
  if (!Add(found, family, now, next) || !transaction.Commit()) return GrantProblem::StorageError;
  grant = std::move(found);
  return GrantProblem::None;
}

}  // namespace lapdash::server::auth
