#include "server/auth/user_store.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "server/core/secret.h"
#include "server/core/sqlite.h"
#include "server/core/store.h"

namespace lapdash::server::auth {

std::string RandomUserId() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string id;
  // One draw of 32 bytes usually yields 28 usable ones; when too many are dropped, the loop draws
  // again and carries on from the characters it has.
  while (id.size() < 28) {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
      throw std::runtime_error("the system's secure random generator failed");
    }
    // 62 * 4 = 248: bytes from 248 up are dropped so every character is equally likely.
    for (const unsigned char b : bytes) {
      if (b < 248 && id.size() < 28) id += kAlphabet[b % 62];
    }
  }
  return id;
}

UserStore::UserStore(std::unique_ptr<SqlConnection> db) : db_(std::move(db)) {}
UserStore::~UserStore() = default;

std::unique_ptr<UserStore> UserStore::Open(const std::filesystem::path& file, std::string& error) {
  std::unique_ptr<SqlConnection> db = Sqlite::Open(file, error);
  if (!db) return nullptr;
  auto store = Open(std::move(db), error);
  if (!store) error = file.string() + ": " + error;
  return store;
}

std::unique_ptr<UserStore> UserStore::Open(std::unique_ptr<SqlConnection> db, std::string& error) {
  std::string why;
  if (!db->SetUp("CREATE TABLE IF NOT EXISTS users("
                 " uid TEXT PRIMARY KEY, provider TEXT NOT NULL, subject TEXT NOT NULL,"
                 " name TEXT NOT NULL, email TEXT NOT NULL, created INTEGER NOT NULL,"
                 " UNIQUE(provider, subject));"
                 "CREATE TABLE IF NOT EXISTS refresh_tokens("
                 " hash TEXT PRIMARY KEY, uid TEXT NOT NULL REFERENCES users(uid),"
                 " family TEXT NOT NULL, created INTEGER NOT NULL, expires INTEGER NOT NULL,"
                 " revoked INTEGER NOT NULL DEFAULT 0);"
                 "CREATE INDEX IF NOT EXISTS refresh_tokens_family ON refresh_tokens(family);",
                 why)) {
    error = "cannot set up the users (" + why + ")";
    return nullptr;
  }
  return std::unique_ptr<UserStore>(new UserStore(std::move(db)));
}

// The caller must hold mutex_ and have a transaction open. The user's row must already exist,
// since Sqlite::Open turns foreign keys on and uid refers to users.
bool UserStore::AddToken(const std::string& uid, const std::string& family, std::int64_t now,
                         std::string& token) {
  token = RandomToken(32);
  Statement insert(*db_,
                   "INSERT INTO refresh_tokens(hash, uid, family, created, expires) "
                   "VALUES(?, ?, ?, ?, ?)");
  insert.Bind(1, Sha256Hex(token)).Bind(2, uid).Bind(3, family).Bind(4, now);
  insert.Bind(5, now + kRefreshTokenSeconds);
  return insert.Run();
}

std::optional<IssuedRefresh> UserStore::SignIn(const std::string& provider,
                                               const std::string& subject, const std::string& name,
                                               const std::string& email, std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*db_);
  if (!transaction.Began()) return std::nullopt;
  IssuedRefresh out;
  Statement find(*db_, "SELECT uid FROM users WHERE provider = ? AND subject = ?");
  find.Bind(1, provider).Bind(2, subject);
  out.user = {find.Step() ? find.Text(0) : std::string(), name, email};
  // Step gives false for an error as well as for no row; without this test a failed read would be
  // taken for a new user.
  if (find.Failed()) return std::nullopt;
  if (out.user.uid.empty()) {
    out.user.uid = RandomUserId();
    Statement insert(*db_,
                     "INSERT INTO users(uid, provider, subject, name, email, created) "
                     "VALUES(?, ?, ?, ?, ?, ?)");
    insert.Bind(1, out.user.uid).Bind(2, provider).Bind(3, subject).Bind(4, name).Bind(5, email);
    insert.Bind(6, now);
    if (!insert.Run()) return std::nullopt;
  } else {
    Statement update(*db_, "UPDATE users SET name = ?, email = ? WHERE uid = ?");
    update.Bind(1, name).Bind(2, email).Bind(3, out.user.uid);
    if (!update.Run()) return std::nullopt;
  }
  // Tokens long expired are dropped as new ones come.
  Statement prune(*db_, "DELETE FROM refresh_tokens WHERE expires < ?");
  // Rows stay 30 days beyond their expiry: a token issued on day 0 expires on day 30 and is
  // deleted by a sign-in after day 60. Until then a spent token still finds its row, which Refresh
  // needs to revoke the family.
  prune.Bind(1, now - kRefreshTokenSeconds);
  if (!prune.Run()) return std::nullopt;
  if (!AddToken(out.user.uid, RandomToken(16), now, out.refreshToken)) return std::nullopt;
  if (!transaction.Commit()) return std::nullopt;
  return out;
}

// Fills out.user before the token is judged, so out counts only when the result is None.
RefreshProblem UserStore::Refresh(const std::string& refreshToken, std::int64_t now,
                                  IssuedRefresh& out) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*db_);
  if (!transaction.Began()) return RefreshProblem::StorageError;
  Statement find(*db_,
                 "SELECT t.uid, t.family, t.expires, t.revoked, u.name, u.email "
                 "FROM refresh_tokens t JOIN users u ON u.uid = t.uid WHERE t.hash = ?");
  find.Bind(1, Sha256Hex(refreshToken));
  if (!find.Step()) return find.Failed() ? RefreshProblem::StorageError : RefreshProblem::Invalid;
  out.user = {find.Text(0), find.Text(4), find.Text(5)};
  const std::string family = find.Text(1);
  const std::int64_t expires = find.Int(2);
  const bool revoked = find.Int(3) != 0;
  // Tested before expiry, so a spent token that has also expired still revokes its family.
  if (revoked) {
    // A spent token used again: whoever holds the family's newest token loses it too.
    Statement revokeAll(*db_, "UPDATE refresh_tokens SET revoked = 1 WHERE family = ?");
    revokeAll.Bind(1, family);
    // The commit matters although the answer is a refusal: returning without it would roll the
    // family's revocation back.
    if (!revokeAll.Run() || !transaction.Commit()) return RefreshProblem::StorageError;
    return RefreshProblem::Invalid;
  }
  if (expires <= now) return RefreshProblem::Expired;
  // The old token is spent and the new one stored in the same transaction. If storing fails, the
  // rollback leaves the old token usable and the user can try again.
  Statement revoke(*db_, "UPDATE refresh_tokens SET revoked = 1 WHERE hash = ?");
  revoke.Bind(1, Sha256Hex(refreshToken));
  if (!revoke.Run()) return RefreshProblem::StorageError;
  if (!AddToken(out.user.uid, family, now, out.refreshToken)) return RefreshProblem::StorageError;
  if (!transaction.Commit()) return RefreshProblem::StorageError;
  return RefreshProblem::None;
}

// A single UPDATE commits by itself, so no Transaction is needed. An unknown token changes no row
// and still returns true. The rest of the family is untouched here, but presenting the revoked
// token to Refresh later revokes it all.
bool UserStore::Revoke(const std::string& refreshToken) {
  std::lock_guard lock(mutex_);
  Statement revoke(*db_, "UPDATE refresh_tokens SET revoked = 1 WHERE hash = ?");
  revoke.Bind(1, Sha256Hex(refreshToken));
  return revoke.Run();
}

}  // namespace lapdash::server::auth
