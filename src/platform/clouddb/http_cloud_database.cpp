/*
 * Reads and writes JSON nodes over HTTP, adding the signed-in user's session token to each
 * request. Read and Write build the URL and a readable path, then pass the request to Send, which
 * fetches the token if there is a user and starts the HTTP call. The outcome returns through one
 * callback, which first sorts out requests that got no answer, then judges the status and ends the
 * caller's task.
 */
#include "platform/clouddb/http_cloud_database.h"

#include "platform/clouddb/db_answers.h"
#include "platform/net/curl_http_client.h"
#include "platform/services/cloud_auth.h"

namespace lapdash {

namespace {

// Why an answer is not a success, one line: the database's message and the status.
std::string Refused(const std::string& what, const HttpResponse& response) {
  const std::string message = ReadDatabaseError(response.body);
  return what + " refused: " + (message.empty() ? "an unreadable answer" : message) + " (HTTP " +
         std::to_string(response.status) + ")";
}

// The dot is left out on purpose of the encoding: a key "a.json" becomes "a%2Ejson", so the one
// plain dot after the base is that of the ".json" suffix.
bool Unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '~';
}

// "/A/B" as error lines name a node ("/" for the root).
std::string PathOf(const std::vector<std::string>& keys) {
  // Keys stand unencoded here, so "a b" is named as it was given while the URL carries "a%20b".
  std::string path;
  for (const std::string& key : keys)
    path += "/" + key;
  return path.empty() ? "/" : path;
}

}  // namespace

HttpCloudDatabase::HttpCloudDatabase(std::string databaseUrl, CloudAuth& auth,
                                     CurlTaskHttpClient& http, CloudDatabaseOptions options)
    : databaseUrl_(std::move(databaseUrl)), auth_(&auth), http_(&http), options_(options) {
  // UrlOf puts a slash before each key, so the base must not end in one.
  while (!databaseUrl_.empty() && databaseUrl_.back() == '/')
    databaseUrl_.pop_back();
}

std::string HttpCloudDatabase::UrlOf(const std::vector<std::string>& keys) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = databaseUrl_;
  for (const std::string& key : keys) {
    url += '/';
    for (char c : key) {
      if (Unreserved(c)) {
        url += c;
      } else {
        // Where char is signed, a byte from 0x80 up is negative and would index outside kHex. A
        // space, 0x20, gives digits 2 and 0, hence "%20"; a slash inside a key becomes "%2F" and
        // adds no level to the path.
        const auto u = static_cast<unsigned char>(c);
        url += '%';
        url += kHex[u >> 4];
        url += kHex[u & 15];
      }
    }
  }
  // Keys "a" and "b" give "/a/b.json"; the root has no key to bring a slash, so it gets its own.
  return url + (keys.empty() ? "/.json" : ".json");
}

// The callback may run before Send returns, when a task has already ended. Its response pointer is
// null if no request was made or it was canceled, and is valid during the callback.
void HttpCloudDatabase::Send(
    HttpRequest request,
    std::function<void(const HttpResponse*, const std::string&, bool)> answer) {
  request.timeoutSeconds = options_.requestTimeoutSeconds;
  // Copied so that the continuations hold the HTTP client's pointer and not this object.
  CurlTaskHttpClient* http = http_;
  auto send = [http, answer](HttpRequest ready) {
    http->Start(ready).answer.ContinueWith([answer](const Task<HttpResponse>& done) {
      if (done.IsCanceled()) {
        answer(nullptr, done.Error(), true);
      } else {
        answer(&done.Result(), {}, false);
      }
    });
  };
  // If the user signs out after this test, SessionToken fails and the request ends with that
  // error; it is not sent without a token.
  if (!auth_->CurrentUser()) {
    send(std::move(request));
    return;
  }
  auth_->SessionToken().ContinueWith(
      [send, answer, request = std::move(request)](const Task<std::string>& token) mutable {
        if (token.IsCompleted() && token.Status() == TaskStatus::Succeeded) {
          request.headers.emplace_back("Authorization", "Bearer " + token.Result());
          send(std::move(request));
        } else {
          // Passes the cancellation on, so a canceled refresh cancels the read or write instead of
          // failing it.
          answer(nullptr, "no session token: " + token.Error(), token.IsCanceled());
        }
      });
}

namespace {

// Ends the task of a request that got no answer (canceled, failed to send, or no answer came);
// whether it did.
template <typename T>
bool EndedWithoutAnswer(TaskSource<T>& source, const std::string& what,
                        const HttpResponse* response, const std::string& error, bool canceled) {
  // Must precede the status test, which dereferences response. On true the task has ended and the
  // caller must return without setting it again.
  if (!response) {
    if (canceled) {
      source.SetCanceled(what + ": " + error);
    } else {
      source.SetError(what + ": " + error);
    }
    return true;
  }
  if (response->status == 0) {
    source.SetError(what + ": " + response->error);
    return true;
  }
  return false;
}

}  // namespace

Task<DataSnapshot> HttpCloudDatabase::Read(const std::vector<std::string>& keys) {
  TaskSource<DataSnapshot> source;
  HttpRequest request;
  request.url = UrlOf(keys);
  // Built now and captured by value, since keys belongs to the caller and may be gone when the
  // answer comes.
  const std::string path = PathOf(keys);
  Send(std::move(request), [source, path](const HttpResponse* response, const std::string& error,
                                          bool canceled) mutable {
    const std::string what = "reading " + path;
    if (EndedWithoutAnswer(source, what, response, error, canceled)) return;
    if (response->status != 200) {
      source.SetError(Refused(what, *response));
    } else {
      DataSnapshot snapshot;
      std::string why;
      if (ReadSnapshotAnswer(response->body, snapshot, why)) {
        source.SetResult(std::move(snapshot));
      } else {
        source.SetError(what + ": " + why);
      }
    }
  });
  return source.GetTask();
}

Task<NoResult> HttpCloudDatabase::Write(const std::vector<std::string>& keys,
                                        const std::string& json) {
  TaskSource<NoResult> source;
  HttpRequest request;
  request.method = "PUT";
  // The query follows the suffix, as in "/a/b.json?print=silent".
  request.url = UrlOf(keys) + "?print=silent";
  request.headers = {{"Content-Type", "application/json"}};
  // Sent as given, without parsing, so malformed JSON is not noticed on this side.
  request.body = json;
  const std::string path = PathOf(keys);
  Send(std::move(request), [source, path](const HttpResponse* response, const std::string& error,
                                          bool canceled) mutable {
    const std::string what = "writing " + path;
    if (EndedWithoutAnswer(source, what, response, error, canceled)) return;
    // Both statuses count as success because the body of the answer is not read.
    if (response->status != 200 && response->status != 204) {
      source.SetError(Refused(what, *response));
    } else {
      source.SetResult({});
    }
  });
  return source.GetTask();
}

}  // namespace lapdash
