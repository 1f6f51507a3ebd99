#include "platform/core/object_layer.h"

#include <atomic>

namespace lapdash {
namespace {

// One count for the whole process: engines may run on their own threads, and layers change
// rarely enough (scene loads, the odd game rule) that a change elsewhere costs one rescan.
std::atomic<std::uint64_t> changes{0};

}  // namespace

ObjectLayer& ObjectLayer::operator=(int value) {
  if (value != value_) {
    value_ = value;
    changes.fetch_add(1, std::memory_order_relaxed);
  }
  return *this;
}

std::uint64_t ObjectLayer::Changes() {
  return changes.load(std::memory_order_relaxed);
}

}  // namespace lapdash
