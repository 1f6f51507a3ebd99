// Registers the menu scene's kinds: MenuScript, MenuPanelSwitch and DateManager.
#pragma once

namespace lapdash {

void RegisterMenuKinds();

}  // namespace lapdash
