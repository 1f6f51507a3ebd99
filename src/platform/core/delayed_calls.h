// Delayed calls: a component's registered operation called by name after seconds of game time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/reflect/type_info.h"

namespace lapdash {

class Component;

// The pending delayed calls of one engine, in a heap ordered by due time, then by scheduling.
class DelayedCalls {
 public:
  // Schedules op on owner at game time due; repeatSeconds > 0 makes it repeat.
  void Schedule(Component& owner, const OperationInfo& op, double due, double repeatSeconds);
  // Whether a call of this operation is pending on owner.
  bool IsPending(const Component& owner, std::string_view operation) const;
  // Whether any call is pending on owner.
  bool IsPending(const Component& owner) const;
  // Cancels owner's pending calls of this operation.
  void Cancel(const Component& owner, std::string_view operation);
  // Cancels every pending call of owner.
  void CancelAll(const Component& owner);
  // Runs the calls due at game time now, in due order; calls scheduled meanwhile wait for the
  // next frame. A call whose object is inactive when it falls due is dropped.
  void RunDue(double now);
  // The number of pending calls.
  std::size_t PendingCount() const { return live_; }

 private:
  struct Call {
    double due = 0.0;
    std::uint64_t sequence = 0;
    Component* owner = nullptr;
    const OperationInfo* op = nullptr;
    double repeatSeconds = 0.0;
    bool live = true;
  };
  static bool Later(const Call& a, const Call& b) {
    return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
  }
  void Push(const Call& call);

  std::vector<Call> heap_;
  std::uint64_t nextSequence_ = 0;
  std::size_t live_ = 0;
};

}  // namespace lapdash
