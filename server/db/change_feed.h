// The committed writes of every instance sharing one PostgreSQL database, handed to this
// instance's event streams: a thread LISTENs on "lapdash_tree" (each notice names a change's
// sequence and path), fetches the changes after the last it handed on from the changes table,
// in order, and puts or patches them into the hub. It also looks every second, so a notice lost
// with a dropped connection only delays a change; the connection is made again when it drops.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace lapdash::server::db {

class EventHub;

class ChangeFeed {
 public:
  // Connects to uri and starts from the newest change there; null with error set to one line
  // when it cannot.
  static std::unique_ptr<ChangeFeed> Start(const std::string& uri, EventHub& hub,
                                           std::string& error);
  ~ChangeFeed();  // stops the thread
  // Waits (up to timeout) until the change seq, and every one before it, has been handed on.
  void WaitPast(std::int64_t seq, std::chrono::milliseconds timeout);
  ChangeFeed(const ChangeFeed&) = delete;
  ChangeFeed& operator=(const ChangeFeed&) = delete;

  struct State;

 private:
  explicit ChangeFeed(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace lapdash::server::db
