/*
 * Defines outside the per-kind template the single quit flag and name format all kinds share.
 */
#include "cloud/singleton.h"

#include <fmt/format.h>

namespace lapdash {

std::atomic<bool> Singleton<void>::quitting_{false};

std::string Singleton<void>::ObjectNameFor(const char* kindName) {
  return fmt::format("({0}){1}", "Singleton", kindName);
}

}  // namespace lapdash
