// Collects the error lines the log writes while a test runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/log/log.h"

namespace lapdash::testing {

// Keeps every error line logged while it lives, oldest first (other levels are not kept).
class ErrorLines {
 public:
  ErrorLines() {
    handle_ = AddLogSink([this](LogLevel level, std::string_view text) {
      if (level == LogLevel::Error) lines.emplace_back(text);
    });
  }
  ~ErrorLines() { RemoveLogSink(handle_); }
  ErrorLines(const ErrorLines&) = delete;
  ErrorLines& operator=(const ErrorLines&) = delete;

  // The error lines so far.
  std::vector<std::string> lines;

 private:
  int handle_ = 0;
};

}  // namespace lapdash::testing
