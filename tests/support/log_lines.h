// Collects every log line (all levels) written while a test runs, from any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/log.h"

namespace lapdash::testing {

class LogLines {
 public:
  LogLines()
      : handle_(AddLogSink([this](LogLevel, std::string_view text) {
          std::lock_guard lock(mutex_);
          lines_.emplace_back(text);
        })) {}
  ~LogLines() { RemoveLogSink(handle_); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  // How many lines were exactly line.
  int Count(const std::string& line) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& l : lines_)
      n += l == line ? 1 : 0;
    return n;
  }
  // How many lines hold part.
  int CountContaining(const std::string& part) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& l : lines_)
      n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  // Every line so far, oldest first.
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  int handle_;
};

}  // namespace lapdash::testing
