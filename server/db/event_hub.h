// The open event streams and the changes they are told of. A stream is registered before its
// first value is read, so no change committed in between is missed (one may arrive twice, which
// puts and patches bear). Each stream has its own queue of event texts; a stream whose client
// falls too far behind is ended rather than holding memory.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "server/db/path.h"

namespace lapdash::server::db {

// The text of one server-sent event: "event: NAME\ndata: DATA\n\n".
std::string EventText(std::string_view name, std::string_view data);

class EventHub {
 public:
  struct Stream;

  explicit EventHub(std::size_t maxStreams);
  ~EventHub();

  // Runs before each stream is registered: with a store shared by instances, it waits until
  // every change committed so far has been handed to the hub, so none arrives after the
  // stream's first value as if it were new.
  void SetCatchUp(std::function<void()> catchUp) { catchUp_ = std::move(catchUp); }

  // Registers a stream of the changes at and below path; null when maxStreams are open or the
  // hub is shut down.
  std::shared_ptr<Stream> Open(const Path& path);
  void Close(const std::shared_ptr<Stream>& stream);

  enum class Wait { Event, KeepAlive, Ended };
  // The stream's next event text, waiting up to period (then KeepAlive); Ended once the hub is
  // shut down or the stream fell behind.
  Wait Next(Stream& stream, std::string& text, std::chrono::milliseconds period);

  // A committed write: the stored value now at path (null: deleted).
  void Put(const Path& path, const nlohmann::json& stored);
  // A committed merge at path: each child of children written with its stored value (null:
  // deleted).
  void Patch(const Path& path, const nlohmann::json& children);

  // Ends every stream and refuses new ones.
  void Shutdown();
  std::size_t OpenCount() const;

 private:
  void Push(Stream& stream, std::string text);

  const std::size_t maxStreams_;
  std::function<void()> catchUp_;
  mutable std::mutex mutex_;
  bool shutDown_ = false;
  std::vector<std::shared_ptr<Stream>> streams_;
};

}  // namespace lapdash::server::db
