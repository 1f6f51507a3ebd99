// Placeholder until the advert server lands.
#include "server/ads/ad_server.h"

namespace lapdash::server::ads {

struct AdServer::State {};

AdServer::AdServer() : state_(std::make_unique<State>()) {}
AdServer::~AdServer() = default;

std::unique_ptr<AdServer> AdServer::Open(const ServerConfig&, std::string&) {
  return std::unique_ptr<AdServer>(new AdServer());
}

void AdServer::Mount(httplib::Server&) {}

}  // namespace lapdash::server::ads
