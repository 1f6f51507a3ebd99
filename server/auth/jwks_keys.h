// A provider's public signing keys read from its JWK set (what its jwks_uri serves): the RSA keys
// meant for signatures, by key id. The authentication service checks provider tokens with them,
// so a provider's keys reach it as the JWKS text it publishes, whether that provider is this
// server's own (read in process) or a public one (fetched).
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace lapdash::server::auth {

class JwksKeys {
 public:
  // The RSA signature keys of the set (kty RSA; use, when given, "sig"; alg, when given, RS256;
  // a modulus of 2048 bits or more). Keys of other kinds are skipped. Null with error set to one
  // line for text that is not a JWK set, a malformed RSA key, or a set without any usable key.
  static std::unique_ptr<JwksKeys> Parse(std::string_view jwks, std::string& error);
  ~JwksKeys();
  JwksKeys(const JwksKeys&) = delete;
  JwksKeys& operator=(const JwksKeys&) = delete;

  // As KeyRing::Verify: the token's form, RS256 in its header, a key of this set by its kid, and
  // the signature; the claims on success, else why.
  bool Verify(std::string_view token, nlohmann::json& claims, std::string& why) const;
  std::size_t Size() const { return keys_.size(); }

  struct Key;

 private:
  JwksKeys() = default;
  std::vector<std::unique_ptr<Key>> keys_;
};

}  // namespace lapdash::server::auth
