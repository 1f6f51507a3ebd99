/*
 * Runs the server executable as a child process and gathers its output through a pipe. Start
 * forks, hands the pipe's read end to a reader thread and polls the collected lines until one
 * tells the address. The reader and the polling callers share lines_ and exited_ under mutex_.
 * Stop and Kill differ only in the signal; both end in Wait, which reaps the child before joining
 * the reader.
 */
#include "server/support/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace lapdash::testing {

std::string ServerExecutable() {
  return LAPDASH_SERVER_EXE;
}

std::unique_ptr<ServerProcess> ServerProcess::Start(const std::filesystem::path& dataDir,
                                                    const std::vector<std::string>& extra,
                                                    std::string& error) {
  std::vector<std::string> args = {ServerExecutable(), "--data", dataDir.string(), "--listen",
                                   "127.0.0.1:0"};
  args.insert(args.end(), extra.begin(), extra.end());
  int pipeFds[2];
  // Close-on-exec keeps the original pipe ends out of the executed server; the copies dup2 makes
  // on stdout and stderr do not carry the flag and stay open.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return nullptr;
  }
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit leaves without running the parent's exit handlers or
    // flushing its copied stdio buffers.
    _exit(127);
  }
  // While the parent held its own write end, the reader would never see end of file, and joining
  // it would hang.
  close(pipeFds[1]);
  std::unique_ptr<ServerProcess> server(new ServerProcess());
  server->pid_ = pid;
  server->reader_ = std::thread([s = server.get(), fd = pipeFds[0]] { s->ReadOutput(fd); });

  const std::string marker = "listening on ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(server->mutex_);
      for (const auto& line : server->lines_) {
        const auto at = line.find(marker);
        if (at == std::string::npos) continue;
        server->url_ = line.substr(at + marker.size());
        const auto colon = server->url_.rfind(':');
        server->port_ = std::stoi(server->url_.substr(colon + 1));
        server->host_ = "127.0.0.1";
        return server;
      }
      // Checked after the lines, so an address printed just before the exit is still found.
      // Leaving the loop early spares a failed start the full 20 seconds.
      if (server->exited_) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::string said;
  for (const auto& line : server->Lines())
    said += line + " | ";
  error = "lapdash-server did not start: " + said;
  return nullptr;
}

// Reads may split a line anywhere, so the unfinished tail waits in pending: "ab\ncd" stores "ab"
// and keeps "cd" for the next read. Start therefore does not see a half-written port from a
// running server.
void ServerProcess::ReadOutput(int fd) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
      std::lock_guard lock(mutex_);
      lines_.push_back(pending.substr(start, end - start));
      start = end + 1;
    }
    pending.erase(0, start);
  }
  close(fd);
  std::lock_guard lock(mutex_);
  if (!pending.empty()) lines_.push_back(pending);
  exited_ = true;
}

int ServerProcess::Wait() {
  if (pid_ > 0) {
    int status = 0;
    waitpid(static_cast<pid_t>(pid_), &status, 0);
    // A child ended by SIGKILL gives 128 + 9 = 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Marks the child as reaped, so a later Stop, Kill or destructor sends no signal to a process
    // id the system may have reused; Wait then returns the stored status.
    pid_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  return status_;
}

int ServerProcess::Stop() {
  if (pid_ > 0) kill(static_cast<pid_t>(pid_), SIGTERM);
  return Wait();
}

void ServerProcess::Kill() {
  if (pid_ > 0) kill(static_cast<pid_t>(pid_), SIGKILL);
  Wait();
}

ServerProcess::~ServerProcess() {
  Stop();
}

std::vector<std::string> ServerProcess::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool ServerProcess::WaitForLine(const std::string& text, double seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // Lines() returns a copy, so the search runs without the lock and does not hold up the reader.
    for (const auto& line : Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace lapdash::testing
