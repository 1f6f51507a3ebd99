// A throwaway PostgreSQL server for the backend's tests and the load generator: initdb in a new
// temporary folder, the server on a free loopback port with its socket in that folder, a
// password (scram-sha-256) made at random, and a fresh database per test. Debian's binaries
// under /usr/lib/postgresql/15/bin (LAPDASH_PG_BIN overrides); scripts/setup.sh installs them.
// PostgreSQL refuses to run as root, so under root (CI) the cluster runs as "nobody" in a folder
// it owns. A watcher process stops the server and removes the folder when the test program
// ends, however it ends.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace lapdash::testing {

class PostgresProcess {
 public:
  // durable: fsync as a real server does (the load generator); tests run without it (a test's
  // data lives for the test). Null with error set to one line when it cannot start, naming
  // what is missing.
  static std::unique_ptr<PostgresProcess> Start(bool durable, std::string& error);
  ~PostgresProcess();
  PostgresProcess(const PostgresProcess&) = delete;
  PostgresProcess& operator=(const PostgresProcess&) = delete;

  // The one server of this test program, started on first use (and stopped at its end); a
  // test fails with the reason when it cannot start.
  static PostgresProcess* Shared(std::string& error);

  // Makes a new empty database; its URI without the password ("postgresql://lapdash@
  // 127.0.0.1:PORT/NAME"), or empty with error set.
  std::string NewDatabase(std::string& error);
  // A file holding the password (for --store-password-file).
  // Stops the server at once (every connection dropped, as when its machine fails over) and
  // starts it again on the same port and data; false with error set when it does not come back.
  bool Restart(std::string& error);
  const std::filesystem::path& PasswordFile() const { return passwordFile_; }
  const std::string& Password() const { return password_; }
  int Port() const { return port_; }

 private:
  PostgresProcess() = default;
  std::string AdminUri(const std::string& database) const;

  std::filesystem::path folder_;
  std::filesystem::path passwordFile_;
  std::string password_;
  int port_ = 0;
  std::string options_;   // the server's settings, for a restart
  int watcherPipe_ = -1;  // the write end; closing it tells the watcher to clean up
  long watcherPid_ = -1;
  int databases_ = 0;
};

}  // namespace lapdash::testing
