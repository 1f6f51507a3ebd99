/*
 * Runs the registration functions of the AI and race kinds in one fixed sequence, so a caller
 * needs a single call for them.
 */
#include "race/race_register.h"

#include "ai/ai_register.h"
#include "race/canvas_script.h"
#include "race/check_point.h"
#include "race/game_manager.h"
#include "race/menu_manager.h"
#include "race/rank_manager.h"

namespace lapdash {

void RegisterRaceKinds() {
  RegisterAiKinds();
  RegisterCheckPointKinds();
  RegisterRankManagerKind();
  RegisterMenuManagerKind();
  RegisterGameManagerKind();
  RegisterCanvasScriptKind();
}

}  // namespace lapdash
