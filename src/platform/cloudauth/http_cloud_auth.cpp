/*
 * Signs a player in with a provider's credential, keeps the session in memory and hands out its
 * session token, refreshing it first when it is close to expiry. One shared block holds the
 * session behind a mutex: it is changed under the lock, while requests go out with the lock
 * released and their answers come back through continuations. The generation number ties a refresh
 * to the session it began with, so a late refresh answer cannot overwrite a newer session.
 */
#include "platform/cloudauth/http_cloud_auth.h"

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/cloudauth/auth_answers.h"
#include "platform/net/curl_http_client.h"

namespace lapdash {

namespace {

using Clock = std::chrono::steady_clock;

// Why a call to the service got no good answer, one line: the service's code and status, or
// why no answer came. Never the body sent (it holds the tokens).
std::string Refusal(const char* what, const HttpResponse& response) {
  // Status 0 means no HTTP answer came, so there is no body to read a code from and the client's
  // own error text is used.
  if (response.status == 0) return std::string(what) + ": " + response.error;
  const std::string code = ReadAuthErrorCode(response.body);
  return std::string(what) + " refused: " + (code.empty() ? "an unreadable answer" : code) +
         " (HTTP " + std::to_string(response.status) + ")";
}

}  // namespace

// Everything a call's continuation needs, kept alive by the continuations themselves.
struct HttpCloudAuth::Shared {
  // Set once in the constructor without a trailing slash; read without the lock.
  std::string authUrl;
  CurlTaskHttpClient* http = nullptr;
  CloudAuthOptions options;

  // Guards the fields below, which change together: the tokens and expiresAt mean something while
  // user is set.
  mutable std::mutex mutex;
  std::optional<CloudUser> user;
  std::string sessionToken;
  std::string refreshToken;
  Clock::time_point expiresAt;
  // Grows with every sign-in and sign-out: an answer of an older session finds it changed.
  std::uint64_t generation = 0;
  std::optional<Task<std::string>> refreshing;  // the refresh running, shared by its callers

  // Copies what it needs into the request, so body and route may go once it returns. Call it with
  // the mutex released, since a continuation attached to the answer may run at once on this thread
  // and take the lock.
  HttpCall Post(const std::string& route, const nlohmann::json& body) const {
    HttpRequest request;
    request.method = "POST";
    request.url = authUrl + route;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body.dump();
    request.timeoutSeconds = options.requestTimeoutSeconds;
    return http->Start(request);
  }

  // Counts from the moment the answer is read, on the steady clock, so setting the system's time
  // does not move the expiry. With 3600 seconds and a margin of 60, the token is handed out for
  // 3540 seconds before a refresh is due.
  static Clock::time_point ExpiryOf(const AuthSession& session) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(session.expiresInSeconds));
  }

  // Revokes a refresh token nobody holds any longer (a refresh answered after its session
  // ended); nothing waits for the answer.
  void Revoke(const std::string& token) const { (void)Post("/signOut", {{"refreshToken", token}}); }
};

HttpCloudAuth::HttpCloudAuth(std::string authUrl, CurlTaskHttpClient& http,
                             CloudAuthOptions options)
    : shared_(std::make_shared<Shared>()) {
  // The routes begin with a slash, so the base must not end in one.
  while (!authUrl.empty() && authUrl.back() == '/')
    authUrl.pop_back();
  shared_->authUrl = std::move(authUrl);
  shared_->http = &http;
  shared_->options = options;
}

HttpCloudAuth::~HttpCloudAuth() = default;

// The session is replaced when a readable 200 answer arrives; until then, and on every failure,
// the one signed in before stays as it was.
Task<CloudUser> HttpCloudAuth::SignInWithCredential(const ProviderCredential& credential) {
  if (credential.idToken.empty() || credential.nonce.empty()) {
    return Task<CloudUser>::FromError("sign-in: the credential has no ID token or no nonce");
  }
  TaskSource<CloudUser> source;
  const HttpCall call = shared_->Post(
      "/signInWithIdp", {{"idToken", credential.idToken}, {"nonce", credential.nonce}});
  call.answer.ContinueWith([shared = shared_, source](const Task<HttpResponse>& done) mutable {
    // Tested first: a canceled task has no response to take from Result().
    if (done.IsCanceled()) {
      source.SetCanceled("sign-in: the request was canceled");
      return;
    }
    const HttpResponse& response = done.Result();
    if (response.status != 200) {
      source.SetError(Refusal("sign-in", response));
      return;
    }
    AuthSession session;
    std::string error;
    if (!ReadSignInAnswer(response.body, session, error)) {
      source.SetError("sign-in: " + error);
      return;
    }
    CloudUser user{session.userId, session.displayName, session.email};
    std::string replaced;  // the session signed in before, which nobody holds any longer
    {
      std::lock_guard lock(shared->mutex);
      // A refresh still running for the session before finds another number and drops its tokens
      // instead of storing them over these.
      ++shared->generation;
      // Must come before the new refresh token is assigned, or the old one could no longer be
      // revoked. It is empty on a first sign-in.
      replaced = std::move(shared->refreshToken);
      shared->user = user;
      shared->sessionToken = session.sessionToken;
      shared->refreshToken = session.refreshToken;
      shared->expiresAt = Shared::ExpiryOf(session);
      // Otherwise the next SessionToken call could join the refresh of the replaced session and
      // get its failure.
      shared->refreshing.reset();
    }
    if (!replaced.empty()) shared->Revoke(replaced);
    // Comes after the session is stored, so a continuation of the sign-in already finds the new
    // user and token.
    source.SetResult(std::move(user));
  });
  return source.GetTask();
}

std::optional<CloudUser> HttpCloudAuth::CurrentUser() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->user;
}

// The local session ends before the request is sent, so a refused or canceled revocation still
// leaves nobody signed in and the task reports the failure.
Task<NoResult> HttpCloudAuth::SignOut() {
  std::string refreshToken;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->user) return Task<NoResult>::FromError("sign-out: nobody is signed in");
    refreshToken = std::move(shared_->refreshToken);
    ++shared_->generation;
    shared_->user.reset();
    shared_->sessionToken.clear();
    shared_->refreshToken.clear();
    shared_->refreshing.reset();
  }
  TaskSource<NoResult> source;
  shared_->Post("/signOut", {{"refreshToken", refreshToken}})
      .answer.ContinueWith([source](const Task<HttpResponse>& done) mutable {
        if (done.IsCanceled()) {
          source.SetCanceled("sign-out: the request was canceled");
        } else if (done.Result().status != 200) {
          source.SetError(Refusal("sign-out", done.Result()));
        } else {
          source.SetResult({});
        }
      });
  return source.GetTask();
}

// Gives the stored token while it lasts beyond the margin, joins a refresh already running, or
// starts one.
Task<std::string> HttpCloudAuth::SessionToken() {
  std::string refreshToken;
  std::uint64_t generation = 0;
  TaskSource<std::string> source;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->user) return Task<std::string>::FromError("nobody is signed in");
    const auto margin = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(shared_->options.refreshMarginSeconds));
    if (Clock::now() + margin < shared_->expiresAt) {
      return Task<std::string>::FromResult(shared_->sessionToken);
    }
    if (shared_->refreshing) return *shared_->refreshing;
    // Published under the same lock that found no refresh running, so a second caller joins this
    // one and does not send the same refresh token again.
    shared_->refreshing = source.GetTask();
    refreshToken = shared_->refreshToken;
    // Remembered to tell, when the answer comes, whether the session is still the one this refresh
    // token belongs to.
    generation = shared_->generation;
  }
  // Sent without the lock: a request refused before sending ends its task on this thread.
  shared_->Post("/token", {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}})
      .answer.ContinueWith(
          [shared = shared_, source, generation](const Task<HttpResponse>& done) mutable {
            const HttpResponse* response = done.IsCanceled() ? nullptr : &done.Result();
            AuthSession session;
            std::string error;
            // The order matters: the reader is reached with a response present and a status of
            // 200. A failed read leaves its reason in error.
            const bool read = response && response->status == 200 &&
                              ReadRefreshAnswer(response->body, session, error);
            std::string revoke;
            std::string token;
            bool ended = false;
            {
              std::lock_guard lock(shared->mutex);
              if (shared->generation != generation) {
                ended = true;
                // The service has issued tokens for a session that ended meanwhile; the new
                // refresh token is revoked after the lock is released.
                if (read) revoke = session.refreshToken;
              } else {
                // Cleared before the task ends, so a caller that asks again on failure starts a
                // new refresh. After a cancellation, a missing answer or a 5xx the tokens stay,
                // and that new attempt can still succeed.
                shared->refreshing.reset();
                if (read) {
                  shared->sessionToken = token = session.sessionToken;
                  shared->refreshToken = session.refreshToken;
                  shared->expiresAt = Shared::ExpiryOf(session);
                } else if (response && response->status >= 400 && response->status < 500) {
                  // The service refused the refresh token (revoked, expired): the session is over
                  // and the player signs in again.
                  ++shared->generation;
                  shared->user.reset();
                  shared->sessionToken.clear();
                  shared->refreshToken.clear();
                }
              }
            }
            if (!revoke.empty()) shared->Revoke(revoke);
            if (!token.empty()) {
              source.SetResult(std::move(token));
            } else if (!response) {
              source.SetCanceled("session refresh: the request was canceled");
            } else if (ended) {
              // Tested before the status, because a readable 200 answer for an ended session
              // leaves error empty and would give a message without a reason.
              source.SetError("session refresh: the session ended during the refresh");
            } else if (response->status == 200) {
              source.SetError("session refresh: " + error);
            } else {
              source.SetError(Refusal("session refresh", *response));
            }
          });
  return source.GetTask();
}

}  // namespace lapdash
