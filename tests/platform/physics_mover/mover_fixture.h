// A headless engine with boxes, movers and a simple runner, for the character mover tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/physics/character_mover.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_register.h"
#include "support/error_lines.h"

namespace lapdash::testing {

// Moves its object's mover every frame like a game runner: a horizontal run velocity, gravity
// while in the air, and the vertical speed kept (pressing down) while grounded.
class TestRunner : public Component {
 public:
  Vector3 run;                 // horizontal velocity, units per second
  float gravity = 25.0f;       // units per second squared
  float verticalVelocity = 0;  // units per second, up positive
  std::vector<bool> grounded;  // the grounded flag after each frame's move
  std::vector<float> heights;  // the position's y after each frame's move

  void Update() override {
    auto* mover = GetObject().GetComponent<CharacterMover>();
    const float dt = GetEngine().GetTime().deltaTime;
    if (!mover->isGrounded) verticalVelocity -= gravity * dt;
    mover->Move((run + Vector3(0, verticalVelocity, 0)) * dt);
    grounded.push_back(mover->isGrounded);
    heights.push_back(GetTransform().Position().y);
  }
};

// Keeps every mover contact its object receives.
class ContactLog : public Component {
 public:
  std::vector<MoverContact> contacts;
  bool groundedSeen = false;  // the mover's grounded flag as the last handler call saw it
  void OnMoverContact(const MoverContact& contact) override {
    contacts.push_back(contact);
    groundedSeen = GetObject().GetComponent<CharacterMover>()->isGrounded;
  }
};

class MoverTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  void SetUp() override {
    RegisterPhysicsKinds();
    RegisterCharacterMover();
    SetLogToStderr(false);
  }
  void TearDown() override { SetLogToStderr(true); }

  // A box of edge lengths size centred at position, turned by Euler degrees.
  BoxCollider& AddBox(const std::string& name, Vector3 position, Vector3 size, Vector3 euler = {}) {
    SceneObject& object = engine.CreateObject(name);
    object.GetTransform().SetLocalPosition(position);
    object.GetTransform().SetLocalEulerAngles(euler);
    auto* box = object.AddComponent<BoxCollider>();
    box->size = size;
    return *box;
  }

  // A flat floor whose top face is at y = top.
  BoxCollider& AddFloor(float top = 0.0f, Vector3 at = {}) {
    return AddBox("Floor", at + Vector3(0, top - 0.5f, 0), {400, 1, 40});
  }

  // A mover (height 2, radius 0.5, skin 0.08) at position, with a ContactLog.
  CharacterMover& AddMover(const std::string& name, Vector3 position) {
    SceneObject& object = engine.CreateObject(name);
    object.GetTransform().SetLocalPosition(position);
    auto* mover = object.AddComponent<CharacterMover>();
    object.AddComponent<ContactLog>();
    return *mover;
  }

  // A mover driven by a TestRunner.
  TestRunner& AddRunner(const std::string& name, Vector3 position, Vector3 run = {}) {
    CharacterMover& mover = AddMover(name, position);
    auto* runner = mover.GetObject().AddComponent<TestRunner>();
    runner->run = run;
    return *runner;
  }

  static ContactLog& Contacts(CharacterMover& mover) {
    return *mover.GetObject().GetComponent<ContactLog>();
  }
  static CharacterMover& MoverOf(TestRunner& runner) {
    return *runner.GetObject().GetComponent<CharacterMover>();
  }

  // Steps n frames.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i)
      engine.Frame();
  }

  Engine engine{EngineSettings{kFrame}};

 private:
  ErrorLines errorLines_;

 protected:
  std::vector<std::string>& errors = errorLines_.lines;  // error log lines written during the test
};

}  // namespace lapdash::testing
