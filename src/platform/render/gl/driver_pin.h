// Keeps the GL drivers loaded until the process ends in sanitizer builds, so that LeakSanitizer
// can name the driver in the stacks of what it keeps at exit (and the suppressions of
// third-party leaks can match it) instead of showing addresses of an unloaded library.
#pragma once

namespace lapdash {

// Marks every loaded GL library (the GL and EGL dispatchers that SDL loads, Mesa's drivers) as
// never to be unloaded; does nothing outside sanitizer builds. Call once a GL context exists.
void PinGlDriversForLeakChecks();

}  // namespace lapdash
