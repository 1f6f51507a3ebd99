/*
 * Decides whom a request's token stands for, trying the admin credential before the token
 * verifier. The verifier is held by reference and must outlive the CallerCheck.
 */
#include "server/db/request_caller.h"

#include "server/core/secret.h"

namespace lapdash::server::db {

CallerCheck::CallerCheck(const TokenVerifier& tokens, const std::string& adminCredential)
    : tokens_(tokens), adminHash_(adminCredential.empty() ? "" : Sha256(adminCredential)) {}

bool CallerCheck::Resolve(const std::optional<std::string>& token, Caller& out) const {
  out = Caller{};
  if (!token) return true;
  // A token that is present but empty is refused, not treated as anonymous.
  if (token->empty()) return false;
  // Hashes have one length, so the comparison's time says nothing about the credential.
  if (!adminHash_.empty() && ConstantTimeEquals(Sha256(*token), adminHash_)) {
    out.kind = Caller::Kind::Admin;
    return true;
  }
  std::string why;
  auto uid = tokens_.VerifyIdToken(*token, why);
  // An accepted token must also yield a non-empty uid.
  if (!uid || uid->empty()) return false;
  out.kind = Caller::Kind::User;
  out.uid = std::move(*uid);
  return true;
}

}  // namespace lapdash::server::db
