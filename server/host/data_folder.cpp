/*
 * Claims a data folder with flock on a file inside it and describes the holder in a small JSON
 * note. Take gets the lock and keeps its descriptor open for the object's life; Publish then adds
 * the note. FindRunningServer probes the same lock and reads the note only when the lock is busy,
 * so a note left behind by a crashed process is ignored.
 */
#include "server/host/data_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace lapdash::server {

namespace {

constexpr const char* kLockName = "lock";
constexpr const char* kNoteName = "server.json";

// Opens the lock file and tries to lock it without waiting: the fd, or -1 with busy telling
// whether another holder has it.
int TryLock(const std::filesystem::path& dir, bool& busy, std::string& error) {
  busy = false;
  const auto file = dir / kLockName;
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, which would hold the
  // lock after this process ends.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = file.string() + ": cannot open the lock (" + std::strerror(errno) + ")";
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK means another open descriptor has the lock, even one in this same process; other
    // errors are plain failures.
    busy = errno == EWOULDBLOCK;
    error = file.string() + ": cannot lock (" + std::strerror(errno) + ")";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<DataFolderLock> DataFolderLock::Take(const std::filesystem::path& dataDir,
                                                     std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) {
    error = dataDir.string() + ": cannot make the data folder (" + ec.message() + ")";
    return nullptr;
  }
  bool busy = false;
  const int fd = TryLock(dataDir, busy, error);
  if (fd < 0) {
    if (busy) {
      std::string why;
      const auto running = FindRunningServer(dataDir, why);
      error = dataDir.string() + ": the data folder is in use by another server" +
              (running ? " (process " + std::to_string(running->pid) + " at " + running->url + ")"
                       : std::string());
    }
    return nullptr;
  }
  return std::unique_ptr<DataFolderLock>(new DataFolderLock(dataDir, fd));
}

DataFolderLock::~DataFolderLock() {
  std::error_code ec;
  // The note goes while the lock is still held. In the other order a new owner could publish its
  // note in between and lose it here.
  std::filesystem::remove(dir_ / kNoteName, ec);
  ::close(fd_);
}

bool DataFolderLock::Publish(const std::string& url, std::string& error) {
  const auto note = dir_ / kNoteName;
  const auto temporary = dir_ / (std::string(kNoteName) + ".tmp");
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << nlohmann::json{{"pid", static_cast<long>(::getpid())}, {"url", url}}.dump() << '\n';
    if (!out) {
      error = temporary.string() + ": cannot write";
      return false;
    }
  }
  std::error_code ec;
  // The rename replaces the note in one step, so a reader finds the old note or the new one, not
  // half of one.
  std::filesystem::rename(temporary, note, ec);
  if (ec) {
    error = note.string() + ": cannot write (" + ec.message() + ")";
    return false;
  }
  return true;
}

std::optional<RunningServer> FindRunningServer(const std::filesystem::path& dataDir,
                                               std::string& why) {
  std::error_code ec;
  // A missing folder is a normal "none": it returns before TryLock could fail and set why.
  if (!std::filesystem::is_directory(dataDir, ec)) return std::nullopt;
  bool busy = false;
  std::string error;
  const int fd = TryLock(dataDir, busy, error);
  if (fd >= 0) {
    ::close(fd);  // nobody holds it
    return std::nullopt;
  }
  if (!busy) {
    why = error;
    return std::nullopt;
  }
  std::ifstream in(dataDir / kNoteName);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, bad or empty text gives a discarded value that fails is_object. A holder
  // that has not published yet ends here too.
  const auto note = nlohmann::json::parse(text.str(), nullptr, false);
  if (!note.is_object() || !note.contains("url") || !note["url"].is_string() ||
      !note.contains("pid") || !note["pid"].is_number_integer()) {
    why = (dataDir / kNoteName).string() + ": the running server's note cannot be read";
    return std::nullopt;
  }
  return RunningServer{note["pid"].get<long>(), note["url"].get<std::string>()};
}

}  // namespace lapdash::server
