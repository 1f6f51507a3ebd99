// Who makes a database request: nobody (no token), the admin (the server's admin credential,
// compared in constant time) or a signed-in user (a session token the verifier accepts).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/core/caller.h"

namespace lapdash::server::db {

class CallerCheck {
 public:
  // An empty admin credential means nobody is the admin.
  CallerCheck(const TokenVerifier& tokens, const std::string& adminCredential);

  // The caller a token (none: anonymous) stands for; false when the token is neither the admin
  // credential nor a valid session token.
  bool Resolve(const std::optional<std::string>& token, Caller& out) const;

 private:
  const TokenVerifier& tokens_;
  std::string adminHash_;  // SHA-256 of the credential; empty when there is none
};

}  // namespace lapdash::server::db
