// The cloud authentication service as the game sees it: sign in with a sign-in provider's
// credential, the signed-in cloud user, sign-out, and the session token that the other cloud
// clients send. The real client is HttpCloudAuth (platform/cloudauth); the null one has nobody
// signed in and fails every call at once.
#pragma once

#include <optional>
#include <string>

#include "platform/tasks/task.h"

namespace lapdash {

// A signed-in cloud user, as the authentication service answered it.
struct CloudUser {
  std::string userId;  // the service's id of the user (a valid database key)
  std::string displayName;
  std::string email;
};

// What a sign-in provider gave for this sign-in: its ID token, and the nonce the sign-in asked
// the provider to put in it.
struct ProviderCredential {
  std::string idToken;
  std::string nonce;
};

class CloudAuth {
 public:
  virtual ~CloudAuth() = default;
  // Signs in with the credential; the task answers the user (and that user is then the current
  // one), or fails with one line (the service's refusal, or no answer). Any thread.
  virtual Task<CloudUser> SignInWithCredential(const ProviderCredential& credential) = 0;
  // The signed-in user, or none. Any thread.
  virtual std::optional<CloudUser> CurrentUser() const = 0;
  // Signs out: nobody is signed in from the call on, and the service revokes the session's
  // refresh token (the task fails when the service could not be told). Any thread.
  virtual Task<NoResult> SignOut() = 0;
  // A session token good for a while yet, for the other clients' Authorization header: the
  // one held, or a new one from the service when it runs out soon (one refresh at a time;
  // callers meanwhile share it). Fails when nobody is signed in or the refresh fails. Any
  // thread.
  virtual Task<std::string> SessionToken() = 0;
};

// No authentication service: nobody is signed in, and every call fails at once.
class NullCloudAuth : public CloudAuth {
 public:
  Task<CloudUser> SignInWithCredential(const ProviderCredential& credential) override;
  std::optional<CloudUser> CurrentUser() const override { return std::nullopt; }
  Task<NoResult> SignOut() override;
  Task<std::string> SessionToken() override;
};

// The line every call of the null service fails with.
inline constexpr const char* kNoCloudAuth = "no authentication service in this run";

}  // namespace lapdash
