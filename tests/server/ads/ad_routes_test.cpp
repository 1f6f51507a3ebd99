// The advert routes of the real server with the default units file: fill per format, the test
// units and test devices, no fill, bad queries, the request log, child-directed requests, the
// creatives route and the event reports.
#include <fstream>
#include <set>

#include "ads_client.h"

namespace lapdash::server::ads {
namespace {

using lapdash::testing::ServerProcess;
using nlohmann::json;

// Drives the advert routes over HTTP against a server that each test starts on a temporary folder
// of its own. Requests go mostly through AdQuery and Ask, which give back the status, the raw body
// and the parsed JSON, and the tests compare those with the expected creative, the refusal text or
// the lines the server logged. The folder, the server and the client are the state a test shares
// with its helpers, and Start must have succeeded before the client is used. A test that needs
// another units file stops the server, writes the file and calls Start again on the same folder.
class AdRoutes : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  // Kept apart from SetUp so that a test can start the server a second time. The client is rebuilt
  // too, because host and port come from the new ServerProcess. A failed start returns at the
  // ASSERT, before the client is touched.
  void Start() {
    std::string error;
    server_ = ServerProcess::Start(folder_.Path(), {}, error);
    ASSERT_TRUE(server_) << error;
    client_ = std::make_unique<httplib::Client>(server_->Host(), server_->Port());
  }
  // Every picture of a creative list is served as a PNG of the size the answer gives.
  void ExpectPicturesServed(const json& pictures) {
    ASSERT_TRUE(pictures.is_array());
    // An empty list would run the loop zero times and pass without checking a picture.
    ASSERT_FALSE(pictures.empty());
    for (const auto& picture : pictures) {
      const std::string url = picture.at("url");
      auto result = client_->Get(url.c_str());
      ASSERT_TRUE(result) << url;
      EXPECT_EQ(result->status, 200) << url;
      EXPECT_EQ(result->get_header_value("Content-Type"), "image/png");
      // PngSize gives {0, 0} for bytes that are not a PNG, so a wrong body fails against any
      // positive size in the answer.
      const auto [width, height] = PngSize(result->body);
      EXPECT_EQ(width, picture.at("width").get<int>()) << url;
      EXPECT_EQ(height, picture.at("height").get<int>()) << url;
    }
  }

  // Members are destroyed in reverse order, so the client goes first, then the server, and the
  // folder last, after the server that works in it.
  lapdash::testing::TempFolder folder_{"ads"};
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(AdRoutes, EachFormatFillsOnItsProductionAndItsTestUnit) {
  struct Case {
    std::string format;
    std::string unit;
    bool test;
    std::string creative;
  };
  const std::vector<Case> cases = {
      {"banner", kProductionBanner, false, "house-banner"},
      {"interstitial", kProductionInterstitial, false, "house-interstitial"},
      {"rewarded", kProductionRewarded, false, "house-rewarded"},
      {"banner", kTestBanner, true, "test-banner"},
      {"interstitial", kTestInterstitial, true, "test-interstitial"},
      {"rewarded", kTestRewarded, true, "test-rewarded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format + " " + c.unit);
    const Answer answer = Ask(*client_, AdQuery(c.format, c.unit));
    ASSERT_EQ(answer.status, 200) << answer.body;
    ASSERT_TRUE(answer.json.is_object()) << answer.body;
    EXPECT_EQ(answer.json.at("fill"), true);
    EXPECT_EQ(answer.json.at("format"), c.format);
    EXPECT_EQ(answer.json.at("unit"), c.unit);
    EXPECT_EQ(answer.json.at("test"), c.test);
    const json& creative = answer.json.at("creative");
    EXPECT_EQ(creative.at("id"), c.creative);
    // value() falls back to "" when the key is absent, so a house creative passes with no label or
    // with an empty one.
    EXPECT_EQ(creative.value("label", ""), c.test ? "Test Ad" : "");
    for (const auto& picture : creative.at("images")) {
      const std::string url = picture.at("url");
      // One comparison checks both directions: a test unit's pictures must start with this prefix,
      // and a production unit's must not.
      EXPECT_EQ(url.find("/ads/v1/creatives/test-") == 0, c.test) << url;
    }
    ExpectPicturesServed(creative.at("images"));
    // Frames and a reward belong to the rewarded format alone, so the other branch checks that
    // neither key is present.
    if (c.format == "rewarded") {
      ExpectPicturesServed(creative.at("frames"));
      EXPECT_GT(creative.at("duration_seconds").get<int>(), 0);
      EXPECT_EQ(creative.at("reward").at("type"), "coins");
      EXPECT_GT(creative.at("reward").at("amount").get<int>(), 0);
      double shown = 0;
      for (const auto& frame : creative.at("frames"))
        shown += frame.at("seconds").get<double>();
      // The frames together must fill the whole duration. The tolerance is for sums of fractions:
      // in doubles 0.1 + 0.2 gives 0.30000000000000004, which an exact comparison with 0.3 would
      // refuse.
      EXPECT_NEAR(shown, creative.at("duration_seconds").get<double>(), 1e-9);
    } else {
      EXPECT_FALSE(creative.contains("frames"));
      EXPECT_FALSE(creative.contains("reward"));
    }
  }
  // A banner comes in the two sizes.
  const Answer banner = Ask(*client_, AdQuery("banner", kProductionBanner));
  // A set ignores order and repeats, so this pins which sizes are offered and not how the list is
  // arranged.
  std::set<std::pair<int, int>> sizes;
  for (const auto& picture : banner.json.at("creative").at("images"))
    sizes.insert({picture.at("width").get<int>(), picture.at("height").get<int>()});
  EXPECT_EQ(sizes, (std::set<std::pair<int, int>>{{320, 50}, {728, 90}}));
}

// The same production units give house creatives without the extra parameter, so test_device alone
// must account for the change.
TEST_F(AdRoutes, ATestDeviceGetsTestCreativesEvenOnProductionUnits) {
  for (const auto& [format, unit] :
       std::vector<std::pair<std::string, std::string>>{{"banner", kProductionBanner},
                                                        {"interstitial", kProductionInterstitial},
                                                        {"rewarded", kProductionRewarded}}) {
    const Answer answer =
        Ask(*client_, AdQuery(format, unit, "&test_device=33BE2250B43518CCDA7DE426D04EE231"));
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json.at("test"), true) << answer.body;
    EXPECT_EQ(answer.json.at("creative").at("id"), "test-" + format);
  }
}

// No fill is an ordinary answer: status 200, a reason and no creative key. The cases are an
// unknown unit and a unit asked for under another format, each with and without a test device,
// which must not turn either into a fill.
TEST_F(AdRoutes, UnknownOrMismatchedUnitsGetNoFill) {
  struct Case {
    std::string format;
    std::string unit;
    std::string extra;
  };
  const std::vector<Case> cases = {
      {"banner", "lapdash-pub-7304918265530417/9999999999", ""},
      {"banner", "lapdash-pub-7304918265530417/9999999999", "&test_device=dev-1"},
      {"interstitial", kProductionBanner, ""},
      {"banner", kTestRewarded, ""},
      {"rewarded", kTestInterstitial, "&test_device=dev-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format + " " + c.unit + c.extra);
    const Answer answer = Ask(*client_, AdQuery(c.format, c.unit, c.extra));
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json.at("fill"), false);
    EXPECT_TRUE(answer.json.at("reason").is_string());
    EXPECT_FALSE(answer.json.contains("creative"));
  }
}

TEST_F(AdRoutes, BadQueriesAre400WithOneLine) {
  struct Case {
    std::string query;
    std::string expected;
  };
  // Values are judged after percent-decoding: a%20b is a unit with a space in it and a%0Ab a
  // device with a line feed. The run of 129 letters is one more than the 128 characters the units
  // file allows for an id. BANNER shows that case counts.
  const std::vector<Case> cases = {
      {"format=video&unit=u", "format must be"},
      {"unit=u", "format is required"},
      {"format=banner", "unit is required"},
      {"format=banner&unit=", "unit must be"},
      {"format=banner&unit=a%20b", "unit must be"},
      {"format=banner&unit=" + std::string(129, 'u'), "unit must be"},
      {"format=banner&unit=u&unit=v", "unit given more than once"},
      {"format=banner&unit=u&colour=red", "unknown option"},
      {"format=banner&unit=u&test_device=", "test_device must be"},
      {"format=banner&unit=u&test_device=a%0Ab", "test_device must be"},
      {"format=banner&unit=u&child_directed=yes", "child_directed must be 0 or 1"},
      {"format=BANNER&unit=u", "format must be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const Answer answer = Ask(*client_, "/ads/v1/ad?" + c.query);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body.find('\n'), std::string::npos);
    ASSERT_TRUE(answer.json.is_object()) << answer.body;
    EXPECT_NE(answer.json.at("error").get<std::string>().find(c.expected), std::string::npos)
        << answer.body;
  }
}

TEST_F(AdRoutes, EachRequestIsOneLogLineWithItsTagsAndNoDeviceId) {
  // This text is searched for in each log line below, so it must not occur in an unrelated one.
  const std::string device = "device-7f3e91";
  Ask(*client_, AdQuery("interstitial", kProductionInterstitial, "&test_device=" + device));
  Ask(*client_, AdQuery("banner", kTestBanner, "&child_directed=1"));
  // An explicit 0 must be logged as "no", the same as the first request, which leaves the
  // parameter out.
  Ask(*client_, AdQuery("rewarded", kProductionRewarded, "&child_directed=0"));
  // A line may reach the log reader later than the answer reaches the client. Waiting for all
  // three before counting keeps the total below from coming up short.
  EXPECT_TRUE(server_->WaitForLine(std::string("ads: interstitial unit=") +
                                   kProductionInterstitial +
                                   " test_device=yes child_directed=no: fill test-interstitial"));
  EXPECT_TRUE(server_->WaitForLine(std::string("ads: banner unit=") + kTestBanner +
                                   " test_device=no child_directed=yes: fill test-banner"));
  EXPECT_TRUE(server_->WaitForLine(std::string("ads: rewarded unit=") + kProductionRewarded +
                                   " test_device=no child_directed=no: fill house-rewarded"));
  int adLines = 0;
  for (const auto& line : server_->Lines()) {
    // Checked on every line the server wrote, not just on those of the advert route.
    EXPECT_EQ(line.find(device), std::string::npos) << line;
    if (line.starts_with("ads: ")) ++adLines;
  }
  // Exactly three for three requests, so a second line for one of them would fail here.
  EXPECT_EQ(adLines, 3);
}

TEST_F(AdRoutes, ChildDirectedRequestsOnlyGetCreativesMarkedForChildren) {
  // The first start has to come before this, since it leaves the ads folder that the new file goes
  // into; an ofstream creates no folder.
  server_->Stop();
  // A banner unit with one creative for everyone and one that is not for children, and a unit
  // with only the latter.
  std::ofstream(folder_.Path() / "ads" / "units.json") << R"({
    "units": [
      {"id": "mixed", "format": "banner", "creatives": ["for-all", "grown-ups"]},
      {"id": "grown", "format": "banner", "creatives": ["grown-ups"]}
    ],
    "creatives": [
      {"id": "for-all", "format": "banner", "child_safe": true,
       "images": [{"file": "banner-320x50.png", "width": 320, "height": 50}]},
      {"id": "grown-ups", "format": "banner", "child_safe": false,
       "images": [{"file": "banner-728x90.png", "width": 728, "height": 90}]}
    ]})";
  // The ofstream above is a temporary that closes at the end of its statement, so the units file
  // is complete before the new server reads it.
  Start();
  std::set<std::string> open;
  // Within six open requests both creatives must turn up, although a child-directed request comes
  // before each. Were one counter taking turns for both kinds, child requests would get 0, 2, 4
  // and open ones 1, 3, 5, and with two creatives the open ones would always land on the second.
  for (int i = 0; i < 6; ++i) {
    const Answer child = Ask(*client_, AdQuery("banner", "mixed", "&child_directed=1"));
    EXPECT_EQ(child.json.at("creative").at("id"), "for-all") << child.body;
    EXPECT_EQ(child.json.at("creative").at("child_safe"), true);
    open.insert(Ask(*client_, AdQuery("banner", "mixed")).json.at("creative").at("id"));
  }
  EXPECT_EQ(open, (std::set<std::string>{"for-all", "grown-ups"}));
  // The same unit answers no fill or a fill depending on the flag alone, which shows that the unit
  // itself was read properly.
  EXPECT_EQ(Ask(*client_, AdQuery("banner", "grown", "&child_directed=1")).json.at("fill"), false);
  EXPECT_EQ(Ask(*client_, AdQuery("banner", "grown", "&child_directed=0")).json.at("fill"), true);
  EXPECT_TRUE(server_->WaitForLine(
      "ads: banner unit=grown test_device=no child_directed=yes: no fill (no creative suitable"));
}

TEST_F(AdRoutes, CreativesRouteServesOnlyPlainNamesFromItsFolder) {
  // Files beside the creatives folder that a path leaving it would reach.
  std::ofstream(folder_.Path() / "ads" / "x.png") << "outside";
  // With x.png above the creatives folder and b.png below it, a 404 for their paths cannot come
  // from the file being absent. The folder has to be made first, or the stream would not open.
  std::filesystem::create_directories(folder_.Path() / "ads" / "creatives" / "a");
  std::ofstream(folder_.Path() / "ads" / "creatives" / "a" / "b.png") << "nested";
  struct Case {
    std::string name;
    int status;
  };
  // The escapes %2e and %2f stand for a dot and a slash, so the same paths are tried plain and
  // encoded. The capital B matters where the file system ignores case and would find the picture
  // anyway. The %00 would end the name early if it were handled as a C string, leaving a name that
  // is served.
  const std::vector<Case> cases = {
      {"banner-320x50.png", 200},
      {"test-rewarded-1.png", 200},
      {"../x.png", 404},
      {"%2e%2e%2fx.png", 404},
      {"..%2fx.png", 404},
      {"a/b.png", 404},
      {"a%2fb.png", 404},
      {"X.PNG", 404},
      {"Banner-320x50.png", 404},
      {"banner-320x50.png%00", 404},
      {".png", 404},
      {"", 404},
      {"../units.json", 404},
      {"no-such-picture.png", 404},
      {std::string(65, 'a') + ".png", 404},
      {std::string(5000, 'a') + ".png", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 80));
    auto result = client_->Get(("/ads/v1/creatives/" + c.name).c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    if (c.status == 200) {
      EXPECT_NE(PngSize(result->body).first, 0);
    } else {
      // The status is not enough: the content of the planted files must not appear in the body
      // either.
      EXPECT_EQ(result->body.find("outside"), std::string::npos);
      EXPECT_EQ(result->body.find("nested"), std::string::npos);
    }
  }
}

TEST_F(AdRoutes, EventsAreCountedPerCreativeAndKind) {
  // If the request itself fails, the Answer keeps status 0 and a null json, on which at("count")
  // throws, so the test fails instead of passing quietly.
  const auto post = [this](const std::string& body) {
    auto result = client_->Post("/ads/v1/event", body, "application/json");
    Answer out;
    if (result) {
      out.status = result->status;
      out.body = result->body;
      out.json = json::parse(out.body, nullptr, false);
    }
    return out;
  };
  // Counts start at 1 because each test has a fresh server. The key is the pair of creative and
  // event: the second impression gives 2, while the first click on the same creative gives 1
  // again.
  EXPECT_EQ(post(R"({"creative": "house-banner", "event": "impression"})").json.at("count"), 1);
  EXPECT_EQ(post(R"({"creative": "house-banner", "event": "impression"})").json.at("count"), 2);
  EXPECT_EQ(post(R"({"creative": "house-banner", "event": "click"})").json.at("count"), 1);
  EXPECT_EQ(post(R"({"creative": "test-rewarded", "event": "reward"})").json.at("count"), 1);
  struct Case {
    std::string body;
    std::string expected;
  };
  // The 5000 spaces are over 4096 bytes and are not JSON either, so the size has to be judged
  // before parsing to get this message.
  const std::vector<Case> cases = {
      {R"({"creative": "house-banner", "event": "reward"})", "only a rewarded creative"},
      {R"({"creative": "nobody", "event": "click"})", "no such creative"},
      {R"({"creative": "house-banner", "event": "view"})", "event must be"},
      {R"({"creative": "house-banner"})", "event must be"},
      {R"({"creative": "house-banner", "event": "click", "extra": 1})", "a key other than"},
      {R"(["house-banner"])", "must be a JSON object"},
      {"not json", "must be a JSON object"},
      {std::string(5000, ' '), "larger than 4 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    const Answer answer = post(c.body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_NE(answer.body.find(c.expected), std::string::npos) << answer.body;
  }
  EXPECT_TRUE(server_->WaitForLine("ads: event impression house-banner (2 since start)"));
}

}  // namespace
}  // namespace lapdash::server::ads
