// In process: the rules reader's errors and the rules' meaning, the path and query reader, the
// stored and answered forms of values, and the order of POST keys.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/db/default_rules.h"
#include "server/db/json_value.h"
#include "server/db/path.h"
#include "server/db/push_key.h"
#include "server/db/rules.h"

namespace lapdash::server::db {
namespace {

using nlohmann::json;

// Calls the database's parts directly, without a server. Rules::Parse turns a text into rules or
// into one error line, and ParseTarget turns a request target into the same kind of Path that the
// rules are asked about. Normalize makes the stored form of a value, and Present makes the
// answered form from that. The larger tests walk tables that put the outcome beside each input.
TEST(DbRulesReader, BadRulesEndInOneLineWithWhereAndWhatWasExpected) {
  struct Case {
    std::string text;
    std::string expected;  // a part of the error line
  };
  // Positions are line and column, counted from 1, and point at what could not be accepted: in
  // "USERS { read: true }" the closing brace is column 20, where a ';' or an operator had to come.
  // Columns start again on a new line, so a brace after two line breaks and two spaces is at 3:3.
  const std::vector<Case> cases = {
      {"USERS {", "r:1:8: expected '}', found the end of the file"},
      {"USERS { read: true }", "r:1:20: expected an operator (==, !=, &&, ||) or ';', found '}'"},
      {"USERS { read: ; }", "r:1:15: expected a condition"},
      {"USERS { read: auth.uid; }", "r:1:15: expected a condition (true or false), found a value"},
      {"USERS { read: auth.name == null; }", "r:1:20: expected 'uid' after 'auth.'"},
      {"USERS { read: $uid == auth.uid; }", "r:1:15: the variable $uid is not bound"},
      {"$a { $a { read: true; } }", "r:1:6: the variable $a is already bound above"},
      {"$a { read: true; } $b { read: true; }", "r:1:20: a second variable ($b beside $a)"},
      {"A { read: true; read: false; }", "r:1:17: a second read: rule in one node"},
      {"A { read: true && \"x\"; }", "r:1:19: '&&' joins conditions, not values"},
      {"A { read: !auth; }", "r:1:12: '!' takes a condition, not a value"},
      {"A { read: (true; }", "r:1:16: expected ')'"},
      {"A { read: true = false; }",
       "r:1:16: expected an operator (==, !=, &&, ||) or ';', found the byte 0x3D"},
      {"A { validate: integer(5, 1); }",
       "r:1:15: an integer range whose minimum is above its maximum"},
      {"A { validate: integer(1, x); }", "r:1:26: expected an integer, found 'x'"},
      {"A { validate: integer(1, 99999999999999999999); }", "r:1:26: expected an integer"},
      {"A { validate: string(-1); }", "r:1:22: a negative string length"},
      {"A { validate: colour; }", "r:1:15: expected a constraint"},
      {"A { validate: children(); }", "r:1:24: expected a key, found ')'"},
      {"A { validate: children(a.b); }", "r:1:25: expected ')', found '.'"},
      {"A { validate: string; validate: string; }", "r:1:23: a second validate: rule"},
      {"\"a.b\" { read: true; }", "r:1:1: bad key: character '.' in a key"},
      {"A { read: \"open; }",
       "r:1:11: expected a condition: true, false, null, auth, auth.uid, "
       "admin, a $variable, a string or '(', found an unterminated string"},
      {"A { read: \"\\n\"; }", "found an unknown escape in a string"},
      {"A @ { }", "r:1:3: expected '{', found the byte 0x40"},
      {"\n\n  }", "r:3:3: expected a key, a $variable, read:, write: or validate:, found '}'"},
      {"A { read: " + std::string(300, '!') + "true; }", "at most 64 nested operators"},
      {"A { read: true" +
           [] {
             // 300 operators exceed the limit of 256. They exceed the limit of 64 nested ones as
             // well, so the error expected here shows that a chain of && does not count as
             // nesting.
             std::string s;
             for (int i = 0; i < 300; ++i)
               s += " && true";
             return s;
           }() +
           "; }",
       "at most 256 operators"},
      {[] {
         // Each slash opens one more level, so a single brace ends a path of 71 levels. The limit
         // has to count levels, not braces.
         std::string s;
         for (int i = 0; i < 70; ++i)
           s += "a/";
         return s + "b { }";
       }(),
       "at most 64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    std::string error;
    EXPECT_FALSE(Rules::Parse(c.text, "r", error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // The error must stay on one line even for texts with line breaks, and the size limit below
    // keeps a long text from being quoted whole.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_LT(error.size(), 400u) << error;
  }
}

TEST(DbRulesReader, WhatTheRulesAllow) {
  std::string error;
  auto rules = Rules::Parse(R"(
      # comments and quoted keys
      read: admin;
      "open space" { read: true; write: auth != null; }
      games/$game {
        read: auth != null;
        players/$uid {
          write: auth.uid == $uid || (admin && !($game == "locked"));
          validate: object, children(score, name);
          score { validate: number(-1.5, 10); }
          name { validate: string(3); }
          flag { validate: boolean; }
        }
        config { validate: integer; }
      }
    )",
                            "t", error);
  ASSERT_TRUE(rules) << error;
  const Caller nobody;
  const Caller admin{Caller::Kind::Admin, ""};
  const Caller ann{Caller::Kind::User, "ann"};
  struct Case {
    Caller caller;
    Path path;
    bool read, write;
  };
  // A right given at a node holds below it but not above: ann reads games/g through $game, yet not
  // games. When admin writes players/bob, $game is bound to the second key, so "g" meets the
  // condition and "locked" does not, while the read still comes from the root.
  const std::vector<Case> cases = {
      {nobody, {}, false, false},
      {admin, {}, true, false},
      {admin, {"games", "g", "x"}, true, false},  // read at the root covers everything below
      {nobody, {"open space", "x"}, true, false},
      {ann, {"open space"}, true, true},
      {ann, {"games"}, false, false},
      {ann, {"games", "g"}, true, false},
      {ann, {"games", "g", "players", "ann", "score"}, true, true},
      {ann, {"games", "g", "players", "bob"}, true, false},
      {admin, {"games", "g", "players", "bob"}, true, true},
      {admin, {"games", "locked", "players", "bob"}, true, false},
      {nobody, {"games", "g", "players", "ann"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(PathText(c.path) + " as " + std::to_string(static_cast<int>(c.caller.kind)));
    EXPECT_EQ(rules->CanRead(c.caller, c.path), c.read);
    EXPECT_EQ(rules->CanWrite(c.caller, c.path), c.write);
  }

  Path root;
  // Both $uid and score have a validate rule on this path. The upper one is chosen, so a write to
  // score is checked as part of the whole record.
  ASSERT_TRUE(rules->ValidationRoot({"games", "g", "players", "ann", "score"}, root));
  EXPECT_EQ(root, (Path{"games", "g", "players", "ann"}));
  // No validate rule stands on this path, but there are some below it, so the check starts at the
  // written node. Under "open space" there is none at all, and the call answers false.
  ASSERT_TRUE(rules->ValidationRoot({"games", "g"}, root));
  EXPECT_EQ(root, (Path{"games", "g"}));
  EXPECT_FALSE(rules->ValidationRoot({"open space", "x"}, root));

  const Path player = {"games", "g", "players", "ann"};
  struct Value {
    std::string record;
    bool valid;
  };
  // The ends of the ranges are valid: 10 and -1.5 for score, three characters for name. null
  // passes although the rule asks for an object.
  const std::vector<Value> values = {
      {R"({"score":10})", true},
      {R"({"score":-1.5,"name":"abc"})", true},
      {R"({"score":10.5})", false},
      {R"({"score":"1"})", false},
      {R"({"name":"abcd"})", false},
      {R"({"other":1})", false},
      {R"(5)", false},
      {R"(null)", true},
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v.record);
    EXPECT_EQ(rules->Validate(player, json::parse(v.record)), v.valid);
  }
  // Starting above the rules, Validate goes down into the value: config must be an integer, and q
  // under players/x is not among the children that $uid lists.
  EXPECT_TRUE(rules->Validate({"games", "g"}, json::parse(R"({"config":3})")));
  EXPECT_FALSE(rules->Validate({"games", "g"}, json::parse(R"({"config":3.5})")));
  EXPECT_FALSE(rules->Validate({"games", "g"}, json::parse(R"({"players":{"x":{"q":1}}})")));
}

TEST(DbRulesReader, TheBuiltInRulesParse) {
  std::string error;
  // A slip in the built-in text shows up here with its position, before any server is started with
  // it.
  EXPECT_TRUE(Rules::Parse(DefaultRulesText(), "default.rules", error)) << error;
  EXPECT_NE(DefaultRulesText().find("CONSTANTS"), std::string::npos);
}

TEST(DbPathReader, TargetsAndTheirErrors) {
  struct Case {
    std::string target;
    bool ok;
    Path path;
    std::string error;
  };
  // Keys are split at slashes before their escapes are decoded and checked afterwards, so %2F is
  // refused as a slash inside a key and does not split it. Decoding runs once: %252F becomes %2F
  // and fails for its percent sign. The length limit counts the leading slash, so 767 letters make
  // 768 bytes and pass, and one more letter does not.
  const std::vector<Case> cases = {
      {"/.json", true, {}, ""},
      {"/a/b.json", true, {"a", "b"}, ""},
      {"/a%20b/%C3%A9.json?print=pretty", true, {"a b", "é"}, ""},
      {"/a-b_c~!.json", true, {"a-b_c~!"}, ""},
      {"/a.json?auth=t%3Dk", true, {"a"}, ""},
      {"a.json", false, {}, "must start with '/'"},
      {"/a", false, {}, "end with \".json\""},
      {"/a.JSON", false, {}, "end with \".json\""},
      {"/a/.json", false, {}, "empty key"},
      {"/a//b.json", false, {}, "empty key"},
      {"/a/../b.json", false, {}, "character '.'"},
      {"/a/%2E/b.json", false, {}, "character '.'"},
      {"/a%2Fb.json", false, {}, "character '/'"},
      {"/a%252Fb.json", false, {}, "character '%'"},
      {"/a%2.json", false, {}, "malformed percent escape"},
      {"/a%C3.json", false, {}, "not UTF-8"},
      {"/a%ED%A0%80.json", false, {}, "not UTF-8"},  // a surrogate
      {"/a%C0%AE.json", false, {}, "not UTF-8"},     // an overlong dot
      {"/a%01.json", false, {}, "control character"},
      {"/a.json?", true, {"a"}, ""},
      {"/a.json?&", false, {}, "malformed query option"},
      {"/a.json?print=silent&print=silent", false, {}, "given twice"},
      {"/a.json?format=export", false, {}, "unknown query option"},
      {"/" + std::string(767, 'a') + ".json", true, {std::string(767, 'a')}, ""},
      {"/" + std::string(768, 'a') + ".json", false, {}, "longer than 768"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.substr(0, 60));
    // A new Target for each row, so that a path left by an earlier row cannot pass for this one's.
    Target target;
    std::string error;
    EXPECT_EQ(ParseTarget(c.target, target, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(target.path, c.path);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  std::string deep;
  for (int i = 0; i < 32; ++i)
    deep += "/k";
  Target target;
  std::string error;
  EXPECT_TRUE(ParseTarget(deep + ".json", target, error)) << error;
  EXPECT_FALSE(ParseTarget(deep + "/k.json", target, error));
  EXPECT_NE(error.find("deeper than 32"), std::string::npos);
}

TEST(DbValues, StoredAndAnsweredForms) {
  struct Case {
    std::string written, stored, answered;
  };
  // The stored form has no arrays, nulls or empty objects. Removal works from the inside out: b
  // loses c, is then empty and goes too, until the whole value is null. The answer is an array
  // when the keys run from 0 without a gap, so [1,null,3] comes back as an object, and 01 does not
  // count as an index.
  const std::vector<Case> cases = {
      {"null", "null", "null"},
      {"{}", "null", "null"},
      {"[]", "null", "null"},
      {R"({"a":null,"b":{"c":{}}})", "null", "null"},
      {"[1,2]", R"({"0":1,"1":2})", "[1,2]"},
      {"[1,null,3]", R"({"0":1,"2":3})", R"({"0":1,"2":3})"},
      {R"({"1":"b","0":"a"})", R"({"0":"a","1":"b"})", R"(["a","b"])"},
      {R"({"01":1})", R"({"01":1})", R"({"01":1})"},
      {R"({"a":[[1]]})", R"({"a":{"0":{"0":1}}})", R"({"a":[[1]]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    const json stored = Normalize(json::parse(c.written));
    EXPECT_EQ(stored, json::parse(c.stored));
    EXPECT_EQ(Present(stored), json::parse(c.answered));
  }
  json out;
  std::string error;
  // The brackets are inside a string, so they must not count as nesting, and the escaped quote
  // after them must not end the string.
  EXPECT_TRUE(ParseBody(R"({"s":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\""})", 0, out, error));
  // A conditional write compares tags, so the same text must give the same tag and a changed one
  // another.
  EXPECT_EQ(EtagOfText("null"), EtagOfText("null"));
  EXPECT_NE(EtagOfText("1"), EtagOfText("2"));
}

TEST(DbPushKeys, SortByTimeThenByOrderOfMaking) {
  // 63 is the last digit of a 64-character alphabet and 0 the first, so by these digits alone the
  // earlier key would sort last. The time has to outweigh them.
  const int low[12] = {63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};
  const int high[12] = {};
  EXPECT_LT(PushKeyAt(1000, low), PushKeyAt(1001, high));
  // From 63 to 64 a time written in base 64 carries into the next digit, and the order must
  // survive that.
  EXPECT_LT(PushKeyAt(63, low), PushKeyAt(64, high));
  std::vector<std::string> keys;
  // Keys made this fast can share one time, and the order of making must then come from the rest
  // of the key.
  for (int i = 0; i < 2000; ++i)
    keys.push_back(NewPushKey());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // is_sorted lets equal neighbours pass. In a sorted list duplicates stand side by side, so this
  // finds them wherever they are.
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
  for (const auto& key : keys) {
    std::string why;
    EXPECT_TRUE(CheckKey(key, why)) << key << ": " << why;
  }
}

}  // namespace
}  // namespace lapdash::server::db
