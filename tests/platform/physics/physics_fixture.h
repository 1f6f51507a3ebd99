// A headless engine with helpers that place colliders, for the collision query tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_register.h"
#include "platform/physics/physics_world.h"

namespace lapdash::testing {

class PhysicsTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  void SetUp() override { RegisterPhysicsKinds(); }

  PhysicsWorld& World() { return PhysicsWorld::Of(engine); }

  // An object at position with Euler rotation (degrees) and a box collider of edge lengths size.
  BoxCollider& AddBox(const std::string& name, Vector3 position, Vector3 euler = {},
                      Vector3 size = {1, 1, 1}, int layer = 0, Transform* parent = nullptr) {
    SceneObject& object = engine.CreateObject(name, parent);
    object.layer = layer;
    object.GetTransform().SetLocalPosition(position);
    object.GetTransform().SetLocalEulerAngles(euler);
    auto* box = object.AddComponent<BoxCollider>();
    box->size = size;
    return *box;
  }

  // An object at position with a sphere collider.
  SphereCollider& AddSphere(const std::string& name, Vector3 position, float radius,
                            int layer = 0) {
    SceneObject& object = engine.CreateObject(name);
    object.layer = layer;
    object.GetTransform().SetLocalPosition(position);
    auto* sphere = object.AddComponent<SphereCollider>();
    sphere->radius = radius;
    return *sphere;
  }

  // An object at position with Euler rotation and a capsule collider along local axis.
  CapsuleCollider& AddCapsule(const std::string& name, Vector3 position, float radius, float height,
                              int axis = 1, Vector3 euler = {}) {
    SceneObject& object = engine.CreateObject(name);
    object.GetTransform().SetLocalPosition(position);
    object.GetTransform().SetLocalEulerAngles(euler);
    auto* capsule = object.AddComponent<CapsuleCollider>();
    capsule->radius = radius;
    capsule->height = height;
    capsule->direction = axis;
    return *capsule;
  }

  // Steps n frames.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i)
      engine.Frame();
  }

  Engine engine{EngineSettings{kFrame}};
};

}  // namespace lapdash::testing
