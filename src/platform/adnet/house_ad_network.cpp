/*
 * Takes adverts from request to screen. A handle's LoadAd reaches Load, whose answer passes
 * through OnAnswer and FetchPictures and ends in Loaded or Fail. A loaded banner is drawn by
 * DrawBanner while visible; ShowFullScreen copies a loaded interstitial or video into fullScreen_.
 * AdOverlay::Update calls Step, which times that show, pays the reward and redraws. Handle and
 * network share one HouseAd, but HTTP callbacks and queued events hold it weakly and check the
 * alive flag before touching the network, so late answers are dropped.
 */
#include "platform/adnet/house_ad_network.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "platform/adnet/ad_query.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/reflect/kind_builder.h"
#include "platform/res/image_file.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_text.h"

namespace lapdash {

// One advert of the network, shared by the network (its loads, answers and drawing) and the
// game's handle (which points the events at its own).
struct HouseAd {
  // Loaded is the one status from which a full-screen show can start or a banner is drawn. Showing
  // is used by interstitials alone, from ShowFullScreen to CloseFullScreen; a video goes straight
  // to Shown. Destroyed is final: the handles that set it ignore LoadAd and Show afterwards.
  enum class Status { Idle, Loading, Loaded, Showing, Shown, Failed, Destroyed };

  AdFormat format = AdFormat::Banner;
  std::string unit;
  AdPosition position = AdPosition::Top;
  Status status = Status::Idle;
  std::uint64_t generation = 0;  // grows with every load: answers of an older one are dropped
  // Kept for FetchPictures, so that a creative's pictures come from the server that sent it even
  // if the setting changes in between.
  std::string server;            // the advert server the current load asked
  AdCreative creative;
  std::vector<std::shared_ptr<const Image>> images;  // one per creative image (null: not needed)
  std::vector<std::shared_ptr<const Image>> frames;  // one per video frame
  // Counts distinct URLs still being fetched, not slots to fill; the load is complete when it
  // reaches 0.
  int picturesPending = 0;
  bool visible = false;          // a banner Show called and no Hide since
  std::uint64_t shownOrder = 0;  // when that Show was
  // The handle's events; null once the handle is destroyed.
  AdEvent<>* onLoaded = nullptr;
  AdEvent<const std::string&>* onFailed = nullptr;
  AdEvent<>* onClosed = nullptr;
  AdEvent<const AdReward&>* onRewarded = nullptr;

  // The pointers lead into the handle, which can go before this shared state does. Events already
  // queued test them for null, so clearing them keeps a late event from reaching a freed handle.
  void Forget() {
    onLoaded = nullptr;
    onFailed = nullptr;
    onClosed = nullptr;
    onRewarded = nullptr;
  }
};

namespace {

using Status = HouseAd::Status;

// Canvases of the game draw below this one.
constexpr int kOverlaySortOrder = 32000;
// A smart banner's shape (the leaderboard's 728x90), and its most of the window's height.
constexpr float kBannerAspect = 728.0f / 90.0f;
constexpr float kBannerMaxHeightShare = 0.12f;

// Pictures of every load get versions of their own, so a texture cached by the renderer for a
// freed picture is never taken for a new one at the same address.
std::atomic<std::uint32_t> pictureVersions{1};

// Owns its advert strongly while the network's list holds it weakly, so freeing the handle also
// takes the banner off the screen at the next draw.
class HouseBanner : public BannerView {
 public:
  HouseBanner(HouseAdNetwork& network, std::shared_ptr<HouseAd> ad)
      : network_(network), ad_(std::move(ad)) {
    ad_->onLoaded = &OnAdLoaded;
    ad_->onFailed = &OnAdFailedToLoad;
  }
  ~HouseBanner() override { Destroy(); }
  void LoadAd(const AdRequest& request) override {
    if (ad_->status != Status::Destroyed) network_.Load(ad_, request);
  }
  bool IsLoaded() const override { return ad_->status == Status::Loaded; }
  // May come before the load is finished: visible is remembered and DrawBanner starts drawing once
  // the status is Loaded. Calling it again takes a higher number and puts this banner ahead of
  // others: with A at 1 and B at 2, a second Show of A gives it 3.
  void Show() override {
    if (ad_->status == Status::Destroyed) return;
    ad_->visible = true;
    ad_->shownOrder = network_.NextShownOrder();
  }
  void Hide() override { ad_->visible = false; }
  // Repeating it changes nothing, which lets the destructor call it after the game already has.
  void Destroy() override {
    ad_->status = Status::Destroyed;
    ad_->visible = false;
    ad_->Forget();
  }

 private:
  HouseAdNetwork& network_;
  std::shared_ptr<HouseAd> ad_;
};

class HouseInterstitial : public InterstitialAd {
 public:
  HouseInterstitial(HouseAdNetwork& network, std::shared_ptr<HouseAd> ad)
      : network_(network), ad_(std::move(ad)) {
    ad_->onLoaded = &OnAdLoaded;
    ad_->onFailed = &OnAdFailedToLoad;
    ad_->onClosed = &OnAdClosed;
  }
  ~HouseInterstitial() override { Destroy(); }
  void LoadAd(const AdRequest& request) override {
    if (ad_->status != Status::Destroyed) network_.Load(ad_, request);
  }
  bool IsLoaded() const override { return ad_->status == Status::Loaded; }
  void Show() override {
    if (ad_->status != Status::Destroyed) network_.ShowFullScreen(ad_);
  }
  // When this interstitial is on screen, the next Step sees the Destroyed status and drops the
  // show; no closed event follows.
  void Destroy() override {
    ad_->status = Status::Destroyed;
    ad_->Forget();
  }

 private:
  HouseAdNetwork& network_;
  std::shared_ptr<HouseAd> ad_;
};

// The network makes one of these and keeps it for its own lifetime. There is no Destroy here, so
// the advert can be loaded again and again, each time with the unit id passed to LoadAd.
class HouseRewarded : public RewardedVideoAd {
 public:
  HouseRewarded(HouseAdNetwork& network, std::shared_ptr<HouseAd> ad)
      : network_(network), ad_(std::move(ad)) {
    ad_->onLoaded = &OnAdLoaded;
    ad_->onFailed = &OnAdFailedToLoad;
    ad_->onClosed = &OnAdClosed;
    ad_->onRewarded = &OnAdRewarded;
  }
  ~HouseRewarded() override { ad_->Forget(); }
  void LoadAd(const AdRequest& request, const std::string& unitId) override {
    // Must be set before Load, which reads the unit for the request and fails the load when it is
    // empty.
    ad_->unit = unitId;
    network_.Load(ad_, request);
  }
  bool IsLoaded() const override { return ad_->status == Status::Loaded; }
  void Show() override { network_.ShowFullScreen(ad_); }

 private:
  HouseAdNetwork& network_;
  std::shared_ptr<HouseAd> ad_;
};

// Raises an event of ad in the next main-thread phase, unless the network is gone, the ad is
// freed, or (for generation) a newer load has begun since.
void RaiseLater(Engine& engine, const std::shared_ptr<bool>& alive,
                const std::shared_ptr<HouseAd>& ad, std::optional<std::uint64_t> generation,
                std::function<void(HouseAd&)> raise) {
  engine.MainThread().Post(
      [alive, weak = std::weak_ptr<HouseAd>(ad), generation, raise = std::move(raise)] {
        // The flag is shared, so it can still be read after the network has been destroyed.
        if (!*alive) return;
        auto live = weak.lock();
        if (!live || live->status == Status::Destroyed) return;
        // Loaded and failed events pass a generation, as they describe one load. Closed and
        // rewarded events pass none: a video reloaded while it plays has a higher generation by
        // then, and its reward would be lost.
        if (generation && live->generation != *generation) return;
        raise(*live);
      });
}

UiRect& AddRect(SceneObject& object, UiVec2 anchorMin, UiVec2 anchorMax, UiVec2 pivot,
                UiVec2 position, UiVec2 size) {
  UiRect& rect = *object.AddComponent<UiRect>();
  rect.anchorMin = anchorMin;
  rect.anchorMax = anchorMax;
  rect.pivot = pivot;
  rect.anchoredPosition = position;
  rect.sizeDelta = size;
  return rect;
}

UiText& AddText(SceneObject& object, float size, TextAlignment alignment) {
  UiText& text = *object.AddComponent<UiText>();
  text.fontSize = size;
  text.alignment = alignment;
  text.fontStyle = FontStyle::Bold;
  // Text takes no presses, so the "X" leaves them to the close button it sits on.
  text.raycastTarget = false;
  return text;
}

// The largest picture side decoded: a few kilobytes of PNG can claim gigabytes of pixels.
constexpr std::uint32_t kMaxPictureSide = 4096;

// Whether a PNG's header claims a size the network decodes (a body too short or not a PNG is
// left to the decoder's own checks).
bool PictureSizeFits(const std::string& png) {
  // A PNG starts with an 8-byte signature and the 8-byte length and type of its header chunk; the
  // width follows at byte 16 and the height at 20, so both are readable from 24 bytes on.
  if (png.size() < 24) return true;
  const auto read = [&png](std::size_t at) {
    std::uint32_t value = 0;
    // PNG integers have their high byte first: 00 00 01 40 is read as 320.
    for (std::size_t i = 0; i < 4; ++i)
      value = (value << 8) | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return read(16) <= kMaxPictureSide && read(20) <= kMaxPictureSide;
}

// The drawing code calls this every frame, so SetActive runs on a real change only; a null object
// is passed over.
void SetActiveIfChanged(SceneObject* object, bool active) {
  if (object && object->ActiveSelf() != active) object->SetActive(active);
}

}  // namespace

// The full-screen advert on screen: a copy of what it shows, so that a new load of the same
// advert (the rewarded video reloads while it plays) leaves it alone.
struct HouseAdNetwork::FullScreen {
  AdFormat format = AdFormat::Interstitial;
  // Weak, so that a show does not keep its advert alive: once the handle is freed, Step ends the
  // show.
  std::weak_ptr<HouseAd> ad;
  AdCreative creative;
  std::vector<std::shared_ptr<const Image>> images;
  std::vector<std::shared_ptr<const Image>> frames;
  double start = 0;  // real time it began
  // Makes the reward a single payment, since Step finds the video past its end on every later
  // frame while the end card stays up.
  bool rewardPaid = false;
};

// The overlay's objects.
struct HouseAdNetwork::Overlay {
  // Scene objects can be destroyed apart from this struct, so they are held by Ref and tested
  // before the drawing uses them.
  Ref<SceneObject> root;
  Ref<AdOverlay> fields;
  Ref<SceneObject> banner;
  Ref<UiRect> bannerRect;
  Ref<SceneObject> bannerPicture;
  Ref<UiRect> bannerPictureRect;
  Ref<UiImage> bannerPictureImage;
  Ref<SceneObject> full;
  Ref<UiImage> fullPicture;
  Ref<UiText> label;
  Ref<UiText> countdown;
  Ref<SceneObject> close;
};

HouseAdNetwork::HouseAdNetwork(Engine& engine)
    : engine_(engine), alive_(std::make_shared<bool>(true)) {
  // Kept outside ads_, which lists banners and interstitials; Step reads its status separately.
  rewardedAd_ = std::make_shared<HouseAd>();
  rewardedAd_->format = AdFormat::Rewarded;
  rewarded_ = std::make_unique<HouseRewarded>(*this, rewardedAd_);
}

HouseAdNetwork::~HouseAdNetwork() {
  *alive_ = false;
}

HouseAdNetwork& HouseAdNetwork::Of(Engine& engine) {
  return engine.GetOrAddSystem<HouseAdNetwork>();
}

// Every show is timed from this one clock: the start, the close delay, the countdown and the
// reward.
double HouseAdNetwork::Now() const {
  return engine_.GetTime().realtimeSinceStartup;
}

void HouseAdNetwork::Initialize(std::function<void()> done) {
  EnsureOverlay();
  // An empty function must not be posted, as calling it would throw. No server is contacted here,
  // so done has no result to wait for.
  if (!done) return;
  engine_.MainThread().Post([alive = alive_, done = std::move(done)] {
    if (*alive) done();
  });
}

std::unique_ptr<BannerView> HouseAdNetwork::MakeBanner(const std::string& unitId, AdSize,
                                                       AdPosition position) {
  EnsureOverlay();
  auto ad = std::make_shared<HouseAd>();
  ad->format = AdFormat::Banner;
  ad->unit = unitId;
  ad->position = position;
  // Freed handles leave expired entries behind, and they are swept out whenever a new advert is
  // made. MakeInterstitial does the same.
  std::erase_if(ads_, [](const std::weak_ptr<HouseAd>& weak) { return weak.expired(); });
  ads_.push_back(ad);
  return std::make_unique<HouseBanner>(*this, ad);
}

std::unique_ptr<InterstitialAd> HouseAdNetwork::MakeInterstitial(const std::string& unitId) {
  EnsureOverlay();
  auto ad = std::make_shared<HouseAd>();
  ad->format = AdFormat::Interstitial;
  ad->unit = unitId;
  std::erase_if(ads_, [](const std::weak_ptr<HouseAd>& weak) { return weak.expired(); });
  ads_.push_back(ad);
  return std::make_unique<HouseInterstitial>(*this, ad);
}

RewardedVideoAd& HouseAdNetwork::Rewarded() {
  EnsureOverlay();
  return *rewarded_;
}

// ---- Loading ----

void HouseAdNetwork::Load(const std::shared_ptr<HouseAd>& ad, const AdRequest& request) {
  // Can be called in any state, even during an earlier load or a show. The old creative and
  // pictures are dropped at once, so a banner on screen disappears until the new load is complete;
  // a running full-screen show keeps its own copies.
  ++ad->generation;
  ad->status = Status::Loading;
  ad->creative = {};
  ad->images.clear();
  ad->frames.clear();
  ad->picturesPending = 0;
  const ServiceSettings* settings = engine_.GetServices().settings;
  ad->server = settings ? TrimBaseUrl(settings->adServerUrl) : std::string();
  // Failures found before sending still go through Fail, so the game hears of them by the same
  // later event as a network failure. They add to failures but not to requests.
  if (ad->server.empty()) {
    Fail(ad, "no advert server in this run");
    return;
  }
  if (ad->unit.empty()) {
    Fail(ad, "no unit id");
    return;
  }
  HttpRequest http;
  http.url = AdRequestUrl(ad->server, ad->format, ad->unit, request);
  http.timeoutSeconds = options_.requestTimeoutSeconds;
  ++stats_.requests;
  // Copied now, because ad->generation may have grown by the time the answer arrives.
  const std::uint64_t generation = ad->generation;
  engine_.GetServices().http->Send(http, [this, alive = alive_, weak = std::weak_ptr<HouseAd>(ad),
                                          generation](const HttpResponse& response) {
    if (!*alive) return;
    auto live = weak.lock();
    if (!live || live->generation != generation || live->status != Status::Loading) return;
    // Status 0 stands for a request without a server answer, so the client's error text is
    // reported in place of a status number.
    if (!response.Ok()) {
      Fail(live, response.status == 0
                     ? response.error
                     : "the advert server answered " + std::to_string(response.status));
      return;
    }
    OnAnswer(live, generation, response.body);
  });
}

void HouseAdNetwork::OnAnswer(const std::shared_ptr<HouseAd>& ad, std::uint64_t generation,
                              const std::string& body) {
  AdAnswer answer;
  std::string error;
  if (!ParseAdAnswer(body, ad->format, answer, error)) {
    Fail(ad, error);
    return;
  }
  // A valid answer without an advert is a failed load to the game as well. An empty reason gives
  // "no fill (no reason given)".
  if (!answer.fill) {
    Fail(ad, "no fill (" +
                 (answer.reason.empty() ? std::string("no reason given") : answer.reason) + ")");
    return;
  }
  // The creative must be in place before FetchPictures, which reads paths from it and sizes the
  // picture lists by it.
  ad->creative = std::move(answer.creative);
  FetchPictures(ad, generation);
}

// Fills the advert's picture lists from pictures still in use elsewhere and downloads the rest.
// The lists get their full size first, so that each answer can write to its own index in whatever
// order the answers arrive.
void HouseAdNetwork::FetchPictures(const std::shared_ptr<HouseAd>& ad, std::uint64_t generation) {
  const AdCreative& creative = ad->creative;
  ad->images.assign(creative.images.size(), nullptr);
  ad->frames.assign(creative.frames.size(), nullptr);
  // Which pictures this format shows: every banner size (the position picks one), the
  // interstitial's first picture, the video's frames and its end card.
  struct Slot {
    bool frame;
    std::size_t index;
  };
  // Grouped by URL so that a repeated picture is fetched once. Three frames, two of them with the
  // same path, and a separate end card make four slots but three URLs.
  std::map<std::string, std::vector<Slot>> wanted;
  // The formats other than banners read images[0] without a size test, relying on ParseAdAnswer to
  // refuse a fill that lacks its picture.
  const std::size_t imageCount = ad->format == AdFormat::Banner ? creative.images.size() : 1;
  for (std::size_t i = 0; i < imageCount; ++i)
    wanted[ServerPathUrl(ad->server, creative.images[i].path)].push_back({false, i});
  for (std::size_t i = 0; i < creative.frames.size(); ++i)
    wanted[ServerPathUrl(ad->server, creative.frames[i].picture.path)].push_back({true, i});

  std::vector<std::pair<std::string, std::vector<Slot>>> fetches;
  for (auto& [url, slots] : wanted) {
    // A URL not met before gets an empty entry here, and lock() gives null for it just as for a
    // picture since freed; both are fetched. A picture held by another advert is shared.
    auto cached = pictures_[url].lock();
    if (!cached) {
      fetches.emplace_back(url, std::move(slots));
      continue;
    }
    for (const Slot& slot : slots)
      (slot.frame ? ad->frames : ad->images)[slot.index] = cached;
  }
  // Set in full before the first Send. Counting up inside the sending loop could reach 0 too early
  // if an answer came before the next request was sent.
  ad->picturesPending = static_cast<int>(fetches.size());
  // With every picture at hand the load completes inside this call, though its event still waits
  // for the main-thread phase.
  if (fetches.empty()) {
    Loaded(ad);
    return;
  }
  // Each callback gets copies of its URL and slots, as fetches is gone once this method returns.
  for (auto& [url, slots] : fetches) {
    HttpRequest http;
    http.url = url;
    http.timeoutSeconds = options_.requestTimeoutSeconds;
    engine_.GetServices().http->Send(http, [this, alive = alive_, weak = std::weak_ptr<HouseAd>(ad),
                                            generation, url = url,
                                            slots = slots](const HttpResponse& response) {
      if (!*alive) return;
      auto live = weak.lock();
      // The status test matters beside the generation: Fail leaves the generation as it is, so
      // without this test a second bad picture would report the same load as failed again.
      if (!live || live->generation != generation || live->status != Status::Loading) return;
      if (!response.Ok()) {
        Fail(live,
             "picture " + UrlForLog(url) + ": " +
                 (response.status == 0 ? response.error
                                       : "the server answered " + std::to_string(response.status)));
        return;
      }
      // Checked on the raw header, before the decoder makes room for the pixels.
      if (!PictureSizeFits(response.body)) {
        Fail(live, "picture " + UrlForLog(url) + ": larger than 4096 x 4096 pixels");
        return;
      }
      auto image = std::make_shared<Image>();
      std::string error;
      const std::vector<unsigned char> bytes(response.body.begin(), response.body.end());
      if (!ReadPngBytes(UrlForLog(url), bytes, *image, error)) {
        Fail(live, error);
        return;
      }
      // Numbered before the picture is shared as const, so nobody can see it without its own
      // version.
      image->version = pictureVersions.fetch_add(1);
      std::shared_ptr<const Image> picture = std::move(image);
      // The map holds the picture weakly; the slots filled next are what keep it alive after this
      // callback.
      pictures_[url] = picture;
      for (const Slot& slot : slots)
        (slot.frame ? live->frames : live->images)[slot.index] = picture;
      // Answers may arrive in any order, and whichever brings the count to 0 completes the load.
      if (--live->picturesPending == 0) Loaded(live);
    });
  }
}

void HouseAdNetwork::Loaded(const std::shared_ptr<HouseAd>& ad) {
  // Changes at once, so IsLoaded can be true slightly before the loaded event reaches the game.
  ad->status = Status::Loaded;
  ++stats_.loads;
  LogFormat("ads: {} {} loaded ({})", AdFormatName(ad->format), ad->unit, ad->creative.id);
  RaiseLater(engine_, alive_, ad, ad->generation, [](HouseAd& live) {
    if (live.onLoaded) live.onLoaded->Raise();
  });
}

void HouseAdNetwork::Fail(const std::shared_ptr<HouseAd>& ad, const std::string& why) {
  ad->status = Status::Failed;
  ad->picturesPending = 0;
  ++stats_.failures;
  // Stays until the next failure; a later successful load does not clear it.
  lastFailure_ = why;
  LogFormat("ads: {} {} did not load: {}", AdFormatName(ad->format), ad->unit, why);
  RaiseLater(engine_, alive_, ad, ad->generation, [why](HouseAd& live) {
    if (live.onFailed) live.onFailed->Raise(why);
  });
}

// ---- Showing ----

void HouseAdNetwork::ShowFullScreen(const std::shared_ptr<HouseAd>& ad) {
  const char* format = AdFormatName(ad->format);
  if (ad->status != Status::Loaded) {
    LogFormat("ads: {} shown before it loaded: nothing shows", format);
    return;
  }
  if (fullScreen_) {
    LogFormat("ads: {} shown while another advert is on screen: it stays loaded", format);
    return;
  }
  EnsureOverlay();
  fullScreen_ = std::make_unique<FullScreen>();
  fullScreen_->format = ad->format;
  fullScreen_->ad = ad;
  // The picture lists copied below hold shared pointers, so pixels are not duplicated and the
  // pictures outlive a reload that clears the advert's own lists.
  fullScreen_->creative = ad->creative;
  fullScreen_->images = ad->images;
  fullScreen_->frames = ad->frames;
  fullScreen_->start = Now();
  // An advert shows once: the interstitial is done with, the video may load the next one.
  ad->status = ad->format == AdFormat::Interstitial ? Status::Showing : Status::Shown;
  ++stats_.shows;
  LogFormat("ads: showing {} ({})", format, fullScreen_->creative.id);
}

bool HouseAdNetwork::CloseShown() const {
  if (!fullScreen_) return false;
  // A rewarded video can be closed from its first moment, at the price of the reward. With the
  // default delay of 2 seconds an interstitial refuses at 1.9 and allows at 2.0.
  return fullScreen_->format == AdFormat::Rewarded ||
         Now() - fullScreen_->start >= options_.interstitialCloseDelaySeconds;
}

bool HouseAdNetwork::PressClose() {
  // Asks again here, because PressClose can also be called without the button and must respect the
  // same delay.
  if (!CloseShown()) return false;
  CloseFullScreen();
  return true;
}

double HouseAdNetwork::SecondsLeft() const {
  if (!fullScreen_ || fullScreen_->format != AdFormat::Rewarded) return 0;
  // A 15-second video gives 8.5 after 6.5 seconds. Past its end the difference turns negative and
  // is held at 0 while the end card is up.
  return std::max(0.0, fullScreen_->creative.durationSeconds - (Now() - fullScreen_->start));
}

void HouseAdNetwork::CloseFullScreen() {
  // Taking the show out first means FullScreenShowing is false from here on, and a second call
  // finds nothing and returns without counting another close.
  std::unique_ptr<FullScreen> show = std::move(fullScreen_);
  if (!show) return;
  ++stats_.closes;
  auto ad = show->ad.lock();
  LogFormat(
      "ads: {} closed{}", AdFormatName(show->format),
      show->format == AdFormat::Rewarded && !show->rewardPaid ? " before its end: no reward" : "");
  if (!ad) return;
  // Any status but Showing is left alone: it may belong to a load begun during the show, which
  // closing must not overwrite.
  if (ad->status == Status::Showing) ad->status = Status::Shown;
  RaiseLater(engine_, alive_, ad, std::nullopt, [](HouseAd& live) {
    if (live.onClosed) live.onClosed->Raise();
  });
}

void HouseAdNetwork::OnInput(Input& input) {
  if (fullScreen_) input.ClaimTaps();
}

// The order matters: the show's timing comes first, so that the drawing and then the watched
// fields reflect a show that ended in this same frame.
void HouseAdNetwork::Step() {
  // Rebuilds the overlay if it was lost; the code below uses overlay_ without a null test.
  EnsureOverlay();
  if (fullScreen_) {
    // This reference dies with fullScreen_, so nothing may use it after the reset or
    // CloseFullScreen; each branch below ends with that call.
    FullScreen& show = *fullScreen_;
    auto ad = show.ad.lock();
    const double elapsed = Now() - show.start;
    if (!ad || ad->status == Status::Destroyed) {
      fullScreen_.reset();  // destroyed while on screen: gone without an event
    } else if (show.format == AdFormat::Interstitial) {
      // Without autoplay an interstitial has no end of its own and stays until its close control
      // is pressed.
      if (options_.autoplay && elapsed >= options_.interstitialSeconds) CloseFullScreen();
    } else if (!show.rewardPaid && elapsed >= show.creative.durationSeconds) {
      // Set before anything else, so later frames skip this branch and CloseFullScreen below logs
      // the video as completed.
      show.rewardPaid = true;
      ++stats_.rewards;
      // Copied into the event, as the show may be closed before the event is raised.
      const AdReward reward = show.creative.reward.value_or(AdReward{});
      LogFormat("ads: rewarded video watched to its end: {} {}", reward.amount, reward.type);
      RaiseLater(engine_, alive_, ad, std::nullopt, [reward](HouseAd& live) {
        if (live.onRewarded) live.onRewarded->Raise(reward);
      });
      // The reward event is posted above, ahead of the closed event that this call posts.
      if (options_.autoplay) CloseFullScreen();
    }
  }
  DrawBanner();
  DrawFullScreen();
  if (AdOverlay* fields = overlay_->fields.Get()) {
    fields->bannerShown = overlay_->banner && overlay_->banner->ActiveSelf();
    // Both flags are worked out afresh each frame, so an advert that was shown, freed or reloaded
    // does not leave an old true behind.
    fields->bannerLoaded = false;
    fields->interstitialLoaded = false;
    for (const auto& weak : ads_) {
      auto ad = weak.lock();
      if (!ad || ad->status == Status::Destroyed) continue;
      // Overwritten by each banner in turn, so the one made last decides, whereas a single loaded
      // interstitial is enough for its field.
      if (ad->format == AdFormat::Banner) fields->bannerLoaded = ad->status == Status::Loaded;
      if (ad->format == AdFormat::Interstitial && ad->status == Status::Loaded)
        fields->interstitialLoaded = true;
    }
    fields->rewardedLoaded = rewardedAd_->status == Status::Loaded;
    fields->showing = fullScreen_ ? AdFormatName(fullScreen_->format) : "";
    fields->secondsLeft = static_cast<float>(SecondsLeft());
    fields->closeShown = CloseShown();
    fields->requests = stats_.requests;
    fields->failures = stats_.failures;
    fields->rewards = stats_.rewards;
    fields->lastFailure = lastFailure_;
  }
}

// ---- The overlay ----

SceneObject* HouseAdNetwork::OverlayObject() const {
  return overlay_ ? overlay_->root.Get() : nullptr;
}

void HouseAdNetwork::EnsureOverlay() {
  // Returns at once while the overlay stands, so callers can ask for it freely. A root that is
  // gone or on its way out gets a whole new overlay, with no references to old objects.
  if (overlay_ && overlay_->root && !overlay_->root->IsBeingDestroyed()) return;
  overlay_ = std::make_unique<Overlay>();
  Overlay& o = *overlay_;
  SceneObject& root = engine_.CreateObject("AdOverlay");
  // Keeps the overlay when the game loads another scene, so adverts can stay up across the change.
  engine_.KeepOnLoad(root);
  o.root = &root;
  root.AddComponent<UiCanvas>()->sortOrder = kOverlaySortOrder;
  // This component's Update drives Step; without it no show would be timed and nothing drawn.
  o.fields = root.AddComponent<AdOverlay>();

  // The banner: a strip of the window's width; its picture inside, at the strip's side.
  SceneObject& banner = engine_.CreateObject("AdBanner", &root.GetTransform());
  o.banner = &banner;
  // A starting shape only: DrawBanner sets the anchors, pivot and height again for each banner it
  // draws.
  o.bannerRect = &AddRect(banner, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 100});
  banner.AddComponent<UiImage>()->color = Color{0.06f, 0.07f, 0.09f, 1};
  SceneObject& picture = engine_.CreateObject("Picture", &banner.GetTransform());
  o.bannerPicture = &picture;
  o.bannerPictureRect = &AddRect(picture, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  o.bannerPictureImage = picture.AddComponent<UiImage>();
  // The picture lets presses through to the strip behind it.
  o.bannerPictureImage->raycastTarget = false;
  banner.SetActive(false);

  // The full-screen advert: a backdrop that takes every press, the picture fitted in it, the
  // label, the countdown and the close control.
  SceneObject& full = engine_.CreateObject("AdFullScreen", &root.GetTransform());
  o.full = &full;
  AddRect(full, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  full.AddComponent<UiImage>()->color = Color{0, 0, 0, 1};
  SceneObject& fullPicture = engine_.CreateObject("Picture", &full.GetTransform());
  AddRect(fullPicture, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  o.fullPicture = fullPicture.AddComponent<UiImage>();
  o.fullPicture->preserveAspect = true;
  o.fullPicture->raycastTarget = false;
  SceneObject& label = engine_.CreateObject("Label", &full.GetTransform());
  AddRect(label, {0, 1}, {0, 1}, {0, 1}, {30, -30}, {400, 60});
  o.label = &AddText(label, 40, TextAlignment::UpperLeft);
  SceneObject& countdown = engine_.CreateObject("Countdown", &full.GetTransform());
  AddRect(countdown, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 150}, {700, 70});
  o.countdown = &AddText(countdown, 48, TextAlignment::LowerCenter);
  SceneObject& close = engine_.CreateObject("Close", &full.GetTransform());
  o.close = &close;
  AddRect(close, {1, 1}, {1, 1}, {1, 1}, {-24, -24}, {120, 120});
  close.AddComponent<UiImage>()->color = Color{0.1f, 0.1f, 0.1f, 0.85f};
  // The button can exist after the network is gone, so the press checks the shared flag before
  // using this.
  close.AddComponent<UiButton>()->AddOnPress([this, alive = alive_] {
    if (*alive) PressClose();
  });
  SceneObject& cross = engine_.CreateObject("X", &close.GetTransform());
  AddText(cross, 64, TextAlignment::MiddleCenter).text = "X";
  full.SetActive(false);
}

void HouseAdNetwork::DrawBanner() {
  std::shared_ptr<HouseAd> shown;
  for (const auto& weak : ads_) {
    auto ad = weak.lock();
    if (!ad || ad->format != AdFormat::Banner || !ad->visible || ad->status != Status::Loaded)
      continue;
    // Only loaded banners compete. If A was shown first and B later, A stays on screen until B has
    // loaded, and then B replaces it.
    if (!shown || ad->shownOrder > shown->shownOrder) shown = ad;
  }
  Overlay& o = *overlay_;
  SetActiveIfChanged(o.banner.Get(), shown != nullptr);
  if (!shown || !o.bannerRect || !o.bannerPictureRect || !o.bannerPictureImage) return;

  // Window pixels to the canvas's reference pixels.
  UiSystem& ui = UiSystem::Of(engine_);
  const float width = static_cast<float>(ui.ScreenWidth());
  const float height = static_cast<float>(ui.ScreenHeight());
  const float scale = CanvasScale(width, height, 1080, 1920, 0.5f);
  // The strip keeps the leaderboard's shape unless that makes it too tall. Before scaling, a 1080
  // x 1920 window gives min(133.5, 230.4) = 133.5 pixels, while 1920 x 1080 gives min(237.4,
  // 129.6) = 129.6.
  const float strip = std::min(width / kBannerAspect, height * kBannerMaxHeightShare) / scale;

  const AdPosition position = shown->position;
  const bool top = position == AdPosition::Top || position == AdPosition::TopLeft ||
                   position == AdPosition::TopRight;
  const bool bottom = position == AdPosition::Bottom || position == AdPosition::BottomLeft ||
                      position == AdPosition::BottomRight;
  // Used as both anchor and pivot, which sets the strip's own edge against the window's edge; 0.5
  // centres it.
  const float y = top ? 1.0f : bottom ? 0.0f : 0.5f;
  UiRect& rect = *o.bannerRect;
  rect.anchorMin = {0, y};
  rect.anchorMax = {1, y};
  rect.pivot = {0.5f, y};
  rect.sizeDelta = {0, strip};

  // The strip's picture: the widest size at the top, bottom and centre, the narrowest in a
  // corner, at the strip's height and at most its width.
  const bool corner = !(position == AdPosition::Top || position == AdPosition::Bottom ||
                        position == AdPosition::Center);
  std::size_t pick = 0;
  float pickAspect = 0;
  for (std::size_t i = 0; i < shown->images.size(); ++i) {
    if (!shown->images[i]) continue;
    const AdPicture& p = shown->creative.images[i];
    const float aspect = static_cast<float>(p.width) / static_cast<float>(p.height);
    // A pickAspect of 0 means nothing is picked yet. Of 320 x 50 (6.4) and 728 x 90 (about 8.09),
    // a corner takes the first and the other positions the second.
    if (pickAspect == 0 || (corner ? aspect < pickAspect : aspect > pickAspect)) {
      pick = i;
      pickAspect = aspect;
    }
  }
  const float x = position == AdPosition::TopLeft || position == AdPosition::BottomLeft     ? 0.0f
                  : position == AdPosition::TopRight || position == AdPosition::BottomRight ? 1.0f
                                                                                            : 0.5f;
  UiRect& pictureRect = *o.bannerPictureRect;
  pictureRect.anchorMin = {x, 0.5f};
  pictureRect.anchorMax = {x, 0.5f};
  pictureRect.pivot = {x, 0.5f};
  // The width follows from the height and the chosen aspect: a strip of 100 and an aspect of 6.4
  // give 640, cut to the window's width when that is smaller.
  pictureRect.sizeDelta = {std::min(width / scale, strip * pickAspect), strip};
  // An empty picture list leaves pick at 0, which the size test turns into a null picture.
  o.bannerPictureImage->SetPicture(pick < shown->images.size() ? shown->images[pick] : nullptr);
}

void HouseAdNetwork::DrawFullScreen() {
  Overlay& o = *overlay_;
  SetActiveIfChanged(o.full.Get(), fullScreen_ != nullptr);
  if (!fullScreen_ || !o.fullPicture) return;
  const FullScreen& show = *fullScreen_;
  const double elapsed = Now() - show.start;
  // The default is the interstitial's picture or the video's end card. A video frame replaces it
  // below while the video runs, so the end card appears once the time is up.
  std::shared_ptr<const Image> picture = show.images.empty() ? nullptr : show.images.front();
  std::string countdown;
  if (show.format == AdFormat::Rewarded) {
    if (elapsed < show.creative.durationSeconds) {
      double until = 0;
      for (std::size_t i = 0; i < show.frames.size(); ++i) {
        // Holds the end time of frame i. Frames of 3, 5 and 4 seconds end at 3, 8 and 12, so 4
        // seconds in shows the second; at exactly 8 the strict comparison moves on to the third.
        until += show.creative.frames[i].seconds;
        if (elapsed < until) {
          picture = show.frames[i];
          break;
        }
      }
      // Rounded up, so a 12-second video reads "Reward in 8 s" at 4.2 seconds, and 1 is the lowest
      // number shown before the text changes.
      countdown =
          "Reward in " +
          std::to_string(static_cast<int>(std::ceil(show.creative.durationSeconds - elapsed))) +
          " s";
    } else {
      countdown = "Reward earned";
    }
  }
  o.fullPicture->SetPicture(picture);
  // A creative without a label is still marked as an advert, with "Ad".
  if (o.label) o.label->SetText(show.creative.label.empty() ? "Ad" : show.creative.label);
  // An interstitial sets an empty text here, which clears what an earlier video left behind.
  if (o.countdown) o.countdown->SetText(countdown);
  SetActiveIfChanged(o.close.Get(), CloseShown());
}

void AdOverlay::Update() {
  // Looks the network up without creating it, unlike HouseAdNetwork::Of, so an overlay left
  // without its network does nothing.
  if (auto* network = GetEngine().GetSystem<HouseAdNetwork>()) network->Step();
}

void RegisterAdNetworkKinds() {
  // Watched traces find the fields by these strings, so renaming one here breaks the traces that
  // use it, even if the member keeps its name.
  RegisterKind<AdOverlay>("AdOverlay")
      .Field("bannerLoaded", &AdOverlay::bannerLoaded)
      .Field("bannerShown", &AdOverlay::bannerShown)
      .Field("interstitialLoaded", &AdOverlay::interstitialLoaded)
      .Field("rewardedLoaded", &AdOverlay::rewardedLoaded)
      .Field("showing", &AdOverlay::showing)
      .Field("secondsLeft", &AdOverlay::secondsLeft)
      .Field("closeShown", &AdOverlay::closeShown)
      .Field("requests", &AdOverlay::requests)
      .Field("failures", &AdOverlay::failures)
      .Field("rewards", &AdOverlay::rewards)
      .Field("lastFailure", &AdOverlay::lastFailure);
}

}  // namespace lapdash
