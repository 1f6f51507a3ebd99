/*
 * Gathers the registration of the sample components into one call, so that a caller need not know
 * each of them.
 */
#include "app/dev/dev_kinds.h"

#include "app/dev/ad_demo.h"
#include "app/dev/blinker.h"
#include "app/dev/countdown.h"
#include "app/dev/dev_runner.h"
#include "app/dev/launcher.h"
#include "app/dev/spinner.h"

namespace lapdash {

void RegisterDevKinds() {
  RegisterSpinnerKind();
  RegisterBlinkerKind();
  RegisterLauncherKind();
  RegisterCountdownKind();
  RegisterDevRunnerKind();
  RegisterAdDemoKind();
}

}  // namespace lapdash
