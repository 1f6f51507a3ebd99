#include "server/ads/ad_server.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "server/ads/ad_answer.h"
#include "server/ads/ad_event.h"
#include "server/ads/ad_picker.h"
#include "server/ads/ad_request.h"
#include "server/ads/creative_files.h"
#include "server/ads/test_ads.h"
#include "server/ads/units_file.h"

#ifndef LAPDASH_AD_ASSETS_DIR
#error "LAPDASH_AD_ASSETS_DIR (the shipped creatives) is set by server/ads/CMakeLists.txt"
#endif

namespace lapdash::server::ads {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJson = "application/json";

const char* YesNo(bool value) {
  return value ? "yes" : "no";
}

// Every picture a creative names, for the check that they are all there.
bool HasPictures(const fs::path& folder, const Creative& creative, std::string& missing) {
  // Stops at the first absent picture and leaves its name in missing. A failed lookup counts as
  // absent, since this overload returns false and does not throw.
  for (const auto* list : {&creative.images, &creative.frames}) {
    for (const auto& image : *list) {
      std::error_code ec;
      if (!fs::is_regular_file(folder / image.file, ec)) {
        missing = image.file;
        return false;
      }
    }
  }
  return true;
}

}  // namespace

struct AdServer::State {
  LogSink log;
  AdServing serving = AdServing::Normal;
  double delaySeconds = 0;
  fs::path creativesDir;
  std::unique_ptr<AdPicker> picker;

  // The slow answers wait here until their delay ends or the server stops.
  std::mutex stopMutex;
  std::condition_variable stopped;
  // Guarded by stopMutex. Once true it stays true, so later slow requests are turned away without
  // waiting.
  bool stopping = false;

  std::mutex eventMutex;
  // Guarded by eventMutex. The keys hold ids of known creatives only, so clients cannot make the
  // map grow with ids of their own.
  std::map<std::pair<std::string, AdEventKind>, long> eventCounts;

  void Request(const httplib::Request& request, httplib::Response& response);
  void Picture(const httplib::Request& request, httplib::Response& response);
  void Event(const httplib::Request& request, httplib::Response& response);
  const Creative* FindCreative(std::string_view id) const;
  // Waits out the slow mode's delay; false when the server stops meanwhile.
  bool WaitDelay();
};

AdServer::AdServer() : state_(std::make_unique<State>()) {}
// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares.
AdServer::~AdServer() = default;

namespace {

// The shipped creatives: an installed server's (../share/lapdash/ads beside the executable),
// else the source tree's.
fs::path DefaultAdAssets() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.empty()) {
    const fs::path installed = exe.parent_path().parent_path() / "share" / "lapdash" / "ads";
    if (fs::is_directory(installed, ec)) return installed;
  }
  return fs::path(LAPDASH_AD_ASSETS_DIR);
}

}  // namespace

std::unique_ptr<AdServer> AdServer::Open(const ServerConfig& config, std::string& error) {
  std::unique_ptr<AdServer> server(new AdServer());
  State& state = *server->state_;
  state.log = config.log ? config.log : [](std::string_view) {};
  state.serving = config.adServing;
  state.delaySeconds = config.adDelaySeconds;
  const fs::path adsDir = config.dataDir / "ads";
  state.creativesDir = adsDir / "creatives";
  const fs::path assets = config.adAssetsDir.empty() ? DefaultAdAssets() : config.adAssetsDir;
  if (!InstallCreatives(assets, state.creativesDir, error)) return nullptr;
  std::string missing;
  for (AdFormat format : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded}) {
    if (!HasPictures(state.creativesDir, TestCreative(format), missing)) {
      error = (state.creativesDir / missing).string() + ": missing, and " + assets.string() +
              " has none to copy (the shipped creatives; see --ad-assets)";
      return nullptr;
    }
  }
  AdCatalog catalog;
  if (!LoadUnitsFile(adsDir, state.creativesDir, catalog, error)) return nullptr;
  state.picker = std::make_unique<AdPicker>(std::move(catalog));
  return server;
}

void AdServer::Mount(httplib::Server& http) {
  // The handlers keep this plain pointer, so the AdServer must stay alive for as long as the HTTP
  // server can call them.
  State* state = state_.get();
  http.Get("/ads/v1/ad", [state](const httplib::Request& request, httplib::Response& response) {
    state->Request(request, response);
  });
  http.Get(R"(/ads/v1/creatives/(.*))",
           [state](const httplib::Request& request, httplib::Response& response) {
             state->Picture(request, response);
           });
  http.Post("/ads/v1/event", [state](const httplib::Request& request, httplib::Response& response) {
    state->Event(request, response);
  });
}

void AdServer::Shutdown() {
  {
    // The flag is set under the mutex so that a waiter between testing it and going to sleep
    // cannot miss the wake-up and sit out its whole delay.
    std::lock_guard lock(state_->stopMutex);
    state_->stopping = true;
  }
  state_->stopped.notify_all();
}

bool AdServer::State::WaitDelay() {
  std::unique_lock lock(stopMutex);
  // wait_for returns the predicate's last value: true when stopping, false when the delay ran out,
  // hence the negation. The mutex is released during the wait, so slow requests wait side by side.
  return !stopped.wait_for(lock, std::chrono::duration<double>(delaySeconds),
                           [this] { return stopping; });
}

void AdServer::State::Request(const httplib::Request& http, httplib::Response& response) {
  // Set before the first return, so that refusals and no-fill answers are not cached either.
  response.set_header("Cache-Control", "no-store");
  AdRequest request;
  std::string error;
  if (!ReadAdRequest(http.params, request, error)) {
    log("ads: refused a request: " + error);
    response.status = 400;
    response.set_content(ErrorAnswer(error), kJson);
    return;
  }
  // The unit id has been checked to be short and printable; the test device's id is not logged.
  const std::string asked = "ads: " + std::string(FormatName(request.format)) +
                            " unit=" + request.unit + " test_device=" + YesNo(request.testDevice) +
                            " child_directed=" + YesNo(request.childDirected);
  // The modes come after parsing, so a malformed query gets 400 in each of them. Fail and NoFill
  // return before the picker and use up no turn; Slow goes on to a normal pick after its delay.
  if (serving == AdServing::Fail) {
    log(asked + ": failed (serving mode fail)");
    response.status = 503;
    response.set_content(ErrorAnswer("advert serving is failing"), kJson);
    return;
  }
  if (serving == AdServing::NoFill) {
    log(asked + ": no fill (serving mode nofill)");
    response.set_content(NoFillAnswer("no fill"), kJson);
    return;
  }
  if (serving == AdServing::Slow && !WaitDelay()) {
    log(asked + ": not answered (the server is stopping)");
    response.status = 503;
    response.set_content(ErrorAnswer("the server is stopping"), kJson);
    return;
  }
  const AdPick pick = picker->Pick(request);
  if (!pick.creative) {
    log(asked + ": no fill (" + std::string(pick.reason) + ")");
    response.set_content(NoFillAnswer(pick.reason), kJson);
    return;
  }
  log(asked + ": fill " + pick.creative->id);
  response.set_content(FillAnswer(request, *pick.creative), kJson);
}

void AdServer::State::Picture(const httplib::Request& request, httplib::Response& response) {
  std::string bytes;
  // The route's pattern also captures slashes; the name check in ReadCreativeFile is what limits
  // requests to plain picture names.
  if (!ReadCreativeFile(creativesDir, request.matches[1].str(), bytes)) {
    response.status = 404;
    response.set_content(ErrorAnswer("no such creative"), kJson);
    return;
  }
  // Caches may keep a picture for 86400 seconds, one day, so a replaced file can take that long to
  // show for clients that hold the old one.
  response.set_header("Cache-Control", "public, max-age=86400");
  response.set_content(std::move(bytes), "image/png");
}

const Creative* AdServer::State::FindCreative(std::string_view id) const {
  for (AdFormat format : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded}) {
    // Test creatives are tried first, so a units file creative with the same id would not be found
    // here.
    if (TestCreative(format).id == id) return &TestCreative(format);
  }
  for (const auto& creative : picker->Catalog().creatives) {
    if (creative.id == id) return &creative;
  }
  return nullptr;
}

void AdServer::State::Event(const httplib::Request& request, httplib::Response& response) {
  AdEvent event;
  std::string error;
  // Null doubles as the sign of refusal: a bad body, an unknown id and a reward for another format
  // all reach the one 400 answer below with error filled in.
  const Creative* creative = nullptr;
  if (ReadAdEvent(request.body, event, error)) {
    creative = FindCreative(event.creative);
    if (!creative) {
      error = "no such creative";
    } else if (event.kind == AdEventKind::Reward && creative->format != AdFormat::Rewarded) {
      error = "only a rewarded creative gives a reward";
      creative = nullptr;
    }
  }
  if (!creative) {
    log("ads: refused an event: " + error);
    response.status = 400;
    response.set_content(ErrorAnswer(error), kJson);
    return;
  }
  long count = 0;
  {
    std::lock_guard lock(eventMutex);
    // A new key starts at zero, so the first event counts 1. The number is copied out under the
    // lock, so the log and the answer agree, and logging happens after the lock is released.
    count = ++eventCounts[{creative->id, event.kind}];
  }
  log("ads: event " + std::string(EventName(event.kind)) + " " + creative->id + " (" +
      std::to_string(count) + " since start)");
  const nlohmann::json answer = {
      {"creative", creative->id}, {"event", std::string(EventName(event.kind))}, {"count", count}};
  response.set_content(answer.dump(), kJson);
}

}  // namespace lapdash::server::ads
