// The units file's reader: the defaults read back whole; each fault of a hand-written file ends
// in one line saying where, and leaves the catalog as it was.
#include <gtest/gtest.h>

#include <set>

#include "server/ads/ad_catalog.h"
#include "server/ads/test_ads.h"

namespace lapdash::server::ads {
namespace {

// Runs ReadUnitsText on text held in memory, with a callback in place of a folder to say whether a
// picture exists. The texts go from the built-in defaults through the minimal file that Banner
// makes to a table of broken ones, and each call gets its own catalog and error string. A good
// text must fill the catalog so that units lead to their creatives. A bad one must return false,
// set one short line and leave the catalog as it was.
const auto kAnyFile = [](const std::string&) { return true; };

TEST(UnitsText, DefaultsGiveOneProductionUnitPerFormatWithItsCreative) {
  AdCatalog catalog;
  std::string error;
  ASSERT_TRUE(ReadUnitsText(DefaultUnitsText(), kAnyFile, catalog, error)) << error;
  std::set<AdFormat> formats;
  for (const auto& unit : catalog.units) {
    EXPECT_FALSE(IsTestUnit(unit.id));
    // An ASSERT, because the next line reads element 0 and must not run on an empty list.
    ASSERT_EQ(unit.creatives.size(), 1u);
    // A unit holds positions in catalog.creatives, not ids, so the reader has already resolved the
    // names written in the file.
    const Creative& creative = catalog.creatives[unit.creatives[0]];
    EXPECT_EQ(creative.format, unit.format);
    EXPECT_TRUE(creative.childSafe);
    formats.insert(unit.format);
  }
  EXPECT_EQ(formats.size(), 3u);
}

// A minimal good file with one banner unit; creativeExtra and unitExtra are added to its creative
// and its unit.
std::string Banner(const std::string& creativeExtra, const std::string& unitExtra = "") {
  // The extras are spliced in just before a closing brace, so one that is not empty must begin
  // with a comma. For example, ", \"extra\": true" as unitExtra becomes a further key of unit u-1,
  // after its creatives list.
  return R"({"units": [{"id": "u-1", "format": "banner", "creatives": ["c-1"])" + unitExtra +
         R"(}], "creatives": [{"id": "c-1", "format": "banner", "child_safe": true, "images": [{"file": "b.png", "width": 320, "height": 50}])" +
         creativeExtra + "}]}";
}

TEST(UnitsText, MinimalFileReads) {
  AdCatalog catalog;
  std::string error;
  ASSERT_TRUE(ReadUnitsText(Banner(""), kAnyFile, catalog, error)) << error;
  // FindUnit looks up by id and gives a null pointer when there is no such unit.
  ASSERT_NE(catalog.FindUnit("u-1"), nullptr);
  // at() throws on an empty list, where [] would be undefined behaviour.
  EXPECT_EQ(catalog.creatives.at(0).images.at(0).width, 320);
}

TEST(UnitsText, BadFilesEndInOneLineNamingThePlace) {
  struct Case {
    std::string text;
    // A piece of the message, mostly the place and the start of the rule, so the rest of the
    // wording is free to change.
    std::string expected;
  };
  // Stops after the images list with the creative, the creatives list and the file's object still
  // open. Each case adds its keys and then closes all three with "}]}".
  const std::string rewardedBase =
      R"({"units": [], "creatives": [{"id": "r", "format": "rewarded", "child_safe": true, "images": [{"file": "r.png", "width": 1, "height": 1}])";
  // Columns count from 1: in the second text the line is two spaces, "units" in quotes up to
  // column 9, a colon, a space, the bracket at 12 and the stray comma at 13. Of the widths,
  // 18446744073709551615 is the largest unsigned 64-bit number and would turn into -1 if squeezed
  // into a signed one. 1e999 is too big for a double, so the parser itself refuses it before any
  // width is looked at.
  const std::vector<Case> cases = {
      {"", "not valid JSON (at line 1, column 1)"},
      {"{\n  \"units\": [,]\n}", "not valid JSON (at line 2, column 13)"},
      {"[]", "the file: must be an object"},
      {R"({"units": []})", "the file: needs \"creatives\""},
      {R"({"units": [], "creatives": [], "extra": 1})", "unknown key \"extra\""},
      {R"({"units": [], "creatives": [], "x\u0001y": 1})", "unknown key \"x?y\""},
      {R"({"units": 3, "creatives": []})", "units: must be a list"},
      {Banner(", \"frames\": []"), "creatives[0]: only a rewarded creative has \"frames\""},
      {Banner(", \"click_url\": \"javascript:x\""), "creatives[0].click_url: must be an http(s)"},
      {Banner(", \"click_url\": \"https://a b\""), "creatives[0].click_url"},
      {Banner("", ", \"extra\": true"), "units[0]: unknown key \"extra\""},
      {R"({"units": [{"id": "u", "format": "banner", "creatives": ["nope"]}], "creatives": []})",
       "units[0].creatives[0]: no creative \"nope\""},
      {R"({"units": [{"id": "u", "format": "banner", "creatives": [7]}], "creatives": []})",
       "units[0].creatives[0]: must be a string"},
      {R"({"units": [{"id": "u", "format": "video", "creatives": []}], "creatives": []})",
       "units[0].format: must be \"banner\""},
      {R"({"units": [{"id": "a b", "format": "banner", "creatives": []}], "creatives": []})",
       "units[0].id: must be 1 to 128"},
      {R"({"units": [{"id": ")" + std::string(kTestBannerUnit) +
           R"(", "format": "banner", "creatives": []}], "creatives": []})",
       "is a built-in test unit"},
      {R"({"units": [{"id": "u", "format": "banner", "creatives": []}, {"id": "u", "format": "banner", "creatives": []}], "creatives": []})",
       "units[1].id: u is there twice"},
      {R"({"units": [{"id": "u", "format": "interstitial", "creatives": ["c-1"]}], "creatives": [{"id": "c-1", "format": "banner", "child_safe": true, "images": [{"file": "b.png", "width": 1, "height": 1}]}]})",
       "c-1 is not a interstitial creative"},
      {R"({"units": [], "creatives": [{"id": "Caps", "format": "banner", "child_safe": true, "images": []}]})",
       "creatives[0].id: must be 1 to 64 of a-z 0-9 -"},
      {R"({"units": [], "creatives": [{"id": "test-x", "format": "banner", "child_safe": true, "images": []}]})",
       "\"test-\" ids are the built-in test ones"},
      {R"({"units": [], "creatives": [{"id": "c", "format": "banner", "images": [{"file": "b.png", "width": 1, "height": 1}]}]})",
       "creatives[0]: needs \"child_safe\""},
      {R"({"units": [], "creatives": [{"id": "c", "format": "banner", "child_safe": 1, "images": [{"file": "b.png", "width": 1, "height": 1}]}]})",
       "creatives[0].child_safe: must be true or false"},
      {R"({"units": [], "creatives": [{"id": "c", "format": "banner", "child_safe": true, "images": []}]})",
       "creatives[0].images: must be a list of 1 to 16"},
      {R"({"units": [], "creatives": [{"id": "c", "format": "banner", "child_safe": true, "images": [{"file": "../units.json", "width": 1, "height": 1}]}]})",
       "creatives[0].images[0].file: must be a name like"},
      {R"({"units": [], "creatives": [{"id": "c", "format": "banner", "child_safe": true, "images": [{"file": "b.png", "width": 0, "height": 1}]}]})",
       "creatives[0].images[0].width: must be a whole number from 1 to 8192"},
      {R"({"units": [], "creatives": [{"id": "c", "format": "banner", "child_safe": true, "images": [{"file": "b.png", "width": 18446744073709551615, "height": 1}]}]})",
       "images[0].width: must be a whole number"},
      {R"({"units": [], "creatives": [{"id": "c", "format": "banner", "child_safe": true, "images": [{"file": "b.png", "width": -5, "height": 1}]}]})",
       "images[0].width: must be a whole number"},
      {R"({"units": [], "creatives": [{"id": "c", "format": "banner", "child_safe": true, "images": [{"file": "b.png", "width": 2.5, "height": 1}]}]})",
       "images[0].width: must be a whole number"},
      {R"({"units": [], "creatives": [{"id": "c", "format": "banner", "child_safe": true, "images": [{"file": "b.png", "width": 1e999, "height": 1}]}]})",
       "not valid JSON"},
      {rewardedBase + "}]}", "creatives[0]: a rewarded creative needs \"frames\""},
      {rewardedBase +
           R"(, "frames": [{"file": "r.png", "width": 1, "height": 1}], "duration_seconds": 0, "reward": {"type": "coins", "amount": 1}}]})",
       "creatives[0].duration_seconds: must be a whole number from 1 to 300"},
      {rewardedBase +
           R"(, "frames": [{"file": "r.png", "width": 1, "height": 1}], "duration_seconds": 5, "reward": {"type": "Coins!", "amount": 1}}]})",
       "creatives[0].reward.type: must be 1 to 32 of a-z _"},
      {rewardedBase +
           R"(, "frames": [{"file": "r.png", "width": 1, "height": 1}], "duration_seconds": 5, "reward": {"type": "coins"}}]})",
       "creatives[0].reward: needs \"amount\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    AdCatalog catalog;
    // A unit put in beforehand shows whether a failed read touched the catalog. Clearing it at the
    // start, or filling it while reading, would change the size or the id checked below.
    catalog.units.push_back({"kept", AdFormat::Banner, {}});
    std::string error;
    EXPECT_FALSE(ReadUnitsText(c.text, kAnyFile, catalog, error));
    // Some texts have two faults, and the expected piece fixes which one is told. The creatives
    // "Caps" and "test-x" also have an empty images list, so the id has to be checked before the
    // images.
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // Holds even though some messages quote keys and names from the file.
    EXPECT_LT(error.size(), 200u);
    ASSERT_EQ(catalog.units.size(), 1u);
    EXPECT_EQ(catalog.units[0].id, "kept");
  }
}

TEST(UnitsText, APictureMissingFromTheCreativesIsNamed) {
  AdCatalog catalog;
  std::string error;
  // Denies only b.png, the one picture Banner names. The same text reads well with kAnyFile, so
  // the callback's answer is all that makes it fail.
  const auto onlyOthers = [](const std::string& name) { return name != "b.png"; };
  EXPECT_FALSE(ReadUnitsText(Banner(""), onlyOthers, catalog, error));
  EXPECT_NE(error.find("creatives[0].images[0].file: b.png is not in the creatives"),
            std::string::npos)
      << error;
}

}  // namespace
}  // namespace lapdash::server::ads
