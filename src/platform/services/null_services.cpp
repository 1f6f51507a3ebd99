/*
 * Gives a run without a network its services, where requests fail at once instead of waiting.
 * Services::Null hands out one shared set of these objects. HTTP reports failure through its
 * callback, sign-in and cloud authentication through tasks already faulted, and adverts through
 * their failed-to-load event, so callers go down their usual error paths. Two URL helpers sit
 * beside them: one strips what logs must not show, the other decides whether an address is fit for
 * a browser.
 */
#include <cctype>

#include "platform/services/services.h"

namespace lapdash {

std::string UrlForLog(const std::string& url) {
  // Cut first, so an '@' inside a query is not taken for the end of credentials. With neither mark
  // found, the whole url stays.
  std::string shown = url.substr(0, url.find_first_of("?#"));
  // Credentials sit between the scheme and an '@' before the path.
  const std::size_t scheme = shown.find("://");
  if (scheme != std::string::npos) {
    const std::size_t hostStart = scheme + 3;
    const std::size_t at = shown.find('@', hostStart);
    if (at != std::string::npos && at < shown.find('/', hostStart))
      shown.erase(hostStart, at + 1 - hostStart);
  }
  return shown;
}

HttpRequestId NullHttpClient::Send(const HttpRequest& request, Done done) {
  HttpResponse response;
  response.error = "no network in this run (" + request.method + " " + UrlForLog(request.url) + ")";
  // Runs before the caller has an id, so done must not rely on one. It must hold a function:
  // calling an empty one throws.
  done(response);
  return 0;
}

Task<SignedInAccount> NullSignIn::SignInAsync() {
  return Task<SignedInAccount>::FromError("sign-in is not available in this run");
}

bool IsBrowserAddress(const std::string& url) {
  if (url.size() > 16 * 1024) return false;
  // Without "://" the whole url lands in scheme; even a bare "http" then fails the length test
  // below.
  std::string scheme = url.substr(0, url.find("://"));
  for (char& c : scheme)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if ((scheme != "http" && scheme != "https") || url.size() <= scheme.size() + 3) return false;
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  return true;
}

bool NullBrowser::Open(const std::string& url) {
  std::lock_guard lock(mutex_);
  asked_.push_back(url);
  return false;
}

std::vector<std::string> NullBrowser::Asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

Task<CloudUser> NullCloudAuth::SignInWithCredential(const ProviderCredential&) {
  return Task<CloudUser>::FromError(kNoCloudAuth);
}

Task<NoResult> NullCloudAuth::SignOut() {
  return Task<NoResult>::FromError(kNoCloudAuth);
}

Task<std::string> NullCloudAuth::SessionToken() {
  return Task<std::string>::FromError(kNoCloudAuth);
}

namespace {

class NullBanner : public BannerView {
 public:
  void LoadAd(const AdRequest&) override { OnAdFailedToLoad.Raise(kNoAdNetwork); }
  bool IsLoaded() const override { return false; }
  void Show() override {}
  void Hide() override {}
  void Destroy() override {}
};

class NullInterstitial : public InterstitialAd {
 public:
  void LoadAd(const AdRequest&) override { OnAdFailedToLoad.Raise(kNoAdNetwork); }
  bool IsLoaded() const override { return false; }
  void Show() override {}
  void Destroy() override {}
};

class NullRewarded : public RewardedVideoAd {
 public:
  void LoadAd(const AdRequest&, const std::string&) override {
    OnAdFailedToLoad.Raise(kNoAdNetwork);
  }
  bool IsLoaded() const override { return false; }
  void Show() override {}
};

}  // namespace

NullAdNetwork::NullAdNetwork() : rewarded_(std::make_unique<NullRewarded>()) {}
NullAdNetwork::~NullAdNetwork() = default;

void NullAdNetwork::Initialize(std::function<void()> done) {
  if (done) done();
}

std::unique_ptr<BannerView> NullAdNetwork::MakeBanner(const std::string&, AdSize, AdPosition) {
  return std::make_unique<NullBanner>();
}

std::unique_ptr<InterstitialAd> NullAdNetwork::MakeInterstitial(const std::string&) {
  return std::make_unique<NullInterstitial>();
}

RewardedVideoAd& NullAdNetwork::Rewarded() {
  return *rewarded_;
}

Services Services::Null() {
  // Statics are built on the first call and live until the program exits, so the pointers stay
  // valid in each copy of Services. The empty backend URL leaves the settings without addresses,
  // while ids keep their defaults.
  static NullHttpClient http;
  static NullGameBackend backend;
  static NullSignIn signIn;
  static NullAdNetwork ads;
  static const ServiceSettings settings = ResolveServiceSettings({}, "");
  static NullCloudAuth auth;
  static NullCloudDatabase database;
  static NullBrowser browser;
  return Services{&http, &backend, &signIn, &ads, &settings, &auth, &database, &browser};
}

}  // namespace lapdash
