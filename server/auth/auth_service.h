// Sign-in: an OpenID Connect provider of this server's own accounts, and the authentication
// service that turns a provider's ID token into this server's ID and refresh tokens.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/core/caller.h"
#include "server/core/config.h"

namespace httplib {
class Server;
}

namespace lapdash::server::auth {

class AuthService : public TokenVerifier {
 public:
  // Opens (creating) the accounts, keys and tokens under config.dataDir; null with error set to
  // one line when it cannot. publicUrl is the issuer of the tokens it signs.
  static std::unique_ptr<AuthService> Open(const ServerConfig& config, std::string& error);
  ~AuthService() override;
  // Adds the provider's and the authentication service's routes.
  void Mount(httplib::Server& http);

  std::optional<std::string> VerifyIdToken(std::string_view token, std::string& why) const override;

 private:
  AuthService();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lapdash::server::auth
