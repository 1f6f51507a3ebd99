/*
 * Calls the registration functions of the engine, the sample components and the game's modules one
 * after another, so that scene files can name their kinds.
 */
#include "app/kinds.h"

#include "ads/ad_manager.h"
#include "ai/ai_register.h"
#include "app/dev/dev_kinds.h"
#include "cloud/cloud_register.h"
#include "menu/menu_register.h"
#include "platform/adnet/house_ad_network.h"
#include "platform/anim/anim_register.h"
#include "platform/render/render_register.h"
#include "platform/scene/engine_kinds.h"
#include "platform/ui/ui_register.h"
#include "race/race_register.h"
#include "runner/runner_look.h"
#include "runner/runner_register.h"

namespace lapdash {

// A new group of kinds needs its call added here to be registered along with the others.
void RegisterAllKinds() {
  RegisterEngineKinds();
  RegisterDevKinds();
  RegisterRenderKinds();
  RegisterUiKinds();
  RegisterAnimKinds();
  RegisterRunnerLookKind();
  RegisterRunnerKinds();
  RegisterAiKinds();
  RegisterAdNetworkKinds();
  RegisterAdsKinds();
  RegisterRaceKinds();
  RegisterCloudKinds();
  RegisterMenuKinds();
}

}  // namespace lapdash
