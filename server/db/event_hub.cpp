#include "server/db/event_hub.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "server/db/json_value.h"

namespace lapdash::server::db {

using nlohmann::json;

namespace {
// Queued event text a stream may hold before its client counts as gone.
constexpr std::size_t kMaxQueuedBytes = 8 * 1024 * 1024;

// The path of path relative to base (base a prefix of it), as "/a/b" or "/".
std::string Relative(const Path& base, const Path& path) {
  // Base {"a"} and path {"a", "b", "c"} give "/b/c"; equal paths give "/".
  return PathText(Path(path.begin() + static_cast<std::ptrdiff_t>(base.size()), path.end()));
}

// The part of value at the keys of path past skip.
json Below(const json& value, const Path& path, std::size_t skip) {
  // Walks by pointer, so only the subtree found is copied. A missing key, or a scalar met on the
  // way, gives null.
  const json* at = &value;
  for (std::size_t i = skip; i < path.size(); ++i) {
    if (!at->is_object()) return json();
    const auto it = at->find(path[i]);
    if (it == at->end()) return json();
    at = &*it;
  }
  return *at;
}

std::string PutData(const std::string& path, const json& stored) {
  return json{{"path", path}, {"data", Present(stored)}}.dump();
}

}  // namespace

std::string EventText(std::string_view name, std::string_view data) {
  std::string text = "event: ";
  text += name;
  text += "\ndata: ";
  text += data;
  text += "\n\n";
  return text;
}

struct EventHub::Stream {
  Path path;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> queue;
  std::size_t queuedBytes = 0;
  bool ended = false;
};

EventHub::EventHub(std::size_t maxStreams) : maxStreams_(maxStreams) {}
EventHub::~EventHub() = default;

std::shared_ptr<EventHub::Stream> EventHub::Open(const Path& path) {
  if (catchUp_) catchUp_();
  std::lock_guard lock(mutex_);
  if (shutDown_ || streams_.size() >= maxStreams_) return nullptr;
  auto stream = std::make_shared<Stream>();
  stream->path = path;
  streams_.push_back(stream);
  return stream;
}

void EventHub::Close(const std::shared_ptr<Stream>& stream) {
  std::lock_guard lock(mutex_);
  streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

std::size_t EventHub::OpenCount() const {
  std::lock_guard lock(mutex_);
  return streams_.size();
}

EventHub::Wait EventHub::Next(Stream& stream, std::string& text, std::chrono::milliseconds period) {
  std::unique_lock lock(stream.mutex);
  // The wait releases the stream's mutex, so Push can add meanwhile. The predicate catches events
  // queued before the wait and ignores spurious wakeups.
  stream.wake.wait_for(lock, period, [&] { return stream.ended || !stream.queue.empty(); });
  // Tested before the queue: texts still waiting at shutdown are not delivered.
  if (stream.ended) return Wait::Ended;
  if (stream.queue.empty()) return Wait::KeepAlive;
  text = std::move(stream.queue.front());
  stream.queue.pop_front();
  // The size is read from text, which now owns the string; the front element was moved from and
  // popped.
  stream.queuedBytes -= text.size();
  return Wait::Event;
}

void EventHub::Push(Stream& stream, std::string text) {
  {
    std::lock_guard lock(stream.mutex);
    if (stream.ended) return;
    // Counted before the move below, while text still has its size.
    stream.queuedBytes += text.size();
    if (stream.queuedBytes > kMaxQueuedBytes) {
      stream.ended = true;
      stream.queue.clear();
    } else {
      stream.queue.push_back(std::move(text));
    }
  }
  stream.wake.notify_one();
}

void EventHub::Put(const Path& path, const json& stored) {
  std::lock_guard lock(mutex_);
  for (const auto& stream : streams_) {
    if (IsPrefix(stream->path, path)) {
      Push(*stream, EventText("put", PutData(Relative(stream->path, path), stored)));
    } else if (IsPrefix(path, stream->path)) {
      // The write replaced everything the stream watches, so it gets its own part as a new root
      // value, null if that part is gone.
      Push(*stream, EventText("put", PutData("/", Below(stored, stream->path, path.size()))));
    }
  }
}

void EventHub::Patch(const Path& path, const json& children) {
  std::lock_guard lock(mutex_);
  for (const auto& stream : streams_) {
    if (IsPrefix(stream->path, path)) {
      json data = json::object();
      for (auto it = children.begin(); it != children.end(); ++it)
        data[it.key()] = Present(*it);
      Push(*stream,
           EventText(
               "patch",
               json{{"path", Relative(stream->path, path)}, {"data", std::move(data)}}.dump()));
    } else if (IsPrefix(path, stream->path)) {
      // A stream below the merge sees it only when its own child was written.
      const auto it = children.find(stream->path[path.size()]);
      if (it == children.end()) continue;
      Push(*stream, EventText("put", PutData("/", Below(*it, stream->path, path.size() + 1))));
    }
  }
}

void EventHub::Shutdown() {
  std::lock_guard lock(mutex_);
  // Set under the lock Open takes, so a stream is either in the list and ended below or refused.
  shutDown_ = true;
  for (const auto& stream : streams_) {
    {
      std::lock_guard streamLock(stream->mutex);
      stream->ended = true;
    }
    stream->wake.notify_all();
  }
}

}  // namespace lapdash::server::db
