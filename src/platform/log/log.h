// The engine log: log lines and error log lines, to stderr and to a log file.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace lapdash {

// How serious a log line is.
enum class LogLevel { Info, Error };

// Writes one log line; the text is kept exactly as given (rich-text markup included).
void Log(std::string_view text);

// Writes one error log line; the text is kept exactly as given.
void LogError(std::string_view text);

// Writes a log line from a positional format ("{0} of {1}").
template <typename... Args>
void LogFormat(fmt::format_string<Args...> format, Args&&... args) {
  Log(fmt::format(format, std::forward<Args>(args)...));
}

// Writes an error log line from a positional format.
template <typename... Args>
void LogErrorFormat(fmt::format_string<Args...> format, Args&&... args) {
  LogError(fmt::format(format, std::forward<Args>(args)...));
}

// Receives every line after it is written; tests use it to read what was logged.
using LogSink = std::function<void(LogLevel, std::string_view)>;

// Adds a sink and returns its handle for RemoveLogSink.
int AddLogSink(LogSink sink);

// Removes a sink added by AddLogSink.
void RemoveLogSink(int handle);

// Sends log lines to this file (appended) instead of the default one; empty turns the file off.
void SetLogFile(const std::string& path);

// Turns the copy on stderr on or off (on by default).
void SetLogToStderr(bool on);

// The default log file: $XDG_STATE_HOME/lapdash/lapdash.log, or ~/.local/state/lapdash/lapdash.log.
std::string DefaultLogFilePath();

}  // namespace lapdash
