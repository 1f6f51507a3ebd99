// Easing curves: exact ends, monotonic where the curve is, the overshooting ones overshoot.
#include "platform/tween/ease.h"

#include <gtest/gtest.h>

namespace lapdash::testing {
namespace {

constexpr Ease kAll[] = {Ease::Linear,    Ease::InQuad,    Ease::OutQuad,    Ease::InOutQuad,
                         Ease::InCubic,   Ease::OutCubic,  Ease::InOutCubic, Ease::InSine,
                         Ease::OutSine,   Ease::InOutSine, Ease::OutBack,    Ease::OutBounce,
                         Ease::OutElastic};

TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOneExactly) {
  for (Ease ease : kAll) {
    EXPECT_EQ(EaseValue(ease, 0.0f), 0.0f) << static_cast<int>(ease);
    EXPECT_EQ(EaseValue(ease, 1.0f), 1.0f) << static_cast<int>(ease);
    EXPECT_EQ(EaseValue(ease, -0.5f), 0.0f) << "clamped";
    EXPECT_EQ(EaseValue(ease, 1.5f), 1.0f) << "clamped";
    // Continuous at the ends: no jump on the first or last frame.
    EXPECT_NEAR(EaseValue(ease, 1e-4f), 0.0f, 0.01f) << static_cast<int>(ease);
    EXPECT_NEAR(EaseValue(ease, 1.0f - 1e-4f), 1.0f, 0.01f) << static_cast<int>(ease);
  }
}

TEST(EaseTest, ShapesAtKnownPoints) {
  struct Case {
    Ease ease;
    float t;
    float value;
  };
  const Case cases[] = {
      {Ease::Linear, 0.25f, 0.25f},     {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},     {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutQuad, 0.75f, 0.875f}, {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},   {Ease::InOutCubic, 0.5f, 0.5f},
      {Ease::InSine, 0.5f, 0.29289f},   {Ease::OutSine, 0.5f, 0.70711f},
      {Ease::InOutSine, 0.5f, 0.5f},    {Ease::OutBounce, 1.0f / 2.75f, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(EaseValue(c.ease, c.t), c.value, 1e-4f)
        << static_cast<int>(c.ease) << " at " << c.t;
  }
}

TEST(EaseTest, MonotonicCurvesNeverTurnBackAndOvershootingOnesDo) {
  for (Ease ease : kAll) {
    float last = 0.0f;
    float highest = 0.0f;
    bool turned = false;
    for (int i = 1; i <= 200; ++i) {
      const float v = EaseValue(ease, i / 200.0f);
      turned = turned || v < last - 1e-6f;
      highest = std::max(highest, v);
      last = v;
    }
    const bool overshoots = ease == Ease::OutBack || ease == Ease::OutElastic;
    EXPECT_EQ(highest > 1.0f + 1e-4f, overshoots) << static_cast<int>(ease);
    if (!overshoots && ease != Ease::OutBounce) {
      EXPECT_FALSE(turned) << static_cast<int>(ease);
    }
  }
}

}  // namespace
}  // namespace lapdash::testing
