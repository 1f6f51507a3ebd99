// The sign-in's own small HTTP listener on 127.0.0.1 at a port the system chooses: it waits for
// the browser's one request to the redirect path (other requests get a 404, a malformed one a
// 400 and an error line) and answers it with a short page.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/account/loopback_request.h"

namespace lapdash {

class LoopbackListener {
 public:
  // Listens on 127.0.0.1 at a free port; null with error set when it cannot.
  static std::unique_ptr<LoopbackListener> Open(std::string& error);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int Port() const { return port_; }

  enum class Outcome { Got, TimedOut, Stopped, Failed };
  // Waits until a request for path comes (kept open for Answer), deadline passes or stop is
  // set; error says why on Failed.
  Outcome Wait(const std::string& path, std::chrono::steady_clock::time_point deadline,
               const std::atomic<bool>& stop, LoopbackRequest& request, std::string& error);
  // Answers the request Wait got with status and an HTML page, then closes it.
  void Answer(int status, const std::string& html);

 private:
  struct Connection {
    int fd = -1;
    std::string data;
    std::chrono::steady_clock::time_point opened;
  };
  LoopbackListener() = default;
  void Reply(int fd, int status, const std::string& html);

  int listenFd_ = -1;
  int port_ = 0;
  std::vector<Connection> connections_;
  int answerFd_ = -1;  // the connection Wait got, until Answer
};

// The page the browser shows once the game has the answer.
std::string LoopbackDonePage(const std::string& message);

}  // namespace lapdash
