#include "app/startup.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "app/embedded_backend.h"
#include "app/game_audio.h"
#include "app/kinds.h"
#include "platform/account/account_sign_in.h"
#include "platform/adnet/house_ad_network.h"
#include "platform/browser/desktop_browser.h"
#include "platform/cloudauth/http_cloud_auth.h"
#include "platform/clouddb/http_cloud_database.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/net/curl_http_client.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/gl/render_host.h"
#include "platform/scene/scene_list_file.h"
#include "platform/scene/scene_loader.h"
#include "platform/services/services.h"
#include "platform/ui/ui_system.h"

namespace lapdash {

namespace {

bool IsIndex(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// What a path names when it is not a readable file, in the words of an error line.
std::string WhatIsThere(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) return "it is a folder, not a scene file";
  if (std::filesystem::exists(status)) return "it is not a regular file";
  return "no such file";
}

std::optional<std::string> LoadChosenScene(Engine& engine, const SceneChoice& choice) {
  if (choice.listIndex >= 0) {
    if (!engine.LoadSceneNow(choice.listIndex)) {
      return choice.file + ": the scene did not load (see the log)";
    }
    return std::nullopt;
  }
  return LoadSceneFile(engine, choice.file);
}

}  // namespace

bool ChooseScene(const std::string& scene, const std::string& sceneListFile, SceneList& list,
                 SceneChoice& choice, std::string& error) {
  const std::string listPath = sceneListFile.empty() ? DefaultSceneListPath() : sceneListFile;
  std::error_code ec;
  if (std::filesystem::is_regular_file(scene, ec)) {
    choice.file = scene;
    // The list is only needed for loads the scene asks for later; without it those fail and log.
    (void)ReadSceneListFile(listPath, list);
    return true;
  }
  const bool looksLikeFile = scene.find('/') != std::string::npos ||
                             (scene.size() > 5 && scene.substr(scene.size() - 5) == ".json") ||
                             std::filesystem::exists(scene, ec);
  if (looksLikeFile) {
    error = scene + ": cannot read the file (" + WhatIsThere(scene) + ")";
    return false;
  }
  if (auto problem = ReadSceneListFile(listPath, list)) {
    error = *problem;
    return false;
  }
  std::optional<int> index;
  if (IsIndex(scene)) {
    index = std::stoi(scene);
    if (*index >= static_cast<int>(list.scenes.size())) {
      error = "scene index " + scene + " is out of range: " + listPath + " has " +
              std::to_string(list.scenes.size()) + " scenes";
      return false;
    }
  } else {
    index = list.IndexOf(scene);
  }
  if (!index) {
    std::string names;
    for (const SceneEntry& entry : list.scenes)
      names += (names.empty() ? "" : ", ") + entry.name;
    error = "no scene file or scene of the list is named '" + scene + "' (" + listPath +
            " has: " + names + ")";
    return false;
  }
  choice.listIndex = *index;
  choice.file = list.scenes[static_cast<std::size_t>(*index)].file;
  return true;
}

// A file of the run's own in the temporary folder, removed when the run ends.
struct GameRun::TemporaryFile {
  std::string path;
  explicit TemporaryFile(const std::string& stem) {
    static std::atomic<int> counter{0};
    path = (std::filesystem::temp_directory_path() /
            (stem + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".json"))
               .string();
  }
  ~TemporaryFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

// The implementations behind the engine's Services: the null ones offline; online, the curl
// client and the backend's address, with the embedded server when this run started it.
// Windowed play opens the player's browser, and online play signs in with the account library
// (sim and shot keep the null sign-in, so they never touch the player's stored sign-in).
// Online, the adverts come from the house network, which lives in the engine (it draws with
// the engine's objects); the authentication service and the database share one curl worker
// whose answers end their tasks there.
struct GameRun::OwnedServices {
  ServiceSettings settings;
  std::unique_ptr<EmbeddedBackend> embedded;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<GameBackend> backend;
  std::unique_ptr<Browser> browser = std::make_unique<NullBrowser>();
  std::unique_ptr<SignIn> signIn = std::make_unique<NullSignIn>();
  NullAdNetwork nullAds;
  AdNetwork* ads = &nullAds;
  std::unique_ptr<CurlTaskHttpClient> cloudHttp;
  std::unique_ptr<CloudAuth> auth = std::make_unique<NullCloudAuth>();
  std::unique_ptr<CloudDatabase> database = std::make_unique<NullCloudDatabase>();

  ~OwnedServices() {
    signIn.reset();     // a sign-in still running is canceled and its thread ends
    http.reset();       // cancels the requests still running: nothing reaches the server after
    cloudHttp.reset();  // the cloud calls still running end canceled
    database.reset();
    auth.reset();
    embedded.reset();  // then the server stops
  }
  Services View() {
    return Services{http.get(), backend.get(), signIn.get(),   ads,
                    &settings,  auth.get(),    database.get(), browser.get()};
  }
};

namespace {

// What the input decides about the online services, found before anything is opened.
struct ServicePlan {
  ServiceSettingValues values;  // from the settings file
  BackendChoice backend;
  std::string serverDataDir;  // for BackendMode::Embedded
};

std::optional<std::string> PlanServices(const StartupOptions& options, ServicePlan& plan) {
  std::string path = options.online.settingsFile;
  bool missingIsEmpty = false;
  if (path.empty() && options.kind == RunKind::Play) {
    path = DefaultServiceSettingsPath();
    missingIsEmpty = true;
  }
  std::string error;
  if (!path.empty() && !ReadServiceSettingsFile(path, missingIsEmpty, plan.values, error)) {
    return error;
  }
  if (options.online.backend) {
    plan.backend = *options.online.backend;
  } else if (options.kind == RunKind::Play) {
    const auto url = plan.values.find("backendUrl");
    plan.backend = url != plan.values.end()
                       ? BackendChoice{BackendMode::Remote, TrimBaseUrl(url->second)}
                       : BackendChoice{BackendMode::Embedded, {}};
  }
  if (plan.backend.mode == BackendMode::Embedded) {
    plan.serverDataDir = options.online.serverDataDir.empty() ? DefaultServerDataDir()
                                                              : options.online.serverDataDir;
  }
  return std::nullopt;
}

std::unique_ptr<GameRun::OwnedServices> MakeServices(
    const StartupOptions& options, const ServicePlan& plan,
    const std::shared_ptr<MainThreadQueue>& mainThread) {
  auto services = std::make_unique<GameRun::OwnedServices>();
  std::string url;
  if (plan.backend.mode == BackendMode::Remote) {
    url = plan.backend.url;
    LogFormat("backend: using the server at {}", UrlForLog(url));
  } else if (plan.backend.mode == BackendMode::Embedded) {
    const auto clientId = plan.values.find("oauthClientId");
    if (plan.serverDataDir.empty()) {
      LogError(
          "backend: no home folder for the embedded server's data (--server-data DIR names "
          "one); the game goes on offline");
    } else {
      services->embedded = EmbeddedBackend::Connect(
          plan.serverDataDir,
          clientId != plan.values.end() ? clientId->second : std::string(kDefaultOAuthClientId));
      if (services->embedded) url = services->embedded->Url();
    }
  }
  services->settings = ResolveServiceSettings(plan.values, url);
  if (url.empty()) {
    services->http = std::make_unique<NullHttpClient>();
    services->backend = std::make_unique<NullGameBackend>();
  } else {
    services->http = std::make_unique<CurlHttpClient>(mainThread);
    services->backend = std::make_unique<FixedGameBackend>(url);
    services->cloudHttp = std::make_unique<CurlTaskHttpClient>();
    auto auth = std::make_unique<HttpCloudAuth>(services->settings.authUrl, *services->cloudHttp);
    services->database = std::make_unique<HttpCloudDatabase>(services->settings.databaseUrl, *auth,
                                                             *services->cloudHttp);
    services->auth = std::move(auth);
  }
  if (options.kind == RunKind::Play && options.window) {
    services->browser = std::make_unique<DesktopBrowser>();
  }
  if (options.kind == RunKind::Play && !services->settings.signInProviderUrl.empty()) {
    AccountSignInOptions account;
    account.providerUrl = services->settings.signInProviderUrl;
    account.clientId = services->settings.oauthClientId;
    account.clientSecret = services->settings.oauthClientSecret;
    account.pageTimeoutSeconds = std::stod(services->settings.signInTimeoutSeconds);
    services->signIn = std::make_unique<AccountSignIn>(account, *services->browser);
  }
  return services;
}

}  // namespace

GameRun::GameRun() = default;

GameRun::~GameRun() {
  host_.reset();  // the window goes before the engine it draws
  engine_.reset();
  audio_.reset();  // after the engine, whose last calls may still play sounds
}

namespace {

// Registers the kinds, finds the scene and checks its file, reads the service settings.
std::optional<std::string> Prepare(const StartupOptions& options, SceneList& list,
                                   SceneChoice& choice, ServicePlan& plan) {
  RegisterAllKinds();
  std::string error;
  if (!ChooseScene(options.scene, options.sceneListFile, list, choice, error)) return error;
  if (auto bad = CheckSceneFile(choice.file)) return bad;
  return PlanServices(options, plan);
}

}  // namespace

std::optional<std::string> CheckStartup(const StartupOptions& options) {
  SceneList list;
  SceneChoice choice;
  ServicePlan plan;
  return Prepare(options, list, choice, plan);
}

const ServiceSettings& GameRun::Settings() const {
  return services_->settings;
}

std::unique_ptr<GameRun> GameRun::Start(const StartupOptions& options, StartupProblem& problem) {
  problem = {};
  // Everything the input decides, before anything is opened.
  SceneList list;
  SceneChoice choice;
  ServicePlan plan;
  if (auto bad = Prepare(options, list, choice, plan)) {
    problem.line = *bad;
    return nullptr;
  }

  std::unique_ptr<GameRun> run(new GameRun());
  std::string prefsPath = options.prefsFile;
  if (prefsPath.empty() && options.kind == RunKind::Play) prefsPath = PrefsStore::DefaultPath();
  if (prefsPath.empty()) {
    run->temporaryPrefs_ = std::make_unique<TemporaryFile>("lapdash_prefs");
    prefsPath = run->temporaryPrefs_->path;
  }
  run->prefs_ = std::make_unique<PrefsStore>(prefsPath);
  run->prefs_->Load();

  EngineSettings settings;
  settings.fixedFrameTime = options.fixedFrameTime;
  settings.seed = options.seed;
  run->engine_ = std::make_unique<Engine>(settings);
  Engine& engine = *run->engine_;
  // The services answer through the engine's main-thread queue; the embedded server starts
  // here, before the first scene.
  run->services_ = MakeServices(options, plan, engine.MainThreadShared());
  if (!run->services_->settings.adServerUrl.empty()) {
    HouseAdNetwork& ads = HouseAdNetwork::Of(engine);
    HouseAdOptions adOptions;
    const char* autoplay = std::getenv("LAPDASH_ADS_AUTOPLAY");
    adOptions.autoplay = options.adsAutoplay || (autoplay && std::string(autoplay) == "1");
    ads.SetOptions(adOptions);
    run->services_->ads = &ads;
  }
  engine.SetPrefs(run->prefs_.get());
  engine.SetServices(run->services_->View());
  engine.SetSceneList(list);
  InstallSceneLoader(engine);

  if (options.window) {
    WindowSettings window;
    window.width = options.width;
    window.height = options.height;
    window.fullscreen = options.fullscreen;
    run->host_ =
        RenderHost::Open(engine, window, options.offscreen, options.tapTimes, problem.line);
    if (!run->host_) {
      problem.badInput = false;
      return nullptr;
    }
    // Sound for the player's own window only: shot renders offscreen and stays silent.
    if (options.kind == RunKind::Play) run->audio_ = GameAudio::Open(engine);
  } else {
    // Headless: the null renderer, scripted input, and the UI laid out for a window this size.
    auto script = std::make_unique<ScriptedInput>(options.tapTimes);
    run->script_ = script.get();
    engine.SetInputSource(std::move(script));
    UiSystem::Of(engine).SetScreenSize(options.width, options.height);
  }

  if (auto bad = LoadChosenScene(engine, choice)) {
    problem.line = *bad;
    return nullptr;
  }
  return run;
}

}  // namespace lapdash
