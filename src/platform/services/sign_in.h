// The player's account on a sign-in provider, as the game's sign-in asks for it: configure what
// is wanted, sign in (a task of the signed-in account), sign out. The account library
// (platform/account) does it with the system browser; headless runs and tests get the null one.
#pragma once

#include <string>

#include "platform/tasks/task.h"

namespace lapdash {

// What a sign-in asks the provider for.
struct SignInConfiguration {
  bool requestEmail = true;    // the account's e-mail address (scope "email")
  bool requestIdToken = true;  // an ID token for webClientId
  std::string webClientId;     // the OAuth client the ID token is for; empty: the settings'
};

// A signed-in account.
struct SignedInAccount {
  std::string idToken;      // the provider's ID token, for the cloud sign-in
  std::string nonce;        // the nonce the ID token carries (the cloud sign-in checks it)
  std::string email;        // empty unless asked for
  std::string displayName;  // the provider's name of the account; empty when it gives none
};

class SignIn {
 public:
  virtual ~SignIn() = default;
  // What the next sign-ins ask for. Any thread.
  virtual void Configure(const SignInConfiguration& configuration) = 0;
  // Signs the player in: without asking when a stored sign-in still works, else through the
  // provider's page. The task succeeds with the account, is canceled when the player refuses or
  // closes the page, and fails with one line otherwise; it ends (and its continuations run) on
  // the library's own thread. While a sign-in runs, a second call answers the same task.
  virtual Task<SignedInAccount> SignInAsync() = 0;
  // Forgets the account and its stored sign-in (the next start asks again). Any thread, the
  // task's continuation included.
  virtual void SignOut() = 0;
  // While a sign-in waits for a page that no browser could be opened on: the address the
  // player opens by hand (to show on the sign-in panel). Empty otherwise. Any thread.
  virtual std::string AddressToOpen() const = 0;
};

// No provider: signing in fails at once.
class NullSignIn : public SignIn {
 public:
  void Configure(const SignInConfiguration&) override {}
  Task<SignedInAccount> SignInAsync() override;
  void SignOut() override {}
  std::string AddressToOpen() const override { return {}; }
};

}  // namespace lapdash
