// The scene list file: index order, names, files relative to the list, and its errors.
#include "platform/scene/scene_list_file.h"

#include "scene_fixture.h"

namespace lapdash::testing {
namespace {

TEST_F(SceneTest, SceneListKeepsOrderAndResolvesFilesNextToTheList) {
  Write("levels/menu.json", R"({"objects": []})");
  Write("levels/n1.json", R"({"objects": []})");
  const std::string path = Write("levels/scenes.json", R"({"scenes": [
    {"name": "Menu", "file": "menu.json"}, {"name": "N1", "file": "n1.json"}]})");
  SceneList list;
  auto error = ReadSceneListFile(path, list);
  ASSERT_FALSE(error) << *error;
  ASSERT_EQ(list.scenes.size(), 2u);
  EXPECT_EQ(list.scenes[1].name, "N1");
  EXPECT_EQ(list.scenes[1].file, Dir() + "/levels/n1.json");
  EXPECT_EQ(list.IndexOf("Menu"), 0);
}

TEST_F(SceneTest, BadSceneListsNameTheSceneAndField) {
  Write("menu.json", R"({"objects": []})");
  const struct {
    std::string text;
    std::string expected;  // after the list's path
  } cases[] = {
      {R"({"scenes": {}})", ": field 'scenes': expected a list of {\"name\", \"file\"} entries"},
      {R"({"scenes": [{"name": "Menu"}]})", ": scene 0: field 'file': missing"},
      {R"({"scenes": [{"name": "Menu", "file": "menu.json", "index": 0}]})",
       ": scene 0: field 'index': not a key of a scene entry (it takes name and file)"},
      {R"({"scenes": [{"name": "Menu", "file": "menu.json"}, {"name": "Menu", "file": "menu.json"}]})",
       ": scene 1: field 'name': another scene is named \"Menu\""},
      {R"({"scenes": [{"name": "Menu", "file": "gone.json"}]})",
       " (\"Menu\"): field 'file': no such file " + Dir() + "/gone.json"},
      // The parser's quote of a bad token that began far back keeps only its end.
      {"{" + std::string(3000, ' ') + "tru: 2}",
       ":1:3005: malformed JSON: syntax error while parsing object key - invalid literal; last "
       "read: '..." +
           std::string(36, ' ') + "tru:'; expected string literal"},
      // Every failure of the JSON parser is one line, a number too large for a double too.
      {R"({"scenes": [], "x": 1e400})", ":1:25: malformed JSON: number overflow parsing '1e400'"},
      {"{\"scenes\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
       ":1:75: malformed JSON: objects and lists nest more than 64 levels deep"},
      {R"({"scenes": [{"name": "Menu", "file": "menu.json", ")" + std::string(100000, 'k') +
           R"(": 0}]})",
       ": scene 0: field '" + std::string(80, 'k') +
           "...': not a key of a scene entry (it takes name and file)"},
  };
  for (const auto& c : cases) {
    const std::string path = Write("scenes.json", c.text);
    SceneList list;
    list.scenes = {{"Old", "old.json"}};
    EXPECT_EQ(ReadSceneListFile(path, list).value_or("(no error)"),
              path + (c.expected.front() == ' ' ? ": scene 0" : "") + c.expected)
        << c.text;
    EXPECT_EQ(list.scenes.size(), 1u) << "the list is unchanged on error";
  }
}

}  // namespace
}  // namespace lapdash::testing
