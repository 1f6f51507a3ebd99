// CurlHttpClient against a real loopback HTTP server: answers and statuses, what a request
// carries, the failures that get no answer (refused, timed out, too large, refused before
// sending, an untrusted certificate), answers on the main thread during a frame, and a client
// destroyed with work in flight.
#include "platform/net/curl_http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/core/engine.h"
#include "support/temp_folder.h"

namespace lapdash::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kSmallCap = 1000;  // the body cap of the clients these tests make

// Starting the listener thread does not mean that its accept loop runs yet. This polls for about 5
// s at least and then returns without reporting a failure, so a server that never starts shows up
// in the checks that follow.
void WaitUntilRunning(const httplib::Server& server) {
  for (int i = 0; i < 5000 && !server.is_running(); ++i)
    std::this_thread::sleep_for(1ms);
}

// GoogleTest builds a new fixture for each test, so the server, its port, the engine and released_
// start afresh. Tests make their clients as locals, which are therefore destroyed before TearDown
// stops the server and before engine_, whose main-thread queue the clients share, goes away.
class CurlHttpClientTest : public ::testing::Test {
 protected:
  // Routes are registered before the listener thread starts, so that no request can read the route
  // table while it is being filled.
  void SetUp() override {
    server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such thing", "text/plain");
    });
    // Joins what arrived with '|' so that one string comparison covers the method, both headers
    // and the body. A header that was not sent leaves its part empty, as in
    // "POST||application/octet-stream|...".
    const auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      res.set_content(req.method + "|" + req.get_header_value("X-Lapdash") + "|" +
                          req.get_header_value("Content-Type") + "|" + req.body,
                      "text/plain");
    };
    server_.Post("/echo", echo);
    server_.Put("/echo", echo);
    server_.Patch("/echo", echo);
    server_.Delete("/echo", echo);
    // Holds its answer until a test sets released_, or for 10 s at most. The predicate also covers
    // a release that came before the wait began, when the notification itself would have been
    // missed.
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      release_.wait_for(lock, 10s, [this] { return released_; });
      res.set_content("late", "text/plain");
    });
    // One byte over the cap, with the length announced in the Content-Length header.
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kSmallCap + 1, 'x'), "text/plain");
    });
    // Five parts of 250 bytes make 1250, over the cap of 1000. A chunked answer announces no total
    // length, so the excess shows only as the parts arrive.
    server_.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
        const std::string part(kSmallCap / 4, 'y');
        for (int i = 0; i < 5; ++i)
          sink.write(part.data(), part.size());
        sink.done();
        return true;
      });
    });
    // Exactly at the cap, which must still be accepted: the limit is inclusive.
    server_.Get("/exact", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kSmallCap, 'z'), "text/plain");
    });
    // Leaves room for the 300 KiB body that one test posts to /echo.
    server_.set_payload_max_length(1024 * 1024);
    // The system picks a free port, so parallel runs do not collide. Binding happens here and not
    // on the listener thread, so port_ is known before any test builds a URL.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    WaitUntilRunning(server_);
  }

  void TearDown() override {
    {
      // A handler still waiting in /slow has to be let go first; otherwise shutting down the
      // server could take until its 10 s wait runs out.
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    release_.notify_all();
    server_.stop();
    listener_.join();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Answers are delivered through the engine's main-thread queue, so callbacks need
  // engine_.Frame() to run. The client comes as a unique_ptr so that a test can choose the moment
  // of its destruction.
  std::unique_ptr<CurlHttpClient> MakeClient() {
    HttpClientLimits limits;
    limits.maxBodyBytes = kSmallCap;
    return std::make_unique<CurlHttpClient>(engine_.MainThreadShared(), limits);
  }

  // Runs frames until pred holds or seconds pass; whether it held.
  template <typename Pred>
  bool FramesUntil(Pred pred, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The predicate is tested before the first frame, so a condition that already holds runs none.
    // Tests also pass a predicate that is always false, to run frames for a fixed time and show
    // that nothing more arrives.
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Raised only around Frame(), which lets a callback record whether it was called from inside
      // a frame.
      inFrame_ = true;
      engine_.Frame();
      inFrame_ = false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // Sends request and runs frames until its answer; the answer, or none after 10 s.
  std::optional<HttpResponse> Fetch(HttpClient& client, const HttpRequest& request) {
    std::optional<HttpResponse> answer;
    // An answer given inside Send itself works too, since FramesUntil looks at it before running a
    // frame.
    client.Send(request, [&](const HttpResponse& r) { answer = r; });
    if (!FramesUntil([&] { return answer.has_value(); })) return std::nullopt;
    return answer;
  }

  static HttpRequest Get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    return request;
  }

  Engine engine_;
  bool inFrame_ = false;
  httplib::Server server_;
  int port_ = 0;
  std::thread listener_;
  std::mutex mutex_;
  std::condition_variable release_;
  bool released_ = false;
};

TEST_F(CurlHttpClientTest, AnswersComeWithTheirStatusAndBodyOnTheMainThreadDuringAFrame) {
  auto client = MakeClient();
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  // The /exact body is 1000 bytes, the full cap, and must arrive whole.
  for (const Case& c : {Case{"/hello", 200, "hello"}, Case{"/missing", 404, "no such thing"},
                        Case{"/exact", 200, std::string(kSmallCap, 'z')}}) {
    SCOPED_TRACE(c.path);
    std::optional<HttpResponse> answer;
    std::thread::id calledOn;
    bool calledInFrame = false;
    int calls = 0;
    client->Send(Get(Url(c.path)), [&](const HttpResponse& r) {
      answer = r;
      calledOn = std::this_thread::get_id();
      calledInFrame = inFrame_;
      ++calls;
    });
    // No frame has run since Send, so even an answer that is already back must still be waiting in
    // the queue.
    EXPECT_EQ(calls, 0) << "a real answer comes in a later frame, not inside Send";
    ASSERT_TRUE(FramesUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->body, c.body);
    EXPECT_EQ(answer->error, "") << "a 404 is an answer, not a network failure";
    EXPECT_EQ(answer->Ok(), c.status == 200);
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    EXPECT_TRUE(calledInFrame);
    // Keeps running frames for 0.05 s after the answer, so that a second call of the callback
    // would be counted.
    FramesUntil([] { return false; }, 0.05);
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(CurlHttpClientTest, MethodsBodiesAndHeadersArrive) {
  auto client = MakeClient();
  // All four methods reach the same echo handler, and the first part of the answer shows which one
  // the server saw.
  for (const std::string method : {"POST", "PUT", "PATCH", "DELETE"}) {
    SCOPED_TRACE(method);
    HttpRequest request = Get(Url("/echo"));
    request.method = method;
    request.headers = {{"X-Lapdash", "header value"}, {"Content-Type", "application/json"}};
    request.body = R"({"score": 12})";
    auto answer = Fetch(*client, request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 201);
    EXPECT_EQ(answer->body, method + R"(|header value|application/json|{"score": 12})");
  }
  // A body larger than curl's buffers (to a client with the default 8 MiB cap), and an empty
  // POST.
  CurlHttpClient roomy(engine_.MainThreadShared());
  // The echo returns the whole 307200-byte body, far over kSmallCap, so the other client would
  // refuse the answer. With no Content-Type set, the request is expected to go out as
  // application/octet-stream.
  HttpRequest large = Get(Url("/echo"));
  large.method = "POST";
  large.body = std::string(300 * 1024, 'b');
  auto answer = Fetch(roomy, large);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 201);
  // EXPECT_TRUE on the comparison keeps two 300 KiB strings out of the failure message.
  EXPECT_TRUE(answer->body == "POST||application/octet-stream|" + large.body) << answer->error;
  HttpRequest empty = Get(Url("/echo"));
  empty.method = "POST";
  answer = Fetch(*client, empty);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 201);
}

int RefusedPort() {
  // A port that was free a moment ago and has no listener now.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero-initialised, so the port is 0 and bind lets the system choose one. getsockname then reads
  // back the chosen port, and closing the socket leaves it without a listener.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST_F(CurlHttpClientTest, RequestsThatGetNoAnswerHaveStatusZeroAndOneLineWhy) {
  auto client = MakeClient();
  struct Case {
    const char* name;
    HttpRequest request;
    std::string why;  // a part of the error
  };
  // The query carries a marker that the loop below looks for in the error text: a message may say
  // what failed but must not repeat the query. The slow request carries it as well, to cover the
  // timeout message.
  HttpRequest refused =
      Get("http://127.0.0.1:" + std::to_string(RefusedPort()) + "/scores.json?auth=SECRET-TOKEN");
  HttpRequest slow = Get(Url("/slow?auth=SECRET-TOKEN"));
  // Far shorter than the 10 s that /slow can hold its answer, so the client's own timeout has to
  // end the request.
  slow.timeoutSeconds = 0.3;
  HttpRequest badMethod = Get(Url("/hello"));
  badMethod.method = "get";
  HttpRequest badHeader = Get(Url("/hello"));
  // Sent as it stands, this value would end the header line early and add a second header to the
  // request.
  badHeader.headers = {{"X-Lapdash", "a\r\nInjected: yes"}};
  HttpRequest getWithBody = Get(Url("/hello"));
  getWithBody.body = "x";
  HttpRequest noTimeout = Get(Url("/hello"));
  noTimeout.timeoutSeconds = 0;
  // "onnect" leaves out the first letter so that it matches both "Connect" and "connect".
  const Case cases[] = {
      {"Refused", refused, "onnect"},
      {"TimedOut", slow, "timed out"},
      {"TooLarge", Get(Url("/big")), "larger than 1000 bytes"},
      {"TooLargeChunked", Get(Url("/big-chunked")), "larger than 1000 bytes"},
      {"NotHttp", Get("ftp://127.0.0.1/file"), "must start with http:// or https://"},
      {"BadMethod", badMethod, "capital letters"},
      {"HeaderWithLineBreak", badHeader, "line break"},
      {"NoTimeout", noTimeout, "timeoutSeconds"},
      {"GetWithBody", getWithBody, "carries no body"},
  };
  // One client serves the whole table, so each failure must also leave it able to take the next
  // request.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto started = std::chrono::steady_clock::now();
    auto answer = Fetch(*client, c.request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 0);
    EXPECT_EQ(answer->body, "");
    EXPECT_NE(answer->error.find(c.why), std::string::npos) << answer->error;
    EXPECT_EQ(answer->error.find('\n'), std::string::npos) << answer->error;
    EXPECT_EQ(answer->error.find("SECRET-TOKEN"), std::string::npos) << answer->error;
    EXPECT_FALSE(answer->Ok());
    // The bound proves that no case sat through the handler's 10 s hold.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  }
}

TEST_F(CurlHttpClientTest, ASlowRequestHoldsUpNoOther) {
  auto client = MakeClient();
  std::optional<HttpResponse> slow;
  client->Send(Get(Url("/slow")), [&](const HttpResponse& r) { slow = r; });
  auto fast = Fetch(*client, Get(Url("/hello")));
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast->body, "hello");
  EXPECT_FALSE(slow.has_value());
  // Only the slow request still counts: the fast one has left the count by the time its answer is
  // delivered.
  EXPECT_EQ(client->RunningCount(), 1u);
  {
    // released_ changes under the mutex the handler waits with, so the change cannot slip in
    // between its check and its sleep.
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  release_.notify_all();
  ASSERT_TRUE(FramesUntil([&] { return slow.has_value(); }));
  EXPECT_EQ(slow->body, "late");
  EXPECT_EQ(client->RunningCount(), 0u);
}

TEST_F(CurlHttpClientTest, DestroyingTheClientCancelsWhatRunsAndDropsWhatWaits) {
  int calls = 0;
  {
    auto client = MakeClient();
    client->Send(Get(Url("/slow")), [&](const HttpResponse&) { ++calls; });
    // An answer that reached the queue but not yet its frame.
    client->Send(Get(Url("/hello")), [&](const HttpResponse&) { ++calls; });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Sleeps instead of running frames, because a frame would deliver the /hello answer that has
    // to stay queued. When the count falls to 1, /hello is finished and only /slow still runs.
    while (client->RunningCount() > 1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(client->RunningCount(), 1u);
    EXPECT_EQ(engine_.MainThread().PendingCount(), 1u);
  }
  // The client is gone by now. These frames would run anything it left in the engine's queue, and
  // neither callback may be called.
  FramesUntil([] { return false; }, 0.1);
  EXPECT_EQ(calls, 0);
}

TEST_F(CurlHttpClientTest, AnAbortedRequestStopsAndItsDoneIsNeverCalled) {
  auto client = MakeClient();
  int calls = 0;
  const HttpRequestId slow = client->Send(Get(Url("/slow")), [&](const HttpResponse&) { ++calls; });
  EXPECT_NE(slow, 0u);
  // Gives the request time to get under way, so that the abort meets a running transfer.
  FramesUntil([] { return false; }, 0.05);
  ASSERT_EQ(client->RunningCount(), 1u);
  client->Abort(slow);
  // The handler is still holding its answer, since released_ is not set, so the count can reach 0
  // within 5 s only through the abort.
  ASSERT_TRUE(FramesUntil([&] { return client->RunningCount() == 0; }, 5));
  // Aborted after its answer reached the queue: dropped too.
  const HttpRequestId hello =
      client->Send(Get(Url("/hello")), [&](const HttpResponse&) { ++calls; });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // No frames here either: the answer must be in the queue, undelivered, when Abort is called.
  while (engine_.MainThread().PendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  client->Abort(hello);
  client->Abort(hello);  // twice, and an unknown id: no effect
  client->Abort(12345);
  FramesUntil([] { return false; }, 0.05);
  EXPECT_EQ(calls, 0);
  // The client goes on serving.
  auto after = Fetch(*client, Get(Url("/hello")));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "hello");
}

// The tasks complete without any engine frame, so the test waits on the tasks themselves and never
// calls FramesUntil.
TEST_F(CurlHttpClientTest, TheTaskClientEndsEachTaskOnItsWorkerAndCancelsWhenAbortedOrClosed) {
  HttpClientLimits limits;
  limits.maxBodyBytes = kSmallCap;
  auto client = std::make_unique<CurlTaskHttpClient>(limits);
  const HttpCall hello = client->Start(Get(Url("/missing")));
  ASSERT_TRUE(hello.answer.WaitFor(5));
  EXPECT_EQ(hello.answer.Status(), TaskStatus::Succeeded);
  EXPECT_EQ(hello.answer.Result().status, 404);
  EXPECT_EQ(hello.answer.Result().body, "no such thing");
  // No answer at all is still an answer (status 0), ended at once when refused before sending.
  const HttpCall refused = client->Start(Get("ftp://127.0.0.1/"));
  // Checked without a wait: a request refused before sending must already be complete when Start
  // returns.
  ASSERT_TRUE(refused.answer.IsCompleted());
  EXPECT_EQ(refused.answer.Result().status, 0);
  EXPECT_NE(refused.answer.Result().error, "");
  // Aborted: canceled, without waiting for the server.
  const HttpCall aborted = client->Start(Get(Url("/slow")));
  client->Abort(aborted.id);
  // The wait is half of the handler's 10 s hold, so a late answer from the server cannot be what
  // ends the task.
  ASSERT_TRUE(aborted.answer.WaitFor(5));
  EXPECT_TRUE(aborted.answer.IsCanceled());
  // Closed with one running: canceled by the destructor.
  const HttpCall running = client->Start(Get(Url("/slow")));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Waits until the request counts as running, so that the destructor has something to cancel.
  while (client->RunningCount() != 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  client.reset();
  // No wait after reset(): the destructor must have ended the task before it returns.
  ASSERT_TRUE(running.answer.IsCompleted());
  EXPECT_TRUE(running.answer.IsCanceled());

  // The continuation of a task that ends later runs on the client's worker.
  CurlTaskHttpClient second(limits);
  // Holding the answer back ensures that the continuation is attached before the task ends, which
  // is the case under test.
  const HttpCall late = second.Start(Get(Url("/slow")));  // held until released
  // Written by the continuation on another thread and read here, hence atomic.
  std::atomic<bool> onWorker{false};
  const std::thread::id main = std::this_thread::get_id();
  late.answer.ContinueWith(
      [&](const Task<HttpResponse>&) { onWorker = std::this_thread::get_id() != main; });
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  release_.notify_all();
  ASSERT_TRUE(late.answer.WaitFor(5));
  EXPECT_EQ(late.answer.Result().body, "late");
  EXPECT_TRUE(onWorker);
}

TEST_F(CurlHttpClientTest, HttpsChecksTheCertificate) {
  TempFolder folder("net");
  const std::string cert = (folder.Path() / "cert.pem").string();
  const std::string key = (folder.Path() / "key.pem").string();
  // The certificate is self-signed, so no authority known to the client vouches for it. The paths
  // are quoted for the shell that std::system runs.
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
      "-keyout '" +
      key + "' -out '" + cert + "' > /dev/null 2>&1";
  // A machine without a working openssl command skips the test instead of failing it.
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no openssl command to make a certificate";
  httplib::SSLServer secure(cert.c_str(), key.c_str());
  ASSERT_TRUE(secure.is_valid());
  secure.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret hello", "text/plain");
  });
  const int port = secure.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { secure.listen_after_bind(); });
  WaitUntilRunning(secure);
  auto client = MakeClient();
  auto answer = Fetch(*client, Get("https://127.0.0.1:" + std::to_string(port) + "/hello"));
  // The server is stopped and its thread joined before the first ASSERT that looks at the answer:
  // a failed ASSERT returns at once, and destroying a joinable std::thread ends the whole program.
  secure.stop();
  listener.join();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 0) << "a self-signed certificate is not trusted";
  EXPECT_EQ(answer->body, "");
  EXPECT_NE(answer->error.find("certificate"), std::string::npos) << answer->error;
}

// SendAndWait blocks its caller and hands back the answer as a return value, so it takes neither a
// client object nor frames. A timeout comes back the same way, as status 0 with the reason in
// error.
TEST_F(CurlHttpClientTest, SendAndWaitAnswersOnTheCallingThread) {
  const HttpResponse hello = SendAndWait(Get(Url("/hello")));
  EXPECT_EQ(hello.status, 200);
  EXPECT_EQ(hello.body, "hello");
  HttpRequest slow = Get(Url("/slow"));
  slow.timeoutSeconds = 0.2;
  const HttpResponse late = SendAndWait(slow);
  EXPECT_EQ(late.status, 0);
  EXPECT_NE(late.error.find("timed out"), std::string::npos) << late.error;
}

}  // namespace
}  // namespace lapdash::testing
