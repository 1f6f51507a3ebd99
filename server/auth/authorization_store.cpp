#include "server/auth/authorization_store.h"

#include <nlohmann/json.hpp>

#include "server/core/secret.h"
#include "server/core/sql.h"

namespace lapdash::server::auth {

namespace {
// A bound on what unauthenticated requests can make the server hold in memory.
constexpr std::size_t kMaxPending = 20000;

}  // namespace

// The shared form's table (also the used provider tokens': used_tokens.h).
const char* const kPendingSignInsSchema =
    "CREATE TABLE IF NOT EXISTS pending_sign_ins(kind TEXT NOT NULL, hash TEXT NOT NULL,"
    " value TEXT NOT NULL, expires INTEGER NOT NULL, spent INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY(kind, hash));";

namespace {

nlohmann::json RequestJson(const AuthorizationRequest& r) {
  return {{"client", r.clientId}, {"redirect", r.redirectUri},    {"state", r.state},
          {"nonce", r.nonce},     {"challenge", r.codeChallenge}, {"scope", r.scope}};
}

std::optional<AuthorizationRequest> RequestFrom(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  AuthorizationRequest r;
  r.clientId = j.value("client", "");
  r.redirectUri = j.value("redirect", "");
  r.state = j.value("state", "");
  r.nonce = j.value("nonce", "");
  r.codeChallenge = j.value("challenge", "");
  r.scope = j.value("scope", "");
  return r;
}

}  // namespace

AuthorizationStore::AuthorizationStore(std::int64_t requestSeconds, std::int64_t codeSeconds)
    : requestSeconds_(requestSeconds), codeSeconds_(codeSeconds) {}
AuthorizationStore::~AuthorizationStore() = default;

bool AuthorizationStore::UseStore(std::unique_ptr<SqlConnection> db, std::string& error) {
  std::string why;
  if (!db->SetUp(kPendingSignInsSchema, why)) {
    error = "cannot set up the pending sign-ins (" + why + ")";
    return false;
  }
  db_ = std::move(db);
  return true;
}

void AuthorizationStore::SweepStore(std::int64_t now) {
  if (now == lastSweep_) return;
  lastSweep_ = now;
  Statement sweep(*db_, "DELETE FROM pending_sign_ins WHERE kind <> 'used' AND expires < ?");
  sweep.Bind(1, now);
  sweep.Run();
}

std::optional<std::string> AuthorizationStore::AddToStore(const char* kind,
                                                          const std::string& value,
                                                          std::int64_t expires, std::int64_t now) {
  SweepStore(now);
  Statement count(*db_, "SELECT COUNT(*) FROM pending_sign_ins WHERE kind = ?");
  count.Bind(1, std::string_view(kind));
  if (!count.Step() || static_cast<std::size_t>(count.Int(0)) >= kMaxPending) return std::nullopt;
  std::string secret = RandomToken(32);
  Statement insert(*db_,
                   "INSERT INTO pending_sign_ins(kind, hash, value, expires) VALUES(?, ?, ?, ?)");
  insert.Bind(1, std::string_view(kind)).Bind(2, Sha256Hex(secret)).Bind(3, value);
  insert.Bind(4, expires);
  if (!insert.Run()) return std::nullopt;
  return secret;
}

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
  if (db_) return AddToStore("request", RequestJson(request).dump(), now + requestSeconds_, now);
  Sweep(now);
  if (requests_.size() >= kMaxPending) return std::nullopt;
  std::string id = RandomToken(32);
  requests_[Sha256Hex(id)] = {request, now + requestSeconds_, false};
  return id;
}

std::optional<AuthorizationRequest> AuthorizationStore::FindRequest(const std::string& id,
                                                                    std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (db_) {
    Statement find(*db_,
                   "SELECT value FROM pending_sign_ins WHERE kind = 'request' AND hash = ? AND "
                   "expires >= ?");
    find.Bind(1, Sha256Hex(id)).Bind(2, now);
    if (!find.Step()) return std::nullopt;
    return RequestFrom(nlohmann::json::parse(find.Text(0), nullptr, false));
  }
  const auto it = requests_.find(Sha256Hex(id));
  if (it == requests_.end() || it->second.expires < now) return std::nullopt;
  return it->second.value;
}

std::optional<AuthorizationRequest> AuthorizationStore::TakeRequest(const std::string& id,
                                                                    std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (db_) {
    // One statement takes it: of two instances given the same id, one gets the row.
    Statement take(*db_,
                   "DELETE FROM pending_sign_ins WHERE kind = 'request' AND hash = ? "
                   "RETURNING value, expires");
    take.Bind(1, Sha256Hex(id));
    if (!take.Step() || take.Int(1) < now) return std::nullopt;
    return RequestFrom(nlohmann::json::parse(take.Text(0), nullptr, false));
  }
  const auto it = requests_.find(Sha256Hex(id));
  if (it == requests_.end()) return std::nullopt;
  auto request = std::move(it->second);
  requests_.erase(it);
  if (request.expires < now) return std::nullopt;
  return std::move(request.value);
}

std::optional<std::string> AuthorizationStore::AddCode(const CodeGrant& grant, std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (db_) {
    nlohmann::json value = RequestJson(grant.request);
    value["account"] = grant.accountId;
    return AddToStore("code", value.dump(), now + codeSeconds_, now);
  }
  Sweep(now);
  if (codes_.size() >= kMaxPending) return std::nullopt;
  std::string code = RandomToken(32);
  codes_[Sha256Hex(code)] = {grant, now + codeSeconds_, false};
  return code;
}

std::optional<CodeGrant> AuthorizationStore::RedeemCode(const std::string& code, std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (db_) {
    Statement redeem(*db_,
                     "UPDATE pending_sign_ins SET spent = 1 WHERE kind = 'code' AND hash = ? AND "
                     "spent = 0 AND expires >= ? RETURNING value");
    redeem.Bind(1, Sha256Hex(code)).Bind(2, now);
    if (!redeem.Step()) return std::nullopt;
    const auto value = nlohmann::json::parse(redeem.Text(0), nullptr, false);
    auto request = RequestFrom(value);
    if (!request) return std::nullopt;
    return CodeGrant{*request, value.value("account", "")};
  }
  const auto it = codes_.find(Sha256Hex(code));
  // A spent code stays until it expires, so that its reuse is told from an unknown code (both
  // fail the same way).
  if (it == codes_.end() || it->second.spent || it->second.expires < now) return std::nullopt;
  it->second.spent = true;
  return it->second.value;
}

}  // namespace lapdash::server::auth
