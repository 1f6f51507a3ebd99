#include "server/auth/key_ring.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>

#include "server/core/secret.h"
#include "server/core/sql.h"
#include "server/core/store.h"

namespace lapdash::server::auth {

namespace {

constexpr int kKeyBits = 2048;
// One key signs and the one before it still verifies. A token therefore outlives one rotation but
// not two.
constexpr std::size_t kKeysKept = 2;
// A token longer than this is refused before any decoding.
constexpr std::size_t kMaxToken = 8192;

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// The bytes come big-endian and without leading zeros, the form a JWK's "n" and "e" take once
// encoded. OpenSSL allocates the number because value starts null, so it is freed here. A failed
// read gives an empty string.
std::string BigNumBytes(const EVP_PKEY* key, const char* name) {
  BIGNUM* value = nullptr;
  if (!EVP_PKEY_get_bn_param(key, name, &value)) return {};
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(value)), '\0');
  BN_bn2bin(value, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(value);
  return bytes;
}

bool Rs256(EVP_PKEY* key, std::string_view input, std::string& signature) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t size = 0;
  // The first EVP_DigestSign call has no buffer and only reports the size needed, 256 bytes for a
  // 2048-bit key. The second writes the signature and sets size to the length used, which the
  // resize below applies.
  bool ok = EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestSign(ctx, nullptr, &size,
                           reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
  if (ok) {
    signature.assign(size, '\0');
    ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                        reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
    signature.resize(size);
  }
  EVP_MD_CTX_free(ctx);
  return ok;
}

// Key files are named by a growing number, so the newest sorts last.
std::vector<std::filesystem::path> KeyFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const auto name = entry.path().filename().string();
    // Accepts six digits and ".pem", such as "000012.pem", so a "000012.pem.tmp" left by an
    // interrupted CreateKey is ignored. The fixed width makes text order match number order:
    // "000009.pem" sorts before "000010.pem".
    if (name.size() == 10 && name.substr(6) == ".pem" &&
        std::all_of(name.begin(), name.begin() + 6, ::isdigit)) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

struct KeyRing::Key {
  Pkey pkey;
  std::string id;
  std::filesystem::path file;
  std::string n;             // public modulus, base64url
  std::string e;             // public exponent, base64url
  std::int64_t created = 0;  // Unix seconds the key file was written
  std::int64_t number = 0;   // its row's number in a shared store
};

namespace {

std::unique_ptr<KeyRing::Key> MakeKey(Pkey pkey, std::filesystem::path file) {
  auto key = std::make_unique<KeyRing::Key>();
  key->n = Base64UrlEncode(BigNumBytes(pkey.get(), OSSL_PKEY_PARAM_RSA_N));
  key->e = Base64UrlEncode(BigNumBytes(pkey.get(), OSSL_PKEY_PARAM_RSA_E));
  // The id is the public key's fingerprint, so it never collides across folders or rotations.
  key->id = Sha256Hex(key->n + "." + key->e).substr(0, 16);
  key->pkey = std::move(pkey);
  struct stat info {};
  // The file must already be under its final name here, which is why CreateKey renames before
  // calling MakeKey. If stat fails, created stays 0.
  if (::stat(file.c_str(), &info) == 0) key->created = static_cast<std::int64_t>(info.st_mtime);
  key->file = std::move(file);
  return key;
}

std::unique_ptr<KeyRing::Key> LoadKey(const std::filesystem::path& file, std::string& error) {
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) {
    error = file.string() + ": cannot read the signing key";
    return nullptr;
  }
  Pkey pkey(PEM_read_PrivateKey(in, nullptr, nullptr, nullptr));
  std::fclose(in);
  // PEM can hold other kinds of private key, an elliptic curve one for instance, so the type is
  // checked as well as the parse.
  if (!pkey || EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_RSA) {
    error = file.string() + ": not an RSA private key in PEM form";
    return nullptr;
  }
  return MakeKey(std::move(pkey), file);
}

std::unique_ptr<KeyRing::Key> CreateKey(const std::filesystem::path& file, std::string& error) {
  Pkey pkey(EVP_RSA_gen(kKeyBits));
  if (!pkey) {
    error = "cannot make an RSA key";
    return nullptr;
  }
  // The key is written under a temporary name and renamed when complete, so a crash midway leaves
  // no truncated file that KeyFiles would pick up.
  const auto temporary = file.string() + ".tmp";
  // The private key is readable by its owner only.
  const mode_t old = umask(077);
  // A newly created file gets mode 0666 less 077, that is 0600. The umask belongs to the whole
  // process, so it is put back right after this one call.
  FILE* out = std::fopen(temporary.c_str(), "wb");
  umask(old);
  if (!out) {
    error = temporary + ": cannot write the signing key";
    return nullptr;
  }
  const bool written =
      PEM_write_PrivateKey(out, pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fflush hands the buffered bytes to the system and fsync then puts them on disk. Both must come
  // before the rename, or the final name could point at content lost in a power cut.
  const bool closed = std::fflush(out) == 0 && fsync(fileno(out)) == 0;
  std::fclose(out);
  std::error_code ec;
  if (!written || !closed) {
    std::filesystem::remove(temporary, ec);
    error = temporary + ": cannot write the signing key";
    return nullptr;
  }
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    error = file.string() + ": cannot write the signing key (" + ec.message() + ")";
    return nullptr;
  }
  return MakeKey(std::move(pkey), file);
}

std::filesystem::path NextKeyFile(const std::filesystem::path& folder,
                                  const std::filesystem::path& last) {
  int number = 0;
  // The name comes from KeyFiles or from this function, so its first six characters are digits and
  // stoi can read them. After "000041.pem" comes "000042.pem"; with no earlier file the result is
  // "000001.pem".
  if (!last.empty()) number = std::stoi(last.filename().string().substr(0, 6));
  char name[32];
  std::snprintf(name, sizeof name, "%06d.pem", (number + 1) % 1000000);
  return folder / name;
}

constexpr const char* kKeySchema =
    "CREATE TABLE IF NOT EXISTS signing_keys(ring TEXT NOT NULL, number INTEGER NOT NULL,"
    " pem TEXT NOT NULL, created INTEGER NOT NULL, PRIMARY KEY(ring, number));";

// The key as PEM: PKCS#8 encrypted with AES-256 under passphrase when one is given.
std::string PemText(EVP_PKEY* key, const std::string& passphrase) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string text;
  void* pass = passphrase.empty() ? nullptr : const_cast<char*>(passphrase.c_str());
  const bool written =
      bio && (passphrase.empty()
                  ? PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr)
                  : PEM_write_bio_PKCS8PrivateKey(bio, key, EVP_aes_256_cbc(), nullptr, 0, nullptr,
                                                  pass)) == 1;
  if (written) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    if (size > 0) text.assign(data, static_cast<std::size_t>(size));
  }
  BIO_free(bio);
  return text;
}

// A passphrase callback that never asks: no passphrase given means none is tried.
int NoPassphrase(char*, int, int, void*) {
  return -1;
}

Pkey PemKey(const std::string& text, const std::string& passphrase) {
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  void* pass = passphrase.empty() ? nullptr : const_cast<char*>(passphrase.c_str());
  Pkey pkey(
      bio ? PEM_read_bio_PrivateKey(bio, nullptr, passphrase.empty() ? NoPassphrase : nullptr, pass)
          : nullptr);
  BIO_free(bio);
  if (pkey && EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_RSA) pkey.reset();
  return pkey;
}

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Adds a new key as number to ring in the open transaction.
bool InsertKey(SqlConnection& db, const std::string& ring, std::int64_t number,
               const std::string& passphrase, std::string& error) {
  Pkey pkey(EVP_RSA_gen(kKeyBits));
  const std::string pem = pkey ? PemText(pkey.get(), passphrase) : std::string();
  if (pem.empty()) {
    error = "cannot make an RSA key";
    return false;
  }
  Statement insert(db, "INSERT INTO signing_keys(ring, number, pem, created) VALUES(?, ?, ?, ?)");
  insert.Bind(1, ring).Bind(2, number).Bind(3, pem).Bind(4,
                                                         static_cast<std::int64_t>(time(nullptr)));
  if (!insert.Run()) {
    error = "the " + ring + " keys cannot be written (" + insert.Error() + ")";
    return false;
  }
  return true;
}

std::int64_t NewestNumber(SqlConnection& db, const std::string& ring, bool& ok) {
  Statement newest(db, "SELECT COALESCE(MAX(number), 0) FROM signing_keys WHERE ring = ?");
  newest.Bind(1, ring);
  ok = newest.Step();
  return ok ? newest.Int(0) : 0;
}

}  // namespace

KeyRing::KeyRing(std::filesystem::path folder, std::vector<std::unique_ptr<Key>> keys)
    : folder_(std::move(folder)), keys_(std::move(keys)) {}

KeyRing::~KeyRing() = default;

std::unique_ptr<KeyRing> KeyRing::Open(const std::filesystem::path& folder, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = folder.string() + ": cannot make the key folder (" + ec.message() + ")";
    return nullptr;
  }
  // Replace sets the folder's mode to owner access alone, so a folder that already existed loses
  // its group and other permissions.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  std::vector<std::unique_ptr<Key>> keys;
  auto files = KeyFiles(folder);
  // Only the list is trimmed, not the folder: with three key files the oldest is not loaded, but
  // it stays on disk.
  if (files.size() > kKeysKept) files.erase(files.begin(), files.end() - kKeysKept);
  for (const auto& file : files) {
    auto key = LoadKey(file, error);
    // One unreadable key file fails the whole Open instead of starting with fewer keys, and error
    // already names the file.
    if (!key) return nullptr;
    keys.push_back(std::move(key));
  }
  if (keys.empty()) {
    auto key = CreateKey(NextKeyFile(folder, {}), error);
    if (!key) return nullptr;
    keys.push_back(std::move(key));
  }
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<KeyRing>(new KeyRing(folder, std::move(keys)));
}

std::unique_ptr<KeyRing> KeyRing::Open(std::unique_ptr<SqlConnection> db, const std::string& ring,
                                       const std::string& passphrase, std::string& error) {
  std::string why;
  if (!db->SetUp(kKeySchema, why)) {
    error = "cannot set up the signing keys (" + why + ")";
    return nullptr;
  }
  std::unique_ptr<KeyRing> out(new KeyRing({}, {}));
  out->db_ = std::move(db);
  out->ring_ = ring;
  out->passphrase_ = passphrase;
  std::vector<std::unique_ptr<Key>> keys;
  if (!out->LoadFromStore(keys, error)) return nullptr;
  if (keys.empty()) {
    // The first instance to take the lock makes the key; any other finds it made.
    Transaction transaction(*out->db_);
    bool ok = transaction.Began();
    const std::int64_t newest = ok ? NewestNumber(*out->db_, ring, ok) : 0;
    if (ok && newest == 0 && !InsertKey(*out->db_, ring, 1, out->passphrase_, error))
      return nullptr;
    if (!ok || !transaction.Commit(&why)) {
      error = "the " + ring + " keys cannot be written (" + out->db_->LastError() + ")";
      return nullptr;
    }
    if (!out->LoadFromStore(keys, error)) return nullptr;
    if (keys.empty()) {
      error = "the " + ring + " keys cannot be read";
      return nullptr;
    }
  }
  out->keys_ = std::move(keys);
  out->lastCheck_ = SteadyMs();
  return out;
}

std::unique_ptr<KeyRing> OpenStoreKeyRing(const ServerConfig& config, const std::string& ring,
                                          std::string& error) {
  auto db = Postgres::Open(config.store, StoreLock::Keys, error);
  if (!db) return nullptr;
  return KeyRing::Open(std::move(db), ring, config.keyPassphrase, error);
}

bool KeyRing::LoadFromStore(std::vector<std::unique_ptr<Key>>& keys, std::string& error) const {
  std::lock_guard lock(dbMutex_);
  Statement rows(*db_,
                 "SELECT number, pem, created FROM signing_keys WHERE ring = ? "
                 "ORDER BY number DESC LIMIT 2");
  rows.Bind(1, ring_);
  keys.clear();
  while (rows.Step()) {
    const std::string pem = rows.Text(1);
    Pkey pkey = PemKey(pem, passphrase_);
    if (!pkey) {
      const bool encrypted = pem.find("ENCRYPTED") != std::string::npos;
      error = "the " + ring_ + " key " + std::to_string(rows.Int(0)) + " in the store " +
              (encrypted ? (passphrase_.empty() ? "is encrypted: give the key passphrase"
                                                : "does not open with the key passphrase given")
                         : "is not an RSA private key in PEM form");
      return false;
    }
    auto key = MakeKey(std::move(pkey), {});
    key->number = rows.Int(0);
    key->created = rows.Int(2);
    keys.insert(keys.begin(), std::move(key));
  }
  if (rows.Failed()) {
    error = "the " + ring_ + " keys cannot be read (" + rows.Error() + ")";
    return false;
  }
  return true;
}

void KeyRing::Refresh(bool now) const {
  if (!db_) return;
  {
    std::lock_guard lock(dbMutex_);
    const std::int64_t at = SteadyMs();
    if (!now && at - lastCheck_ < 1000) return;
    lastCheck_ = at;
  }
  std::int64_t newest = 0;
  {
    std::lock_guard lock(dbMutex_);
    bool ok = false;
    newest = NewestNumber(*db_, ring_, ok);
    if (!ok) return;
  }
  {
    std::shared_lock lock(mutex_);
    if (keys_.back()->number == newest) return;
  }
  std::vector<std::unique_ptr<Key>> keys;
  std::string ignored;
  if (!LoadFromStore(keys, ignored) || keys.empty()) return;
  std::unique_lock lock(mutex_);
  keys_ = std::move(keys);
}

bool KeyRing::RotateInStore(std::string& error) {
  std::int64_t mine = 0;
  {
    std::shared_lock lock(mutex_);
    mine = keys_.back()->number;
  }
  {
    std::lock_guard lock(dbMutex_);
    Transaction transaction(*db_);
    bool ok = transaction.Began();
    const std::int64_t newest = ok ? NewestNumber(*db_, ring_, ok) : 0;
    if (ok && newest == mine) {
      // Nobody rotated before this instance: it makes the key and drops those before the last.
      ok = InsertKey(*db_, ring_, newest + 1, passphrase_, error);
      if (ok) {
        Statement prune(*db_, "DELETE FROM signing_keys WHERE ring = ? AND number < ?");
        prune.Bind(1, ring_).Bind(2, newest);
        ok = prune.Run();
      }
      if (ok) ok = transaction.Commit(&error);
    }
    if (!ok) {
      if (error.empty())
        error = "the " + ring_ + " keys cannot be written (" + db_->LastError() + ")";
      return false;
    }
  }
  std::vector<std::unique_ptr<Key>> keys;
  if (!LoadFromStore(keys, error) || keys.empty()) return false;
  std::unique_lock lock(mutex_);
  keys_ = std::move(keys);
  return true;
}

// Signs the exact text that is sent, the encoded header and claims joined by a dot, because a
// verifier checks those characters and not the JSON behind them. An empty result means signing
// failed, so callers must test for it.
std::string KeyRing::Sign(const nlohmann::json& claims) const {
  std::shared_lock lock(mutex_);
  const Key& key = *keys_.back();
  const nlohmann::json header = {{"alg", "RS256"}, {"typ", "JWT"}, {"kid", key.id}};
  const std::string input = Base64UrlEncode(header.dump()) + "." + Base64UrlEncode(claims.dump());
  std::string signature;
  if (!Rs256(key.pkey.get(), input, signature)) return {};
  return input + "." + Base64UrlEncode(signature);
}

bool DecodeJwt(std::string_view token, nlohmann::json& header, nlohmann::json& claims,
               std::string& why) {
  if (token.size() > kMaxToken) {
    why = "the token is too long";
    return false;
  }
  const auto first = token.find('.');
  // Exactly two dots are required. In "aa.bb.cc" first is 2 and second is 5, so the claims part
  // starts at 3 and is 5 - 2 - 1 = 2 characters long. Without a first dot, second is npos too and
  // the token is refused.
  const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    why = "the token is not a JWT";
    return false;
  }
  std::string headerText;
  std::string claimsText;
  if (!Base64UrlDecode(token.substr(0, first), headerText) ||
      !Base64UrlDecode(token.substr(first + 1, second - first - 1), claimsText)) {
    why = "the token is not a JWT";
    return false;
  }
  // Parsing without exceptions turns bad JSON into a discarded value, so it fails the object check
  // below like an array or a number would.
  header = nlohmann::json::parse(headerText, nullptr, false);
  claims = nlohmann::json::parse(claimsText, nullptr, false);
  if (!header.is_object() || !claims.is_object()) {
    why = "the token is not a JWT";
    return false;
  }
  return true;
}

bool Rs256Verify(EVP_PKEY* key, std::string_view input, std::string_view signature) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // OpenSSL can answer with a negative number on error, which would count as true by itself, so
  // only a result of 1 passes.
  const bool ok =
      EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                       signature.size(), reinterpret_cast<const unsigned char*>(input.data()),
                       input.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

bool ReadRs256Jwt(std::string_view token, nlohmann::json& claims, std::string& kid,
                  std::string& signature, std::string& why) {
  nlohmann::json header;
  if (!DecodeJwt(token, header, claims, why)) return false;
  // Each member's type is checked before it is read: a number for "alg" must be a refusal,
  // not a thrown type error.
  const auto alg = header.find("alg");
  const auto kidIt = header.find("kid");
  if (alg == header.end() || !alg->is_string() || *alg != "RS256" || kidIt == header.end() ||
      !kidIt->is_string()) {
    why = "the token is not signed with RS256 by a known key";
    return false;
  }
  kid = kidIt->get<std::string>();
  // DecodeJwt has already made sure of two dots, so rfind finds the one before the signature.
  if (!Base64UrlDecode(token.substr(token.rfind('.') + 1), signature)) {
    why = "the token's signature is malformed";
    return false;
  }
  return true;
}

bool KeyRing::Verify(std::string_view token, nlohmann::json& claims, std::string& why) const {
  std::string kid;
  std::string signature;
  if (!ReadRs256Jwt(token, claims, kid, signature, why)) return false;
  // A key another instance has just made is looked for in the store once.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      if (!db_) break;
      Refresh();
    }
    std::shared_lock lock(mutex_);
    for (const auto& key : keys_) {
      if (key->id != kid) continue;
      if (!Rs256Verify(key->pkey.get(), token.substr(0, token.rfind('.')), signature)) {
        why = "the token's signature is wrong";
        return false;
      }
      return true;
    }
  }
  why = "the token is not signed with RS256 by a known key";
  return false;
}

std::string KeyRing::JwksJson() const {
  std::shared_lock lock(mutex_);
  nlohmann::json keys = nlohmann::json::array();
  // Walks the list backwards, so the signing key comes first in the set.
  for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) {
    keys.push_back({{"kty", "RSA"},
                    {"use", "sig"},
                    {"alg", "RS256"},
                    {"kid", (*it)->id},
                    {"n", (*it)->n},
                    {"e", (*it)->e}});
  }
  return nlohmann::json{{"keys", keys}}.dump();
}

bool KeyRing::Rotate(std::string& error) {
  if (db_) return RotateInStore(error);
  std::unique_lock lock(mutex_);
  auto key = CreateKey(NextKeyFile(folder_, keys_.back()->file), error);
  if (!key) return false;
  keys_.push_back(std::move(key));
  while (keys_.size() > kKeysKept) {
    std::error_code ec;
    std::filesystem::remove(keys_.front()->file, ec);
    keys_.erase(keys_.begin());
  }
  return true;
}

std::string KeyRing::CurrentKeyId() const {
  std::shared_lock lock(mutex_);
  return keys_.back()->id;
}

// Gives 0 when the file's time could not be read, which looks like a very old key to a caller
// working out its age.
std::int64_t KeyRing::CurrentKeyCreated() const {
  std::shared_lock lock(mutex_);
  return keys_.back()->created;
}

}  // namespace lapdash::server::auth
