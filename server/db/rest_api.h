// The database's HTTP side: each request on a ".json" path read from its raw target, its
// caller found, the rules asked, and the value read, written through the write queue, or
// streamed as server-sent events.
#pragma once

#include <chrono>
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace lapdash::server::db {

class TreeStore;
class WriteQueue;
class EventHub;
class Rules;
class CallerCheck;

// How often an idle event stream says it is alive.
inline constexpr std::chrono::milliseconds kKeepAlivePeriod{30000};

struct RestParts {
  TreeStore& store;
  WriteQueue& writes;
  EventHub& events;
  const Rules& rules;
  const CallerCheck& callers;
  std::chrono::milliseconds keepAlive = kKeepAlivePeriod;
};

// Answers one request (any method) on a path ending in ".json".
void ServeRequest(const RestParts& parts, const httplib::Request& request,
                  httplib::Response& response);

}  // namespace lapdash::server::db
