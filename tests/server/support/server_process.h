// The real lapdash-server, started by a test as a child process on an ephemeral loopback port,
// with its output collected; stopped with SIGTERM (or killed) at the end.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lapdash::testing {

class ServerProcess {
 public:
  // Starts the server on dataDir with the extra arguments and waits (up to 20 s) for its
  // "listening on" line. Null with error set when it exits or says nothing.
  static std::unique_ptr<ServerProcess> Start(const std::filesystem::path& dataDir,
                                              const std::vector<std::string>& extra,
                                              std::string& error);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // "http://127.0.0.1:PORT".
  const std::string& Url() const { return url_; }
  const std::string& Host() const { return host_; }
  int Port() const { return port_; }
  long Pid() const { return pid_; }

  // SIGTERM, then waits; the exit status (or 128 + signal).
  int Stop();
  // SIGKILL, then waits.
  void Kill();
  // Every line it printed so far (stdout and stderr).
  std::vector<std::string> Lines() const;
  // Waits (up to seconds) for a printed line containing text; whether it came.
  bool WaitForLine(const std::string& text, double seconds = 5) const;

 private:
  ServerProcess() = default;
  void ReadOutput(int fd);
  int Wait();

  long pid_ = -1;
  std::string url_;
  std::string host_;
  int port_ = 0;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  bool exited_ = false;
  int status_ = 0;
};

// The path of the lapdash-server executable this build made.
std::string ServerExecutable();

}  // namespace lapdash::testing
