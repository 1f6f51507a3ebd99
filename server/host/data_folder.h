// The lock that keeps two servers off one data folder, and the note ("server.json") by which a
// second copy of the game finds the server that holds it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace lapdash::server {

struct RunningServer {
  long pid = 0;
  std::string url;
};

class DataFolderLock {
 public:
  // Creates dataDir when missing and locks it; null with error set to one line when another
  // server holds it or it cannot be made.
  static std::unique_ptr<DataFolderLock> Take(const std::filesystem::path& dataDir,
                                              std::string& error);
  ~DataFolderLock();  // removes the note and releases the lock
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // Writes the note: this process and the address it serves on.
  bool Publish(const std::string& url, std::string& error);

 private:
  DataFolderLock(std::filesystem::path dataDir, int fd) : dir_(std::move(dataDir)), fd_(fd) {}
  std::filesystem::path dir_;
  int fd_;
};

// The server that holds dataDir now, as its note tells; none when no server holds it (or its
// note cannot be read, with why set).
std::optional<RunningServer> FindRunningServer(const std::filesystem::path& dataDir,
                                               std::string& why);

}  // namespace lapdash::server
