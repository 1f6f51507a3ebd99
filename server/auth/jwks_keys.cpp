/*
 * Turns JWK set text into OpenSSL public keys held by key id, and checks RS256 tokens against
 * them. Parse fills keys_ completely or returns null, so a caller never holds a half-read set. The
 * list does not change after that, which is why Verify takes no lock. Verify leaves splitting the
 * token to ReadRs256Jwt and the signature to Rs256Verify, the same two functions KeyRing uses, so
 * both accept the same token form.
 */
#include "server/auth/jwks_keys.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <nlohmann/json.hpp>

#include "server/auth/key_ring.h"
#include "server/core/secret.h"

namespace lapdash::server::auth {

namespace {

constexpr int kMinModulusBits = 2048;
constexpr int kMaxModulusBits = 8192;
constexpr std::size_t kMaxKeys = 32;
constexpr std::size_t kMaxJwks = 256 * 1024;

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// An RSA public key from the big-endian bytes of its modulus and exponent; null when OpenSSL
// refuses them.
EVP_PKEY* RsaPublicKey(const std::string& n, const std::string& e) {
  BIGNUM* modulus = BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()),
                              static_cast<int>(n.size()), nullptr);
  BIGNUM* exponent = BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()),
                               static_cast<int>(e.size()), nullptr);
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = nullptr;
  EVP_PKEY* key = nullptr;
  // The chain stops at the first failure and leaves the later pointers null; the OpenSSL free
  // functions below accept null, so one clean-up path serves every outcome. The builder only
  // refers to the two numbers until OSSL_PARAM_BLD_to_param, so they must not be freed earlier.
  if (modulus && exponent && build &&
      OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, modulus) == 1 &&
      OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, exponent) == 1 &&
      (params = OSSL_PARAM_BLD_to_param(build)) != nullptr &&
      (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) != nullptr &&
      EVP_PKEY_fromdata_init(ctx) == 1) {
    if (EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) != 1) key = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  BN_free(modulus);
  BN_free(exponent);
  return key;
}

// A missing member and one that is not a string both give an empty string, so a number for "kty"
// fails the comparison instead of throwing.
std::string Member(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

struct JwksKeys::Key {
  std::string id;
  std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey;
};

// Defined here because destroying keys_ needs the complete Key type, which the header only
// declares.
JwksKeys::~JwksKeys() = default;

std::unique_ptr<JwksKeys> JwksKeys::Parse(std::string_view jwks, std::string& error) {
  if (jwks.size() > kMaxJwks) {
    error = "the key set is too long";
    return nullptr;
  }
  // With exceptions switched off, bad JSON gives a discarded value, which is_object then refuses.
  const auto set = nlohmann::json::parse(jwks, nullptr, false);
  if (!set.is_object() || !set.contains("keys") || !set["keys"].is_array()) {
    error = "the key set is not a JWK set";
    return nullptr;
  }
  std::unique_ptr<JwksKeys> out(new JwksKeys());
  for (const auto& jwk : set["keys"]) {
    if (!jwk.is_object() || Member(jwk, "kty") != "RSA") continue;
    // An absent "use" or "alg" is accepted. One that is present but not a string reads as empty
    // and skips the key.
    if (jwk.contains("use") && Member(jwk, "use") != "sig") continue;
    if (jwk.contains("alg") && Member(jwk, "alg") != "RS256") continue;
    const std::string id = Member(jwk, "kid");
    std::string n;
    std::string e;
    // Past the filters above, a bad key refuses the whole set rather than being skipped. The
    // common exponent 65537 takes three bytes, well within the limit of eight.
    if (id.empty() || !Base64UrlDecode(Member(jwk, "n"), n) ||
        !Base64UrlDecode(Member(jwk, "e"), e) || n.empty() || e.empty() || e.size() > 8) {
      error = "the key set has a malformed RSA key";
      return nullptr;
    }
    // Leading zero bytes do not count towards the modulus' size.
    const auto first = n.find_first_not_of('\0');
    // Counted in whole bytes: 257 bytes with one leading zero give 256 * 8 = 2048 and pass. An
    // all-zero modulus gives 0 and is refused.
    const int bits = first == std::string::npos ? 0 : static_cast<int>((n.size() - first) * 8);
    if (bits < kMinModulusBits || bits > kMaxModulusBits) {
      error = "the key set has an RSA key of an unsafe size";
      return nullptr;
    }
    for (const auto& key : out->keys_) {
      if (key->id == id) {
        error = "the key set names a key id twice";
        return nullptr;
      }
    }
    if (out->keys_.size() >= kMaxKeys) {
      error = "the key set has too many keys";
      return nullptr;
    }
    auto key = std::make_unique<Key>();
    key->id = id;
    key->pkey.reset(RsaPublicKey(n, e));
    // Checked before the key joins the list, so each entry in keys_ has a usable pkey.
    if (!key->pkey) {
      error = "the key set has an RSA key OpenSSL refuses";
      return nullptr;
    }
    out->keys_.push_back(std::move(key));
  }
  if (out->keys_.empty()) {
    error = "the key set has no RSA signature key";
    return nullptr;
  }
  return out;
}

bool JwksKeys::Verify(std::string_view token, nlohmann::json& claims, std::string& why) const {
  std::string kid;
  std::string signature;
  // claims is filled here, before the signature is checked, so a caller may use it only when
  // Verify returns true.
  if (!ReadRs256Jwt(token, claims, kid, signature, why)) return false;
  for (const auto& key : keys_) {
    if (key->id != kid) continue;
    // The signed text is everything before the last dot: for "h.c.s" it is "h.c". Parse refuses
    // repeated ids, so the first match decides.
    if (!Rs256Verify(key->pkey.get(), token.substr(0, token.rfind('.')), signature)) {
      why = "the token's signature is wrong";
      return false;
    }
    return true;
  }
  why = "the token is not signed with RS256 by a known key";
  return false;
}

}  // namespace lapdash::server::auth
