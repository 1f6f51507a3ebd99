// The account sign-in library: the desktop form of a provider's account sign-in. OAuth 2.0 for
// installed applications against an OpenID Connect provider: its discovery document, the
// system browser on its authorization page, the answer on a loopback address of our own
// (127.0.0.1, a port the system chooses), PKCE S256, state and nonce checked, then the token
// endpoint for an ID token for the web client. The provider's refresh token is kept
// (stored_sign_in.h), so later starts sign in with the refresh_token grant without asking; a
// stale or refused one falls back to the browser. Everything runs on the library's own thread;
// nothing secret is logged.
#pragma once

#include <memory>
#include <string>

#include "platform/services/browser.h"
#include "platform/services/sign_in.h"

namespace lapdash {

struct AccountSignInOptions {
  // The provider's issuer address (signInProviderUrl); discovery is at
  // ISSUER/.well-known/openid-configuration.
  std::string providerUrl;
  // The client of Configure's webClientId when that is empty (oauthClientId).
  std::string clientId;
  // Sent as client_secret to the token endpoint when not empty (oauthClientSecret): Google
  // asks desktop clients for theirs, which is no secret in a desktop application.
  std::string clientSecret;
  // Where the refresh token is kept; empty: DefaultStoredSignInPath().
  std::string storedSignInFile;
  // How long the provider's page may stay open before the sign-in fails (signInTimeoutSeconds).
  double pageTimeoutSeconds = 300;
  // Each request to the provider.
  double requestTimeoutSeconds = 20;
};

class AccountSignIn : public SignIn {
 public:
  // A library that opens pages with browser (kept; it must outlive the library).
  AccountSignIn(AccountSignInOptions options, Browser& browser);
  // Stops a sign-in still running (its task is canceled) and waits for its thread.
  ~AccountSignIn() override;
  AccountSignIn(const AccountSignIn&) = delete;
  AccountSignIn& operator=(const AccountSignIn&) = delete;

  void Configure(const SignInConfiguration& configuration) override;
  Task<SignedInAccount> SignInAsync() override;
  void SignOut() override;
  std::string AddressToOpen() const override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace lapdash
