// Reading controller files: the documented shape, and one error line naming the file and the
// field for each kind of mistake.
#include "platform/anim/anim_controller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace lapdash::testing {
namespace {

using Json = nlohmann::json;

// A small valid controller that the bad cases below change one thing in.
Json Valid() {
  // The order here matters to the tests: the entry state "B" is second, the events are listed
  // latest first, and "Hips" comes before "Arm". Indices in the bad cases' pointers count in this
  // written order.
  return Json::parse(R"({
    "rig": {"Hips": "Hips", "Arm": "Hips/Arm"},
    "triggers": ["Go"],
    "entry": "B",
    "clips": {"C": {"length": 0.5,
                    "keys": [{"time": 0, "pose": {"Arm": [10, 0, 0],
                                                  "Hips": {"position": [0, 1, 0]}}},
                             {"time": 0.5, "pose": {"Arm": [20, 0, 0]}}],
                    "events": [{"time": 0.4, "call": "B"}, {"time": 0.1, "call": "A", "arg": 2}]}},
    "states": [{"name": "A", "clip": "C"}, {"name": "B", "clip": "C", "loop": true, "speed": 2}],
    "transitions": [{"from": "*", "trigger": "Go", "to": "A", "blend": 0.1},
                    {"from": "A", "onClipEnd": true, "to": "B"}]
  })");
}

TEST(AnimControllerTest, ReadsTheDocumentedShape) {
  std::string error;
  auto c = ParseAnimController(Valid(), "x.json", error);
  ASSERT_TRUE(c) << error;
  // nlohmann::json keeps object members sorted by key, so "Arm" comes first although the rig lists
  // "Hips" first. The same index in boneNames and bonePaths means the same bone.
  EXPECT_EQ(c->boneNames, (std::vector<std::string>{"Arm", "Hips"}));
  EXPECT_EQ(c->bonePaths, (std::vector<std::string>{"Hips/Arm", "Hips"}));
  // An index into states: "B" is the second one listed.
  EXPECT_EQ(c->entryState, 1);
  EXPECT_TRUE(c->states[1].loop);
  EXPECT_EQ(c->states[1].speed, 2.0f);
  ASSERT_EQ(c->clips.size(), 1u);
  const AnimClip& clip = c->clips[0];
  // A track gathers the keys of one bone's rotation or position: the two Arm keys make one track,
  // the single Hips position the other.
  EXPECT_EQ(clip.tracks.size(), 2u) << "Arm rotations and Hips positions";
  ASSERT_EQ(clip.events.size(), 2u);
  EXPECT_EQ(clip.events[0].operation, "A") << "sorted by time";
  // The argument has to move with its event when the list is sorted. std::get also throws unless
  // the variant holds an int, so this checks that 2 was not read as a float.
  EXPECT_EQ(std::get<int>(clip.events[0].arg), 2);
  EXPECT_EQ(c->eventCount, 2);
  ASSERT_EQ(c->transitions.size(), 2u);
  // States and triggers are kept as indices, with -1 for none: "*" has no source state, "Go" is
  // trigger 0, and the onClipEnd transition has no trigger.
  EXPECT_EQ(c->transitions[0].from, -1);
  EXPECT_EQ(c->transitions[0].trigger, 0);
  EXPECT_EQ(c->transitions[1].trigger, -1);
}

struct BadCase {
  const char* name;
  const char* pointer;  // the JSON pointer to change
  const char* value;    // its new value (JSON), or null to remove it
  const char* expect;   // part of the error line
};

class AnimControllerBadTest : public ::testing::TestWithParam<BadCase> {};

// Each case starts from a new Valid() document with a single change, so the error can come only
// from that change.
TEST_P(AnimControllerBadTest, OneLineNamingFileAndField) {
  const BadCase& bad = GetParam();
  Json doc = Valid();
  const Json::json_pointer pointer(bad.pointer);
  // A null pointer means removal; a JSON null would have to be given as the text "null".
  if (bad.value) {
    // Indexing by a JSON pointer creates a missing object member, so "/colour" and
    // "/clips/C/keys/0/pose/Leg" add a key while the other pointers replace a value.
    doc[pointer] = Json::parse(bad.value);
  } else {
    // Erasing by key needs an object as the parent, so a removal case must point at a named
    // member, not at a list element.
    doc[pointer.parent_pointer()].erase(pointer.back());
  }
  std::string error;
  EXPECT_FALSE(ParseAnimController(doc, "anim/bad.json", error));
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(error.rfind("anim/bad.json: ", 0), 0u) << error;
  EXPECT_NE(error.find(bad.expect), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

// Some changes are wrong only beside the rest of Valid(): 0.7 is past the end of a clip 0.5 long,
// and onClipEnd is refused on transition 0 because that one already has a trigger. The last
// argument turns each name into the gtest name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnimControllerBadTest,
    ::testing::Values(
        BadCase{"UnknownKey", "/colour", "1", "'colour': unknown key"},
        BadCase{"NoClips", "/clips", nullptr, "'clips'"},
        BadCase{"ZeroLength", "/clips/C/length", "0",
                "'clips.C.length': must be at least 0.01 seconds, got 0"},
        // A looping clip shorter than a frame can step would make the Animator count passes
        // past the int range.
        BadCase{"TinyLength", "/clips/C/length", "1e-30",
                "'clips.C.length': must be at least 0.01 seconds"},
        BadCase{"LengthPastFloat", "/clips/C/length", "1e300",
                "'clips.C.length': number 1e+300 is out of range"},
        BadCase{"RotationPastFloat", "/clips/C/keys/0/pose/Arm", "[1e300, 0, 0]",
                "expected [x, y, z], got [1e+300,0,0]"},
        BadCase{"EventIntArgPastInt", "/clips/C/events/1/arg", "4294967296",
                "'clips.C.events[1].arg': integer 4294967296 is out of range"},
        BadCase{"EventFloatArgPastFloat", "/clips/C/events/1/arg", "-1e300",
                "'clips.C.events[1].arg': number -1e+300 is out of range"},
        BadCase{"KeyPastEnd", "/clips/C/keys/1/time", "0.7", "outside the clip"},
        BadCase{"KeysOutOfOrder", "/clips/C/keys/0/time", "0.6", "clips.C.keys[0].time"},
        BadCase{"UnknownBone", "/clips/C/keys/0/pose/Leg", "[0, 0, 0]", "no bone \"Leg\""},
        BadCase{"BadRotation", "/clips/C/keys/0/pose/Arm", "[0, 0]", "expected [x, y, z]"},
        BadCase{"EventWithoutCall", "/clips/C/events/0/call", nullptr, "events[0].call"},
        BadCase{"EventBoolArg", "/clips/C/events/0/arg", "true", "expected a number or a text"},
        BadCase{"StateWithUnknownClip", "/states/0/clip", "\"D\"", "no clip named \"D\""},
        BadCase{"DuplicateState", "/states/1/name", "\"A\"", "listed twice"},
        BadCase{"ZeroSpeed", "/states/1/speed", "0", "'states[1].speed'"},
        BadCase{"SpeedTooHigh", "/states/1/speed", "1000",
                "'states[1].speed': must be above 0 and at most 100, got 1000"},
        BadCase{"UnknownEntry", "/entry", "\"Z\"", "no state named \"Z\""},
        BadCase{"UnknownTrigger", "/transitions/0/trigger", "\"Fly\"", "not in the triggers"},
        BadCase{"TriggerAndClipEnd", "/transitions/0/onClipEnd", "true", "exactly one of"},
        BadCase{"AnyStateClipEnd", "/transitions/1/from", "\"*\"", "leaves one named state"},
        BadCase{"NegativeBlend", "/transitions/0/blend", "-1", "must be 0 or more"},
        BadCase{"NoFrom", "/transitions/0/from", nullptr, "transitions[0].from"},
        BadCase{"StringRig", "/rig", "\"Hips\"", "'rig'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnimControllerTest, MissingAndMalformedFiles) {
  std::string error;
  EXPECT_FALSE(LoadAnimController("/nonexistent", "anim.json", error));
  EXPECT_NE(error.find("/nonexistent/anim.json"), std::string::npos) << error;

  // Every failure of the JSON parser is one line naming the file.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("lapdash-anim-" + std::to_string(::getpid()));
  // The process id in the folder name keeps test runs going on at the same time from overwriting
  // each other's file.
  std::filesystem::create_directories(dir);
  const std::pair<std::string, std::string> cases[] = {
      {R"({"clips": {"C": {"length": 1e400}}})", ":1:32: malformed JSON: number overflow"},
      {R"({"clips": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
       ":1:74: malformed JSON: objects and lists nest more than 64 levels deep"},
      {R"({"base": "anim.json"})", ": field 'base': "},
      // A fault the fuzzer found: the parser's quote of a token that began far back.
      {"{\"base\": " + std::string(300, '\n') + "\v}", ":301:1: malformed JSON: syntax error"},
  };
  for (const auto& [text, expected] : cases) {
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the load. Opening it also truncates the previous case's text.
    std::ofstream(dir / "anim.json") << text;
    EXPECT_FALSE(LoadAnimController(dir.string(), "anim.json", error)) << text.substr(0, 40);
    // The same error string serves every case, so this prefix test also shows that a load replaces
    // the old text and does not append to it.
    EXPECT_EQ(error.rfind((dir / "anim.json").string() + expected, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // Keeps the message from quoting the whole input, which in one case is over 200000 characters
    // long.
    EXPECT_LT(error.size(), 300u) << error;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lapdash::testing
