#include "platform/math/mathf.h"

#include <cmath>

namespace lapdash {

void SinCosDegrees(float degrees, float& sinOut, float& cosOut) {
  // Reduce in double: fmod of a float by 360 is exact, so 90, 450 and -270 land on the same
  // table entry.
  double d = std::fmod(static_cast<double>(degrees), 360.0);
  if (d < 0.0) d += 360.0;
  double eighths = d / 45.0;
  double whole = std::floor(eighths);
  if (whole == eighths) {
    constexpr float h = 0.70710678118654752f;
    static constexpr float kSin[8] = {0.0f, h, 1.0f, h, 0.0f, -h, -1.0f, -h};
    static constexpr float kCos[8] = {1.0f, h, 0.0f, -h, -1.0f, -h, 0.0f, h};
    int k = static_cast<int>(whole) & 7;
    sinOut = kSin[k];
    cosOut = kCos[k];
    return;
  }
  double radians = d * (3.14159265358979323846 / 180.0);
  sinOut = static_cast<float>(std::sin(radians));
  cosOut = static_cast<float>(std::cos(radians));
}

}  // namespace lapdash
