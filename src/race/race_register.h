// Registers the race's kinds (and the runner kinds they build on) by name.
#pragma once

namespace lapdash {

void RegisterRaceKinds();

}  // namespace lapdash
