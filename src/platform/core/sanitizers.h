// LAPDASH_ASAN is defined to 1 in builds with the address sanitizer (g++ and clang spell the
// test differently), for the few places that cooperate with it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define LAPDASH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LAPDASH_ASAN 1
#endif
#endif
