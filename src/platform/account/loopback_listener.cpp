/*
 * Serves as a one-answer HTTP server for the browser's redirect, run by the calling thread with
 * poll and non-blocking sockets. Open binds the port, Wait collects request heads and turns away
 * those that do not fit, and Answer replies to the one request that Wait kept. Wait must return
 * Got before Answer has anything to send, and the caller may take its time between the two. The
 * destructor closes whatever sockets are left.
 */
#include "platform/account/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log/log.h"

namespace lapdash {

namespace {

// At most this many browser connections are held at once (browsers open spare ones).
constexpr std::size_t kMaxConnections = 16;
// A connection that sends no whole request head in this long is dropped.
constexpr auto kConnectionSeconds = std::chrono::seconds(10);
// How often the wait looks at its stop flag.
constexpr int kSliceMilliseconds = 50;

const char* StatusText(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    default:
      return "Error";
  }
}

void SendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    // A signal that interrupts the call is no failure, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The sockets are non-blocking, so a full send buffer shows up as EAGAIN. One second is
      // allowed for it to drain; after that the rest of the page is given up, so a browser that
      // stops reading cannot hold the sign-in.
      pollfd writable{fd, POLLOUT, 0};
      if (::poll(&writable, 1, 1000) > 0) continue;
      return;
    }
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

// The message goes into the HTML as it stands, so it must be plain text without markup characters.
std::string LoopbackDonePage(const std::string& message) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<title>lapdash sign-in</title></head>\n<body style=\"font-family:sans-serif;"
         "text-align:center;padding-top:3rem\">\n<h1>" +
         message +
         "</h1>\n<p>You can close this window and go back to the game.</p>\n</body></html>\n";
}

std::unique_ptr<LoopbackListener> LoopbackListener::Open(std::string& error) {
  std::unique_ptr<LoopbackListener> listener(new LoopbackListener());
  // Non-blocking, so that the accept loop in Wait ends when no connection is left. On the error
  // returns below the destructor closes this socket.
  listener->listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener->listenFd_ < 0) {
    error = std::string("cannot make a socket (") + std::strerror(errno) + ")";
    return nullptr;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then writes the chosen port into the same
  // structure.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener->listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener->listenFd_, 16) != 0 ||
      ::getsockname(listener->listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error = std::string("cannot listen on 127.0.0.1 (") + std::strerror(errno) + ")";
    return nullptr;
  }
  listener->port_ = ntohs(address.sin_port);
  return listener;
}

LoopbackListener::~LoopbackListener() {
  for (auto& connection : connections_)
    ::close(connection.fd);
  if (answerFd_ >= 0) ::close(answerFd_);
  if (listenFd_ >= 0) ::close(listenFd_);
}

void LoopbackListener::Reply(int fd, int status, const std::string& html) {
  // Takes over fd and closes it, so callers must drop it from their own records first or straight
  // after. Content-Length counts the bytes of html, which tells the browser where the page ends.
  SendAll(fd, "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
                  "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  std::to_string(html.size()) +
                  "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
                  "Connection: close\r\n\r\n" +
                  html);
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

void LoopbackListener::Answer(int status, const std::string& html) {
  // Makes a second Answer, or one without a request from Wait, do nothing.
  if (answerFd_ < 0) return;
  Reply(answerFd_, status, html);
  answerFd_ = -1;
}

LoopbackListener::Outcome LoopbackListener::Wait(const std::string& path,
                                                 std::chrono::steady_clock::time_point deadline,
                                                 const std::atomic<bool>& stop,
                                                 LoopbackRequest& request, std::string& error) {
  // Each round looks at the stop flag before the deadline, so a sign-in that is both stopped and
  // late counts as stopped.
  while (true) {
    if (stop.load()) return Outcome::Stopped;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Outcome::TimedOut;
    // Drop connections that said nothing whole for too long.
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (now - it->opened > kConnectionSeconds) {
        ::close(it->fd);
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    std::vector<pollfd> polled;
    // The listening socket has index 0, so connection k sits at polled[k + 1]; the loop below
    // relies on this. New connections are accepted only after that loop, which keeps the two lists
    // in step.
    polled.push_back({listenFd_, POLLIN, 0});
    for (const auto& connection : connections_)
      polled.push_back({connection.fd, POLLIN, 0});
    // Sleeps 50 ms at most, so a stop or the deadline is noticed soon even when no browser
    // connects.
    const int ready = ::poll(polled.data(), polled.size(), kSliceMilliseconds);
    if (ready < 0) {
      if (errno == EINTR) continue;
      error = std::string("cannot wait for the browser (") + std::strerror(errno) + ")";
      return Outcome::Failed;
    }
    if (ready == 0) continue;
    // Read what came on each connection (from the back, so erasing keeps the indexes good).
    for (std::size_t i = polled.size() - 1; i >= 1; --i) {
      if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Connection& connection = connections_[i - 1];
      char buffer[2048];
      const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // Zero means the browser closed the connection before its head was whole; spare connections
      // end this way.
      if (n <= 0) {
        ::close(connection.fd);
        connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i - 1));
        continue;
      }
      connection.data.append(buffer, static_cast<std::size_t>(n));
      const std::size_t end = LoopbackHeadEnd(connection.data);
      // A head may come in several pieces, so an unfinished one waits for more. One over the limit
      // goes on whole, and the parser then refuses it by its length.
      if (end == std::string::npos && connection.data.size() <= kMaxLoopbackRequestBytes) continue;
      // Copied out first, because erasing the element leaves the connection reference dangling.
      const int fd = connection.fd;
      const std::string head =
          end == std::string::npos ? connection.data : connection.data.substr(0, end);
      connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i - 1));
      std::string why;
      LoopbackRequest parsed;
      if (!ParseLoopbackRequest(head, parsed, why)) {
        LogErrorFormat("sign-in: a bad request came to the sign-in's loopback address ({})", why);
        Reply(fd, 400, LoopbackDonePage("That was not a sign-in answer"));
        continue;
      }
      // Browsers also ask for things such as /favicon.ico; these get their 404 and the wait goes
      // on.
      if (parsed.path != path) {
        Reply(fd, 404, LoopbackDonePage("Nothing here"));
        continue;
      }
      request = std::move(parsed);
      // The socket has left connections_, so the ten-second rule no longer applies to it while the
      // code is exchanged.
      answerFd_ = fd;
      return Outcome::Got;
    }
    if (polled[0].revents & POLLIN) {
      while (true) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        // Extra connections are accepted and closed at once; left in the queue, they would wake
        // poll again each round.
        if (connections_.size() >= kMaxConnections) {
          ::close(fd);
          continue;
        }
        connections_.push_back({fd, {}, std::chrono::steady_clock::now()});
      }
    }
  }
}

}  // namespace lapdash
