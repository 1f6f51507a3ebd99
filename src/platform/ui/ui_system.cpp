#include "platform/ui/ui_system.h"

#include "platform/core/engine.h"

namespace lapdash {

UiSystem::UiSystem(Engine& engine) : engine_(engine) {}

UiSystem::~UiSystem() = default;

UiSystem& UiSystem::Of(Engine& engine) {
  return engine.GetOrAddSystem<UiSystem>();
}

void UiSystem::SetScreenSize(int widthPixels, int heightPixels) {
  screenWidth_ = widthPixels;
  screenHeight_ = heightPixels;
}

const UiDrawList& UiSystem::BuildDrawList(int widthPixels, int heightPixels) {
  SetScreenSize(widthPixels, heightPixels);
  drawList_.quads.clear();
  return drawList_;
}

void UiSystem::OnInput() {
  (void)engine_;
}

}  // namespace lapdash
