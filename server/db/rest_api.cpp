#include "server/db/rest_api.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>

#include "server/db/event_hub.h"
#include "server/db/json_value.h"
#include "server/db/path.h"
#include "server/db/push_key.h"
#include "server/db/request_caller.h"
#include "server/db/rules.h"
#include "server/db/tree_store.h"
#include "server/db/write_queue.h"

namespace lapdash::server::db {

using nlohmann::json;

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kAllow = "GET, PUT, PATCH, POST, DELETE";

void Error(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  response.set_content(json{{"error", message}}.dump(), kJson);
}

// The one answer to every refusal by the rules, whether or not anything is stored there.
void Denied(httplib::Response& response, const Caller& caller) {
  // An anonymous caller gets 401, since a token might help; a known one gets 403.
  Error(response, caller.kind == Caller::Kind::Anonymous ? 401 : 403, "Permission denied");
}

// Answers body as print asks, with the ETag of the node's value (in its answered form).
void Answer(httplib::Response& response, const Target& target, const json& body,
            const json& nodeValue, int status = 200) {
  // Hashes the compact text of nodeValue, not of body, so print=pretty leaves the tag unchanged
  // and a POST, whose body is only a name, still gets the tag of the value added.
  response.set_header("ETag", EtagOfText(nodeValue.dump()));
  // Only a success is silenced; a 412 still carries the current value.
  if (target.print == Print::Silent && status == 200) {
    response.status = 204;
    return;
  }
  response.status = status;
  response.set_content(target.print == Print::Pretty ? body.dump(2) : body.dump(), kJson);
}

// The token of the request: ?auth= or "Authorization: Bearer"; false (400) when given both ways
// or the header is not a bearer token.
bool FindToken(const httplib::Request& request, const Target& target,
               std::optional<std::string>& token, std::string& error) {
  token.reset();
  // "?auth=" with nothing after it yields an empty token, which Resolve refuses, rather than no
  // token.
  if (target.hasAuth) token = target.auth;
  if (!request.has_header("Authorization")) return true;
  const std::string header = request.get_header_value("Authorization");
  // The scheme's name is case-insensitive.
  constexpr std::string_view kBearer = "bearer ";
  // Strictly longer than the scheme and its space, so at least one character of token follows.
  bool bearer = header.size() > kBearer.size();
  for (std::size_t i = 0; bearer && i < kBearer.size(); ++i)
    bearer = std::tolower(static_cast<unsigned char>(header[i])) == kBearer[i];
  if (!bearer) {
    error = "the Authorization header must be \"Bearer TOKEN\"";
    return false;
  }
  if (token) {
    error = "the token is given both in the query and the Authorization header";
    return false;
  }
  token = header.substr(kBearer.size());
  return true;
}

bool WantsEvents(const httplib::Request& request) {
  // A substring search, because Accept may list several types.
  return request.get_header_value("Accept").find("text/event-stream") != std::string::npos;
}

// Opens the stream before its provider reads the first value. The provider runs after this
// function has returned, so it holds the stream by shared pointer and copies the path, while the
// hub and the store are references and must outlive the response.
void ServeEvents(const RestParts& parts, const Target& target, httplib::Response& response) {
  auto stream = parts.events.Open(target.path);
  if (!stream) {
    Error(response, 503, "Too many open event streams; try again later");
    return;
  }
  response.set_header("Cache-Control", "no-cache");
  EventHub& hub = parts.events;
  TreeStore& store = parts.store;
  const auto period = parts.keepAlive;
  // Held by pointer because a lambda's copied captures are const in its body; copies of the
  // provider share the flag too.
  auto first = std::make_shared<bool>(true);
  response.set_chunked_content_provider(
      "text/event-stream",
      [&hub, &store, stream, period, first, path = target.path](std::size_t,
                                                                httplib::DataSink& sink) {
        // The first call sends the whole value as a put at "/". Changes committed since Open wait
        // in the queue and follow in later calls.
        if (*first) {
          *first = false;
          json value;
          std::string error;
          if (!store.Read(path, value, error)) {
            sink.done();
            return true;
          }
          const std::string text =
              EventText("put", json{{"path", "/"}, {"data", Present(value)}}.dump());
          return sink.write(text.data(), text.size());
        }
        std::string text;
        // Blocks for at most one period. The keep-alive sent on a quiet stream also makes a write
        // fail once the client is gone; the provider then returns false, and the releaser below
        // closes the stream in the hub.
        switch (hub.Next(*stream, text, period)) {
          case EventHub::Wait::Event:
            return sink.write(text.data(), text.size());
          case EventHub::Wait::KeepAlive:
            text = EventText("keep-alive", "null");
            return sink.write(text.data(), text.size());
          case EventHub::Wait::Ended:
            sink.done();
            return true;
        }
        return false;
      },
      [&hub, stream](bool) { hub.Close(stream); });
}

void ServeRead(const RestParts& parts, const httplib::Request& request, const Target& target,
               const Caller& caller, httplib::Response& response) {
  // Checked before the store is read, so a refusal looks the same whether or not data exists.
  if (!parts.rules.CanRead(caller, target.path)) return Denied(response, caller);
  if (WantsEvents(request)) {
    if (target.print == Print::Silent) {
      return Error(response, 400, "print=silent does not go with an event stream");
    }
    return ServeEvents(parts, target, response);
  }
  json value;
  std::string error;
  if (!parts.store.Read(target.path, value, error)) return Error(response, 500, error);
  const json presented = Present(value);
  Answer(response, target, presented, presented);
}

// What the writer's step for one write found, for the request waiting on it.
struct WriteResult {
  // The defaults describe a failure, so a job that ends as Failed without setting its own error
  // still answers with a usable message.
  int status = 500;
  std::string error = "the database cannot be written";
  json current;  // the node's value after (or, on an ETag mismatch, before) the write
};

enum class Verb { Put, Patch, Delete, Post };

void ServeWrite(const RestParts& parts, const httplib::Request& request, const Target& target,
                const Caller& caller, Verb verb, httplib::Response& response) {
  // The writes this request makes: (path, stored value) pairs.
  std::vector<std::pair<Path, json>> writes;
  json body;
  std::string error;
  std::string pushKey;
  if (verb == Verb::Delete) {
    writes.emplace_back(target.path, json());
  } else {
    const std::size_t depth = target.path.size() + (verb == Verb::Post ? 1 : 0);
    if (!ParseBody(request.body, depth, body, error)) return Error(response, 400, error);
    if (verb == Verb::Put) {
      writes.emplace_back(target.path, Normalize(body));
    } else if (verb == Verb::Post) {
      json stored = Normalize(body);
      if (stored.is_null()) return Error(response, 400, "POST needs a value to add");
      pushKey = NewPushKey();
      Path child = target.path;
      child.push_back(pushKey);
      writes.emplace_back(std::move(child), std::move(stored));
    } else {
      if (!body.is_object()) return Error(response, 400, "PATCH needs a JSON object");
      for (auto it = body.begin(); it != body.end(); ++it) {
        Path child = target.path;
        child.push_back(it.key());
        writes.emplace_back(std::move(child), Normalize(*it));
      }
    }
  }
  if (writes.empty()) {
    if (!parts.rules.CanWrite(caller, target.path)) return Denied(response, caller);
  }
  for (const auto& [path, value] : writes) {
    if (!parts.rules.CanWrite(caller, path)) return Denied(response, caller);
  }

  const std::optional<std::string> ifMatch =
      request.has_header("If-Match") ? std::optional(request.get_header_value("If-Match"))
                                     : std::nullopt;
  WriteResult result;
  WriteQueue::Job job;
  job.apply = [&]() {
    TreeStore& store = parts.store;
    if (ifMatch) {
      json before;
      if (!store.WriterRead(target.path, before, result.error)) return WriteQueue::Outcome::Failed;
      if (EtagOfText(Present(before).dump()) != *ifMatch) {
        result.status = 412;
        result.current = std::move(before);
        return WriteQueue::Outcome::Refused;
      }
    }
    for (const auto& [path, value] : writes) {
      if (!store.WriterPut(path, value, result.error)) return WriteQueue::Outcome::Failed;
    }
    // Validation sees the data as it is after the write, whole records included.
    std::vector<Path> checked;  // the children of one merge often share their record
    Path root;
    for (const auto& [path, value] : writes) {
      if (!parts.rules.ValidationRoot(path, root)) continue;
      if (std::find(checked.begin(), checked.end(), root) != checked.end()) continue;
      checked.push_back(root);
      json after;
      if (!store.WriterRead(root, after, result.error)) return WriteQueue::Outcome::Failed;
      if (!parts.rules.Validate(root, after)) {
        result.status = 403;
        return WriteQueue::Outcome::Refused;
      }
    }
    if (verb == Verb::Patch) {
      if (!store.WriterRead(target.path, result.current, result.error)) {
        return WriteQueue::Outcome::Failed;
      }
    } else {
      result.current = writes.front().second;
    }
    if (store.SharesChanges() && !writes.empty()) {
      // Every instance's streams (this one's too) hear of the write from the store.
      bool recorded = false;
      if (verb == Verb::Patch) {
        json children = json::object();
        for (const auto& [path, value] : writes)
          children[path.back()] = value;
        recorded = store.WriterRecordChange("patch", target.path, children, result.error);
      } else {
        recorded = store.WriterRecordChange("put", writes.front().first, writes.front().second,
                                            result.error);
      }
      if (!recorded) return WriteQueue::Outcome::Failed;
    }
    result.status = 200;
    return WriteQueue::Outcome::Applied;
  };
  job.afterCommit = [&]() {
    if (writes.empty()) return;  // an empty merge changes nothing
    if (parts.store.SharesChanges()) return;
    if (verb == Verb::Patch) {
      json children = json::object();
      for (const auto& [path, value] : writes)
        children[path.back()] = value;
      parts.events.Patch(target.path, children);
    } else {
      parts.events.Put(writes.front().first, writes.front().second);
    }
  };
  const auto outcome = parts.writes.Run(std::move(job));
  if (outcome == WriteQueue::Outcome::Failed) return Error(response, 500, result.error);
  if (result.status == 403) return Denied(response, caller);
  if (result.status == 412) {
    if (!parts.rules.CanRead(caller, target.path)) {
      return Error(response, 412, "The data has changed since the ETag was read");
    }
    const json current = Present(result.current);
    return Answer(response, target, current, current, 412);
  }
  const json current = Present(result.current);
  const json answer = verb == Verb::Put     ? current
                      : verb == Verb::Patch ? body
                      : verb == Verb::Post  ? json{{"name", pushKey}}
                                            : json();
  Answer(response, target, answer, current);
}

}  // namespace

void ServeRequest(const RestParts& parts, const httplib::Request& request,
                  httplib::Response& response) {
  const std::string& method = request.method;
  const bool known = method == "GET" || method == "PUT" || method == "PATCH" ||
                     method == "DELETE" || method == "POST";
  if (!known) {
    response.set_header("Allow", kAllow);
    return Error(response, 405, "Method not allowed");
  }
  Target target;
  std::string error;
  // Uses the raw target, because ParseTarget must see percent escapes before they are decoded.
  if (!ParseTarget(request.target, target, error)) return Error(response, 400, error);
  std::optional<std::string> token;
  if (!FindToken(request, target, token, error)) return Error(response, 400, error);
  Caller caller;
  // A bad token is refused even where an anonymous caller would be let in.
  if (!parts.callers.Resolve(token, caller)) {
    return Error(response, 401, "The token is invalid or expired");
  }
  if (method == "GET") return ServeRead(parts, request, target, caller, response);
  // DELETE is the fallback, which holds only because other methods were turned away above.
  const Verb verb = method == "PUT"     ? Verb::Put
                    : method == "PATCH" ? Verb::Patch
                    : method == "POST"  ? Verb::Post
                                        : Verb::Delete;
  ServeWrite(parts, request, target, caller, verb, response);
}

}  // namespace lapdash::server::db
