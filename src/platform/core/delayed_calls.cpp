/*
 * Keeps delayed operation calls in a heap and runs the due ones when RunDue is given the current
 * time. Cancelling just marks an entry dead; it leaves the heap when it reaches the front. Entries
 * hold raw pointers, so an owner's calls must be cancelled before it is freed.
 */
#include "platform/core/delayed_calls.h"

#include <algorithm>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace lapdash {

void DelayedCalls::Push(const Call& call) {
  heap_.push_back(call);
  std::push_heap(heap_.begin(), heap_.end(), Later);
  ++live_;
}

void DelayedCalls::Schedule(Component& owner, const OperationInfo& op, double due,
                            double repeatSeconds) {
  Push(Call{due, nextSequence_++, &owner, &op, repeatSeconds, true});
}

bool DelayedCalls::IsPending(const Component& owner, std::string_view operation) const {
  return std::any_of(heap_.begin(), heap_.end(), [&](const Call& c) {
    return c.live && c.owner == &owner && c.op->name == operation;
  });
}

bool DelayedCalls::IsPending(const Component& owner) const {
  return std::any_of(heap_.begin(), heap_.end(),
                     [&](const Call& c) { return c.live && c.owner == &owner; });
}

void DelayedCalls::Cancel(const Component& owner, std::string_view operation) {
  for (Call& c : heap_) {
    if (c.live && c.owner == &owner && c.op->name == operation) {
      // Erasing here would break the heap order and RunDue's iteration; live_ drops now, so
      // popping the dead entry later does not count it twice.
      c.live = false;
      --live_;
    }
  }
}

void DelayedCalls::CancelAll(const Component& owner) {
  for (Call& c : heap_) {
    if (c.live && c.owner == &owner) {
      c.live = false;
      --live_;
    }
  }
}

void DelayedCalls::RunDue(double now) {
  constexpr double kSlack = 1e-9;  // sums of frame times land a hair short of whole seconds
  // Calls scheduled during this pass get numbers from here on, so an operation that reschedules
  // itself with no delay cannot loop forever.
  const std::uint64_t limit = nextSequence_;
  while (!heap_.empty()) {
    const Call& top = heap_.front();
    if (top.due > now + kSlack || top.sequence >= limit) break;
    std::pop_heap(heap_.begin(), heap_.end(), Later);
    // Copied because Push may reallocate the heap.
    Call call = heap_.back();
    heap_.pop_back();
    if (!call.live) continue;
    --live_;
    if (call.repeatSeconds > 0.0) {
      // Counted from the due time, not from now: due 1.0 with interval 0.5 gives 1.5 even if this
      // frame is at 1.02. Queued before the call, so the operation can cancel its own repeats.
      Push(Call{call.due + call.repeatSeconds, nextSequence_++, call.owner, call.op,
                call.repeatSeconds, true});
    }
    // An inactive object's single call is lost, while a repeating one is already queued again.
    if (!call.owner->GetObject().ActiveInHierarchy()) continue;
    call.op->call(*call.owner, OperationArg{});
  }
}

}  // namespace lapdash
