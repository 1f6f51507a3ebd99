// The game's own server (scores, saved progress), reached over HttpClient.
#pragma once

#include <string>
#include <utility>

namespace lapdash {

// Where the game's server is.
class GameBackend {
 public:
  virtual ~GameBackend() = default;
  // The base URL requests go to ("http://127.0.0.1:PORT", no trailing slash: paths are
  // appended with theirs), empty when there is no server.
  virtual std::string BaseUrl() const = 0;
};

// A server at a known address: the embedded one, or one the settings name.
class FixedGameBackend : public GameBackend {
 public:
  explicit FixedGameBackend(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}
  std::string BaseUrl() const override { return baseUrl_; }

 private:
  std::string baseUrl_;
};

// No server: the game keeps everything local.
class NullGameBackend : public GameBackend {
 public:
  std::string BaseUrl() const override { return {}; }
};

}  // namespace lapdash
