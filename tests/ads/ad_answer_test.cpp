// The house network's reading of the advert server's answers (every bad answer one line, no
// fill with its reason) and the request URL it builds.
#include "platform/adnet/ad_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/adnet/ad_query.h"

namespace lapdash::testing {
namespace {

// A complete banner answer that the parser accepts. The refusal cases reuse it, whole or with
// another picture path, so that only the changed part can be the cause of the refusal.
const std::string kBanner =
    R"({"creative":{"child_safe":true,"id":"house-banner","images":[)"
    R"({"height":50,"url":"/ads/v1/creatives/banner-320x50.png","width":320}]},)"
    R"("fill":true,"format":"banner","test":false,"unit":"u"})";

// One AdAnswer is reused for three parses on purpose: the no-fill answer after the banner must
// turn fill back to false, and the rewarded answer after that must set it again.
TEST(AdAnswerTest, FillsAndNoFillsAreRead) {
  AdAnswer answer;
  std::string error;
  ASSERT_TRUE(ParseAdAnswer(kBanner, AdFormat::Banner, answer, error)) << error;
  EXPECT_TRUE(answer.fill);
  EXPECT_EQ(answer.creative.id, "house-banner");
  ASSERT_EQ(answer.creative.images.size(), 1u);
  EXPECT_EQ(answer.creative.images[0].width, 320);
  ASSERT_TRUE(ParseAdAnswer(R"({"fill":false,"reason":"unknown unit"})", AdFormat::Rewarded, answer,
                            error));
  EXPECT_FALSE(answer.fill);
  EXPECT_EQ(answer.reason, "unknown unit");
  // The video has two frames of 2.5 s and 1.5 s, and the parser has to add them up itself, since
  // the answer holds no total: 2.5 + 1.5 gives the 4.0 s expected below.
  const std::string rewarded =
      R"({"creative":{"id":"r","frames":[{"height":4,"seconds":2.5,"url":"/a/1.png","width":4},)"
      R"({"height":4,"seconds":1.5,"url":"/a/2.png","width":4}],)"
      R"("images":[{"height":4,"url":"/a/3.png","width":4}],"label":"Test Ad",)"
      R"("reward":{"amount":10,"type":"coins"}},"fill":true,"format":"rewarded","test":true})";
  ASSERT_TRUE(ParseAdAnswer(rewarded, AdFormat::Rewarded, answer, error)) << error;
  EXPECT_DOUBLE_EQ(answer.creative.durationSeconds, 4.0);
  EXPECT_EQ(answer.creative.reward->amount, 10);
  EXPECT_EQ(answer.creative.label, "Test Ad");
  EXPECT_TRUE(answer.creative.test);
}

// One refused answer: the body, the format that was asked for, and a piece of text that the error
// must hold. The name becomes part of the test's name.
struct BadAnswer {
  const char* name;
  std::string body;
  AdFormat format;
  std::string because;  // in the error line
};

class AdAnswerRefusalTest : public ::testing::TestWithParam<BadAnswer> {};

// The error has to name the cause and stay on one line below 300 characters, whatever the size of
// the body. The answer must not read as a fill either, even where the body itself says
// "fill":true.
TEST_P(AdAnswerRefusalTest, IsOneLineSayingWhy) {
  const BadAnswer& c = GetParam();
  AdAnswer answer;
  std::string error;
  EXPECT_FALSE(ParseAdAnswer(c.body, c.format, answer, error));
  EXPECT_NE(error.find(c.because), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_LT(error.size(), 300u);
  EXPECT_FALSE(answer.fill);
}

// Swaps the picture path in a copy of kBanner. The path literal must match the one in kBanner
// exactly: if it is not found, replace gets npos as its position and throws std::out_of_range.
std::string WithUrl(const std::string& url) {
  std::string body = kBanner;
  body.replace(body.find("/ads/v1/creatives/banner-320x50.png"),
               std::string("/ads/v1/creatives/banner-320x50.png").size(), url);
  return body;
}

// Each case breaks one rule of the parser. OtherFormat sends a sound banner to an interstitial
// request. VideoTooLong has two frames of 200 s, each below the limit of 300 on its own, so only
// their sum of 400 can be refused. Huge is 70 × 1024 = 71680 spaces, above the 65536 of 64 KiB,
// and must be refused for its size rather than as malformed JSON.
INSTANTIATE_TEST_SUITE_P(
    Answers, AdAnswerRefusalTest,
    ::testing::Values(
        BadAnswer{"NotJson", "<html>oops</html>", AdFormat::Banner, "malformed JSON"},
        BadAnswer{"NotAnObject", "[1,2]", AdFormat::Banner, "not a JSON object"},
        BadAnswer{"NoFillKey", R"({"creative":{}})", AdFormat::Banner, "\"fill\""},
        BadAnswer{"OtherFormat", kBanner, AdFormat::Interstitial, "a banner advert"},
        BadAnswer{"OtherHost", WithUrl("//evil.example/x.png"), AdFormat::Banner,
                  "not a plain path"},
        BadAnswer{"ParentFolder", WithUrl("/ads/../../etc/passwd"), AdFormat::Banner,
                  "not a plain path"},
        BadAnswer{"FullUrl", WithUrl("http://evil.example/x.png"), AdFormat::Banner,
                  "not a plain path"},
        BadAnswer{"NoPictures",
                  R"({"creative":{"id":"x","images":[]},"fill":true,"format":"banner"})",
                  AdFormat::Banner, "\"images\""},
        BadAnswer{"ZeroWidth",
                  R"({"creative":{"id":"x","images":[{"height":5,"url":"/a.png","width":0}]},)"
                  R"("fill":true,"format":"banner"})",
                  AdFormat::Banner, "width"},
        BadAnswer{"VideoWithoutReward",
                  R"({"creative":{"id":"x","images":[{"height":5,"url":"/a.png","width":5}],)"
                  R"("frames":[{"height":5,"seconds":1,"url":"/b.png","width":5}]},)"
                  R"("fill":true,"format":"rewarded"})",
                  AdFormat::Rewarded, "without a reward"},
        BadAnswer{"VideoTooLong",
                  R"({"creative":{"id":"x","images":[{"height":5,"url":"/a.png","width":5}],)"
                  R"("frames":[{"height":5,"seconds":200,"url":"/b.png","width":5},)"
                  R"({"height":5,"seconds":200,"url":"/c.png","width":5}],)"
                  R"("reward":{"amount":1,"type":"coins"}},"fill":true,"format":"rewarded"})",
                  AdFormat::Rewarded, "longer than 300"},
        BadAnswer{"Huge", std::string(70 * 1024, ' '), AdFormat::Banner, "larger than 64 KiB"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain request carries only the format and the unit; the two optional parameters are absent
// rather than empty. Values are percent-encoded, so the slash in the unit becomes %2F, and the
// colon and space of the device become %3A and %20.
TEST(AdQueryTest, RequestUrlCarriesUnitDeviceAndTagEncoded) {
  AdRequest plain;
  EXPECT_EQ(AdRequestUrl("http://h:1/ads/v1", AdFormat::Banner, "pub-1/2", plain),
            "http://h:1/ads/v1/ad?format=banner&unit=pub-1%2F2");
  const AdRequest tagged =
      AdRequestBuilder().AddTestDevice("dev:1 x").TagForChildDirectedTreatment(true).Build();
  EXPECT_EQ(AdRequestUrl("http://h:1/ads/v1", AdFormat::Rewarded, "u", tagged),
            "http://h:1/ads/v1/ad?format=rewarded&unit=u&test_device=dev%3A1%20x&child_directed=1");
  // The creative's path replaces the path of the server's base URL instead of being appended to
  // it: scheme, host and port stay, and /ads/v1 does not appear twice.
  EXPECT_EQ(ServerPathUrl("https://h:8/ads/v1", "/ads/v1/creatives/a.png"),
            "https://h:8/ads/v1/creatives/a.png");
}

}  // namespace
}  // namespace lapdash::testing
