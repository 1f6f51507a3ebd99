/*
 * Sends HTTP requests through libcurl, either together on a client's worker thread or one at a
 * time on the calling thread. The two clients copy a request into a heap-held Transfer and pass it
 * to Submit, which checks it, queues it under a mutex and wakes the loop in Run. That loop sets up
 * the curl handle, drives it and gives the result to the transfer's handler, which posts to the
 * main-thread queue for one client and ends a task for the other. Aborts travel the same way, as
 * ids the loop applies on its next pass. SendAndWait shares the checks, set-up and result building
 * but needs no loop.
 */
#include "platform/net/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/core/main_thread_queue.h"

namespace lapdash {

namespace {

// The texts in Refusal spell out these two limits as 16 KiB and 3600, so a change here needs one
// there.
constexpr std::size_t kMaxUrlBytes = 16 * 1024;
constexpr double kMaxTimeoutSeconds = 3600;

// Clients may be made on several threads; call_once makes the later ones wait until the first
// set-up has finished.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One request in flight: its easy handle and everything the handle points at, and what to do
// with its answer (on the worker thread), or when it is dropped unanswered (aborted, or the
// client closed).
struct Transfer {
  HttpRequest request;
  HttpRequestId id = 0;
  std::function<void(HttpResponse)> answered;
  std::function<void()> dropped;
  // Copied from the client's limits before the transfer starts; left at 0, WriteBody would refuse
  // the first byte.
  std::size_t maxBody = 0;
  CURL* easy = nullptr;
  // curl keeps a pointer to this list rather than a copy, so it has to outlive the handle's use.
  curl_slist* headers = nullptr;
  std::string body;
  bool tooLarge = false;
  // curl writes its detailed message here while the transfer runs; an empty string means it gave
  // none, and Finish then falls back to the general text for the code.
  char errorText[CURL_ERROR_SIZE] = {};

  Transfer() = default;
  // The handle holds pointers to this object and into its request, so it must stay at one address;
  // a copy would also free the handle twice.
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    // The handle goes before the list it points to. By now it must already be out of any multi
    // handle.
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }

  // "METHOD URL" as error lines show it.
  std::string Where() const { return request.method + " " + UrlForLog(request.url); }
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // The body never grows past maxBody, so the subtraction cannot wrap, while adding the sizes
  // could. With maxBody 10 and 8 bytes held, a chunk of 2 fits exactly and a chunk of 3 is
  // refused.
  if (bytes > transfer->maxBody - transfer->body.size()) {
    transfer->tooLarge = true;
    return 0;  // curl ends the transfer with a write error
  }
  transfer->body.append(data, bytes);
  return bytes;
}

// The cast matters: a negative char passed to isalnum is undefined behaviour.
bool IsTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Only text is lowered, so prefix must be given in lower case; the same holds for b in
// EqualsNoCase.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Why request cannot be sent as it is; empty when it can.
std::string Refusal(const HttpRequest& request) {
  if (request.method.empty() || request.method.size() > 20 ||
      request.method.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
    return "the method must be 1 to 20 capital letters";
  }
  // Giving curl a body switches the handle to POST, so Prepare could not send these as asked.
  if ((request.method == "GET" || request.method == "HEAD") && !request.body.empty()) {
    return "a GET or HEAD request carries no body";
  }
  if (!StartsWithNoCase(request.url, "http://") && !StartsWithNoCase(request.url, "https://")) {
    return "the address must start with http:// or https://";
  }
  if (request.url.size() > kMaxUrlBytes) return "the address is longer than 16 KiB";
  // This also catches a NUL, at which curl would end the address early. Bytes above 0x7f pass.
  for (char c : request.url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return "the address holds a space or a control character";
  }
  for (const auto& [name, value] : request.headers) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar)) {
      return "a header name is empty or holds a character a header name cannot";
    }
    // A line break would let a value begin a header of its own, and a NUL would cut the line short
    // in Append. The length 3 is spelled out because the view would otherwise stop at the NUL.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return "the value of header " + name + " holds a line break or a NUL";
    }
  }
  // Written as a negation so that NaN, for which every comparison is false, is refused too.
  if (!(request.timeoutSeconds > 0) || request.timeoutSeconds > kMaxTimeoutSeconds) {
    return "timeoutSeconds must be above 0 and at most 3600";
  }
  return {};
}

// Adds a header line to list; false (the list kept) when there is no memory.
bool Append(curl_slist*& list, const std::string& line) {
  // curl copies the text, so a temporary line is fine. On failure it returns null and leaves the
  // old list alone, which assigning straight to list would leak.
  curl_slist* longer = curl_slist_append(list, line.c_str());
  if (!longer) return false;
  list = longer;
  return true;
}

// Never gives 0, which curl reads as "use the default" or "no limit": 0.0004 seconds rounds to 0
// and becomes 1, while 2.5 becomes 2500.
long Milliseconds(double seconds) {
  return std::max(1L, static_cast<long>(std::lround(seconds * 1000)));
}

// Sets up transfer's easy handle; false with error when curl cannot.
bool Prepare(Transfer& t, const HttpClientLimits& limits, std::string& error) {
  t.easy = curl_easy_init();
  if (!t.easy) {
    error = "cannot make a curl handle";
    return false;
  }
  CURL* e = t.easy;
  const HttpRequest& r = t.request;
  const double total = std::min(r.timeoutSeconds, kMaxTimeoutSeconds);
  // Each step runs only if those before it succeeded, so one check at the end covers them all.
  bool ok = curl_easy_setopt(e, CURLOPT_URL, r.url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  // Keeps curl from using signals for its timeouts, which does not work with several threads.
  ok = ok && curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  // Connecting never gets longer than the whole request: with a limit of 5 seconds and a request
  // of 2, both timeouts are 2000 ms.
  ok = ok &&
       curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                        Milliseconds(std::min(limits.connectTimeoutSeconds, total))) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, Milliseconds(total)) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteBody) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_WRITEDATA, &t) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText) == CURLE_OK;
  // Ends a transfer early when the server announces too large a body; WriteBody catches those
  // whose length is not known ahead.
  ok = ok && curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                              static_cast<curl_off_t>(limits.maxBodyBytes)) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_PRIVATE, &t) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_USERAGENT, "lapdash") == CURLE_OK;
  // POST, PUT and PATCH always carry a body (perhaps empty); other methods only when given.
  const bool hasBody =
      !r.body.empty() || r.method == "POST" || r.method == "PUT" || r.method == "PATCH";
  // POST needs no branch, since setting the body below selects it. CUSTOMREQUEST replaces only the
  // method's name, so PUT with a body is sent like a POST, and DELETE without one like a GET. HEAD
  // needs NOBODY, or curl would wait for a body that never comes.
  if (r.method == "GET") {
    ok = ok && curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  } else if (r.method == "HEAD") {
    ok = ok && curl_easy_setopt(e, CURLOPT_NOBODY, 1L) == CURLE_OK;
  } else if (r.method != "POST") {
    ok = ok && curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str()) == CURLE_OK;
  }
  if (hasBody) {
    // The size is given so that curl does not measure the body with strlen, which would stop at a
    // NUL inside it.
    ok = ok && curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(r.body.size())) == CURLE_OK;
    // curl does not copy these bytes: the request's body must stay unchanged until the transfer
    // ends.
    ok = ok && curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data()) == CURLE_OK;
  }
  // No "Expect: 100-continue" wait before a large body: the backend takes bodies at once.
  ok = ok && Append(t.headers, "Expect:");
  // A body is bytes unless the request says otherwise (curl would call it a form, which
  // servers parse as one, and cap).
  const bool typed = std::any_of(r.headers.begin(), r.headers.end(), [](const auto& header) {
    return EqualsNoCase(header.first, "content-type");
  });
  if (hasBody && !typed) ok = ok && Append(t.headers, "Content-Type: application/octet-stream");
  for (const auto& [name, value] : r.headers)
    ok = ok && Append(t.headers, name + ": " + value);
  ok = ok && t.headers && curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers) == CURLE_OK;
  if (!ok) error = "cannot set up the curl handle";
  return ok;
}

// The answer of a finished transfer.
HttpResponse Finish(Transfer& t, CURLcode code, const HttpClientLimits& limits) {
  HttpResponse response;
  // Comes before the general error case because a chunk refused by WriteBody reaches here as a
  // plain write error, whose text would hide the cause.
  if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    response.error = t.Where() + ": the answer's body is larger than " +
                     std::to_string(limits.maxBodyBytes) + " bytes";
    return response;
  }
  if (code != CURLE_OK) {
    std::string why = t.errorText[0] ? t.errorText : curl_easy_strerror(code);
    while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back())))
      why.pop_back();
    response.error = t.Where() + ": " + why;
    return response;
  }
  long status = 0;
  // An HTTP error such as 404 is still CURLE_OK, so it arrives here with its status and body and
  // no error text.
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  response.body = std::move(t.body);
  return response;
}

HttpResponse Failed(const HttpRequest& request, const std::string& why) {
  HttpResponse response;
  response.error = request.method + " " + UrlForLog(request.url) + ": " + why;
  return response;
}

}  // namespace

// The curl loop one client runs on its own thread: takes the transfers sent, runs them together,
// and hands each answer to the transfer's own handler there.
struct CurlHttpClient::Worker {
  HttpClientLimits limits;
  CURLM* multi = nullptr;
  // Guards incoming, aborts and stopping. Handlers are called without it held, so they may start
  // or abort requests themselves.
  mutable std::mutex mutex;
  std::vector<std::unique_ptr<Transfer>> incoming;  // sent, not yet taken by the worker
  std::vector<HttpRequestId> aborts;                // asked for, not yet applied
  bool stopping = false;
  // Raised in Submit and lowered just before a transfer is answered or dropped, so a handler
  // reading the count no longer finds its own request in it.
  std::atomic<std::size_t> running{0};
  std::atomic<HttpRequestId> lastId{0};
  std::thread thread;

  explicit Worker(HttpClientLimits clientLimits) : limits(clientLimits) {
    InitCurlOnce();
    multi = curl_multi_init();
    // Without a multi handle no thread starts, and Submit answers each request with an error
    // instead.
    if (multi) thread = std::thread([this] { Run(); });
  }
  ~Worker() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    // Cuts the loop's sleep short; the join would otherwise wait for up to a second.
    if (multi) curl_multi_wakeup(multi);
    if (thread.joinable()) thread.join();
    // Transfers queued after the loop's last pass were never seen by it. With the thread joined,
    // the list needs no lock.
    for (auto& transfer : incoming)
      Drop(*transfer);
    incoming.clear();
    if (multi) curl_multi_cleanup(multi);
  }

  // The first id is 1, which leaves 0 to mean no request.
  HttpRequestId NextId() { return ++lastId; }

  static void Answer(Transfer& transfer, HttpResponse response) {
    if (transfer.answered) transfer.answered(std::move(response));
  }
  // Lowers the count itself, whereas callers of Answer do so beforehand. CurlHttpClient sets no
  // dropped handler, so its requests end silently here.
  void Drop(Transfer& transfer) {
    --running;
    if (transfer.dropped) transfer.dropped();
  }

  // Hands a new transfer to the worker; a request refused before sending is answered at once
  // on the calling thread.
  void Submit(std::unique_ptr<Transfer> transfer) {
    // Must come before the push: the worker could otherwise finish the transfer first and take the
    // unsigned count below zero.
    ++running;
    const std::string refusal = Refusal(transfer->request);
    if (!refusal.empty() || !multi) {
      --running;
      Answer(*transfer,
             Failed(transfer->request, refusal.empty() ? "curl could not start" : refusal));
      return;
    }
    transfer->maxBody = limits.maxBodyBytes;
    {
      std::lock_guard lock(mutex);
      incoming.push_back(std::move(transfer));
    }
    // A wake-up sent while the loop is not sleeping is kept and ends its next poll at once, so
    // none is lost between the swap and the poll.
    curl_multi_wakeup(multi);
  }

  // Only records the wish. An id already answered or never given out matches nothing in the loop
  // and is forgotten.
  void Abort(HttpRequestId id) {
    if (id == 0 || !multi) return;
    {
      std::lock_guard lock(mutex);
      aborts.push_back(id);
    }
    curl_multi_wakeup(multi);
  }

  void Run() {
    // Keyed by the easy handle because that is what curl's messages carry. Only this thread
    // touches the map, so it needs no lock.
    std::map<CURL*, std::unique_ptr<Transfer>> active;
    std::vector<std::unique_ptr<Transfer>> taken;
    std::vector<HttpRequestId> aborted;
    while (true) {
      {
        std::lock_guard lock(mutex);
        // Leaves before the swap, so whatever is still in incoming stays there for the destructor
        // to drop.
        if (stopping) break;
        taken.swap(incoming);
        // Both lists are taken under one lock. If request 7 is sent and aborted between two
        // passes, both show up together and it is dropped below before curl sees it.
        aborted.swap(aborts);
      }
      for (auto& transfer : taken) {
        if (std::find(aborted.begin(), aborted.end(), transfer->id) != aborted.end()) {
          Drop(*transfer);
          continue;
        }
        std::string error;
        if (!Prepare(*transfer, limits, error)) {
          --running;
          Answer(*transfer, Failed(transfer->request, error));
          continue;
        }
        if (curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
          --running;
          Answer(*transfer, Failed(transfer->request, "curl refused the request"));
          continue;
        }
        // Read first, since the move on the next line empties transfer.
        CURL* easy = transfer->easy;
        active.emplace(easy, std::move(transfer));
      }
      taken.clear();
      for (HttpRequestId id : aborted) {
        for (auto it = active.begin(); it != active.end(); ++it) {
          if (it->second->id != id) continue;
          // The handle has to leave the multi handle before erase destroys the Transfer that owns
          // it.
          curl_multi_remove_handle(multi, it->first);
          Drop(*it->second);
          active.erase(it);
          // Ids are unique, and erase has made the iterator invalid.
          break;
        }
      }
      aborted.clear();
      int stillRunning = 0;
      curl_multi_perform(multi, &stillRunning);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto found = active.find(message->easy_handle);
        if (found == active.end()) continue;
        curl_multi_remove_handle(multi, found->first);
        std::unique_ptr<Transfer> t = std::move(found->second);
        active.erase(found);
        HttpResponse response = Finish(*t, message->data.result, limits);
        --running;
        Answer(*t, std::move(response));
      }
      // Sleeps until a socket is ready, curl's timer is due, or Send wakes it.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Cancelled: the transfers end here unanswered.
    for (auto& [easy, transfer] : active) {
      // Detached here because active cleans up the handles as Run returns, before the destructor
      // closes the multi handle.
      curl_multi_remove_handle(multi, easy);
      Drop(*transfer);
    }
  }
};

// The requests of a CurlHttpClient whose done may still be called, main thread only: an
// answer posted to the queue finds its id here, or was aborted (or the client went) and drops.
struct CurlHttpClient::Live {
  std::unordered_set<HttpRequestId> pending;
};

CurlHttpClient::CurlHttpClient(std::shared_ptr<MainThreadQueue> mainThread, HttpClientLimits limits)
    : worker_(std::make_unique<Worker>(limits)), live_(std::make_shared<Live>()) {
  queue_ = std::move(mainThread);
}

CurlHttpClient::~CurlHttpClient() {
  // Answers already in the queue find nothing pending and do not call done. Resetting the worker
  // then joins its thread, so no handler runs afterwards.
  live_->pending.clear();
  worker_.reset();
}

HttpRequestId CurlHttpClient::Send(const HttpRequest& request, Done done) {
  auto transfer = std::make_unique<Transfer>();
  transfer->request = request;
  transfer->id = worker_->NextId();
  const HttpRequestId id = transfer->id;
  // Registered before Submit, which may answer a refused request right away. Even that answer goes
  // through the queue.
  live_->pending.insert(id);
  transfer->answered = [queue = queue_, live = std::weak_ptr<Live>(live_), id,
                        done = std::move(done)](HttpResponse response) mutable {
    queue->Post(
        [live = std::move(live), id, done = std::move(done), response = std::move(response)] {
          // The weak pointer is empty once the client is gone, and erase returns 0 for an aborted
          // id; either way done is not called.
          const auto shared = live.lock();
          if (shared && shared->pending.erase(id) == 1) done(response);
        });
  };
  worker_->Submit(std::move(transfer));
  return id;
}

void CurlHttpClient::Abort(HttpRequestId id) {
  // Erasing the id silences an answer already waiting in the queue. The running count drops only
  // later, when the worker applies the abort.
  if (live_->pending.erase(id) == 1) worker_->Abort(id);
}

std::size_t CurlHttpClient::RunningCount() const {
  return worker_->running.load();
}

CurlTaskHttpClient::CurlTaskHttpClient(HttpClientLimits limits)
    : worker_(std::make_unique<CurlHttpClient::Worker>(limits)) {}

// Destroying the worker joins its thread and drops what is left, which ends those tasks as
// canceled.
CurlTaskHttpClient::~CurlTaskHttpClient() = default;

HttpCall CurlTaskHttpClient::Start(const HttpRequest& request) {
  auto transfer = std::make_unique<Transfer>();
  transfer->request = request;
  transfer->id = worker_->NextId();
  TaskSource<HttpResponse> source;
  // Built before Submit, which takes the transfer away and may end the task before it returns.
  HttpCall call{source.GetTask(), transfer->id};
  transfer->answered = [source](HttpResponse response) mutable {
    source.SetResult(std::move(response));
  };
  // Both handlers hold the source, but a transfer is either answered or dropped, so the task is
  // ended once.
  transfer->dropped = [source]() mutable { source.SetCanceled("the request was aborted"); };
  worker_->Submit(std::move(transfer));
  return call;
}

void CurlTaskHttpClient::Abort(HttpRequestId id) {
  worker_->Abort(id);
}

std::size_t CurlTaskHttpClient::RunningCount() const {
  return worker_->running.load();
}

HttpResponse SendAndWait(const HttpRequest& request, HttpClientLimits limits) {
  // No Worker is made on this path, so curl's global set-up has to be asked for here.
  InitCurlOnce();
  if (const std::string refusal = Refusal(request); !refusal.empty()) {
    return Failed(request, refusal);
  }
  Transfer transfer;
  transfer.request = request;
  transfer.maxBody = limits.maxBodyBytes;
  std::string error;
  if (!Prepare(transfer, limits, error)) return Failed(request, error);
  // Blocks until the answer, a failure or the request's timeout; the Transfer on the stack
  // outlives the call, as curl's pointers into it require.
  const CURLcode code = curl_easy_perform(transfer.easy);
  return Finish(transfer, code, limits);
}

}  // namespace lapdash
