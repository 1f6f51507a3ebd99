/*
 * Gathers the menu's separate kind registrations behind a single call.
 */
#include "menu/menu_register.h"

#include "menu/date_manager.h"
#include "menu/menu_script.h"

namespace lapdash {

void RegisterMenuKinds() {
  RegisterMenuScriptKinds();
  RegisterDateManagerKind();
}

}  // namespace lapdash
