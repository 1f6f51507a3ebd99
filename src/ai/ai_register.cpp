/*
 * Registers the runner kinds first, then the AI controller and the kit.
 */
#include "ai/ai_register.h"

#include "ai/ai_controller.h"
#include "ai/ai_kit.h"
#include "runner/runner_register.h"

namespace lapdash {

void RegisterAiKinds() {
  RegisterRunnerKinds();
  RegisterAIControllerKind();
  RegisterAiKitKind();
}

}  // namespace lapdash
