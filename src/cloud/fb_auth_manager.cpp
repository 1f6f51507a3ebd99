#include "cloud/fb_auth_manager.h"

#include <atomic>
#include <memory>

#include "ads/ad_manager.h"
#include "cloud/cloud_seams.h"
#include "cloud/fb_database_manager.h"
#include "cloud/task_situation.h"
#include "menu/progress.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/log/log.h"
#include "platform/ui/ui_text.h"
#include "platform/web/web_request.h"

namespace lapdash {

namespace {

// One run of the sign-in: its outcome, and the cloud user its last handler got. The handlers
// write the user first and the outcome last (release); the routine reads the user only after
// it has seen the outcome (acquire).
struct SignInRun {
  std::atomic<TaskSituation> outcome{TaskSituation::None};
  CloudUser user;

  void End(TaskSituation situation) { outcome.store(situation, std::memory_order_release); }
  TaskSituation Seen() const { return outcome.load(std::memory_order_acquire); }
};

void SetShown(const Ref<SceneObject>& object, bool shown) {
  if (SceneObject* target = object.Get()) target->SetActive(shown);
}

// The cloud sign-in's handler, on the cloud client's thread.
void OnCloudSignIn(const std::shared_ptr<SignInRun>& run, const Task<CloudUser>& task) {
  if (task.IsCanceled()) {
    LogError("IsCanceled 2");
    run->End(TaskSituation::Canceled);
  } else if (task.IsFaulted()) {
    LogError("IsFaulted 2");
    run->End(TaskSituation::Failed);
  } else {
    run->user = task.Result();
    LogFormat("Google User signed in successfully: {0} ({1}) {2}", run->user.displayName,
              run->user.userId, run->user.email);
    run->End(TaskSituation::Success);
  }
}

// The account sign-in's handler, on the sign-in library's thread: a cancel or a failure signs
// out of the account; a success goes on to the cloud sign-in with the account's ID token.
void OnAccountSignIn(const std::shared_ptr<SignInRun>& run, SignIn* signIn, CloudAuth* auth,
                     const Task<SignedInAccount>& task) {
  if (task.IsCanceled()) {
    LogError("Canceled");
    signIn->SignOut();
    run->End(TaskSituation::Canceled);
  } else if (task.IsFaulted()) {
    LogError("IsFaulted");
    signIn->SignOut();
    run->End(TaskSituation::Failed);
  } else {
    const SignedInAccount& account = task.Result();
    auth->SignInWithCredential({account.idToken, account.nonce})
        .ContinueWith([run](const Task<CloudUser>& signedIn) { OnCloudSignIn(run, signedIn); });
  }
}

}  // namespace

void FBAuthManager::OnAwake() {
  Engine& engine = GetEngine();
  CloudSeams& seams = CloudSeams::Of(engine);
  seams.menuPanel = [&engine] {
    if (FBAuthManager* manager = Instance(engine)) manager->MenuPanel();
  };
  seams.userId = [&engine]() -> std::optional<std::string> {
    FBAuthManager* manager = Instance(engine);
    if (!manager || !manager->FBUSER()) return std::nullopt;
    return manager->FBUSER()->userId;
  };
}

void FBAuthManager::OnDestroy() {
  // The hooks go with the last sign-in component (another, a later menu scene's, may still
  // answer them).
  if (!GetEngine().FindComponents<FBAuthManager>().empty()) return;
  CloudSeams& seams = CloudSeams::Of(GetEngine());
  seams.menuPanel = nullptr;
  seams.userId = nullptr;
}

void FBAuthManager::Start() {
  if (loged) {
    MenuPanel();
    return;
  }
  auth = GetEngine().GetServices().auth;
  CheckLoginType();
}

void FBAuthManager::CheckLoginType() {
  const std::string login = progress::Login(GetEngine().Prefs());
  if (login == "google") {
    Log("Google loged before");
    StartRoutine(LoginGoogleAsync());
  } else if (login.empty()) {
    Log("No loged before");
    LogInPanel();
  }
}

void FBAuthManager::HandleGoogleLogin() {
  StartRoutine(LoginGoogleAsync());
}

void FBAuthManager::HandleSignOut() {
  const Services& services = GetEngine().GetServices();
  services.signIn->SignOut();
  (void)services.auth->SignOut();
}

void FBAuthManager::LogInPanel() {
  SetShown(connectingText, false);
  SetShown(menu, false);
  SetShown(loginPanel, true);
}

void FBAuthManager::MenuPanel() {
  SetShown(connectingText, false);
  SetShown(loginPanel, false);
  AdManager::BannerGoster();
  SetShown(menu, true);
}

void FBAuthManager::ConnectingPanel() {
  SetShown(loginPanel, false);
  SetShown(menu, false);
  SetShown(connectingText, true);
}

void FBAuthManager::OnPlayerConnected() {
  Log("On Player Connected");
  loged = true;
  if (FBDatabaseManager* records = FBDatabaseManager::Instance(GetEngine())) {
    StartRoutine(records->GetCostantData());
    StartRoutine(records->CheckExistUser());
  }
}

void FBAuthManager::ShowAddressToOpen(const std::string& address) {
  UiText* label = addressToOpenText.Get();
  if (!label || address == shownAddress_) return;
  shownAddress_ = address;
  label->SetText(address);
  label->GetObject().SetActive(!address.empty());
}

Routine FBAuthManager::LoginGoogleAsync() {
  LogError("LoginGoogleAsync");
  ConnectingPanel();
  const Services& services = GetEngine().GetServices();
  {
    // Released when the check ends, or with the routine when it is stopped first (which
    // aborts the transfer).
    const auto request = WebRequest::Get(*services.http, services.settings->reachabilityUrl,
                                         reachabilityTimeoutSeconds);
    while (!request->IsDone())
      co_await WaitFrame{};
    // Any HTTP answer, whatever its status, is a network that reaches the services.
    if (request->IsNetworkError()) {
      LogError("webRequest.isNetworkError");
      SetShown(CheckConnectionPanel, true);
      LogInPanel();
      co_return;
    }
  }

  SignIn* signIn = services.signIn;
  CloudAuth* cloud = auth ? auth : services.auth;
  signIn->Configure(
      {/*requestEmail=*/true, /*requestIdToken=*/true, services.settings->oauthClientId});
  auto run = std::make_shared<SignInRun>();
  signIn->SignInAsync().ContinueWith([run, signIn, cloud](const Task<SignedInAccount>& task) {
    OnAccountSignIn(run, signIn, cloud, task);
  });
  while (run->Seen() == TaskSituation::None) {
    ShowAddressToOpen(signIn->AddressToOpen());
    co_await WaitFrame{};
  }
  ShowAddressToOpen(std::string());

  if (run->Seen() == TaskSituation::Success) {
    FBuser = run->user;
    progress::SetLogin(GetEngine().Prefs(), "google");
    OnPlayerConnected();
  } else {
    SetShown(CheckConnectionPanel, true);
    LogInPanel();
  }
}

}  // namespace lapdash
