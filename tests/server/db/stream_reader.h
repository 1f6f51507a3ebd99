// One event stream of the database read on a thread of its own, its events parsed as they
// come: the events tests' and the shared-store tests' reader.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace lapdash::server::db {

struct Event {
  std::string name;
  nlohmann::json data;
};

// One event stream read on a thread of its own.
class StreamReader {
 public:
  StreamReader(const std::string& host, int port, const std::string& target) : client_(host, port) {
    client_.set_read_timeout(60, 0);
    thread_ = std::thread([this, target] {
      httplib::Headers headers = {{"Accept", "text/event-stream"}};
      auto answer = client_.Get(target, headers, [this](const char* data, std::size_t size) {
        std::lock_guard lock(mutex_);
        pending_.append(data, size);
        for (auto end = pending_.find("\n\n"); end != std::string::npos;
             end = pending_.find("\n\n")) {
          Parse(pending_.substr(0, end));
          pending_.erase(0, end + 2);
        }
        changed_.notify_all();
        return !stop_;
      });
      std::lock_guard lock(mutex_);
      status_ = answer ? answer->status : -1;
      ended_ = true;
      changed_.notify_all();
    });
  }
  ~StreamReader() {
    Cancel();
    thread_.join();
  }

  // Waits for the count-th event (1-based); false on a time-out.
  bool WaitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return events_.size() >= count || ended_; }) &&
           events_.size() >= count;
  }
  bool WaitForEnd(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return ended_; });
  }
  std::vector<Event> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int Status() {
    std::lock_guard lock(mutex_);
    return status_;
  }
  // The client goes: its connection is shut at once.
  void Cancel() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    client_.stop();
  }

 private:
  void Parse(const std::string& text) {
    Event e;
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      if (line.rfind("event: ", 0) == 0) e.name = line.substr(7);
      if (line.rfind("data: ", 0) == 0)
        e.data = nlohmann::json::parse(line.substr(6), nullptr, false);
      start = end + 1;
    }
    events_.push_back(std::move(e));
  }

  httplib::Client client_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string pending_;
  std::vector<Event> events_;
  bool stop_ = false;
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace lapdash::server::db
