#include "menu/menu_register.h"

#include "menu/date_manager.h"
#include "menu/menu_script.h"
#include "menu/sound_options.h"

namespace lapdash {

void RegisterMenuKinds() {
  RegisterMenuScriptKinds();
  RegisterDateManagerKind();
  RegisterSoundOptionsKind();
}

}  // namespace lapdash
