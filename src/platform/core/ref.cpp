/*
 * Keeps the pages of pointers that Ref looks ids up in: Add fills a slot and makes its page on
 * first use, and Remove empties the slot and frees the page once it is empty and no new id can
 * fall in it.
 */
#include "platform/core/ref.h"

namespace lapdash {

RefTable::RefTable() = default;

RefTable::~RefTable() {
  for (Page* page : pages_)
    delete page;
}

void RefTable::Add(std::uint64_t id, void* live) {
  const std::uint64_t page = id >> kPageBits;
  if (page >= pages_.size()) pages_.resize(page + 1, nullptr);
  if (!pages_[page]) pages_[page] = new Page();
  Page& p = *pages_[page];
  void*& slot = p.slots[id & kPageMask];
  if (!slot) ++p.live;
  slot = live;
  if (id >= nextId_) nextId_ = id + 1;
}

void RefTable::Remove(std::uint64_t id) {
  const std::uint64_t page = id >> kPageBits;
  if (page >= pages_.size() || !pages_[page]) return;
  Page& p = *pages_[page];
  void*& slot = p.slots[id & kPageMask];
  if (!slot) return;
  slot = nullptr;
  ++freed_;
  // A page whose ids are all handed out gets no more: once none is live, it goes.
  const bool complete = (page + 1) * kPageSize <= nextId_;
  // Page 0 holds ids 0 to 1023, so it counts as complete once nextId_ reaches 1024.
  if (--p.live == 0 && complete) {
    delete pages_[page];
    pages_[page] = nullptr;
  }
}

std::size_t RefTable::PagesHeld() const {
  std::size_t held = 0;
  for (const Page* page : pages_)
    held += page ? 1 : 0;
  return held;
}

}  // namespace lapdash
