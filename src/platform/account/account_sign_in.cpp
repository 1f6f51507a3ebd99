/*
 * Signs the player in on a worker thread: it first trades a stored refresh token for an ID token,
 * and when that gives no ending it goes through the provider's page and trades the returned code.
 * SignInAsync starts the worker, which runs Discover, FromStored and Interactive in that order and
 * completes the task from the Ending it gets. Library and worker share one State, whose mutex is
 * released during network requests and the wait for the browser. SignOut and the destructor stop a
 * sign-in through its Attempt flag, which the worker looks at between steps and during the wait.
 */
#include "platform/account/account_sign_in.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/account/loopback_listener.h"
#include "platform/account/oauth_text.h"
#include "platform/account/provider_answers.h"
#include "platform/account/stored_sign_in.h"
#include "platform/log/log.h"
#include "platform/net/curl_http_client.h"
#include "platform/services/service_settings.h"

namespace lapdash {

namespace {

// Used both to build the redirect address and to pick the matching request in the listener's Wait,
// so the two cannot drift apart.
constexpr const char* kCallbackPath = "/callback";

// One sign-in's stop flag, set by SignOut and the destructor.
struct Attempt {
  // Atomic because the worker reads it without the mutex while another thread sets it.
  std::atomic<bool> stop{false};
};

// How a sign-in ended.
struct Ending {
  TaskStatus status = TaskStatus::Faulted;
  SignedInAccount account;
  std::string error;
};

Ending Failure(std::string error) {
  return {TaskStatus::Faulted, {}, std::move(error)};
}

Ending Cancel(std::string why) {
  return {TaskStatus::Canceled, {}, std::move(why)};
}

// Wall-clock seconds, not the steady clock: the ID token's times are counted from the Unix epoch.
// The page deadline uses the steady clock instead, so a clock change does not move it.
std::int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An OAuth error code as it may appear in a line: letters and underscores only.
std::string ShownCode(const std::string& code) {
  // The code comes from outside, so nothing but lower-case letters and underscores reaches a log
  // line or an error text. "invalid_grant" is shown as it is, "Bad-1" becomes "an unreadable
  // error", and a longer code is cut to 64 characters.
  for (char c : code) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) return "an unreadable error";
  }
  return code.empty() ? "no error code" : code.substr(0, 64);
}

// The loopback port of an "http://127.0.0.1:PORT/..." or "http://localhost:PORT/..." address
// taken out, or empty for any other address.
std::string WithoutLoopbackPort(const std::string& url) {
  // Each prefix ends with the colon, so a loopback address without a port does not match and gives
  // the empty result.
  for (const char* prefix : {"http://127.0.0.1:", "http://localhost:"}) {
    const std::string_view start(prefix);
    if (url.rfind(start, 0) != 0) continue;
    const std::size_t path = url.find('/', start.size());
    return std::string(start) + (path == std::string::npos ? "" : url.substr(path));
  }
  return {};
}

// Whether a sign-in stored for storedIssuer is for issuer: the same address, or the same
// provider of this machine at another port (the embedded backend listens on a new port each
// run, and keeps its accounts and refresh tokens).
bool SameProvider(const std::string& storedIssuer, const std::string& issuer) {
  if (storedIssuer == issuer) return true;
  const std::string local = WithoutLoopbackPort(issuer);
  return !local.empty() && local == WithoutLoopbackPort(storedIssuer);
}

}  // namespace

// Held by shared_ptr and copied into each worker, so it lives until the last worker ends, even
// when the library object is destroyed first. The constructor sets options and browser before a
// worker exists, and they are read without the lock; the fields after the mutex are used under it.
struct AccountSignIn::State {
  AccountSignInOptions options;
  Browser* browser = nullptr;

  mutable std::mutex mutex;
  SignInConfiguration configuration;
  // Holds a value only while a sign-in is under way; SignInAsync hands the same task to callers
  // that come meanwhile.
  std::optional<Task<SignedInAccount>> running;
  std::shared_ptr<Attempt> attempt;
  // Filled only while the page waits to be opened by hand, and empty otherwise.
  std::string addressToOpen;
  std::optional<ProviderEndpoints> endpoints;  // the discovery document, once read
  std::uint64_t signOuts = 0;                  // a sign-in that saw a sign-out stores nothing
  bool closing = false;
  struct Worker {
    std::thread thread;
    // Set as the worker's last step, so joining a thread whose flag is true waits only for it to
    // exit.
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers;

  // Can be empty when no file is set and there is no default place; callers check for that before
  // they touch the file.
  std::string StoredPath() const {
    return options.storedSignInFile.empty() ? DefaultStoredSignInPath() : options.storedSignInFile;
  }

  // POSTs the form fields to the token endpoint, with the client secret when there is one.
  HttpResponse Post(const std::string& url,
                    std::vector<std::pair<std::string, std::string>> fields) const {
    // fields is taken by value, so the secret is added to this call's own copy.
    if (!options.clientSecret.empty()) fields.emplace_back("client_secret", options.clientSecret);
    const std::string form = FormText(fields);
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Accept", "application/json"}};
    request.body = form;
    request.timeoutSeconds = options.requestTimeoutSeconds;
    HttpClientLimits limits;
    limits.maxBodyBytes = kMaxProviderAnswerBytes;
    // Blocks the worker until an answer, an error or the timeout. The stop flag is not passed in,
    // so a stop during a request is noticed at the next check after it.
    return SendAndWait(request, limits);
  }

  // The provider's endpoints: read once from its discovery document.
  bool Discover(ProviderEndpoints& out, std::string& error) {
    {
      // The endpoints are copied out under the lock, which is then released, so SignOut and
      // AddressToOpen do not have to wait for the request below.
      std::lock_guard lock(mutex);
      if (endpoints) {
        out = *endpoints;
        return true;
      }
    }
    const std::string issuer = TrimBaseUrl(options.providerUrl);
    if (issuer.empty()) {
      error = "no sign-in provider is set (signInProviderUrl)";
      return false;
    }
    HttpRequest request;
    request.url = issuer + "/.well-known/openid-configuration";
    request.headers = {{"Accept", "application/json"}};
    request.timeoutSeconds = options.requestTimeoutSeconds;
    HttpClientLimits limits;
    limits.maxBodyBytes = kMaxProviderAnswerBytes;
    const HttpResponse response = SendAndWait(request, limits);
    // A transport error is looked at first, because the status means something only when an answer
    // came.
    if (!response.error.empty()) {
      error = "the sign-in provider cannot be reached (" + response.error + ")";
      return false;
    }
    if (response.status != 200) {
      error = "the sign-in provider's discovery document answered status " +
              std::to_string(response.status) + " (" + UrlForLog(request.url) + ")";
      return false;
    }
    if (!ParseDiscovery(response.body, issuer, out, error)) return false;
    std::lock_guard lock(mutex);
    // Only a good document is kept; after a failure the next sign-in asks again.
    endpoints = out;
    return true;
  }

  // Keeps the provider's refresh token for the next start, unless a sign-out came meanwhile.
  void Store(const StoredSignIn& stored, std::uint64_t signOutsAtStart) {
    const std::string path = StoredPath();
    if (path.empty()) {
      LogError("sign-in: no home folder to keep the sign-in in; the next start asks again");
      return;
    }
    // The lock spans both the comparison and the write. SignOut raises the count and removes the
    // file under the same mutex, so either the file is written first and then removed, or the
    // changed count is seen here. With 2 at the start and one SignOut since, 3 != 2 and nothing is
    // written.
    std::lock_guard lock(mutex);
    if (signOuts != signOutsAtStart) return;
    std::string error;
    if (!WriteStoredSignIn(path, stored, error)) {
      LogErrorFormat("sign-in: {}; the next start asks again", error);
    }
  }

  // The account of a good ID token.
  static SignedInAccount AccountOf(const std::string& idToken, const IdTokenClaims& claims,
                                   const SignInConfiguration& configuration) {
    // The ID token and the email stay empty unless the configuration asked for them; the nonce and
    // the name are filled in regardless.
    SignedInAccount account;
    if (configuration.requestIdToken) account.idToken = idToken;
    account.nonce = claims.nonce;
    if (configuration.requestEmail) account.email = claims.email;
    account.displayName = claims.name;
    return account;
  }

  // Signs in with the stored refresh token; none when the browser must be asked instead.
  std::optional<Ending> FromStored(const ProviderEndpoints& provider, const std::string& clientId,
                                   const SignInConfiguration& configuration,
                                   std::uint64_t signOutsAtStart) {
    // Three ways out: nullopt sends Run on to the browser, a Failure ends the whole sign-in, and a
    // Succeeded ending needs no page. Problems with the stored data lead to the browser; a
    // provider that cannot be reached or understood ends the sign-in.
    const std::string path = StoredPath();
    if (path.empty()) return std::nullopt;
    StoredSignIn stored;
    bool found = false;
    std::string error;
    if (!ReadStoredSignIn(path, stored, found, error)) {
      LogErrorFormat("sign-in: {}; signing in through the browser", error);
      return std::nullopt;
    }
    if (!found) return std::nullopt;
    // A refresh token belongs to the provider and client it was issued to, so it is not sent on
    // behalf of another client or to another provider.
    if (!SameProvider(stored.issuer, provider.issuer) || stored.clientId != clientId) {
      Log("sign-in: the stored sign-in is for another provider or client; signing in through the "
          "browser");
      return std::nullopt;
    }
    const HttpResponse response =
        Post(provider.tokenEndpoint, {{"grant_type", "refresh_token"},
                                      {"refresh_token", stored.refreshToken},
                                      {"client_id", clientId}});
    // No fallback here: the browser's page needs the same provider. The stored sign-in is kept, so
    // a later try can still use it.
    if (!response.error.empty()) {
      return Failure("the sign-in provider cannot be reached (" + response.error + ")");
    }
    TokenAnswer answer;
    if (!ParseTokenAnswer(response.status, response.body, answer, error)) return Failure(error);
    // The provider understood the request and said no, so the token is removed rather than tried
    // again at each start. The lock keeps this removal apart from Store and SignOut, which change
    // the same file.
    if (!answer.error.empty()) {
      LogFormat(
          "sign-in: the provider refused the stored sign-in ({}); signing in through the "
          "browser",
          ShownCode(answer.error));
      std::lock_guard lock(mutex);
      std::string why;
      if (!ForgetStoredSignIn(path, why)) LogError("sign-in: " + why);
      return std::nullopt;
    }
    IdTokenClaims claims;
    // This request sends no nonce of its own, so the claims are checked against the one stored
    // with the refresh token by the browser sign-in.
    if (!ReadIdTokenClaims(answer.idToken, claims, error) ||
        !CheckIdTokenClaims(claims, provider.issuer, clientId, stored.nonce, true, UnixNow(),
                            error)) {
      LogErrorFormat("sign-in: with the stored sign-in, {}; signing in through the browser", error);
      return std::nullopt;
    }
    // The file is rewritten only when something changed: the provider gave a new refresh token, or
    // the same local provider now has another port. Stored at port 5000 and answered at 5001, the
    // old token is kept with the new issuer.
    if ((!answer.refreshToken.empty() && answer.refreshToken != stored.refreshToken) ||
        stored.issuer != provider.issuer) {
      if (!answer.refreshToken.empty()) stored.refreshToken = answer.refreshToken;  // rotated
      stored.issuer = provider.issuer;
      Store(stored, signOutsAtStart);
    }
    Log("sign-in: signed in with the stored sign-in");
    return Ending{TaskStatus::Succeeded, AccountOf(answer.idToken, claims, configuration), {}};
  }

  // Signs in through the provider's page in the browser.
  Ending Interactive(const ProviderEndpoints& provider, const std::string& clientId,
                     const SignInConfiguration& configuration, Attempt& attempt,
                     std::uint64_t signOutsAtStart) {
    std::string error;
    // Opened before the address is built, because the redirect needs the port, and before the
    // browser opens, so that a quick answer finds someone listening.
    auto listener = LoopbackListener::Open(error);
    if (!listener) return Failure("the sign-in cannot receive the browser's answer: " + error);
    // Only the verifier's S256 challenge travels through the browser. The verifier itself goes
    // straight to the token endpoint later, so a code caught on the way is of no use without it.
    const std::string verifier = RandomUrlToken(32);
    const std::string state = RandomUrlToken(16);
    const std::string nonce = RandomUrlToken(16);
    const std::string redirectUri =
        "http://127.0.0.1:" + std::to_string(listener->Port()) + kCallbackPath;
    const std::string url =
        provider.authorizationEndpoint +
        (provider.authorizationEndpoint.find('?') == std::string::npos ? "?" : "&") +
        FormText({{"response_type", "code"},
                  {"client_id", clientId},
                  {"redirect_uri", redirectUri},
                  {"scope", configuration.requestEmail ? "openid email" : "openid"},
                  {"state", state},
                  {"nonce", nonce},
                  {"code_challenge", S256Challenge(verifier)},
                  {"code_challenge_method", "S256"},
                  {"access_type", "offline"}});
    // A browser that does not open is not the end: the address is offered through AddressToOpen,
    // and the wait below goes on just the same.
    if (browser->Open(url)) {
      Log("sign-in: waiting for the player on the provider's page in the browser");
    } else {
      std::lock_guard lock(mutex);
      addressToOpen = url;
      LogError(
          "sign-in: no web browser could be opened; the sign-in page waits to be opened by "
          "hand");
    }
    // The timeout is a double in seconds, so it is cast to the clock's own ticks before it is
    // added; 2.5 keeps its half second.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(options.pageTimeoutSeconds));
    LoopbackRequest request;
    const auto outcome = listener->Wait(kCallbackPath, deadline, attempt.stop, request, error);
    {
      // Done before the outcome is looked at, so a page nobody waits for is not offered on any of
      // the paths below.
      std::lock_guard lock(mutex);
      addressToOpen.clear();
    }
    switch (outcome) {
      case LoopbackListener::Outcome::Got:
        break;
      case LoopbackListener::Outcome::TimedOut:
        return Failure("the provider's page was not answered within " +
                       fmt::format("{:g}", options.pageTimeoutSeconds) + " s");
      case LoopbackListener::Outcome::Stopped:
        return Cancel("the sign-in was stopped");
      case LoopbackListener::Outcome::Failed:
        return Failure(error);
    }
    // A missing parameter reads as an empty string; where absence and emptiness must differ, the
    // code below asks count first.
    const auto field = [&](const char* name) {
      const auto it = request.query.find(name);
      return it == request.query.end() ? std::string() : it->second;
    };
    // Checked before the rest of the answer is believed, since any local page or program can call
    // this address. A missing state reads as empty and does not match either.
    if (!SameSecret(field("state"), state)) {
      listener->Answer(400, LoopbackDonePage("This answer is not for the game's sign-in"));
      return Failure("the browser's answer does not carry this sign-in's state");
    }
    // Compared only when present, because not every provider sends iss.
    if (request.query.count("iss") && field("iss") != provider.issuer) {
      listener->Answer(400, LoopbackDonePage("This answer is not for the game's sign-in"));
      return Failure("the browser's answer comes from another issuer");
    }
    if (request.query.count("error")) {
      // The player's own refusal ends as Canceled, so the caller can tell it from a fault.
      if (field("error") == "access_denied") {
        listener->Answer(200, LoopbackDonePage("Sign-in canceled"));
        return Cancel("the player refused the sign-in");
      }
      listener->Answer(200, LoopbackDonePage("Sign-in failed"));
      return Failure("the provider refused the sign-in (" + ShownCode(field("error")) + ")");
    }
    const std::string code = field("code");
    if (code.empty()) {
      listener->Answer(400, LoopbackDonePage("Sign-in failed"));
      return Failure("the browser's answer carries no code");
    }
    // The redirect address must be the very one sent to the authorization page, or the provider
    // refuses the code. The browser's connection stays open meanwhile, so its page can show how
    // the exchange ended.
    const HttpResponse response =
        Post(provider.tokenEndpoint, {{"grant_type", "authorization_code"},
                                      {"code", code},
                                      {"redirect_uri", redirectUri},
                                      {"client_id", clientId},
                                      {"code_verifier", verifier}});
    TokenAnswer answer;
    IdTokenClaims claims;
    std::string why;
    // Each step runs only if the one before it passed, and each leaves its reason in why. The two
    // parsing branches have empty bodies because their calls fill why themselves; an empty why
    // afterwards means that the ID token passed.
    if (!response.error.empty()) {
      why = "the sign-in provider cannot be reached (" + response.error + ")";
    } else if (!ParseTokenAnswer(response.status, response.body, answer, why)) {
    } else if (!answer.error.empty()) {
      why = "the provider refused the sign-in's code (" + ShownCode(answer.error) + ")";
    } else if (!ReadIdTokenClaims(answer.idToken, claims, why) ||
               !CheckIdTokenClaims(claims, provider.issuer, clientId, nonce, false, UnixNow(),
                                   why)) {
    }
    if (!why.empty()) {
      listener->Answer(200, LoopbackDonePage("Sign-in failed"));
      return Failure(why);
    }
    listener->Answer(200, LoopbackDonePage("Signed in to lapdash"));
    if (!answer.refreshToken.empty()) {
      // The nonce is stored as well, because FromStored needs it to check the tokens of later
      // refreshes.
      Store({provider.issuer, clientId, answer.refreshToken, nonce}, signOutsAtStart);
    }
    Log("sign-in: signed in through the provider's page");
    return {TaskStatus::Succeeded, AccountOf(answer.idToken, claims, configuration), {}};
  }

  Ending Run(Attempt& attempt, const SignInConfiguration& configuration,
             std::uint64_t signOutsAtStart) {
    // The configuration's client comes first, and the option is used only when that is empty.
    const std::string clientId =
        configuration.webClientId.empty() ? options.clientId : configuration.webClientId;
    if (clientId.empty()) return Failure("no OAuth client id is set (oauthClientId)");
    ProviderEndpoints provider;
    std::string error;
    if (!Discover(provider, error)) return Failure(error);
    // Discovery may have taken up to the request timeout, so a stop that came meanwhile is
    // honoured before the stored token is used, and once more before a browser window opens.
    if (attempt.stop.load()) return Cancel("the sign-in was stopped");
    if (auto ending = FromStored(provider, clientId, configuration, signOutsAtStart)) {
      return std::move(*ending);
    }
    if (attempt.stop.load()) return Cancel("the sign-in was stopped");
    return Interactive(provider, clientId, configuration, attempt, signOutsAtStart);
  }
};

AccountSignIn::AccountSignIn(AccountSignInOptions options, Browser& browser)
    : state_(std::make_shared<State>()) {
  state_->options = std::move(options);
  state_->browser = &browser;
}

AccountSignIn::~AccountSignIn() {
  std::vector<State::Worker> workers;
  {
    // The threads are moved out under the lock but joined after it is released: a worker takes
    // this mutex to finish, so joining while holding it would deadlock.
    std::lock_guard lock(state_->mutex);
    // Makes a SignInAsync called from a continuation fail instead of adding a thread after the
    // list was taken.
    state_->closing = true;
    if (state_->attempt) state_->attempt->stop = true;
    workers.swap(state_->workers);
  }
  for (auto& worker : workers) {
    // A thread cannot join itself. The detached one still holds its own reference to State, so
    // what it touches afterwards is alive.
    if (worker.thread.get_id() == std::this_thread::get_id()) {
      worker.thread.detach();  // destroyed from its own continuation: it ends by itself
    } else if (worker.thread.joinable()) {
      worker.thread.join();
    }
  }
}

// Takes effect from the next sign-in; a running one works on the copy it was started with.
void AccountSignIn::Configure(const SignInConfiguration& configuration) {
  std::lock_guard lock(state_->mutex);
  state_->configuration = configuration;
}

Task<SignedInAccount> AccountSignIn::SignInAsync() {
  std::lock_guard lock(state_->mutex);
  State& s = *state_;
  if (s.closing) return Task<SignedInAccount>::FromError("the sign-in library is closing");
  if (s.running) return *s.running;
  // Threads of sign-ins that ended are joined here (not the calling one: a continuation may
  // start the next sign-in).
  for (auto it = s.workers.begin(); it != s.workers.end();) {
    // A worker sets done after its continuations have run, so this join, made with the mutex held,
    // does not wait for code that needs the mutex.
    if (it->done->load() && it->thread.get_id() != std::this_thread::get_id()) {
      it->thread.join();
      it = s.workers.erase(it);
    } else {
      ++it;
    }
  }
  TaskSource<SignedInAccount> source;
  s.running = source.GetTask();
  s.attempt = std::make_shared<Attempt>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The thread gets copies of the configuration and the sign-out count as they are at this moment.
  // It may run at once, but it cannot clear running before this method lets go of the mutex, so
  // the task returned at the end is still there.
  s.workers.push_back(
      {std::thread([state = state_, attempt = s.attempt, source, done,
                    configuration = s.configuration, signOuts = s.signOuts]() mutable {
         Ending ending = state->Run(*attempt, configuration, signOuts);
         {
           // Cleared before the task completes, so a continuation that calls SignInAsync starts a
           // new sign-in instead of getting the finished one. The lock ends with this block
           // because such a continuation takes the same mutex.
           std::lock_guard lock(state->mutex);
           state->running.reset();
           state->attempt.reset();
           state->addressToOpen.clear();
         }
         switch (ending.status) {
           case TaskStatus::Succeeded:
             source.SetResult(std::move(ending.account));
             break;
           case TaskStatus::Canceled:
             LogFormat("sign-in: canceled ({})", ending.error);
             source.SetCanceled(std::move(ending.error));
             break;
           default:
             LogErrorFormat("sign-in: failed: {}", ending.error);
             source.SetError(std::move(ending.error));
             break;
         }
         done->store(true);
       }),
       done});
  return *s.running;
}

// Raising the count, stopping the attempt and removing the file happen under one lock, so a
// sign-in about to finish cannot put its token back afterwards. The running task is completed by
// its worker, not here.
void AccountSignIn::SignOut() {
  std::lock_guard lock(state_->mutex);
  ++state_->signOuts;
  if (state_->attempt) state_->attempt->stop = true;
  const std::string path = state_->StoredPath();
  std::string error;
  if (!path.empty() && !ForgetStoredSignIn(path, error)) LogError("sign-in: " + error);
  Log("sign-in: signed out; the next sign-in asks the provider again");
}

std::string AccountSignIn::AddressToOpen() const {
  std::lock_guard lock(state_->mutex);
  return state_->addressToOpen;
}

}  // namespace lapdash
