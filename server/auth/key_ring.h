// RS256 signing keys kept as PEM files in a folder, or as rows of a shared store (several
// instances on one PostgreSQL sign with the same keys): the newest signs, the one before it
// still verifies (so tokens signed just before a rotation stay good), older ones are removed.
// Tokens are compact JWTs; only RS256 with a known key id is ever accepted.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lapdash::server {
class SqlConnection;
struct ServerConfig;
}  // namespace lapdash::server

namespace lapdash::server::auth {

class KeyRing {
 public:
  // Loads the keys under folder, making the folder and a first key when there is none. Null
  // with error set to one line when a key file cannot be read or written.
  static std::unique_ptr<KeyRing> Open(const std::filesystem::path& folder, std::string& error);
  // Loads the ring named ring from db's signing_keys table, making the table and a first key
  // when there is none (one instance of several starting together makes it; the others load
  // it). With a passphrase the keys are kept encrypted (PKCS#8, AES-256) and read with it.
  // Null with error set to one line when the store fails or a key does not open.
  static std::unique_ptr<KeyRing> Open(std::unique_ptr<SqlConnection> db, const std::string& ring,
                                       const std::string& passphrase, std::string& error);
  ~KeyRing();
  KeyRing(const KeyRing&) = delete;
  KeyRing& operator=(const KeyRing&) = delete;

  // A compact JWT of claims, signed with the newest key (its id in the header's "kid").
  std::string Sign(const nlohmann::json& claims) const;
  // Checks the token's form, that its header names RS256 and a key of this ring, and the
  // signature; the claims on success, else why (a short reason, never the token). Claims such
  // as the expiry are the caller's to check.
  bool Verify(std::string_view token, nlohmann::json& claims, std::string& why) const;
  // The public keys as a JWK set: {"keys": [{"kty":"RSA","kid":...,"n":...,"e":...}, ...]}.
  std::string JwksJson() const;
  // Makes a new signing key; the one before stays for verification, older ones go. In a shared
  // store a rotation that another instance made first is taken instead of making another.
  bool Rotate(std::string& error);
  // A ring in a shared store reads it again when another instance has rotated (checked at most
  // once a second unless now is set); a ring of files has nothing to do.
  void Refresh(bool now = false) const;
  // The newest key's id.
  std::string CurrentKeyId() const;
  // When the newest key was made (Unix seconds, its file's time), for rotation by age.
  std::int64_t CurrentKeyCreated() const;

  struct Key;  // one key pair with its id and file (defined in the source)

 private:
  KeyRing(std::filesystem::path folder, std::vector<std::unique_ptr<Key>> keys);
  bool LoadFromStore(std::vector<std::unique_ptr<Key>>& keys, std::string& error) const;
  bool RotateInStore(std::string& error);
  std::filesystem::path folder_;
  mutable std::shared_mutex mutex_;
  mutable std::vector<std::unique_ptr<Key>> keys_;  // oldest first
  // The shared store's side (null for a ring of files).
  std::unique_ptr<SqlConnection> db_;
  std::string ring_;
  std::string passphrase_;
  mutable std::mutex dbMutex_;
  mutable std::int64_t lastCheck_ = 0;  // steady-clock milliseconds of the last Refresh
};

// The ring named ring ("provider", "session") in the config's PostgreSQL store; null with error
// set when it cannot be opened.
std::unique_ptr<KeyRing> OpenStoreKeyRing(const ServerConfig& config, const std::string& ring,
                                          std::string& error);

// Splits a compact JWT and decodes its header and claims without checking anything else;
// false with why set for a malformed token.
bool DecodeJwt(std::string_view token, nlohmann::json& header, nlohmann::json& claims,
               std::string& why);

// Whether signature is input's RS256 (PKCS#1 v1.5, SHA-256) signature by key (public or private).
bool Rs256Verify(EVP_PKEY* key, std::string_view input, std::string_view signature);

// Reads a compact JWT for an RS256 check: its claims, the key id its header names and the
// signature's bytes (the signed part is the token up to its last dot). Only RS256 is accepted,
// so "none" or an HMAC keyed with a public key cannot pass; false with why set otherwise.
bool ReadRs256Jwt(std::string_view token, nlohmann::json& claims, std::string& kid,
                  std::string& signature, std::string& why);

}  // namespace lapdash::server::auth
