// Input fields: focus on press, typing, Backspace by whole characters, the character limit,
// the placeholder, the ways an edit ends, and the change hooks.
#include "platform/ui/ui_input_field.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "platform/ui/ui_text.h"
#include "ui_fixture.h"

namespace lapdash::testing {
namespace {

using ::testing::ElementsAre;

// A 600x120 field at the centre with a placeholder and a text label, and a button at the top.
class InputFieldTest : public UiTest {
 protected:
  // The argument is JSON text for the input field's own fields; left empty, the field runs on its
  // defaults. The Placeholder and Text labels are children of the field, and the entry itself
  // holds no reference to them. The probe has id 90 so that a test can name it as the target of a
  // change hook.
  void LoadField(const std::string& fieldFields = "") {
    LoadObjects(
        R"({"id": 90, "name": "Probe", "components": [{"type": "UiProbe"}]}, )" + CanvasObject(1) +
        ", " +
        UiObject(2, "Nick", 1, R"("sizeDelta": [600, 120])",
                 R"({"type": "Image"}, {"type": "InputField", "fields": {)" + fieldFields + "}}") +
        ", " +
        UiObject(3, "Placeholder", 2, "", R"({"type": "Text", "fields": {"text": "Adını yaz"}})") +
        ", " + UiObject(4, "Text", 2, "", R"({"type": "Text"})") + ", " +
        UiObject(5, "Other", 1,
                 R"("anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1])",
                 R"({"type": "Image"}, {"type": "Button"})"));
  }
  UiInputField& Field() { return Get<UiInputField>("Nick"); }
  // The field is centred in the 1080x1920 window, so its middle is (540, 960).
  void TapField() { Tap(540, 960); }
};

TEST_F(InputFieldTest, APressFocusesAndTypingChangesTheTextAndItsLabel) {
  LoadField();
  Type("ignored");  // not focused yet
  EXPECT_EQ(Field().GetText(), "");
  TapField();
  EXPECT_TRUE(Field().IsFocused());
  EXPECT_TRUE(Ui().WantsTextInput());
  Type("Ay");
  // This adds to the text of the frame before, and ş takes two bytes, so the Backspace checks
  // below have a multi-byte letter to remove.
  Type("şe");
  EXPECT_EQ(Field().GetText(), "Ayşe");
  Ui().BuildDrawList(1080, 1920);
  EXPECT_EQ(Get<UiText>("Text").GetText(), "Ayşe");
  // The first Backspace takes e and the second ş. Removing single bytes would leave half of ş
  // behind.
  Key(lapdash::Key::Backspace);
  Key(lapdash::Key::Backspace);
  EXPECT_EQ(Field().GetText(), "Ay") << "each Backspace takes one whole character";
  // The tab and the line break are dropped while the letters around them are kept.
  Type("a\tb\n");
  EXPECT_EQ(Field().GetText(), "Ayab") << "control characters are not text";
  Key(lapdash::Key::Return);
  EXPECT_FALSE(Field().IsFocused());
  Type("x");
  EXPECT_EQ(Field().GetText(), "Ayab");
}

TEST_F(InputFieldTest, TheLimitCountsCharactersNotBytes) {
  LoadField(R"("characterLimit": 5)");
  TapField();
  // Six characters arrive at once and the first five stay. Those five already take ten bytes, so a
  // limit counted in bytes would cut far earlier.
  Type("ÇğışÜö");
  EXPECT_EQ(Field().GetText(), "ÇğışÜ");
  Type("z");
  EXPECT_EQ(Field().GetText(), "ÇğışÜ");
  Key(lapdash::Key::Backspace);
  // Backspace left four characters, so İ fills the last place and a is dropped.
  Type("İa");
  EXPECT_EQ(Field().GetText(), "Çğışİ");
  Field().SetText("ĞĞĞĞĞĞĞĞ");  // game code is held to the limit too
  EXPECT_EQ(Field().GetText(), "ĞĞĞĞĞ");
}

TEST_F(InputFieldTest, ThePlaceholderShowsOnlyWhileTheTextIsEmpty) {
  LoadField();
  auto& placeholder = Get<UiText>("Placeholder");
  auto& label = Get<UiText>("Text");
  EXPECT_TRUE(placeholder.IsEnabled());
  TapField();
  Type("ı");
  EXPECT_FALSE(placeholder.IsEnabled()) << "headless too: no draw list needed";
  EXPECT_EQ(label.GetText(), "ı");
  Key(lapdash::Key::Backspace);
  EXPECT_TRUE(placeholder.IsEnabled());
  EXPECT_EQ(label.GetText(), "");
  // A field written directly shows its text from the next layout on.
  Field().text = "Can";
  Ui().BuildDrawList(1080, 1920);
  EXPECT_FALSE(placeholder.IsEnabled());
  EXPECT_EQ(label.GetText(), "Can");
}

TEST_F(InputFieldTest, AnEditEndsOnEscapeAPressElsewhereHidingOrDisabling) {
  LoadField();
  std::vector<std::string> ends;
  // The listener records the text at the end of each edit, so the list shows both how often an
  // edit ended and what it ended with.
  Field().AddOnEndEdit([&](const std::string& text) { ends.push_back(text); });
  TapField();
  Type("a");
  // Escape ends the edit but keeps what was typed: a is reported and stays for the edits that
  // follow.
  Key(lapdash::Key::Escape);
  EXPECT_FALSE(Field().IsFocused());
  TapField();
  Tap(540, 50);  // on the other button
  EXPECT_FALSE(Field().IsFocused());
  TapField();
  Tap(20, 1900);  // on nothing at all
  EXPECT_FALSE(Field().IsFocused());
  TapField();
  // Hiding drops the focus at once, with no frame in between.
  Object("Nick").SetActive(false);
  EXPECT_FALSE(Field().IsFocused());
  EXPECT_EQ(Ui().FocusedField(), nullptr);
  Object("Nick").SetActive(true);
  TapField();
  Field().SetInteractable(false);
  // Unlike hiding, disabling is checked after a frame has run.
  Frame();
  EXPECT_FALSE(Field().IsFocused());
  TapField();
  EXPECT_FALSE(Field().IsFocused()) << "a disabled field takes no focus";
  // Five ends: Escape, the other button, the empty spot, hiding and disabling. The last tap never
  // gained focus, so it adds none.
  EXPECT_THAT(ends, ElementsAre("a", "a", "a", "a", "a"));
}

TEST_F(InputFieldTest, ChangesCallTheSceneBindingWithTheTextAndTheListeners) {
  LoadField(R"("onChangeTarget": 90, "onChangeOperation": "TakeText")");
  std::vector<std::string> seen;
  Field().AddOnValueChanged([&](const std::string& text) { seen.push_back(text); });
  TapField();
  // Both characters arrive in one frame and cause one call with the finished text, not one call
  // per character.
  Type("Öz");
  Key(lapdash::Key::Backspace);
  // A change made by game code reaches the hooks just as typing does.
  Field().SetText("Deniz");
  Field().SetText("Deniz");  // no change, no call
  EXPECT_THAT(ProbeCalls(),
              ElementsAre("Probe:TakeText(Öz)", "Probe:TakeText(Ö)", "Probe:TakeText(Deniz)"));
  EXPECT_THAT(seen, ElementsAre("Öz", "Ö", "Deniz"));
}

TEST_F(InputFieldTest, TheFocusedFieldDrawsACaretAfterItsText) {
  // The check needs the caret in the list whenever it is built, so blinking is set to 0.
  LoadField(R"("caretBlinkRate": 0)");
  TapField();
  Type("Ali");
  // The caret: an untextured quad of the caret colour, just right of the label's glyphs.
  const auto caretAndInk = [&](const UiDrawList& list, const UiQuad*& caret, float& inkRight) {
    // Both results are cleared first, so the second call cannot pass on the caret found by the
    // first.
    caret = nullptr;
    inkRight = 0;
    for (const UiQuad& q : list.quads) {
      // The field's background has no sprite either, so the colour is what tells the caret apart.
      // The pointer refers into the list, so it is used before the next build.
      if (!q.image && q.color == Field().caretColor) caret = &q;
      // The placeholder is off while there is text, so the glyphs measured here are those of the
      // typed word.
      if (q.image == &Ui().Font().AtlasImage()) inkRight = std::max(inkRight, q.x1);
    }
  };
  const UiQuad* caret = nullptr;
  float inkRight = 0;
  caretAndInk(Ui().BuildDrawList(1080, 1920), caret, inkRight);
  ASSERT_NE(caret, nullptr);
  EXPECT_GT(inkRight, 0);
  // The caret may start from one pixel inside the last letter's edge to just under ten pixels past
  // it.
  EXPECT_GE(caret->x0, inkRight - 1);
  EXPECT_LT(caret->x0, inkRight + 10);
  EXPECT_GT(caret->y1 - caret->y0, 20) << "about a line high";
  Key(lapdash::Key::Return);
  caretAndInk(Ui().BuildDrawList(1080, 1920), caret, inkRight);
  EXPECT_EQ(caret, nullptr) << "no caret once the edit ended";
}

}  // namespace
}  // namespace lapdash::testing
