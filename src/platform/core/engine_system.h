// A part of the engine that hooks into the frame loop (physics, tweens, rendering).
#pragma once

namespace lapdash {

class Component;
class Engine;
class Input;
class SceneObject;

// Engine-wide services with their own per-frame work; one instance of each kind per Engine.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  // After input is polled each frame, before any game code: where the UI routes presses and
  // typing and claims the pointer presses it takes (Input::ClaimPointer).
  virtual void OnInput(Input& input) { (void)input; }
  // After each physics step's per-step calls: where trigger events are found and delivered.
  virtual void OnFixedStepEnd() {}
  // The tween phase, after routines.
  virtual void OnTweens() {}
  // The animation phase, after tweens and before the after-update calls.
  virtual void OnAnimate() {}
  // The render phase.
  virtual void OnRender() {}
  // An object is about to be freed (at the end of a frame or in a scene load): drop pointers
  // to it. Its components have had their last calls.
  virtual void OnObjectDestroyed(SceneObject& object) { (void)object; }
  // A component destroyed on its own (its object lives on) is about to be freed: drop pointers
  // to it. It has had its last calls.
  virtual void OnComponentDestroyed(Component& component) { (void)component; }
  // A scene load has removed every object not kept; drop what refers to them.
  virtual void OnSceneUnload() {}
};

}  // namespace lapdash
