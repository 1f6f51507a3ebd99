// A test "browser" for the sign-in tests that does the provider page's HTTP itself, as the
// player would: allow, refuse, close the page, do nothing, or tamper with the state or nonce.
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/account/oauth_text.h"
#include "platform/services/browser.h"
#include "server/support/sign_in_client.h"

namespace lapdash::testing {

// "http://HOST:PORT/path?query" taken apart.
struct Address {
  std::string host;
  int port = 0;
  std::string target;  // path and query
};

inline Address Split(const std::string& url) {
  Address address;
  const std::size_t hostStart = url.find("://") + 3;
  const std::size_t pathStart = url.find('/', hostStart);
  const std::string authority = url.substr(hostStart, pathStart - hostStart);
  address.host = authority.substr(0, authority.find(':'));
  address.port = std::stoi(authority.substr(authority.find(':') + 1));
  address.target = url.substr(pathStart);
  return address;
}

// url with the query field name's value replaced.
inline std::string WithField(const std::string& url, const std::string& name,
                             const std::string& value) {
  const std::size_t at = url.find(name + "=");
  const std::size_t end = url.find('&', at);
  return url.substr(0, at) + name + "=" + FormEncode(value) +
         (end == std::string::npos ? "" : url.substr(end));
}

inline std::string Unescape(std::string text) {
  for (std::size_t at; (at = text.find("&amp;")) != std::string::npos;)
    text.replace(at, 5, "&");
  return text;
}

// What the player does on the provider's page.
enum class Player { Allow, Refuse, Close, Nothing, TamperState, TamperNonce };

// A browser that does the page's HTTP itself, on a thread of its own, as the player would: it
// adds a new account with the e-mail given ("Ada Runner" by name). With opens false no browser
// can be started (the player may still open the address by hand).
class HttpBrowser : public Browser {
 public:
  explicit HttpBrowser(Player player, bool opens = true, std::string email = "ada@example.com")
      : email(std::move(email)), player_(player), opens_(opens) {}
  ~HttpBrowser() override {
    for (auto& thread : threads_)
      thread.join();
  }

  bool Open(const std::string& url) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    if (!opens_) return false;
    threads_.emplace_back([this, url] { Act(url); });
    return true;
  }
  // What the player does on an address opened by hand.
  void OpenByHand(const std::string& url) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back([this, url] { Act(url); });
  }

  int Opened() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(opened_.size());
  }
  std::string LastOpened() const {
    std::lock_guard lock(mutex_);
    return opened_.empty() ? std::string() : opened_.back();
  }
  // The redirect the provider sent, and what the game's loopback page said.
  std::string Redirect() const {
    std::lock_guard lock(mutex_);
    return redirect_;
  }
  std::string GamePage() const {
    std::lock_guard lock(mutex_);
    return gamePage_;
  }

  // The account the player adds on the page.
  const std::string email;

 private:
  void Act(std::string url) {
    if (player_ == Player::Nothing) return;
    if (player_ == Player::TamperNonce) url = WithField(url, "nonce", "someone-elses-nonce");
    const Address provider = Split(url);
    httplib::Client client(provider.host, provider.port);
    const auto page = client.Get(provider.target);
    if (!page || page->status != 200) return;
    std::string location;
    if (player_ == Player::Close) {
      // What the page's script sends on pagehide.
      const std::string marker = "data-closed=\"";
      std::string closed = page->body.substr(page->body.find(marker) + marker.size());
      location = Unescape(closed.substr(0, closed.find('"')));
      Deliver(location, "POST");
      return;
    }
    const std::string form =
        FormText({{"request", RequestIdOf(page->body)},
                  {"account", "new"},
                  {"name", "Ada Runner"},
                  {"email", email},
                  {"consent", player_ == Player::Refuse ? "cancel" : "allow"}});
    const auto sent = client.Post("/oidc/authorize", form, "application/x-www-form-urlencoded");
    if (!sent || sent->status != 302) return;
    location = sent->get_header_value("Location");
    if (player_ == Player::TamperState) location = WithField(location, "state", "forged");
    Deliver(location, "GET");
  }

  void Deliver(const std::string& location, const std::string& method) {
    {
      std::lock_guard lock(mutex_);
      redirect_ = location;
    }
    const Address game = Split(location);
    httplib::Client client(game.host, game.port);
    const auto answer = method == "GET" ? client.Get(game.target) : client.Post(game.target);
    std::lock_guard lock(mutex_);
    gamePage_ = answer ? answer->body : "";
  }

  const Player player_;
  const bool opens_;
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::thread> threads_;
  std::string redirect_;
  std::string gamePage_;
};

}  // namespace lapdash::testing
