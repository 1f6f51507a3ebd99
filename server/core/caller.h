// Who makes a request, as the database's rules see it, and the check of a signed-in user's
// token that the sign-in service provides.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lapdash::server {

struct Caller {
  enum class Kind { Anonymous, User, Admin };
  Kind kind = Kind::Anonymous;
  std::string uid;  // the user's id when kind is User
};

// Checks ID tokens this server signed.
class TokenVerifier {
 public:
  virtual ~TokenVerifier() = default;
  // The user id a valid, unexpired token names; none with why set to a short reason (never the
  // token itself) when it is forged, expired, wrongly signed or malformed.
  virtual std::optional<std::string> VerifyIdToken(std::string_view token,
                                                   std::string& why) const = 0;
};

}  // namespace lapdash::server
