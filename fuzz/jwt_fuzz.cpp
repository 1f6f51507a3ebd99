// Fuzzes the JWT readers of sign-in: the bytes as a token, decoded and verified as a session
// token and as a provider ID token (through the ring's published JWKS); with a first byte '!',
// the rest as a JWK set; with another odd first byte, the rest as the claims of a token this
// ring signs, so the claim checks see every shape of JSON. Nothing may crash or throw, every
// refusal is one short reason, and a claim set that passes must hold what the check promised.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/fuzz_support.h"
#include "server/auth/jwks_keys.h"
#include "server/auth/key_ring.h"
#include "server/auth/provider_token_check.h"
#include "server/auth/session_token.h"

namespace {

using namespace lapdash::server::auth;

const KeyRing& Ring() {
  static const std::unique_ptr<KeyRing> ring = [] {
    std::string error;
    auto made = KeyRing::Open(lapdash::fuzz::ScratchDir() / "keys", error);
    if (!made) std::abort();
    return made;
  }();
  return *ring;
}

const JwksKeys& Published() {
  static const std::unique_ptr<JwksKeys> keys = [] {
    std::string error;
    auto read = JwksKeys::Parse(Ring().JwksJson(), error);
    if (!read) std::abort();
    return read;
  }();
  return *keys;
}

constexpr std::int64_t kNow = 1'800'000'000;

void Check(const std::string& token) {
  nlohmann::json header;
  nlohmann::json claims;
  std::string why;
  if (!DecodeJwt(token, header, claims, why)) lapdash::fuzz::CheckErrorLine(why);
  std::string uid;
  if (CheckSessionToken(Ring(), token, "lapdash-game", kNow, uid, why)) {
    if (uid.empty()) std::abort();
  } else {
    lapdash::fuzz::CheckErrorLine(why);
  }
  const TrustedProvider provider{&Published(), "http://127.0.0.1:1/oidc", "lapdash-game", "fuzz"};
  ProviderIdentity identity;
  if (CheckProviderToken(provider, token, "n-1", kNow, identity, why) == TokenProblem::None) {
    if (identity.subject.empty() || identity.provider != "fuzz") std::abort();
  } else {
    lapdash::fuzz::CheckErrorLine(why);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.empty() && bytes[0] == '!') {
    std::string error;
    if (!JwksKeys::Parse(bytes.substr(1), error)) lapdash::fuzz::CheckErrorLine(error);
    return 0;
  }
  if (!bytes.empty() && (bytes[0] & 1)) {
    const auto claims = nlohmann::json::parse(bytes.substr(1), nullptr, false);
    if (claims.is_object()) {
      // Claims the JSON writer cannot write (bad UTF-8 in a string) never reach Sign: the
      // parser refuses such text already.
      Check(Ring().Sign(claims));
    }
    return 0;
  }
  Check(bytes);
  return 0;
}
