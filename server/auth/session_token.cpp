/*
 * Mints and checks the signed session tokens. Minting builds the claims and hands them to
 * KeyRing::Sign; checking runs the other way, with KeyRing::Verify filling the claims before the
 * first of them is read. Both take the time as an argument, so a caller supplies UnixNow() or a
 * time of its own.
 */
#include "server/auth/session_token.h"

#include <chrono>
#include <nlohmann/json.hpp>

namespace lapdash::server::auth {

std::filesystem::path SessionKeyFolder(const std::filesystem::path& dataDir) {
  return dataDir / "keys" / "session";
}

std::int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string MintSessionToken(const KeyRing& keys, const SessionClaims& user,
                             std::string_view clientId, std::int64_t now, std::int64_t lifetime) {
  nlohmann::json claims = {{"iss", kSessionIssuer},
                           {"aud", std::string(clientId)},
                           {"sub", user.uid},
                           {"user_id", user.uid},
                           {"iat", now},
                           {"exp", now + lifetime},
                           {"name", user.name},
                           {"email", user.email}};
  return keys.Sign(claims);
}

bool CheckSessionToken(const KeyRing& keys, std::string_view token, std::string_view clientId,
                       std::int64_t now, std::string& uid, std::string& why) {
  nlohmann::json claims;
  if (!keys.Verify(token, claims, why)) return false;
  // A missing or non-string claim reads as empty text, so a malformed token ends in a refusal
  // below, not a JSON type exception.
  const auto text = [&claims](const char* name) {
    const auto it = claims.find(name);
    return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (text("iss") != kSessionIssuer) {
    why = "the token has another issuer";
    return false;
  }
  if (text("aud") != clientId) {
    why = "the token is for another client";
    return false;
  }
  const auto exp = claims.find("exp");
  // The type is tested before get, which would throw on text. The end is exclusive: minted at 1000
  // for 3600 seconds, a token passes at 4599 and fails at 4600.
  if (exp == claims.end() || !exp->is_number_integer() || exp->get<std::int64_t>() <= now) {
    why = "the token has expired";
    return false;
  }
  uid = text("sub");
  if (uid.empty()) {
    why = "the token names no user";
    return false;
  }
  return true;
}

}  // namespace lapdash::server::auth
