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
  // A scene load has removed every object not kept; drop what refers to them.
  virtual void OnSceneUnload() {}
};

// A small number for each system kind, given on its first use: the place of that kind's system
// in an engine's look-up table (no type comparisons on the hot paths that fetch systems).
int NextSystemKindIndex();
template <typename T>
int SystemKindIndex() {
  static const int index = NextSystemKindIndex();
  return index;
}

}  // namespace lapdash
