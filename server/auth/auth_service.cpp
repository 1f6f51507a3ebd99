// Placeholder until sign-in lands: every token is refused.
#include "server/auth/auth_service.h"

namespace lapdash::server::auth {

struct AuthService::State {};

AuthService::AuthService() : state_(std::make_unique<State>()) {}
AuthService::~AuthService() = default;

std::unique_ptr<AuthService> AuthService::Open(const ServerConfig&, std::string&) {
  return std::unique_ptr<AuthService>(new AuthService());
}

void AuthService::Mount(httplib::Server&) {}

std::optional<std::string> AuthService::VerifyIdToken(std::string_view, std::string& why) const {
  why = "sign-in is not available";
  return std::nullopt;
}

}  // namespace lapdash::server::auth
