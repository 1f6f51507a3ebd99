/*
 * Resolves a scene file's call by name and runs it. Call checks that the target still exists,
 * looks for the operation on its components, picks the argument by the operation's registered kind
 * and invokes it; once a call is set, a step that fails logs one error and returns false.
 * PutUiField serves registration, storing a binding's fields in a kind's field list.
 */
#include "platform/ui/ui_binding.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/log/log.h"

namespace lapdash {
namespace {

// Whether an object pointer still names a live object of the engine: a target destroyed since
// the scene was loaded must not be called through.
bool IsLive(const Engine& engine, const SceneObject* object) {
  // The address is compared first, so a dangling pointer is never dereferenced.
  return std::any_of(engine.Objects().begin(), engine.Objects().end(),
                     [object](const auto& o) { return o.get() == object; }) &&
         !object->IsBeingDestroyed();
}

}  // namespace

// A field of the same name is replaced in place, so adding a prefix twice leaves one entry per
// name.
void detail::PutUiField(TypeInfo& info, FieldInfo field) {
  for (FieldInfo& existing : info.fields) {
    if (existing.name == field.name) {
      existing = std::move(field);
      return;
    }
  }
  info.fields.push_back(std::move(field));
}

bool UiBinding::Call(Component& owner, const std::string* textOverride) const {
  if (!IsSet()) return false;
  const std::string& ownerName = owner.GetObject().name;
  Engine& engine = owner.GetEngine();
  if (!IsLive(engine, target)) {
    LogErrorFormat("UI: '{}' calls {} on an object that no longer exists", ownerName, operation);
    return false;
  }
  Component* callee = nullptr;
  const OperationInfo* op = nullptr;
  // The first match in component order wins; with no component name set, components lacking the
  // operation are passed over.
  for (const auto& c : target->Components()) {
    if (c->IsBeingDestroyed() || !c->Type()) continue;
    if (!component.empty() && c->Type()->name != component) continue;
    if ((op = c->Type()->FindOperation(operation))) {
      callee = c.get();
      break;
    }
  }
  if (!callee) {
    LogErrorFormat("UI: '{}' calls {}{}{} but object '{}' has no {} with that operation", ownerName,
                   component, component.empty() ? "" : ".", operation, target->name,
                   component.empty() ? "component" : component);
    return false;
  }
  OperationArg arg;
  switch (op->arg) {
    case ArgKind::None:
      break;
    case ArgKind::Int:
      arg = intArgument;
      break;
    case ArgKind::Float:
      arg = floatArgument;
      break;
    case ArgKind::Text:
      arg = textOverride ? *textOverride : textArgument;
      break;
    case ArgKind::Object:
      // A null object argument is passed on as null; only a non-null one must be live.
      if (objectArgument && !IsLive(engine, objectArgument)) {
        LogErrorFormat("UI: '{}' passes an object that no longer exists to {}", ownerName,
                       operation);
        return false;
      }
      arg = objectArgument;
      break;
  }
  op->call(*callee, arg);
  return true;
}

}  // namespace lapdash
