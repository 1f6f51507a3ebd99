// The realtime JSON database: one JSON tree kept in SQLite, served as REST on paths ending in
// ".json", guarded by the security rules, with event streams of changes.
#pragma once

#include <memory>
#include <string>

#include "server/core/caller.h"
#include "server/core/config.h"

namespace httplib {
class Server;
}

namespace lapdash::server::db {

class Database {
 public:
  // Opens (creating) the tree under config.dataDir and reads the rules; null with error set to
  // one line when it cannot.
  static std::unique_ptr<Database> Open(const ServerConfig& config, const TokenVerifier& tokens,
                                        std::string& error);
  ~Database();
  // Adds the database's routes.
  void Mount(httplib::Server& http);
  // Ends every open event stream, so the server can stop.
  void Shutdown();

 private:
  Database();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lapdash::server::db
