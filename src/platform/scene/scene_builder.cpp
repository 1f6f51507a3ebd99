#include "platform/scene/scene_builder.h"

#include <memory>

#include "platform/core/engine.h"
#include "platform/math/quaternion.h"

namespace lapdash {

namespace {

// The engine objects made for the entries of one file; a prefab instance has a scope of its own,
// since ids are per file.
struct Scope {
  const SceneFile* file = nullptr;
  std::vector<SceneObject*> objects;                // per entry; an instance's is the prefab root
  std::vector<std::vector<Component*>> components;  // per entry
  std::vector<std::unique_ptr<Scope>> instances;    // per entry; set for prefab instances
};

// Resolves the ids of one file to what its scope made.
class ScopeResolver : public ReferenceResolver {
 public:
  explicit ScopeResolver(const Scope& scope) : scope_(scope) {}

  SceneObject* ObjectById(std::int64_t id) override {
    auto it = scope_.file->ids.find(id);
    if (it == scope_.file->ids.end() || it->second.component >= 0) return nullptr;
    return scope_.objects[static_cast<std::size_t>(it->second.object)];
  }

  Component* ComponentById(std::int64_t id) override {
    auto it = scope_.file->ids.find(id);
    if (it == scope_.file->ids.end() || it->second.component < 0) return nullptr;
    const auto& list = scope_.components[static_cast<std::size_t>(it->second.object)];
    return list[static_cast<std::size_t>(it->second.component)];
  }

 private:
  const Scope& scope_;
};

class Builder {
 public:
  explicit Builder(Engine& engine) : engine_(engine) {}

  // Creates the objects and components of file into scope, with parents, transforms and active
  // flags; no field is read yet.
  void Create(const SceneFile& file, Scope& scope) {
    const std::size_t count = file.objects.size();
    scope.file = &file;
    scope.objects.assign(count, nullptr);
    scope.components.assign(count, {});
    scope.instances.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const ObjectEntry& entry = file.objects[i];
      SceneObject* object = nullptr;
      if (entry.prefabFile) {
        auto instance = std::make_unique<Scope>();
        Create(*entry.prefabFile, *instance);
        object = instance->objects[static_cast<std::size_t>(entry.prefabFile->root)];
        if (entry.name) object->name = *entry.name;
        scope.instances[i] = std::move(instance);
      } else {
        object = &engine_.CreateObject(entry.name.value_or(std::string()));
        auto& components = scope.components[i];
        components.reserve(entry.components.size());
        for (const ComponentEntry& c : entry.components) {
          Component* component = object->AddComponent(*c.kind);
          if (component && !c.enabled) component->SetEnabled(false);
          components.push_back(component);
        }
      }
      if (entry.tag) object->tag = *entry.tag;
      if (entry.layer) object->layer = *entry.layer;
      scope.objects[i] = object;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const ObjectEntry& entry = file.objects[i];
      Transform& transform = scope.objects[i]->GetTransform();
      if (entry.parent >= 0) {
        transform.SetParent(&scope.objects[static_cast<std::size_t>(entry.parent)]->GetTransform(),
                            false);
      }
      // A plain object takes the defaults for what it leaves out; an instance keeps its prefab's.
      const bool plain = !entry.prefabFile;
      if (entry.position || plain) transform.SetLocalPosition(entry.position.value_or(Vector3()));
      if (entry.rotation || plain) {
        transform.SetLocalRotation(Quaternion::Euler(entry.rotation.value_or(Vector3())));
      }
      if (entry.scale || plain) transform.SetLocalScale(entry.scale.value_or(Vector3::One()));
      if (entry.active) scope.objects[i]->SetActive(*entry.active);
      if (entry.keep) kept_.push_back(scope.objects[i]);
    }
  }

  // Reads every field value of scope's file (prefab instances first their prefab's values, then
  // the instance's overrides); the first value that cannot be read becomes the error line.
  bool ReadFields(const Scope& scope, std::string& error) {
    const SceneFile& file = *scope.file;
    ScopeResolver resolver(scope);
    std::string detail;
    for (std::size_t i = 0; i < file.objects.size(); ++i) {
      const ObjectEntry& entry = file.objects[i];
      const int index = static_cast<int>(i);
      if (entry.prefabFile) {
        if (!ReadFields(*scope.instances[i], detail)) {
          error = file.ErrorLine(index, "prefab", detail);
          return false;
        }
        for (const ComponentOverride& o : entry.overrides) {
          Component* target = scope.objects[i]->GetComponent(o.kind->name);
          if (!target) {
            error = file.ErrorLine(index, "overrides." + o.kind->name,
                                   "the prefab's root has no " + o.kind->name + " component");
            return false;
          }
          if (!ReadValues(*target, *o.kind, o.fields, resolver, file, index, error)) return false;
        }
        continue;
      }
      for (std::size_t c = 0; c < entry.components.size(); ++c) {
        Component* component = scope.components[i][c];
        if (!component) continue;
        const ComponentEntry& ce = entry.components[c];
        if (!ReadValues(*component, *ce.kind, ce.fields, resolver, file, index, error)) {
          return false;
        }
      }
    }
    return true;
  }

  // Marks the objects whose entries asked to be kept, now that their roots are known.
  void KeepMarked() {
    for (SceneObject* object : kept_)
      engine_.KeepOnLoad(*object);
  }

 private:
  static bool ReadValues(Component& component, const TypeInfo& kind,
                         const std::vector<FieldValue>& values, ReferenceResolver& resolver,
                         const SceneFile& file, int index, std::string& error) {
    std::string detail;
    for (const FieldValue& v : values) {
      if (!v.field->read(component, v.value, resolver, detail)) {
        error = file.ErrorLine(index, kind.name + "." + v.field->name, detail);
        return false;
      }
    }
    return true;
  }

  Engine& engine_;
  std::vector<SceneObject*> kept_;
};

// Creates and reads everything into engine, whose build batch must be open.
bool BuildInto(Engine& engine, const SceneFile& file, Transform* parent,
               std::vector<SceneObject*>* entryObjects, std::string& error) {
  Builder builder(engine);
  Scope scope;
  builder.Create(file, scope);
  if (parent) {
    for (std::size_t i = 0; i < file.objects.size(); ++i) {
      if (file.objects[i].parent < 0) scope.objects[i]->GetTransform().SetParent(parent, false);
    }
  }
  if (!builder.ReadFields(scope, error)) return false;
  builder.KeepMarked();
  if (entryObjects) *entryObjects = scope.objects;
  return true;
}

}  // namespace

std::optional<std::string> CheckSceneFieldValues(const SceneFile& file) {
  // The scratch engine's batch is never ended, so no creation call runs there; its objects are
  // freed with it, without lifecycle calls.
  Engine scratch;
  scratch.BeginBuildBatch();
  std::string error;
  if (!BuildInto(scratch, file, nullptr, nullptr, error)) return error;
  return std::nullopt;
}

std::optional<std::string> BuildSceneFile(Engine& engine, const SceneFile& file, Transform* parent,
                                          std::vector<SceneObject*>* entryObjects) {
  if (auto error = CheckSceneFieldValues(file)) return error;
  return BuildCheckedSceneFile(engine, file, parent, entryObjects);
}

std::optional<std::string> BuildCheckedSceneFile(Engine& engine, const SceneFile& file,
                                                 Transform* parent,
                                                 std::vector<SceneObject*>* entryObjects) {
  engine.BeginBuildBatch();
  std::string error;
  const bool built = BuildInto(engine, file, parent, entryObjects, error);
  engine.EndBuildBatch();
  if (!built) return error;  // the trial build read the same values, so this does not happen
  return std::nullopt;
}

}  // namespace lapdash
