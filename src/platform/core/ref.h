// Ref<T>: a reference to a scene object, a transform or a component that reads empty once its
// target is freed, and the engine's table of live ids that it resolves through.
//
// Object and component ids are never reused within an engine, so an id that finds nothing in the
// table names something freed, and one that finds a pointer names the very thing first referred
// to. A pointer field from one component to another object, transform or component is a Ref;
// nothing has to forget it by hand.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace lapdash {

class Component;
class SceneObject;
class Transform;

// Id to live object or component, one per engine. Ids grow by one per object or component, so
// the table is an array of pages of consecutive ids; a page whose ids were all handed out and
// all freed is given back, so the table holds about as much as the live set (plus one pointer
// per 1,024 ids ever handed out), however many scenes a session loads.
class RefTable {
 public:
  RefTable();
  ~RefTable();
  RefTable(const RefTable&) = delete;
  RefTable& operator=(const RefTable&) = delete;

  // The object or component with this id (a SceneObject* or a Component*), or null once freed.
  void* Find(std::uint64_t id) const {
    const std::uint64_t page = id >> kPageBits;
    if (page >= pages_.size() || !pages_[page]) return nullptr;
    return pages_[page]->slots[id & kPageMask];
  }
  // Used by the engine: an object or component got its id (ids only grow).
  void Add(std::uint64_t id, void* live);
  // Used by the engine: what had this id is about to be freed.
  void Remove(std::uint64_t id);
  // The number of pages held (for tests of the table's size).
  std::size_t PagesHeld() const;
  // Grows each time something is freed: a pointer read from a Ref stays good while this has not
  // changed, so a hot loop may keep what it read and read its Refs again only when it did.
  std::uint64_t FreedCount() const { return freed_; }

 private:
  static constexpr unsigned kPageBits = 10;
  static constexpr std::uint64_t kPageSize = std::uint64_t{1} << kPageBits;
  static constexpr std::uint64_t kPageMask = kPageSize - 1;
  struct Page {
    void* slots[kPageSize] = {};
    std::uint32_t live = 0;  // slots not null
  };

  std::vector<Page*> pages_;  // null: given back, or never used
  std::uint64_t nextId_ = 0;  // one past the highest id added
  std::uint64_t freed_ = 0;   // how many were removed
};

namespace detail {
// Names a type only once T is known, so that the calls below wait for the complete types.
template <typename T, typename U>
using Later = std::conditional_t<sizeof(T*) != 0, U, void>;
}  // namespace detail

// Refers to a SceneObject, a Transform (through its object) or a component of kind T. Reads null
// when empty or once the target is freed (at the end of the frame it was destroyed in, or when a
// scene load removes it); until then it reads the target, also while it is marked for
// destruction. Two pointers wide; a read is a bounds-checked look-up of page and slot. A Ref must
// not outlive its engine (they live in components and systems, which the engine frees first).
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}             // NOLINT(google-explicit-constructor): reads like a pointer
  Ref(T* target) { Reset(target); }  // NOLINT(google-explicit-constructor)
  Ref& operator=(std::nullptr_t) {
    table_ = nullptr;
    id_ = 0;
    return *this;
  }
  Ref& operator=(T* target) {
    Reset(target);
    return *this;
  }

  // The target, or null when the Ref is empty or the target was freed.
  T* Get() const {
    if (!table_) return nullptr;
    void* live = table_->Find(id_);
    return live ? Cast(live) : nullptr;
  }
  // The target; the Ref must not read empty.
  T* operator->() const {
    T* target = Get();
    assert(target && "reading through an empty Ref");
    return target;
  }
  // The target; the Ref must not read empty.
  T& operator*() const { return *operator->(); }
  // Whether the target is there.
  explicit operator bool() const { return Get() != nullptr; }
  // The id of the target's object (for a transform) or of the component; 0 when never set.
  std::uint64_t Id() const { return id_; }

  // Compares what the Ref reads now with a pointer.
  friend bool operator==(const Ref& ref, const T* pointer) { return ref.Get() == pointer; }
  friend bool operator==(const Ref& ref, std::nullptr_t) { return ref.Get() == nullptr; }

 private:
  void Reset(T* target) {
    table_ = nullptr;
    id_ = 0;
    if (!target) return;
    if constexpr (std::is_same_v<T, SceneObject>) {
      table_ = &target->Refs();
      id_ = target->Id();
    } else if constexpr (std::is_same_v<T, Transform>) {
      detail::Later<T, SceneObject>& object = target->GetObject();
      table_ = &object.Refs();
      id_ = object.Id();
    } else {
      static_assert(std::is_base_of_v<Component, T>, "Ref of a kind that is not a component");
      if (target->Id() == 0) return;  // not added to an object yet: nothing to refer to
      const detail::Later<T, SceneObject>& object = target->GetObject();
      table_ = &object.Refs();
      id_ = target->Id();
    }
  }
  static T* Cast(void* live) {
    if constexpr (std::is_same_v<T, SceneObject>) {
      return static_cast<SceneObject*>(live);
    } else if constexpr (std::is_same_v<T, Transform>) {
      return &static_cast<detail::Later<T, SceneObject>*>(live)->GetTransform();
    } else {
      // Only a T was ever put under this id, so the cast down is exact.
      return static_cast<T*>(static_cast<detail::Later<T, Component>*>(live));
    }
  }

  const RefTable* table_ = nullptr;
  std::uint64_t id_ = 0;
};

}  // namespace lapdash
