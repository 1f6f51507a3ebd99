// FBAuthManager: signs the player in once per run before the main menu shows: a reachability
// check, the account sign-in (Services::signIn, the provider's page in the browser or the
// stored sign-in), the cloud sign-in with the account's ID token (Services::auth), then the
// hand-over to the records component (FBDatabaseManager), which calls MenuPanel once the
// player's record is there. It drives four objects of the menu scene (the menu, the sign-in
// panel, the connecting message, the connection-problem panel) and remembers under "LOGIN"
// that the player signed in, so that later starts sign in without asking. A Singleton<T>
// component, reached as FBAuthManager::Instance(engine).
//
// The sign-in's two completion handlers run on the sign-in library's and the cloud client's
// threads: they log, sign out of the account, start the cloud sign-in, keep the signed-in
// user in the run's state and write the run's outcome last. The routine polls the outcome once
// per frame and does everything else on the main thread (the panels, "LOGIN", FBuser).
#pragma once

#include <optional>
#include <string>

#include "cloud/singleton.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/services/cloud_auth.h"

namespace lapdash {

class SceneObject;
class UiText;

class FBAuthManager : public Singleton<FBAuthManager> {
 public:
  static constexpr const char* kKindName = "FBAuthManager";
  // How long the reachability check may take, seconds of real time; its expiry counts as no
  // network.
  static constexpr double kReachabilityTimeoutSeconds = 10;

  // True once a sign-in succeeded in this run; never cleared (a later menu scene shows the
  // menu at once). Main thread.
  static inline bool loged = false;

  // Editor-set: the main menu, the sign-in panel (its control calls HandleGoogleLogin), the
  // connecting message, and the panel asking the player to check the connection (closed by its
  // own controls).
  Ref<SceneObject> menu;
  Ref<SceneObject> loginPanel;
  Ref<SceneObject> connectingText;
  Ref<SceneObject> CheckConnectionPanel;
  // Editor-set, optional: where the address to open by hand is shown while the sign-in waits
  // for a page no browser could be opened on (empty otherwise). The sign-in panel is hidden
  // while the sign-in runs, so it belongs on the connecting message.
  Ref<UiText> addressToOpenText;

  // The cloud authentication service (Services::auth), taken before the first frame unless
  // loged.
  CloudAuth* auth = nullptr;
  // The reachability check's time-out (kReachabilityTimeoutSeconds; tests lower it, no scene
  // field sets it).
  double reachabilityTimeoutSeconds = kReachabilityTimeoutSeconds;

  // The signed-in cloud user, or none.
  const std::optional<CloudUser>& FBUSER() const { return FBuser; }

  // The sign-in panel's control: runs the whole sign-in from the reachability check.
  void HandleGoogleLogin();
  // Signs out of the account and of the cloud service; the panels, loged, FBuser and "LOGIN"
  // stay as they are (so the next start signs in again without asking).
  void HandleSignOut();
  // Hides the connecting message and the menu, shows the sign-in panel.
  void LogInPanel();
  // Hides the connecting message and the sign-in panel, shows the banner and the menu.
  void MenuPanel();
  // After a sign-in: loged, then the records component's constants and player's record, both
  // as routines on this component (the connecting message stays until the record is there).
  void OnPlayerConnected();

  // Before the first frame: the menu at once when loged, else the stored way of signing in.
  void Start() override;
  void OnDestroy() override;

 protected:
  // Attaches the records component's hooks (menuPanel, userId).
  void OnAwake() override;

 private:
  friend void RegisterCloudKinds();

  // Hides the sign-in panel and the menu, shows the connecting message.
  void ConnectingPanel();
  // "LOGIN": "google" signs in at once, empty shows the sign-in panel, anything else nothing.
  void CheckLoginType();
  Routine LoginGoogleAsync();
  // Shows the address to open by hand (empty: none).
  void ShowAddressToOpen(const std::string& address);

  std::optional<CloudUser> FBuser;
  std::string shownAddress_;  // what addressToOpenText shows
};

}  // namespace lapdash
