// The game's own server (scores, saved progress), reached over HttpClient.
#pragma once

#include <string>

namespace lapdash {

// Where the game's server is.
class GameBackend {
 public:
  virtual ~GameBackend() = default;
  // The base URL requests go to ("http://127.0.0.1:PORT/"), empty when there is no server.
  virtual std::string BaseUrl() const = 0;
};

// No server: the game keeps everything local.
class NullGameBackend : public GameBackend {
 public:
  std::string BaseUrl() const override { return {}; }
};

}  // namespace lapdash
