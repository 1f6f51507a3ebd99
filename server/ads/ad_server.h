// The house advert server: creatives for a format and unit, or no fill.
#pragma once

#include <memory>
#include <string>

#include "server/core/config.h"

namespace httplib {
class Server;
}

namespace lapdash::server::ads {

class AdServer {
 public:
  // Finds (making when missing) the creatives under config.dataDir; null with error set to one
  // line when it cannot.
  static std::unique_ptr<AdServer> Open(const ServerConfig& config, std::string& error);
  ~AdServer();
  void Mount(httplib::Server& http);

 private:
  AdServer();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lapdash::server::ads
