// The rectangle math: anchors, pivots, positions, sizes and stretching at two window sizes, and
// the canvas scale between the window and the reference resolution.
#include "platform/ui/ui_layout.h"

#include <gtest/gtest.h>

namespace lapdash {
namespace {

// One layout and the boxes it must give. The braces list anchor minimum, anchor maximum, pivot,
// position and size change, in that order. Layout y runs up, box y runs down.
struct LayoutCase {
  const char* name;
  UiRectLayout layout;
  UiBox full;  // in a 1080x1920 window (scale 1)
  UiBox half;  // in a 540x960 window (scale 0.5)
};

// The checks are non-fatal, so one call can report all four edges; the name tells which row
// failed.
void ExpectBox(const UiBox& got, const UiBox& want, const char* name) {
  EXPECT_NEAR(got.x0, want.x0, 1e-3f) << name;
  EXPECT_NEAR(got.y0, want.y0, 1e-3f) << name;
  EXPECT_NEAR(got.x1, want.x1, 1e-3f) << name;
  EXPECT_NEAR(got.y1, want.y1, 1e-3f) << name;
}

TEST(UiLayout, AnchorsPivotsAndStretchAtTwoWindowSizes) {
  const LayoutCase cases[] = {
      {"centred default", {}, {490, 910, 590, 1010}, {245, 455, 295, 505}},
      {"lower-left corner, y up",
       {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {200, 100}},
       {10, 1800, 210, 1900},
       {5, 900, 105, 950}},
      {"upper-right corner, inset",
       {{1, 1}, {1, 1}, {1, 1}, {-10, -20}, {200, 100}},
       {870, 20, 1070, 120},
       {435, 10, 535, 60}},
      {"stretch with margins",
       {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -60}},
       {20, 30, 1060, 1890},
       {10, 15, 530, 945}},
      {"top band, stretched across",
       {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 200}},
       {0, 0, 1080, 200},
       {0, 0, 540, 100}},
      {"top-left pivot moved from the centre",
       {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {100, -50}, {300, 80}},
       {640, 1010, 940, 1090},
       {320, 505, 470, 545}},
  };
  for (const LayoutCase& c : cases) {
    ExpectBox(LayoutChildBox({0, 0, 1080, 1920}, c.layout, 1.0f), c.full, c.name);
    // Anchors are fractions of the parent and need no scaling; positions and sizes are multiplied
    // by the scale. The inset corner row gives x1 = 540 - 10 * 0.5 = 535 and x0 = 535 - 200 * 0.5
    // = 435.
    ExpectBox(LayoutChildBox({0, 0, 540, 960}, c.layout, 0.5f), c.half, c.name);
  }
}

TEST(UiLayout, ChildIsPlacedInItsParentsRectangleNotTheWindow) {
  const UiBox parent{100, 200, 300, 600};  // 200 x 400
  // The anchors span the right half across and, counted upward, the bottom half: 200..300 and
  // 400..600 in box coordinates.
  const UiRectLayout lowerRightQuarter{{0.5f, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}};
  ExpectBox(LayoutChildBox(parent, lowerRightQuarter, 1.0f), {200, 400, 300, 600}, "quarter");
}

TEST(UiLayout, PivotPointIsMeasuredFromTheLowerLeftCorner) {
  // x = 100 + 0.25 * 200 = 150; y = 600 - 0.25 * 400 = 500.
  const UiVec2 p = PivotPoint({100, 200, 300, 600}, {0.25f, 0.25f});
  EXPECT_FLOAT_EQ(p[0], 150.0f);
  EXPECT_FLOAT_EQ(p[1], 500.0f);
}

TEST(UiLayout, CanvasScaleBlendsWidthAndHeightRatiosInLogSpace) {
  struct Case {
    float width, height, match, scale;
  };
  // At 1080x1080 the ratios are 1 and 0.5625. Blending halfway in log space gives 0.75, where a
  // plain average would give 0.78125.
  const Case cases[] = {
      {1080, 1920, 0.5f, 1.0f},         // the reference itself
      {540, 960, 0.5f, 0.5f},           // same aspect, half size
      {1080, 1080, 0.0f, 1.0f},         // width only
      {1080, 1080, 1.0f, 0.5625f},      // height only
      {1080, 1080, 0.5f, 0.75f},        // sqrt(1 * 0.5625)
      {2160, 1920, 0.5f, 1.41421356f},  // sqrt(2 * 1)
      {1080, 1080, 7.0f, 0.5625f},      // match is clamped to [0, 1]
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(CanvasScale(c.width, c.height, 1080, 1920, c.match), c.scale, 1e-5f)
        << c.width << "x" << c.height << " match " << c.match;
  }
  // A zero ratio has no finite logarithm, so the neutral scale is expected, and exactly.
  EXPECT_EQ(CanvasScale(0, 960, 1080, 1920, 0.5f), 1.0f) << "a degenerate window scales by 1";
}

}  // namespace
}  // namespace lapdash
