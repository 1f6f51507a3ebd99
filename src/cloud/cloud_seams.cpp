/*
 * Passes each call on to its hook when one is set; otherwise the call does nothing or returns
 * none, except that UserId asks the authentication service.
 */
#include "cloud/cloud_seams.h"

namespace lapdash {

void CloudSeams::UpdateCoinUI(int coin) const {
  if (updateCoinUI) updateCoinUI(coin);
}

void CloudSeams::MenuPanel() const {
  if (menuPanel) menuPanel();
}

std::optional<Routine> CloudSeams::CheckDateOnline() const {
  if (!checkDateOnline) return std::nullopt;
  return checkDateOnline();
}

std::optional<std::string> CloudSeams::UserId() const {
  // A set hook has the last word: when it returns none, the service is not asked.
  if (userId) return userId();
  const CloudAuth* auth = engine_->GetServices().auth;
  if (!auth) return std::nullopt;
  if (auto user = auth->CurrentUser()) return user->userId;
  return std::nullopt;
}

}  // namespace lapdash
