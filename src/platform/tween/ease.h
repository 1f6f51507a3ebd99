// The easing curves of tweens: progress 0..1 in, eased progress out.
#pragma once

#include "platform/tween/tween.h"

namespace lapdash {

// The eased progress for linear progress t in [0, 1]; 0 maps to 0 and 1 maps to 1 exactly.
float EaseValue(Ease ease, float t);

}  // namespace lapdash
