// WebRequest through the real curl client, polled once per frame as a routine would: an answer,
// an HTTP error status that is still an answer, a refused port and a time-out that are network
// errors, and a request released mid-transfer (aborted, its answer dropped).
#include "platform/web/web_request.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/engine.h"
#include "platform/net/curl_http_client.h"

namespace lapdash {
namespace {

using namespace std::chrono_literals;

// A loopback port nobody listens on: bound, never listened on, closed.
int RefusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get("/ip.txt", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("a\nb\n2026-12-24 16:00\n", "text/plain");
    });
    server_.Get("/gone", [](const httplib::Request&, httplib::Response& res) {
      res.status = 503;
      res.set_content("down for maintenance", "text/plain");
    });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        ++slowStarted_;
      }
      changed_.notify_all();
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, 10s, [this] { return released_; });
      res.set_content("late", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(1ms);
    http_ = std::make_unique<CurlHttpClient>(engine_.MainThreadShared());
  }

  void TearDown() override {
    http_.reset();
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    server_.stop();
    listener_.join();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Runs frames (as a routine polls) until the request is done or seconds pass; the frames run.
  int PollUntilDone(const WebRequest& request, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int frames = 0;
    while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) {
      engine_.Frame();
      ++frames;
      std::this_thread::sleep_for(1ms);
    }
    return frames;
  }

  Engine engine_;
  std::unique_ptr<CurlHttpClient> http_;
  httplib::Server server_;
  int port_ = 0;
  std::thread listener_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int slowStarted_ = 0;
  bool released_ = false;
};

TEST_F(WebRequestTest, AnAnswerOfAnyStatusIsAnAnswer) {
  struct Case {
    const char* path;
    int status;
    const char* text;
  };
  for (const Case& c :
       {Case{"/ip.txt", 200, "a\nb\n2026-12-24 16:00\n"},
        Case{"/gone", 503, "down for maintenance"}, Case{"/nothing-here", 404, ""}}) {
    SCOPED_TRACE(c.path);
    auto request = WebRequest::Get(*http_, Url(c.path), 5);
    EXPECT_FALSE(request->IsDone());  // never answered inside the call that sent it
    PollUntilDone(*request);
    ASSERT_TRUE(request->IsDone());
    EXPECT_FALSE(request->IsNetworkError());
    EXPECT_EQ(request->ResponseCode(), c.status);
    EXPECT_EQ(request->Text(), c.text);
    EXPECT_EQ(request->Error(), "");
  }
}

TEST_F(WebRequestTest, NoConnectionATimeOutAndABadAddressAreNetworkErrors) {
  struct Case {
    const char* what;
    std::string url;
    double timeout;
  };
  const Case cases[] = {
      {"refused port", "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/", 5},
      {"time-out", Url("/slow"), 0.3},
      {"name not resolved", "http://no-such-host.invalid/", 5},
      {"not an address", "ftp://127.0.0.1/", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    auto request = WebRequest::Get(*http_, c.url, c.timeout);
    PollUntilDone(*request);
    ASSERT_TRUE(request->IsDone());
    EXPECT_TRUE(request->IsNetworkError());
    EXPECT_EQ(request->ResponseCode(), 0);
    EXPECT_EQ(request->Text(), "");
    EXPECT_NE(request->Error(), "");
    EXPECT_EQ(request->Error().find('\n'), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
  }
}

TEST_F(WebRequestTest, ReleasingARequestMidTransferAbortsItAndDropsItsAnswer) {
  auto request = WebRequest::Get(*http_, Url("/slow"), 30);
  {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 5s, [this] { return slowStarted_ == 1; }));
  }
  ASSERT_EQ(http_->RunningCount(), 1u);
  request.reset();  // the routine that owned it was stopped
  // The transfer ends without waiting for the server's answer.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (http_->RunningCount() > 0 && std::chrono::steady_clock::now() < deadline) {
    engine_.Frame();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(http_->RunningCount(), 0u);
  // A request answered and then released leaves nothing behind either.
  auto answered = WebRequest::Get(*http_, Url("/ip.txt"), 5);
  PollUntilDone(*answered);
  ASSERT_TRUE(answered->IsDone());
  answered.reset();
  for (int i = 0; i < 5; ++i)
    engine_.Frame();
  EXPECT_EQ(engine_.MainThread().PendingCount(), 0u);
}

TEST_F(WebRequestTest, AnAnswerThatArrivedBeforeTheReleaseIsDroppedUnread) {
  auto request = WebRequest::Get(*http_, Url("/ip.txt"), 5);
  // The answer reaches the main-thread queue, but no frame runs it before the release.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (engine_.MainThread().PendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(engine_.MainThread().PendingCount(), 1u);
  request.reset();
  engine_.Frame();  // runs the dropped answer: it writes only the state nobody holds
  EXPECT_EQ(engine_.MainThread().PendingCount(), 0u);
}

}  // namespace
}  // namespace lapdash
