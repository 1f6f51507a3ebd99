#include "server/support/postgres_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <pqxx/pqxx>
#include <vector>

#include "server/core/secret.h"

namespace lapdash::testing {

namespace {

constexpr const char* kUser = "lapdash";

std::filesystem::path BinFolder() {
  const char* bin = std::getenv("LAPDASH_PG_BIN");
  return bin && *bin ? std::filesystem::path(bin) : "/usr/lib/postgresql/15/bin";
}

// A port the system has free on the loopback just now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// Runs args (as "nobody" when this process is root), its output appended to log; the exit
// status.
int Run(std::vector<std::string> args, const std::filesystem::path& log) {
  if (geteuid() == 0) {
    args.insert(args.begin(),
                {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
  }
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string LastLines(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::string line;
  std::string last;
  while (std::getline(in, line))
    last = line;
  return last;
}

}  // namespace

std::unique_ptr<PostgresProcess> PostgresProcess::Start(bool durable, std::string& error) {
  const auto bin = BinFolder();
  for (const char* tool : {"initdb", "pg_ctl", "postgres"}) {
    if (!std::filesystem::exists(bin / tool)) {
      error = (bin / tool).string() +
              " is missing: install PostgreSQL 15 (scripts/setup.sh) or set LAPDASH_PG_BIN";
      return nullptr;
    }
  }
  if (geteuid() == 0 && !std::filesystem::exists("/usr/bin/setpriv")) {
    error = "running as root needs /usr/bin/setpriv to start PostgreSQL as nobody";
    return nullptr;
  }
  std::unique_ptr<PostgresProcess> pg(new PostgresProcess());
  std::string pattern = (std::filesystem::temp_directory_path() / "lapdash_pg_XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return nullptr;
  }
  pg->folder_ = pattern;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || chown(pattern.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      error = "cannot give the PostgreSQL folder to nobody";
      std::filesystem::remove_all(pg->folder_);
      return nullptr;
    }
  }
  // From here on the watcher removes the folder whatever happens to this process.
  int fds[2];
  if (pipe(fds) != 0) {
    error = "pipe failed";
    std::filesystem::remove_all(pg->folder_);
    return nullptr;
  }
  const auto data = pg->folder_ / "data";
  const auto log = pg->folder_ / "log.txt";
  const pid_t watcher = fork();
  if (watcher == 0) {
    close(fds[1]);
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != fds[0]) close(fd);
    }
    char byte = 0;
    while (read(fds[0], &byte, 1) > 0) {
    }
    if (std::filesystem::exists(data / "postmaster.pid")) {
      Run({(bin / "pg_ctl").string(), "stop", "-D", data.string(), "-m", "immediate", "-w"},
          "/dev/null");
    }
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(pattern), ec);
    _exit(0);
  }
  close(fds[0]);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  pg->watcherPipe_ = fds[1];
  pg->watcherPid_ = watcher;

  pg->password_ = server::RandomToken(18);
  pg->passwordFile_ = pg->folder_ / "password";
  std::ofstream(pg->passwordFile_) << pg->password_ << "\n";
  std::filesystem::permissions(pg->passwordFile_, std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_write |
                                                      std::filesystem::perms::others_read);
  if (Run({(bin / "initdb").string(), "-D", data.string(), "-U", kUser, "--pwfile",
           pg->passwordFile_.string(), "--auth=scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8",
           "--no-sync"},
          log) != 0) {
    error = "initdb failed: " + LastLines(log);
    return nullptr;
  }
  // The password file is for the tests only from here: not for other users of the machine.
  std::filesystem::permissions(pg->passwordFile_, std::filesystem::perms::others_read,
                               std::filesystem::perm_options::remove);
  const std::string speed = durable ? "" : " -c fsync=off -c full_page_writes=off";
  for (int attempt = 0; attempt < 3; ++attempt) {
    pg->port_ = FreePort();
    const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(pg->port_) +
                                " -k " + pg->folder_.string() + " -c max_connections=300" + speed;
    if (Run({(bin / "pg_ctl").string(), "start", "-w", "-t", "30", "-D", data.string(), "-l",
             (pg->folder_ / "server.log").string(), "-o", options},
            log) == 0) {
      pg->options_ = options;
      return pg;
    }
  }
  error = "PostgreSQL did not start: " + LastLines(pg->folder_ / "server.log");
  return nullptr;
}

bool PostgresProcess::Restart(std::string& error) {
  const auto bin = BinFolder();
  const auto data = folder_ / "data";
  const auto log = folder_ / "log.txt";
  if (Run({(bin / "pg_ctl").string(), "stop", "-w", "-D", data.string(), "-m", "immediate"}, log) !=
          0 ||
      Run({(bin / "pg_ctl").string(), "start", "-w", "-t", "30", "-D", data.string(), "-l",
           (folder_ / "server.log").string(), "-o", options_},
          log) != 0) {
    error = "PostgreSQL did not restart: " + LastLines(folder_ / "server.log");
    return false;
  }
  return true;
}

PostgresProcess::~PostgresProcess() {
  if (watcherPipe_ >= 0) close(watcherPipe_);
  if (watcherPid_ > 0) waitpid(static_cast<pid_t>(watcherPid_), nullptr, 0);
}

PostgresProcess* PostgresProcess::Shared(std::string& error) {
  static std::mutex mutex;
  static std::unique_ptr<PostgresProcess> shared;
  static std::string failure;
  std::lock_guard lock(mutex);
  if (!shared && failure.empty()) {
    shared = Start(false, failure);
    if (!shared && failure.empty()) failure = "PostgreSQL did not start";
  }
  error = failure;
  return shared.get();
}

std::string PostgresProcess::AdminUri(const std::string& database) const {
  return "postgresql://" + std::string(kUser) + ":" + password_ +
         "@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PostgresProcess::NewDatabase(std::string& error) {
  const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
  try {
    pqxx::connection admin(AdminUri("postgres"));
    pqxx::nontransaction work(admin);
    work.exec("CREATE DATABASE " + name);
  } catch (const std::exception& e) {
    error = std::string("cannot make a test database: ") + e.what();
    return {};
  }
  return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

}  // namespace lapdash::testing
