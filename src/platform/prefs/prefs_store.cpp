#include "platform/prefs/prefs_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/folders/keep_aside.h"
#include "platform/folders/user_folders.h"
#include "platform/json/json_file.h"
#include "platform/log/log.h"

namespace lapdash {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kFormatVersion = 1;

// Temporaries are "<file>.tmp-<pid>-XXXXXX" next to the file, so that the rename stays in one
// folder: the writer's process id and a random part, so that no two writers share a name and a
// reader can tell whether the writer of one is still running.
constexpr std::string_view kTempInfix = ".tmp-";

// A temporary whose name carries no process id (written by an older build) is taken for a
// crash's leftover once it is this old; a flush takes milliseconds.
constexpr auto kStaleUnnamedTemporaryAge = std::chrono::minutes(10);

std::string ErrnoText(int error) {
  return std::strerror(error);
}

// True when text is well-formed UTF-8: JSON can only hold such text, and the file must read back
// exactly what was stored.
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not valid UTF-8.
    static constexpr uint32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMinForLength[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// Shows a key in a log line; keys may hold any character, so quote it, and a long one is cut.
std::string Quoted(std::string_view key) {
  return json(ShortText(key)).dump(-1, ' ', false, json::error_handler_t::replace);
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadWholeFile(const std::string& path, std::string& out, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR: a part of the path is a file, so there is no store file there either.
    if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
    error = "cannot open it: " + ErrnoText(errno);
    return ReadResult::Failed;
  }
  out.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "cannot read it: " + ErrnoText(errno);
      ::close(fd);
      return ReadResult::Failed;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Ok;
}

// The JSON type of a value, for error lines.
std::string_view KindName(const json& value) {
  if (value.is_number_float()) return "a float";
  if (value.is_number_integer()) return "an integer out of int range";
  if (value.is_boolean()) return "a boolean";
  if (value.is_null()) return "null";
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  return "an unsupported value";
}

// Reads the file's text into values; false with error set when it is not a store of version 1.
bool ParseStore(const std::string& text,
                std::map<std::string, std::variant<int, std::string>, std::less<>>& values,
                std::string& error) {
  json root;
  // Any failure of the parser (a number too large for a double, nesting too deep) is a bad file.
  JsonParseFailure failure;
  if (!ParseJson(text, root, failure)) {
    error = "bad JSON at line " + std::to_string(failure.line) + ", column " +
            std::to_string(failure.column) + " (" + failure.message + ")";
    return false;
  }
  if (!root.is_object()) {
    error = "the top level is not a JSON object";
    return false;
  }
  const auto version = root.find("version");
  if (version == root.end() || !version->is_number_integer() ||
      version->get<int64_t>() != kFormatVersion) {
    error = "\"version\" is missing or not 1";
    return false;
  }
  const auto entries = root.find("values");
  if (entries == root.end() || !entries->is_object()) {
    error = "\"values\" is missing or not an object";
    return false;
  }
  for (const auto& [key, value] : entries->items()) {
    if (value.is_string()) {
      values.insert_or_assign(key, value.get<std::string>());
      continue;
    }
    if (value.is_number_unsigned()) {
      if (value.get<uint64_t>() <= static_cast<uint64_t>(INT_MAX)) {
        values.insert_or_assign(key, static_cast<int>(value.get<uint64_t>()));
        continue;
      }
    } else if (value.is_number_integer()) {
      const int64_t number = value.get<int64_t>();
      if (number >= INT_MIN && number <= INT_MAX) {
        values.insert_or_assign(key, static_cast<int>(number));
        continue;
      }
    }
    error = "the value of " + Quoted(key) + " is " + std::string(KindName(value)) +
            ", not an integer or a string";
    return false;
  }
  return true;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Whether the temporary file at file, "<pid>-XXXXXX" after its prefix, was left by a writer
// that is no longer running.
bool TemporaryIsStale(const fs::path& file, std::string_view rest) {
  const std::size_t dash = rest.find('-');
  long long pid = 0;
  const bool named = dash != std::string_view::npos && dash > 0 && dash <= 9 &&
                     std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(dash),
                                 [](char c) { return c >= '0' && c <= '9'; });
  if (named) pid = std::stoll(std::string(rest.substr(0, dash)));
  if (named && pid > 0) {
    if (pid == ::getpid()) return true;  // this process flushes on one thread, not now
    // EPERM: the process runs under another user; only ESRCH says it has ended.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
  }
  std::error_code ec;
  const auto written = fs::last_write_time(file, ec);
  return !ec && fs::file_time_type::clock::now() - written > kStaleUnnamedTemporaryAge;
}

fs::path FolderOf(const std::string& path) {
  fs::path folder = fs::path(path).parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

PrefsStore::PrefsStore(std::string path) : path_(std::move(path)) {}

std::string PrefsStore::DefaultPath() {
  const std::string folder = UserFolder(UserFolderKind::Data);
  return folder.empty() ? std::string() : folder + "/prefs.json";
}

void PrefsStore::Load() {
  values_.clear();
  dirty_ = false;
  badFilePending_ = false;
  RemoveStaleTemporaries();

  std::string text;
  std::string error;
  const ReadResult read = ReadWholeFile(path_, text, error);
  if (read == ReadResult::Missing) return;
  if (read == ReadResult::Ok) {
    decltype(values_) parsed;
    if (ParseStore(text, parsed, error)) {
      values_ = std::move(parsed);
      return;
    }
  }

  std::string keptAs;
  if (KeepBadFileAside(keptAs)) {
    LogErrorFormat("prefs: {} is unusable: {}; kept it aside as {} and started empty", path_, error,
                   keptAs);
  } else {
    badFilePending_ = true;
    LogErrorFormat(
        "prefs: {} is unusable: {}; could not move it aside ({}), so it stays and nothing will be "
        "saved over it; started empty",
        path_, error, keptAs);
  }
}

int PrefsStore::GetInt(std::string_view key, int defaultValue) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return defaultValue;
  const int* number = std::get_if<int>(&found->second);
  return number ? *number : defaultValue;
}

void PrefsStore::SetInt(std::string_view key, int value) {
  Store(key, value);
}

std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return std::string(defaultValue);
  const std::string* text = std::get_if<std::string>(&found->second);
  return text ? *text : std::string(defaultValue);
}

void PrefsStore::SetString(std::string_view key, std::string_view value) {
  if (!IsUtf8(value)) {
    LogErrorFormat("prefs: the text for key {} is not valid UTF-8; not stored", Quoted(key));
    return;
  }
  Store(key, std::string(value));
}

bool PrefsStore::HasKey(std::string_view key) const {
  return values_.contains(key);
}

void PrefsStore::DeleteKey(std::string_view key) {
  const auto found = values_.find(key);
  if (found == values_.end()) return;
  values_.erase(found);
  dirty_ = true;
}

void PrefsStore::DeleteAll() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

bool PrefsStore::Flush() {
  if (!dirty_) return true;
  if (path_.empty()) {
    LogError("prefs: no file to save preferences to (no home folder); changes kept in memory");
    return false;
  }
  if (badFilePending_) {
    std::string keptAs;
    if (!KeepBadFileAside(keptAs)) {
      LogErrorFormat("prefs: not saving {}: the unusable file there could not be moved aside ({})",
                     path_, keptAs);
      return false;
    }
    badFilePending_ = false;
    LogFormat("prefs: kept the unusable {} aside as {}", path_, keptAs);
  }
  std::string error;
  if (!WriteFile(error)) {
    LogErrorFormat("prefs: could not save {}: {}; changes kept in memory", path_, error);
    return false;
  }
  dirty_ = false;
  return true;
}

void PrefsStore::Store(std::string_view key, Value value) {
  if (!IsUtf8(key)) {
    LogError("prefs: a key is not valid UTF-8; value not stored");
    return;
  }
  const auto found = values_.find(key);
  if (found != values_.end()) {
    if (found->second == value) return;
    found->second = std::move(value);
  } else {
    values_.emplace(std::string(key), std::move(value));
  }
  dirty_ = true;
}

// Moves the file at path_ to a free "<file>.corrupt-<time>[-N]" name. On success keptAs is the
// new name; on failure it is the reason. A file that has vanished meanwhile needs no keeping.
bool PrefsStore::KeepBadFileAside(std::string& keptAs) {
  return KeepFileAside(path_, keptAs);
}

// A crash between creating a temporary and renaming it leaves the temporary behind. Another
// process may be writing the same store, so only the temporaries of writers that have ended go:
// those whose process id names no running process (this process is between flushes here).
void PrefsStore::RemoveStaleTemporaries() const {
  if (path_.empty()) return;
  const std::string prefix = fs::path(path_).filename().string() + std::string(kTempInfix);
  std::error_code ec;
  for (fs::directory_iterator it(FolderOf(path_), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    if (!TemporaryIsStale(it->path(), std::string_view(name).substr(prefix.size()))) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

bool PrefsStore::WriteFile(std::string& error) const {
  json entries = json::object();
  for (const auto& [key, value] : values_) {
    if (const int* number = std::get_if<int>(&value)) {
      entries[key] = *number;
    } else {
      entries[key] = std::get<std::string>(value);
    }
  }
  json root = json::object();
  root["version"] = kFormatVersion;
  root["values"] = std::move(entries);
  std::string text;
  try {
    text = root.dump(2) + "\n";
  } catch (const json::exception& e) {
    error = std::string("cannot encode the store: ") + e.what();
    return false;
  }

  const fs::path folder = FolderOf(path_);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot create folder " + folder.string() + ": " + ec.message();
    return false;
  }

  std::string tempName = path_ + std::string(kTempInfix) + std::to_string(::getpid()) + "-XXXXXX";
  const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a temporary file in " + folder.string() + ": " + ErrnoText(errno);
    return false;
  }
  // The file must be complete on disk before the rename makes it the store.
  if (!WriteAll(fd, text) || ::fsync(fd) != 0) {
    error = "cannot write " + tempName + ": " + ErrnoText(errno);
    ::close(fd);
    ::unlink(tempName.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    error = "cannot write " + tempName + ": " + ErrnoText(errno);
    ::unlink(tempName.c_str());
    return false;
  }
  if (::rename(tempName.c_str(), path_.c_str()) != 0) {
    error = "cannot rename " + tempName + " over it: " + ErrnoText(errno);
    ::unlink(tempName.c_str());
    return false;
  }
  // The rename itself is only durable once the folder's entry is on disk.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0 || ::fsync(folderFd) != 0) {
    error = "cannot sync folder " + folder.string() + ": " + ErrnoText(errno);
    if (folderFd >= 0) ::close(folderFd);
    return false;
  }
  ::close(folderFd);
  return true;
}

}  // namespace lapdash
