/*
 * Turns a provider's signed ID token into an identity, or into a problem with a reason. The
 * signature is verified first, and the claims are read only after that; issuer, audience, times,
 * nonce and subject follow, and the first failure ends the check. The small helpers read claims
 * without throwing on a missing or wrongly typed one.
 */
#include "server/auth/provider_token_check.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "server/auth/account_fields.h"
#include "server/auth/jwks_keys.h"
#include "server/core/secret.h"

namespace lapdash::server::auth {

namespace {

// A missing claim and one that is not a string both read as empty.
std::string Text(const nlohmann::json& claims, const char* name) {
  const auto it = claims.find(name);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Seconds(const nlohmann::json& claims, const char* name, std::int64_t& value) {
  const auto it = claims.find(name);
  if (it == claims.end() || !it->is_number_integer()) return false;
  // An unsigned value above INT64_MAX would turn negative when converted, making a far-off expiry
  // look long past, so it is capped.
  value = it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX
              ? INT64_MAX
              : it->get<std::int64_t>();
  return true;
}

// The audience is the client id, alone or in a list; with others beside it, the token must have
// been issued to this client (azp).
bool ForClient(const nlohmann::json& claims, const std::string& clientId) {
  const auto aud = claims.find("aud");
  if (aud == claims.end()) return false;
  if (aud->is_string()) return *aud == clientId;
  if (!aud->is_array()) return false;
  bool found = false;
  for (const auto& entry : *aud)
    found = found || (entry.is_string() && entry == clientId);
  if (!found) return false;
  // A list holding only this client needs no azp; with the list a, b and the client a, azp must be
  // a.
  return aud->size() == 1 || Text(claims, "azp") == clientId;
}

}  // namespace

TokenProblem CheckProviderToken(const TrustedProvider& provider, std::string_view token,
                                std::string_view nonce, std::int64_t now,
                                ProviderIdentity& identity, std::string& why) {
  nlohmann::json claims;
  if (!provider.keys->Verify(token, claims, why)) return TokenProblem::Invalid;
  if (Text(claims, "iss") != provider.issuer) {
    why = "the token has another issuer";
    return TokenProblem::Invalid;
  }
  if (!ForClient(claims, provider.clientId)) {
    why = "the token is for another client";
    return TokenProblem::Invalid;
  }
  std::int64_t exp = 0;
  std::int64_t iat = 0;
  if (!Seconds(claims, "exp", exp) || !Seconds(claims, "iat", iat)) {
    why = "the token has no expiry or issue time";
    return TokenProblem::Invalid;
  }
  // With exp 1000 the token passes at 1059 and is expired at 1060. Taking the leeway from now, not
  // adding it to exp, avoids overflow when exp is capped at INT64_MAX.
  if (exp <= now - kProviderTokenLeewaySeconds) {
    why = "the token has expired";
    return TokenProblem::Expired;
  }
  if (iat > now + kProviderTokenLeewaySeconds) {
    why = "the token was issued in the future";
    return TokenProblem::Invalid;
  }
  // A missing nonce claim reads as empty and would equal an empty expected nonce, so an empty one
  // is refused.
  if (!ConstantTimeEquals(Text(claims, "nonce"), nonce) || nonce.empty()) {
    why = "the token's nonce is not this sign-in's";
    return TokenProblem::WrongNonce;
  }
  // The identity is filled from here on, before the subject is checked, so it may be used only
  // when the result is None.
  identity.provider = provider.userKey;
  identity.expires =
      exp > INT64_MAX - kProviderTokenLeewaySeconds ? INT64_MAX : exp + kProviderTokenLeewaySeconds;
  identity.subject = Text(claims, "sub");
  std::size_t characters = 0;
  if (identity.subject.empty() || identity.subject.size() > 255 ||
      !IsPrintableUtf8(identity.subject, characters)) {
    why = "the token names no subject";
    return TokenProblem::Invalid;
  }
  // Name and address are shown and stored: a provider's odd ones are dropped, not trusted.
  std::string checked;
  std::string ignored;
  identity.name = CheckAccountName(Text(claims, "name"), checked, ignored) ? checked : "";
  identity.email = CheckEmail(Text(claims, "email"), checked, ignored) ? checked : "";
  return TokenProblem::None;
}

}  // namespace lapdash::server::auth
