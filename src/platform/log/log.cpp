/*
 * Log and LogError both go through Write, which sends a line to stderr, the open file and the
 * registered sinks. One LogState holds the settings; its mutex guards them and the writing, and is
 * released before sinks are called. The first line opens the default file unless SetLogFile has
 * already chosen.
 */
#include "platform/log/log.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/folders/user_folders.h"

namespace lapdash {
namespace {

struct LogState {
  std::mutex mutex;
  std::vector<std::pair<int, LogSink>> sinks;
  int nextHandle = 1;
  bool toStderr = true;
  bool fileChosen = false;  // false until the first line or SetLogFile picks the file
  std::FILE* file = nullptr;
};

LogState& State() {
  static LogState state;
  return state;
}

// Call with the mutex held. fileChosen is set before the early return and the open, so neither an
// empty path nor a failed open makes Write try the default file on later lines.
void OpenFile(LogState& s, const std::string& path) {
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.fileChosen = true;
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  s.file = std::fopen(path.c_str(), "a");  // no file is not fatal: stderr still has the line
}

void Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  std::vector<LogSink> sinks;
  {
    std::lock_guard lock(s.mutex);
    if (!s.fileChosen) OpenFile(s, DefaultLogFilePath());
    const char* prefix = level == LogLevel::Error ? "error: " : "";
    if (s.toStderr) {
      std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
    }
    if (s.file) {
      std::fprintf(s.file, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
      // Hands each line to the system at once, so a later crash of the process does not lose it.
      std::fflush(s.file);
    }
    // Copied so that a sink changing the list cannot upset the loop below; one removed meanwhile
    // still gets this line.
    for (auto& [handle, sink] : s.sinks)
      sinks.push_back(sink);
  }
  // Sinks run outside the lock so that one may log or remove itself.
  for (auto& sink : sinks)
    sink(level, text);
}

}  // namespace

void Log(std::string_view text) {
  Write(LogLevel::Info, text);
}

void LogError(std::string_view text) {
  Write(LogLevel::Error, text);
}

int AddLogSink(LogSink sink) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.sinks.emplace_back(s.nextHandle, std::move(sink));
  // Handles count up from 1 and are not reused, so removing one twice does nothing.
  return s.nextHandle++;
}

void RemoveLogSink(int handle) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [handle](const auto& entry) { return entry.first == handle; });
}

void SetLogFile(const std::string& path) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  OpenFile(s, path);
}

void SetLogToStderr(bool on) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.toStderr = on;
}

std::string DefaultLogFilePath() {
  const std::string folder = UserFolder(UserFolderKind::State);
  return folder.empty() ? std::string() : folder + "/lapdash.log";
}

}  // namespace lapdash
