// Placeholder until sign-in lands: only the session token check is real.
#include "server/auth/auth_service.h"

#include "server/auth/session_token.h"

namespace lapdash::server::auth {

struct AuthService::State {
  std::unique_ptr<KeyRing> sessionKeys;
  std::string clientId;
};

AuthService::AuthService() : state_(std::make_unique<State>()) {}
AuthService::~AuthService() = default;

std::unique_ptr<AuthService> AuthService::Open(const ServerConfig& config, std::string& error) {
  std::unique_ptr<AuthService> service(new AuthService());
  service->state_->sessionKeys = KeyRing::Open(SessionKeyFolder(config.dataDir), error);
  if (!service->state_->sessionKeys) return nullptr;
  service->state_->clientId = config.clientId;
  return service;
}

void AuthService::Mount(httplib::Server&) {}

std::optional<std::string> AuthService::VerifyIdToken(std::string_view token,
                                                      std::string& why) const {
  std::string uid;
  if (!CheckSessionToken(*state_->sessionKeys, token, state_->clientId, UnixNow(), uid, why)) {
    return std::nullopt;
  }
  return uid;
}

}  // namespace lapdash::server::auth
