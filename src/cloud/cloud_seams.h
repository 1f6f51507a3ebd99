// Where the records component (FBDatabaseManager) calls out to components that are not part of
// this folder: the menu's coin display, the sign-in component's menu panel, the daily reward's
// date check, and the signed-in user's id. One CloudSeams per engine (an engine system); each
// provider sets its hook when it is created and clears it when it goes:
//
//   MenuScript::Awake:     CloudSeams::Of(GetEngine()).updateCoinUI =
//                              [ref = Ref<MenuScript>(this)](int coin) {
//                                if (ref) ref->UpdateCoinUI(coin); };
//   FBAuthManager::OnAwake: seams.menuPanel = ... MenuPanel() on FBAuthManager::Instance;
//                           seams.userId = ... the user id of FBUSER (none while signed out);
//   DateManager::Awake:    seams.checkDateOnline = ... DateManager::GetSingleton()'s
//                              CheckDateOnline(), the routine itself (the records component
//                              starts it on its own component).
//
// Every hook is called on the main thread only. A hook left unset is skipped (the call has
// nobody to go to yet); userId unset falls back to the authentication service's current user
// (Services::auth), which is where FBAuthManager's FBUSER comes from.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/engine_system.h"
#include "platform/core/routine.h"

namespace lapdash {

class CloudSeams : public EngineSystem {
 public:
  explicit CloudSeams(Engine& engine) : engine_(&engine) {}
  // The engine's seams, made on first use.
  static CloudSeams& Of(Engine& engine) { return engine.GetOrAddSystem<CloudSeams>(); }

  // MenuScript Instance UpdateCoinUI: shows a coin total on the menu.
  std::function<void(int coin)> updateCoinUI;
  // FBAuthManager Instance MenuPanel: hides the connecting message, shows the menu and banner.
  std::function<void()> menuPanel;
  // DateManager CheckDateOnline: the daily reward's date check, as a routine to start.
  std::function<Routine()> checkDateOnline;
  // FBAuthManager Instance FBUSER's user id; none when nobody is signed in.
  std::function<std::optional<std::string>()> userId;

  // The calls the records component makes; each does nothing while its hook is unset.
  void UpdateCoinUI(int coin) const;
  void MenuPanel() const;
  // The routine to start, or none.
  std::optional<Routine> CheckDateOnline() const;
  // The signed-in user's id, or none.
  std::optional<std::string> UserId() const;

 private:
  Engine* engine_;
};

}  // namespace lapdash
