/*
 * Describes the box, sphere and capsule colliders to the reflection registry, so that data can set
 * their fields through the same assignment game code uses. For each kind, RegisterPhysicsKinds
 * fetches the registry's own entry and puts in fields whose read and write functions go through a
 * member pointer. Fields are matched by name, so a repeated call replaces them instead of adding
 * duplicates.
 */
#include "platform/physics/physics_register.h"

#include <string>

#include "platform/physics/character_mover.h"
#include "platform/physics/collider.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {
namespace {

// Describes a ColliderSetting member as a field of its value type; reading assigns through the
// setting, so a scene or trace write marks the shape as changed like game code does.
template <typename T, typename V>
FieldInfo SettingField(const char* name, ColliderSetting<V> T::*member) {
  FieldInfo field;
  field.name = name;
  field.kind = FieldCodec<V>::kKind;
  field.read = [member](Component& c, const nlohmann::json& json, ReferenceResolver& refs,
                        std::string& error) {
    // Reading fills a copy, so a failed read returns before the assignment: the collider keeps its
    // old value and is not marked as changed.
    V value = (static_cast<T&>(c).*member).Get();
    if (!FieldCodec<V>::Read(value, json, refs, error)) return false;
    static_cast<T&>(c).*member = value;
    return true;
  };
  field.write = [member](const Component& c) {
    return FieldCodec<V>::Write((static_cast<const T&>(c).*member).Get());
  };
  return field;
}

// Adds or replaces a field of a registered kind.
void PutField(TypeInfo& info, FieldInfo field) {
  for (FieldInfo& existing : info.fields) {
    if (existing.name == field.name) {
      existing = std::move(field);
      return;
    }
  }
  info.fields.push_back(std::move(field));
}

// RegisterKind must run first, because the lookup result is dereferenced at once. The cast lets
// PutField edit the registry's entry in place.
template <typename T>
TypeInfo& KindInfo(const char* name) {
  RegisterKind<T>(name);
  return *const_cast<TypeInfo*>(Registry::Global().FindKind(typeid(T)));
}

}  // namespace

void RegisterPhysicsKinds() {
  TypeInfo& box = KindInfo<BoxCollider>("BoxCollider");
  // isTrigger is declared in Collider, so deduction would take Collider as T; naming the arguments
  // converts the member pointer to one of BoxCollider.
  PutField(box, SettingField<BoxCollider, bool>("isTrigger", &BoxCollider::isTrigger));
  PutField(box, SettingField("size", &BoxCollider::size));
  PutField(box, SettingField("center", &BoxCollider::center));

  TypeInfo& sphere = KindInfo<SphereCollider>("SphereCollider");
  PutField(sphere, SettingField<SphereCollider, bool>("isTrigger", &SphereCollider::isTrigger));
  PutField(sphere, SettingField("radius", &SphereCollider::radius));
  PutField(sphere, SettingField("center", &SphereCollider::center));

  TypeInfo& capsule = KindInfo<CapsuleCollider>("CapsuleCollider");
  PutField(capsule, SettingField<CapsuleCollider, bool>("isTrigger", &CapsuleCollider::isTrigger));
  PutField(capsule, SettingField("radius", &CapsuleCollider::radius));
  PutField(capsule, SettingField("height", &CapsuleCollider::height));
  PutField(capsule, SettingField("center", &CapsuleCollider::center));
  PutField(capsule, SettingField("direction", &CapsuleCollider::direction));

  RegisterCharacterMover();
}

}  // namespace lapdash
