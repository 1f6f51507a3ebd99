// The provider's short-lived state, kept in memory: the pending authorization requests (what
// GET /oidc/authorize checked, for the page's form to refer to by an unguessable single-use id)
// and the authorization codes (single use, bound to the request they came from). Both are keyed
// by the SHA-256 of their secret, so the secrets themselves are never kept. A restart forgets
// them: a sign-in in progress starts again. Instances sharing a PostgreSQL store keep them in
// its pending_sign_ins table instead (UseStore), so a sign-in may begin on one instance and end
// on another; each take and redemption there is one statement, so only one instance wins it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lapdash::server {
class SqlConnection;
}

namespace lapdash::server::auth {

// The table of pending sign-ins in a shared store (kinds "request", "code" and "used").
extern const char* const kPendingSignInsSchema;

// What an authorization request asked for (checked before it is kept).
struct AuthorizationRequest {
  std::string clientId;
  std::string redirectUri;
  std::string state;
  std::string nonce;
  std::string codeChallenge;  // S256
  std::string scope;
};

// What a code was issued for.
struct CodeGrant {
  AuthorizationRequest request;
  std::string accountId;
};

class AuthorizationStore {
 public:
  AuthorizationStore(std::int64_t requestSeconds, std::int64_t codeSeconds);
  ~AuthorizationStore();
  // Keeps the requests and codes in db (shared by instances) from now on; false with error set
  // when its table cannot be made.
  bool UseStore(std::unique_ptr<SqlConnection> db, std::string& error);

  // A new request id for request, or none when too many are pending (each request's secret id
  // is handed out once, to the page).
  std::optional<std::string> AddRequest(const AuthorizationRequest& request, std::int64_t now);
  // The pending request of id (it stays pending).
  std::optional<AuthorizationRequest> FindRequest(const std::string& id, std::int64_t now);
  // The pending request of id, removed: an id answers one allow or cancel.
  std::optional<AuthorizationRequest> TakeRequest(const std::string& id, std::int64_t now);

  // A new code for grant, valid for at least the code lifetime from now (whole seconds).
  std::optional<std::string> AddCode(const CodeGrant& grant, std::int64_t now);
  // The grant of an unexpired code, once: the code is spent whatever the caller then finds
  // wrong, and a second redemption gets none.
  std::optional<CodeGrant> RedeemCode(const std::string& code, std::int64_t now);

 private:
  template <typename T>
  struct Entry {
    T value;
    std::int64_t expires = 0;
    bool spent = false;
  };
  void Sweep(std::int64_t now);
  void SweepStore(std::int64_t now);
  std::optional<std::string> AddToStore(const char* kind, const std::string& value,
                                        std::int64_t expires, std::int64_t now);

  const std::int64_t requestSeconds_;
  const std::int64_t codeSeconds_;
  std::mutex mutex_;
  std::map<std::string, Entry<AuthorizationRequest>> requests_;  // by Sha256Hex of the id
  std::map<std::string, Entry<CodeGrant>> codes_;                // by Sha256Hex of the code
  std::int64_t lastSweep_ = 0;
  std::unique_ptr<SqlConnection> db_;
};

}  // namespace lapdash::server::auth
