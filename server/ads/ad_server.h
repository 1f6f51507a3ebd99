// The house advert server: creatives for a format and unit, or no fill
// (docs/backend/world-and-ads.md).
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
  // Finds (making when missing) the creatives and the units file under config.dataDir; null
  // with error set to one line when it cannot (a bad units file, a missing picture).
  static std::unique_ptr<AdServer> Open(const ServerConfig& config, std::string& error);
  ~AdServer();
  void Mount(httplib::Server& http);
  // Ends the slow answers still waiting (they answer 503), so the server stops at once; call it
  // before stopping the HTTP server.
  void Shutdown();

 private:
  AdServer();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lapdash::server::ads
