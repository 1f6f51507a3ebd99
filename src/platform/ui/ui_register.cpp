#include "platform/ui/ui_register.h"

namespace lapdash {

void RegisterUiKinds() {}

}  // namespace lapdash
