// One running backend: the data folder taken, the services opened, HTTP(S) listening on a
// thread of its own until Stop.
#pragma once

#include <memory>
#include <string>

#include "server/core/config.h"

namespace lapdash::server {

class Server {
 public:
  // Takes the data folder, opens every service and starts listening. Null with error set to one
  // line when it cannot (the folder in use by another server, a port taken, a bad rules file).
  static std::unique_ptr<Server> Start(ServerConfig config, std::string& error);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Where clients reach it: "http://127.0.0.1:PORT" (no trailing slash).
  const std::string& BaseUrl() const;
  int Port() const;
  // Ends the event streams, stops listening, waits for the requests in flight and closes the
  // databases. Safe to call more than once.
  void Stop();

 private:
  struct State;
  explicit Server(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace lapdash::server
