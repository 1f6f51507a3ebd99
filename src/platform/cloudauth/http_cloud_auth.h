// The client of the backend's authentication service (/auth/v1 of lapdash-server, see
// docs/backend/auth.md): signInWithIdp with a provider's ID token and nonce, the session token
// refreshed through /token before it runs out, and signOut revoking the refresh token. The
// session lives in memory for the run (nothing is written to disk); every token stays out of
// logs, errors and URLs.
#pragma once

#include <memory>
#include <string>

#include "platform/services/cloud_auth.h"

namespace lapdash {

class CurlTaskHttpClient;

struct CloudAuthOptions {
  double requestTimeoutSeconds = 20;  // each call to the service, connecting included
  // A session token with less than this left is refreshed before it is handed out.
  double refreshMarginSeconds = 60;
};

// Tasks end on the HTTP client's worker thread (or at once on the caller's, when nothing needs
// sending); every call is thread-safe. http must outlive this client; the client may go while
// calls run (their tasks still end, as the HTTP client ends them).
class HttpCloudAuth : public CloudAuth {
 public:
  // authUrl: the service's base ("http://HOST:PORT/auth/v1", ServiceSettings::authUrl).
  HttpCloudAuth(std::string authUrl, CurlTaskHttpClient& http, CloudAuthOptions options = {});
  ~HttpCloudAuth() override;
  HttpCloudAuth(const HttpCloudAuth&) = delete;
  HttpCloudAuth& operator=(const HttpCloudAuth&) = delete;

  Task<CloudUser> SignInWithCredential(const ProviderCredential& credential) override;
  std::optional<CloudUser> CurrentUser() const override;
  Task<NoResult> SignOut() override;
  Task<std::string> SessionToken() override;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace lapdash
