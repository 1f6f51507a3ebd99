// The draw list: rectangles where the layout puts them at two window sizes, hierarchy order,
// hidden objects left out, button tints, canvas order, scaling, sprites and labels.
#include <gmock/gmock.h>

#include "platform/ui/ui_button.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_text.h"
#include "ui_fixture.h"

namespace lapdash::testing {
namespace {

// Returns the JSON entry of an Image component. The extra text goes inside the fields object
// straight after the colour, so it must bring its own leading comma, as in , "sprite": "Ui/coin".
std::string ImageOf(const std::string& color, const std::string& extra = "") {
  return R"({"type": "Image", "fields": {"color": )" + color + extra + "}}";
}

// Each edge has its own EXPECT, so one failure still reports the other three. The tolerance
// absorbs float error from scaling.
void ExpectQuad(const UiQuad& q, float x0, float y0, float x1, float y1, const char* what) {
  EXPECT_NEAR(q.x0, x0, 1e-3f) << what;
  EXPECT_NEAR(q.y0, y0, 1e-3f) << what;
  EXPECT_NEAR(q.x1, x1, 1e-3f) << what;
  EXPECT_NEAR(q.y1, y1, 1e-3f) << what;
}

// A: 200x100 at the lower-left corner, inset (10, 20); its child A1 fills it less 20 on each
// side; B: a band across the top, 300 high.
class DrawListTest : public UiTest {
 protected:
  // The flag is applied to A alone; A1 stays active in its own entry, so whether it is drawn
  // depends on its parent.
  void LoadPanels(bool aActive = true) {
    // A size delta is added to the span between the anchors. A1 spans A's 200x100 and adds -40
    // each way, giving 160x60. B spans the full width and adds 0, so it follows the window.
    LoadObjects(CanvasObject(1) + ", " +
                UiObject(2, "A", 1,
                         R"("anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], )"
                         R"("anchoredPosition": [10, 20], "sizeDelta": [200, 100])",
                         ImageOf("[1, 0, 0]"), aActive) +
                ", " +
                UiObject(3, "A1", 2,
                         R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-40, -40])",
                         ImageOf("[0, 1, 0]")) +
                ", " +
                UiObject(4, "B", 1,
                         R"("anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], )"
                         R"("sizeDelta": [0, 300])",
                         ImageOf("[0, 0, 1]")));
  }
};

TEST_F(DrawListTest, RectanglesFollowTheLayoutInHierarchyOrderAtTwoSizes) {
  LoadPanels();
  // At 1080x1920 one reference pixel is one window pixel. Scene positions count up from the bottom
  // while quads count down from the top, so A's bottom edge is 1920 - 20 = 1900 and its top is
  // 1900 - 100 = 1800.
  const UiDrawList& full = Ui().BuildDrawList(1080, 1920);
  ASSERT_EQ(full.quads.size(), 3u);
  ExpectQuad(full.quads[0], 10, 1800, 210, 1900, "A");
  ExpectQuad(full.quads[1], 30, 1820, 190, 1880, "A1 inside A, drawn after it");
  ExpectQuad(full.quads[2], 0, 0, 1080, 300, "B last");
  EXPECT_EQ(full.quads[0].color, Color::Red());
  EXPECT_EQ(full.quads[1].color, Color::Green());
  EXPECT_EQ(full.quads[2].image, nullptr) << "no sprite: a solid rectangle";

  // The checks on the first list are finished before this call, so they do not depend on what a
  // new build does to the list returned earlier.
  const UiDrawList& half = Ui().BuildDrawList(540, 960);
  ASSERT_EQ(half.quads.size(), 3u);
  ExpectQuad(half.quads[0], 5, 900, 105, 950, "A at half size");
  ExpectQuad(half.quads[1], 15, 910, 95, 940, "A1 at half size");
  ExpectQuad(half.quads[2], 0, 0, 540, 150, "B at half size");

  // A square window blends the two ratios: sqrt(1 * 0.5625) = 0.75 pixels per reference pixel.
  const UiDrawList& square = Ui().BuildDrawList(1080, 1080);
  // A's left edge is 10 * 0.75 = 7.5 and its right edge 7.5 + 150 = 157.5. Its bottom lies 20 *
  // 0.75 = 15 above the window's lower edge, and its top another 75 higher.
  ExpectQuad(square.quads[0], 7.5f, 1080 - 90, 157.5f, 1080 - 15, "A in a square window");
  EXPECT_FLOAT_EQ(Get<UiCanvas>("Canvas").Scale(), 0.75f);
}

TEST_F(DrawListTest, HiddenObjectsAndTheirChildrenAreNotDrawn) {
  LoadPanels(/*aActive=*/false);
  const UiDrawList& list = Ui().BuildDrawList(1080, 1920);
  ASSERT_EQ(list.quads.size(), 1u);
  // Blue is B, so A1 disappeared along with its inactive parent although it is active itself.
  EXPECT_EQ(list.quads[0].color, Color::Blue());
  Object("A").SetActive(true);
  // Each object now tests a different rule: A is shown again, A1 is active with its image switched
  // off, and B is enabled but has zero alpha. The red quad of A is what remains.
  Get<UiImage>("A1").SetEnabled(false);
  Get<UiImage>("B").SetColor(Color(0, 0, 1, 0));  // fully transparent: nothing to draw
  const UiDrawList& again = Ui().BuildDrawList(1080, 1920);
  ASSERT_EQ(again.quads.size(), 1u);
  EXPECT_EQ(again.quads[0].color, Color::Red());
  // No frame runs between this and the next build, so the list has to leave out an object that is
  // marked but not yet freed.
  engine.Destroy(Object("A"));
  EXPECT_TRUE(Ui().BuildDrawList(1080, 1920).quads.empty()) << "marked objects are gone at once";
}

TEST_F(DrawListTest, LocalScaleScalesARectangleAndItsChildrenAboutThePivot) {
  LoadPanels();
  Object("A").GetTransform().SetLocalScale({2, 0.5f, 1});
  // Doubling the width and halving the height turns A's 200x100 into 400x50. A1's left and right
  // edges lie 20 and 180 from the pivot, so they move to 40 and 360, which is x 50 and 370. Its
  // bottom and top lie 20 and 80 above, so they move to 10 and 40, which is y 1890 and 1860.
  const UiDrawList& list = Ui().BuildDrawList(1080, 1920);
  // A's pivot is its lower-left corner (10, 1900).
  ExpectQuad(list.quads[0], 10, 1850, 410, 1900, "A scaled");
  ExpectQuad(list.quads[1], 50, 1860, 370, 1890, "A1 scaled with it");
}

TEST_F(UiTest, ButtonsTintTheirImageForNormalPressedAndDisabled) {
  LoadObjects(CanvasObject(1) + ", " +
              UiObject(2, "Play", 1, R"("sizeDelta": [300, 300])",
                       ImageOf("[1, 0.5, 0.5, 1]") +
                           R"(, {"type": "Button", "fields": {"normalColor": [1, 1, 1, 1], )"
                           R"("pressedColor": [0.5, 0.5, 0.5, 1], )"
                           R"("disabledColor": [1, 1, 1, 0.5]}})"));
  EXPECT_EQ(Ui().BuildDrawList(1080, 1920).quads[0].color, Color(1, 0.5f, 0.5f, 1));
  // The pointer moves before it is pressed, so the press lands at the window's centre, where the
  // button sits.
  Frame([](Input& in) {
    in.MovePointer(540, 960);
    in.PressPointer();
  });
  // The tint multiplies each channel: 0.5 * 1 = 0.5 for red, 0.5 * 0.5 = 0.25 for green and blue,
  // and 1 * 1 for alpha.
  EXPECT_EQ(Ui().BuildDrawList(1080, 1920).quads[0].color, Color(0.5f, 0.25f, 0.25f, 1));
  // The pointer is let go before the button is disabled, so the next colour shows the disabled
  // state without a press still held.
  Frame([](Input& in) { in.ReleasePointer(); });
  Get<UiButton>("Play").SetInteractable(false);
  EXPECT_EQ(Ui().BuildDrawList(1080, 1920).quads[0].color, Color(1, 0.5f, 0.5f, 0.5f));
  // Game code's tint and the state's colour multiply.
  Get<UiImage>("Play").SetColor(Color(1, 1, 1, 0.6f));
  Get<UiButton>("Play").SetInteractable(true);
  // The normal tint is white, so the new colour comes through unchanged. Had the disabled tint
  // been written into the image, alpha would not be 0.6.
  EXPECT_EQ(Ui().BuildDrawList(1080, 1920).quads[0].color, Color(1, 1, 1, 0.6f));
}

TEST_F(UiTest, AButtonTintsTheGraphicItTargetsElsewhere) {
  // The button's object has no image of its own, so the single quad must be the icon's. The button
  // names its target by id 3, an object that comes later in the scene text.
  LoadObjects(CanvasObject(1) + ", " +
              UiObject(2, "Options", 1, R"("sizeDelta": [200, 200])",
                       R"({"type": "Button", "fields": {"targetGraphic": 3, )"
                       R"("disabledColor": [1, 1, 1, 0.25], "interactable": false}})") +
              ", " + UiObject(3, "Icon", 1, R"("sizeDelta": [50, 50])", ImageOf("[1, 1, 1]")));
  const UiDrawList& list = Ui().BuildDrawList(1080, 1920);
  ASSERT_EQ(list.quads.size(), 1u);
  EXPECT_EQ(list.quads[0].color, Color(1, 1, 1, 0.25f));
  engine.Destroy(Object("Icon"));
  Frame();  // the icon is freed; the button must not touch it
  EXPECT_TRUE(Ui().BuildDrawList(1080, 1920).quads.empty());
}

TEST_F(UiTest, CanvasesDrawBySortOrderThenInOrder) {
  // The canvas with the higher sort order is listed first, so file order alone would draw it
  // first. The other gives no order and must still come out underneath.
  LoadObjects(
      R"({"id": 1, "name": "Top", "components": [{"type": "Canvas", "fields": {"sortOrder": 5}}]}, )" +
      UiObject(2, "T", 1, "", ImageOf("[1, 0, 0]")) + ", " +
      R"({"id": 3, "name": "Base", "components": [{"type": "Canvas"}]}, )" +
      UiObject(4, "X", 3, "", ImageOf("[0, 1, 0]")));
  const UiDrawList& list = Ui().BuildDrawList(1080, 1920);
  ASSERT_EQ(list.quads.size(), 2u);
  EXPECT_EQ(list.quads[0].color, Color::Green());
  EXPECT_EQ(list.quads[1].color, Color::Red());
}

TEST_F(UiTest, ImagesDrawTheirSpriteAndFallBackToASolidRectangle) {
  Image coin;
  coin.width = coin.height = 2;
  // 16 bytes are 2 * 2 pixels of four channels.
  coin.rgba.assign(16, 255);
  std::vector<std::string> asked;
  // The loader notes each path it is asked for and knows a single sprite. It is installed before
  // the scene loads, so no image can be looked up without it.
  Ui().SetImageLoader([&](std::string_view path) -> const Image* {
    asked.emplace_back(path);
    return path == "Ui/coin" ? &coin : nullptr;
  });
  LoadObjects(CanvasObject(1) + ", " +
              UiObject(2, "Coin", 1, "", ImageOf("[1, 1, 1]", R"(, "sprite": "Ui/coin")")));
  EXPECT_EQ(Ui().BuildDrawList(1080, 1920).quads[0].image, &coin);
  Get<UiImage>("Coin").SetSprite("Ui/missing");
  EXPECT_EQ(Ui().BuildDrawList(1080, 1920).quads[0].image, nullptr);
  // This repeats a build whose sprite could not be loaded. The list of paths stays at two, so a
  // failed lookup is remembered just as a found sprite is.
  Ui().BuildDrawList(1080, 1920);
  EXPECT_THAT(asked, ::testing::ElementsAre("Ui/coin", "Ui/missing")) << "each path loads once";
}

TEST_F(UiTest, PreserveAspectFitsTheSpriteInsideItsRectangle) {
  Image banner;  // 4:1
  banner.width = 8;
  banner.height = 2;
  banner.rgba.assign(64, 255);
  // The same picture is returned for any path, so the sprite's name in the scene does not matter
  // here.
  Ui().SetImageLoader([&](std::string_view) -> const Image* { return &banner; });
  LoadObjects(CanvasObject(1) + ", " +
              UiObject(2, "Banner", 1, R"("sizeDelta": [400, 400])",
                       ImageOf("[1, 1, 1]", R"(, "sprite": "Lig-1", "preserveAspect": true)")));
  // The 400x400 rectangle is centred on (540, 960). At 4:1 the full width of 400 allows a height
  // of 100, centred as well, so y runs from 910 to 1010.
  ExpectQuad(Ui().BuildDrawList(1080, 1920).quads[0], 340, 910, 740, 1010, "a 400x100 band");
  Get<UiImage>("Banner").preserveAspect = false;
  ExpectQuad(Ui().BuildDrawList(1080, 1920).quads[0], 340, 760, 740, 1160, "stretched");
}

TEST_F(UiTest, ALabelsGlyphsLandInItsRectangleInItsColour) {
  LoadObjects(CanvasObject(1) + ", " +
              UiObject(2, "Status", 1, R"("sizeDelta": [800, 200])",
                       R"({"type": "Text", "fields": {"text": "Şampiyon İzmir", "fontSize": 60, )"
                       R"("color": [1, 1, 0], "alignment": "MiddleCenter"}})"));
  for (auto [w, h] : {std::pair{1080, 1920}, std::pair{540, 960}}) {
    const UiDrawList& list = Ui().BuildDrawList(w, h);
    // 8 letters in Şampiyon and 5 in İzmir; the space draws nothing.
    ASSERT_EQ(list.quads.size(), 13u) << "one quad per visible letter";
    // Both windows have the same proportions, so the width alone gives the scale: 1 and then 0.5.
    const float s = w / 1080.0f;
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const UiQuad& q : list.quads) {
      EXPECT_EQ(q.color, Color::Yellow());
      EXPECT_EQ(q.image, &Ui().Font().AtlasImage());
      x0 = std::min(x0, q.x0);
      x1 = std::max(x1, q.x1);
      y0 = std::min(y0, q.y0);
      y1 = std::max(y1, q.y1);
    }
    // The label is 800x200 around (540, 960), so it covers x 140 to 940 and y 860 to 1060 in
    // reference pixels, multiplied by s for the window.
    EXPECT_GE(x0, 140 * s);
    EXPECT_LE(x1, 940 * s);
    EXPECT_GE(y0, 860 * s);
    EXPECT_LE(y1, 1060 * s);
    // The tolerance is in window pixels and is not scaled, so it is relatively looser in the small
    // window.
    EXPECT_NEAR((x0 + x1) / 2, 540 * s, 6);
    // Text scales with the canvas: 60 reference pixels tall letters shrink with the window.
    EXPECT_GT(x1 - x0, 300 * s);
  }
}

}  // namespace
}  // namespace lapdash::testing
