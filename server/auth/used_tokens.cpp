#include "server/auth/used_tokens.h"

#include "server/auth/authorization_store.h"
#include "server/core/secret.h"
#include "server/core/sql.h"

namespace lapdash::server::auth {

namespace {
// 200,000 sign-ins within a token's few minutes: far more than the server serves.
constexpr std::size_t kMaxHeld = 200000;
}  // namespace

UsedTokens::UsedTokens() = default;
UsedTokens::~UsedTokens() = default;

bool UsedTokens::UseStore(std::unique_ptr<SqlConnection> db, std::string& error) {
  std::string why;
  if (!db->SetUp(kPendingSignInsSchema, why)) {
    error = "cannot set up the used sign-in tokens (" + why + ")";
    return false;
  }
  db_ = std::move(db);
  return true;
}

UsedTokens::Use UsedTokens::Record(std::string_view token, std::int64_t expires, std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (db_) {
    if (now != lastSweep_) {
      lastSweep_ = now;
      Statement sweep(*db_, "DELETE FROM pending_sign_ins WHERE kind = 'used' AND expires < ?");
      sweep.Bind(1, now);
      sweep.Run();
    }
    // One statement decides: of two instances given the same token, one inserts the row.
    Statement record(*db_,
                     "INSERT INTO pending_sign_ins(kind, hash, value, expires) "
                     "VALUES('used', ?, '', ?) ON CONFLICT DO NOTHING RETURNING hash");
    record.Bind(1, Sha256Hex(token)).Bind(2, expires);
    if (record.Step()) return Use::First;
    return record.Failed() ? Use::Full : Use::Again;
  }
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
