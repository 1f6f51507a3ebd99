// Registration of the development sample components.
#pragma once

namespace lapdash {

// Registers Spinner, Blinker, Launcher and Countdown (idempotent).
void RegisterDevKinds();

}  // namespace lapdash
