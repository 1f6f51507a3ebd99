#include "runner/runner_register.h"

#include "runner/autopilot.h"
#include "runner/camer_controller.h"
#include "runner/character_animations.h"
#include "runner/player_controller.h"
#include "runner/player_rank.h"
#include "runner/roller.h"
#include "runner/rotate.h"
#include "runner/runner_look.h"
#include "runner/set_way.h"
#include "runner/track_markers.h"
#include "runner/zip_line.h"

namespace lapdash {

void RegisterRunnerKinds() {
  // One call per kind file.
  RegisterTrackMarkerKinds();
  RegisterSetWayKind();
  RegisterCharacterAnimationsKind();
  RegisterPlayerControllerKind();
  RegisterRotateKind();
  RegisterCamerControllerKind();
  RegisterRollerKind();
  RegisterZipLineKind();
  RegisterRunnerLookKind();
  RegisterPlayerRankKind();
  RegisterAutopilotKind();
}

}  // namespace lapdash
