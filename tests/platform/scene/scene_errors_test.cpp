// Bad scene files: each gets one error line naming the file, the object and the field, and
// creates nothing.
#include <string>
#include <utility>
#include <vector>

#include "platform/log/log.h"
#include "platform/scene/scene_loader.h"
#include "scene_fixture.h"

namespace lapdash::testing {
namespace {

// Feeds broken scene files to the checker and the loader and compares the whole error text, so a
// change of wording fails a case too. Each table entry holds the files to write and the line
// expected; the parameterised test writes them into a fresh folder, fills in the real paths, and
// then runs CheckSceneFile and LoadSceneFile on the first file. Both must give the same line, and
// the engine must stay empty. Two separate tests cover what the table cannot express: a path that
// is no readable file, and the error's way through the installed loader into the log.
struct BadSceneCase {
  const char* name;
  // Files to write: the first is the scene loaded; "{dir}" in texts and in the expected line is
  // the test's folder, "{scene}" the scene file.
  std::vector<std::pair<std::string, std::string>> files;
  // Compared in full with the returned error, after the placeholders are filled in; the paths are
  // not known until the test has its folder.
  std::string expected;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay in the same
// namespace as BadSceneCase. A failure then shows the case's name instead of a dump of the struct,
// which in some cases would hold a megabyte of text.
void PrintTo(const BadSceneCase& c, std::ostream* out) {
  *out << c.name;
}

// A good object ahead of the bad one, so that a loader that builds as it reads would leave it.
constexpr const char* kGood =
    R"({"id": 1, "name": "Good", "components": [{"type": "Probe", "fields": {"speed": 2}}]})";

// The text passed in may be several entries separated by commas. Because the good object comes
// first, the caller's first entry is object #2 in error lines that have neither name nor id to
// show, and id 1 is already taken: the DuplicateObjectId and ComponentIdUsedByAnObject cases
// depend on that. Changing kGood also moves the column expected by ValueNestedTooDeep.
std::string Scene(const std::string& objects) {
  return std::string(R"({"objects": [)") + kGood + ", " + objects + "]}";
}

// A list nested depth deep around nothing: "[[...]]".
std::string Nested(int depth) {
  // The casts match the size type of the string constructor; depth must not be negative, as it
  // would turn into a huge count. Nested(65) gives 65 opening and 65 closing brackets, 130
  // characters.
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

// Replaces every occurrence, working on its own copy of the text. The search text must not be
// empty: it would be found again at each position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // Each search starts where the last replacement ended, and a text without the placeholder comes
  // back unchanged.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    // Steps over the inserted text, so a replacement that contains the search text is not replaced
    // again. With "{dir}/a" and "/tmp/t", at moves from 0 to 6 and the search goes on at "/a".
    at += to.size();
  }
  return text;
}

// Names become part of the test names, so they must be unique and hold only letters, digits or
// underscores. Positions count from 1 and point at the last character read: in
// MalformedJsonOnOneLine the stray brace is character 27. In UnknownKeyNestedTooDeep the outer
// object is level 1 and the first bracket stands at column 22, so level 65 is the 64th bracket, at
// 22 + 63 = 85. Cut values keep 40 characters before the dots, which is why a quoted text shows
// its opening quote and 39 letters; cut names keep 80.
const BadSceneCase kCases[] = {
    {"MalformedJsonOnOneLine",
     {{"scene.json", R"({"objects": [{"name": "A",}]})"}},
     "{scene}:1:27: malformed JSON: syntax error while parsing object key - unexpected '}'; "
     "expected string literal"},
    {"MalformedJsonLaterLine",
     {{"scene.json", "{\n  \"objects\": [\n    {\"name\": tru}\n  ]\n}"}},
     "{scene}:3:17: malformed JSON: syntax error while parsing value - invalid literal; last "
     "read: '\"name\": tru}'"},
    {"EmptyFile",
     {{"scene.json", ""}},
     "{scene}:1:1: malformed JSON: syntax error while parsing value - unexpected end of input; "
     "expected '[', '{', or a literal"},
    {"NotASceneFile",
     {{"scene.json", R"({"objects": [], "object": {"a": [1]}})"}},
     "{scene}: field 'object': not a key of a scene file (it takes \"objects\")"},
    {"RootIsAList", {{"scene.json", "[]"}}, "{scene}: expected an object with an \"objects\" list"},
    {"ObjectsMissing", {{"scene.json", "{}"}}, "{scene}: field 'objects': missing"},
    {"EntryNotAnObject",
     {{"scene.json", Scene("[3]")}},
     "{scene}: object #2: expected an object, got a list"},
    {"ComponentsNotAList",
     {{"scene.json", Scene(R"({"id": 2, "name": "A", "components": {"type": "Probe"}})")}},
     "{scene}: object 'A' (id 2): field 'components': expected a list of components, got an "
     "object"},
    {"ComponentNotAnObject",
     {{"scene.json", Scene(R"({"id": 2, "name": "A", "components": ["Probe"]})")}},
     "{scene}: object 'A' (id 2): field 'components[0]': expected an object, got a string"},
    {"FieldsNotAnObject",
     {{"scene.json",
       Scene(R"({"id": 2, "name": "A", "components": [{"type": "Probe", "fields": [1]}]})")}},
     "{scene}: object 'A' (id 2): field 'Probe.fields': expected an object of field values, got "
     "a list"},
    {"BadValueInsideAnObjectValue",
     {{"scene.json", Scene(R"({"id": 2, "name": "A",
         "components": [{"type": "Probe", "fields": {"offset": {"x": 1, "y": "up"}}}]})")}},
     "{scene}: object 'A' (id 2): field 'Probe.offset': y: expected a number, got a string"},
    {"OverridesOnAPlainObject",
     {{"scene.json", Scene(R"({"id": 2, "name": "A", "overrides": {}})")}},
     "{scene}: object 'A' (id 2): field 'overrides': only a prefab instance takes \"overrides\""},
    {"ObjectsNotAList",
     {{"scene.json", R"({"objects": {}})"}},
     "{scene}: field 'objects': expected a list of objects, got an object"},
    {"UnknownComponentKind",
     {{"scene.json", Scene(R"({"id": 2, "name": "A", "components": [{"type": "Nope"}]})")}},
     "{scene}: object 'A' (id 2): field 'components[0].type': unknown component kind \"Nope\""},
    {"ComponentWithoutKind",
     {{"scene.json", Scene(R"({"id": 2, "name": "A", "components": [{"fields": {}}]})")}},
     "{scene}: object 'A' (id 2): field 'components[0].type': missing"},
    {"UnknownField",
     {{"scene.json",
       Scene(
           R"({"id": 2, "name": "A", "components": [{"type": "Probe", "fields": {"sped": 1}}]})")}},
     "{scene}: object 'A' (id 2): field 'Probe.sped': Probe has no such field"},
    {"UnknownComponentKey",
     {{"scene.json",
       Scene(R"({"id": 2, "name": "A", "components": [{"type": "Probe", "speed": 1}]})")}},
     "{scene}: object 'A' (id 2): field 'components[0].speed': not a key of a component entry "
     "(it takes type, id, enabled and fields)"},
    {"UnknownEnumerationName",
     {{"scene.json", Scene(R"({"id": 2, "name": "A",
         "components": [{"type": "Probe", "fields": {"mood": "Sleepy"}}]})")}},
     "{scene}: object 'A' (id 2): field 'Probe.mood': unknown Mood value \"Sleepy\""},
    {"UnknownEnumerationValue",
     {{"scene.json", Scene(R"({"id": 2, "name": "A",
         "components": [{"type": "Probe", "fields": {"mood": 7}}]})")}},
     "{scene}: object 'A' (id 2): field 'Probe.mood': unknown Mood value 7"},
    {"TextForANumber",
     {{"scene.json", Scene(R"({"id": 2, "name": "A",
         "components": [{"type": "Probe", "fields": {"speed": "fast"}}]})")}},
     "{scene}: object 'A' (id 2): field 'Probe.speed': expected a number, got a string"},
    {"FractionForAnInteger",
     {{"scene.json", Scene(R"({"id": 2, "name": "A",
         "components": [{"type": "Probe", "fields": {"count": 1.5}}]})")}},
     "{scene}: object 'A' (id 2): field 'Probe.count': expected an integer, got a number"},
    {"ShortVector",
     {{"scene.json", Scene(R"({"id": 2, "name": "A",
         "components": [{"type": "Probe", "fields": {"offset": [1, 2]}}]})")}},
     "{scene}: object 'A' (id 2): field 'Probe.offset': expected 3 numbers"},
    {"BadListItem",
     {{"scene.json", Scene(R"({"id": 2, "name": "A",
         "components": [{"type": "Probe", "fields": {"steps": [1, "x"]}}]})")}},
     "{scene}: object 'A' (id 2): field 'Probe.steps': item 1: expected an integer, got a string"},
    {"DanglingObjectReference",
     {{"scene.json", Scene(R"({"id": 2, "name": "A",
         "components": [{"type": "Probe", "fields": {"target": 9}}]})")}},
     "{scene}: object 'A' (id 2): field 'Probe.target': no object has id 9"},
    {"PathReferenceToNothing",
     {{"scene.json", Scene(R"({"id": 2, "name": "A",
         "components": [{"type": "Probe", "fields": {"target": [3, "Arm/Hand"]}}]},
        {"id": 3, "name": "B"})")}},
     "{scene}: object 'A' (id 2): field 'Probe.target': object 'B' (id 3) has nothing at "
     "\"Arm/Hand\""},
    {"MalformedPathReference",
     {{"scene.json", Scene(R"({"id": 2, "name": "A",
         "components": [{"type": "Probe", "fields": {"target": [2, 3]}}]})")}},
     "{scene}: object 'A' (id 2): field 'Probe.target': expected an id, [id, \"path\"] or null, "
     "got an array"},
    {"ComponentReferenceToObjectWithoutThatKind",
     {{"scene.json", Scene(R"({"id": 2, "name": "A",
         "components": [{"type": "Probe", "fields": {"partner": 3}}]},
        {"id": 3, "name": "B", "components": [{"type": "Marker"}]})")}},
     "{scene}: object 'A' (id 2): field 'Probe.partner': object 'B' has no component of the "
     "field's kind"},
    {"ComponentReferenceOfAnotherKind",
     {{"scene.json", Scene(R"({"id": 2, "name": "A",
         "components": [{"type": "Marker", "id": 5},
                        {"type": "Probe", "fields": {"partner": 5}}]})")}},
     "{scene}: object 'A' (id 2): field 'Probe.partner': the component with id 5 is of another "
     "kind"},
    {"DuplicateObjectId",
     {{"scene.json", Scene(R"({"id": 1, "name": "A"})")}},
     "{scene}: object 'A' (id 1): field 'id': id 1 is already used by object 'Good' (id 1)"},
    {"ComponentIdUsedByAnObject",
     {{"scene.json",
       Scene(R"({"id": 2, "name": "A", "components": [{"type": "Marker", "id": 1}]})")}},
     "{scene}: object 'A' (id 2): field 'Marker.id': id 1 is already used by object 'Good' "
     "(id 1)"},
    {"UnknownParent",
     {{"scene.json", Scene(R"({"id": 2, "name": "A", "parent": 5})")}},
     "{scene}: object 'A' (id 2): field 'parent': no object has id 5"},
    {"ParentIsAComponent",
     {{"scene.json", Scene(R"({"id": 2, "name": "A", "parent": 6,
         "components": [{"type": "Marker", "id": 6}]})")}},
     "{scene}: object 'A' (id 2): field 'parent': id 6 names a component"},
    {"ParentCycle",
     {{"scene.json", Scene(R"({"id": 2, "name": "A", "parent": 4},
                             {"id": 3, "name": "B", "parent": 2},
                             {"id": 4, "name": "C", "parent": 3})")}},
     "{scene}: object 'A' (id 2): field 'parent': the parents form a cycle: 'A' -> 'C' -> 'B' -> "
     "'A'"},
    {"OwnParent",
     {{"scene.json", Scene(R"({"id": 2, "parent": 2})")}},
     "{scene}: object with id 2: field 'parent': the parents form a cycle: id 2 -> id 2"},
    {"ObjectWithoutNameOrId",
     {{"scene.json", Scene(R"({"layer": 40})")}},
     "{scene}: object #2: field 'layer': expected an integer from 0 to 31, got 40"},
    {"BadPosition",
     {{"scene.json", Scene(R"({"id": 2, "name": "A", "position": [1, "2", 3]})")}},
     "{scene}: object 'A' (id 2): field 'position': expected a list of 3 numbers, got [1,\"2\",3]"},
    {"MisspeltObjectKey",
     {{"scene.json", Scene(R"({"id": 2, "name": "A", "positon": [1, 2, 3]})")}},
     "{scene}: object 'A' (id 2): field 'positon': not a key of an object entry"},
    {"PrefabPathLeavingTheAssets",
     {{"scene.json", Scene(R"({"id": 2, "name": "P", "prefab": "prefabs/../../x"})")}},
     "{scene}: object 'P' (id 2): field 'prefab': prefab path \"prefabs/../../x\" may not hold "
     "empty, \".\" or \"..\" folder names"},
    {"AbsolutePrefabPath",
     {{"scene.json", Scene(R"({"id": 2, "name": "P", "prefab": "/etc/x"})")}},
     "{scene}: object 'P' (id 2): field 'prefab': prefab path \"/etc/x\" must be relative to the "
     "assets folder, with / between folders"},
    {"PrefabPathWithExtension",
     {{"scene.json", Scene(R"({"id": 2, "name": "P", "prefab": "prefabs/a.json"})")}},
     "{scene}: object 'P' (id 2): field 'prefab': prefab path \"prefabs/a.json\" is written "
     "without the .json ending"},
    {"MissingPrefab",
     {{"scene.json", Scene(R"({"id": 2, "name": "P", "prefab": "prefabs/none"})")}},
     "{scene}: object 'P' (id 2): field 'prefab': {dir}/prefabs/none.json: cannot read the file "
     "(no such file)"},
    {"BadValueInsidePrefab",
     {{"scene.json", Scene(R"({"id": 2, "name": "P", "prefab": "prefabs/bad"})")},
      {"prefabs/bad.json", R"({"objects": [{"id": 1, "name": "R",
         "components": [{"type": "Probe", "fields": {"target": 4}}]}]})"}},
     "{scene}: object 'P' (id 2): field 'prefab': {dir}/prefabs/bad.json: object 'R' (id 1): "
     "field 'Probe.target': no object has id 4"},
    {"PrefabWithTwoRoots",
     {{"scene.json", Scene(R"({"id": 2, "name": "P", "prefab": "prefabs/two"})")},
      {"prefabs/two.json", R"({"objects": [{"name": "R"}, {"name": "S"}]})"}},
     "{scene}: object 'P' (id 2): field 'prefab': {dir}/prefabs/two.json: field 'objects': a "
     "prefab has exactly one root object (without parent); this one has 2"},
    {"PrefabContainingItself",
     {{"scene.json", Scene(R"({"id": 2, "name": "P", "prefab": "prefabs/loop"})")},
      {"prefabs/loop.json", R"({"objects": [{"id": 1, "name": "R", "prefab": "prefabs/loop"}]})"}},
     "{scene}: object 'P' (id 2): field 'prefab': {dir}/prefabs/loop.json: object 'R' (id 1): "
     "field 'prefab': prefab \"prefabs/loop\" contains an instance of itself"},
    {"PrefabsNestedTooDeep",
     [] {
       // p1 holds an instance of p2, ... p17 of p18.
       std::vector<std::pair<std::string, std::string>> files = {
           {"scene.json", Scene(R"({"id": 2, "name": "P", "prefab": "prefabs/p1"})")}};
       // Eighteen files make a chain longer than the limit of 16. Each has its own path, so the
       // loader cannot answer with the error for a prefab that contains itself.
       for (int i = 1; i <= 18; ++i) {
         // For i = 1 this writes prefabs/p1.json with an instance of "prefabs/p2". The last file,
         // p18, holds a plain object, so the chain is complete and valid apart from its depth, and
         // no missing file could explain the error.
         files.emplace_back("prefabs/p" + std::to_string(i) + ".json",
                            i < 18 ? R"({"objects": [{"id": 1, "prefab": "prefabs/p)" +
                                         std::to_string(i + 1) + "\"}]}"
                                   : R"({"objects": [{"id": 1}]})");
       }
       // The prefabs were added behind scene.json, which must stay first because the test loads
       // the first file.
       return files;
     }(),
     [] {
       // The error reads from the outside in: first the scene's own object, then one step for each
       // prefab passed through on the way down.
       std::string line = "{scene}: object 'P' (id 2): field 'prefab': ";
       // One step for each prefab from p1 to p16. These fill the 16 levels allowed, and the object
       // inside p16 that asks for p17 is the one refused, so the last step names p16.json and
       // neither p17 nor p18 appears in the line.
       for (int i = 1; i <= 16; ++i) {
         // The prefab objects have an id but no name, hence "object with id 1" rather than a
         // quoted name.
         line +=
             "{dir}/prefabs/p" + std::to_string(i) + ".json: object with id 1: field 'prefab': ";
       }
       // The reason stands once, at the end, after the innermost object it applies to.
       return line +
              "prefabs nest more than 16 deep (instances of prefabs holding instances of "
              "prefabs)";
     }()},
    {"OverrideOfAKindTheRootLacks",
     {{"scene.json", Scene(R"({"id": 2, "name": "P", "prefab": "prefabs/one",
         "overrides": {"Marker": {"value": 3}}})")},
      {"prefabs/one.json", R"({"objects": [{"name": "R", "components": [{"type": "Probe"}]}]})"}},
     "{scene}: object 'P' (id 2): field 'overrides.Marker': the prefab's root has no Marker "
     "component"},
    {"OverrideOfWrongType",
     {{"scene.json", Scene(R"({"id": 2, "name": "P", "prefab": "prefabs/one",
         "overrides": {"Probe": {"flag": 1}}})")},
      {"prefabs/one.json", R"({"objects": [{"name": "R", "components": [{"type": "Probe"}]}]})"}},
     "{scene}: object 'P' (id 2): field 'Probe.flag': expected true or false, got an integer"},
    {"OverrideNotAnObject",
     {{"scene.json", Scene(R"({"id": 2, "name": "P", "prefab": "prefabs/one",
         "overrides": {"Probe": 3}})")},
      {"prefabs/one.json", R"({"objects": [{"name": "R", "components": [{"type": "Probe"}]}]})"}},
     "{scene}: object 'P' (id 2): field 'overrides.Probe': expected an object of field values, "
     "got an integer"},
    {"ComponentsOnAnInstance",
     {{"scene.json", Scene(R"({"id": 2, "name": "P", "prefab": "prefabs/one", "components": []})")},
      {"prefabs/one.json", R"({"objects": [{"name": "R"}]})"}},
     "{scene}: object 'P' (id 2): field 'components': a prefab instance takes \"overrides\", not "
     "\"components\""},
    // The parser's failures are all malformed JSON, numbers a double cannot hold included.
    {"NumberTooLargeForADouble",
     {{"scene.json", R"({"objects": [{"name": "A", "position": [1e400, 0, 0]}]})"}},
     "{scene}:1:45: malformed JSON: number overflow parsing '1e400'"},
    // The parser quotes the bad token from wherever it began; the line keeps its end.
    {"MalformedJsonAfterLongWhitespace",
     {{"scene.json", R"({"objects": [)" + std::string(5000, '\n') + "tru]}"}},
     "{scene}:5001:4: malformed JSON: syntax error while parsing value - invalid literal; last "
     "read: '..." +
         [] {
           // The quote keeps only the end of what the parser read, with each line break written as
           // an eight-character escape. Four escapes and "tru]" come to 4 * 8 + 4 = 36 characters;
           // a fifth escape would make 44, more than the 40 that other cut excerpts keep, and no
           // escape is split.
           std::string newlines;
           for (int i = 0; i < 4; ++i)
             newlines += "<U+000A>";
           // Joined between the dots and the token, so the expected text stays a single line
           // although the file's text does not.
           return newlines;
         }() +
         "tru]'"},
    // Nesting is bounded, so that nothing that walks a value recurses without limit.
    {"ValueNestedTooDeep",
     {{"scene.json", Scene(R"({"id": 2, "components": [{"type": "Probe", "fields": {"steps": )" +
                           Nested(100000) + "}}]}")}},
     "{scene}:1:221: malformed JSON: objects and lists nest more than 64 levels deep"},
    {"UnknownKeyNestedTooDeep",
     {{"scene.json", R"({"objects": [], "x": )" + Nested(65) + "}"}},
     "{scene}:1:85: malformed JSON: objects and lists nest more than 64 levels deep"},
    // Error lines echo a short excerpt of a long or deep value, and the start of a long name.
    {"LongLayerValueIsCut",
     {{"scene.json", Scene(R"({"id": 2, "layer": ")" + std::string(1 << 20, 'x') + "\"}")}},
     "{scene}: object with id 2: field 'layer': expected an integer from 0 to 31, got \"" +
         std::string(39, 'x') + "..."},
    {"DeepPositionIsCut",
     {{"scene.json", Scene(R"({"id": 2, "position": )" + Nested(60) + "}")}},
     "{scene}: object with id 2: field 'position': expected a list of 3 numbers, got " +
         std::string(40, '[') + "..."},
    {"LongNameIsCut",
     {{"scene.json",
       Scene(R"({"id": 2, "name": ")" + std::string(5000, 'n') + R"(", "layer": -1})")}},
     "{scene}: object '" + std::string(80, 'n') +
         "...' (id 2): field 'layer': expected an "
         "integer from 0 to 31, got -1"},
    // Names and paths from the file show their control characters as escapes (a fault the
    // fuzzer found: a line break in a prefab path broke the line).
    {"PrefabPathWithALineBreak",
     {{"scene.json", Scene(R"({"id": 2, "name": "P", "prefab": "prefabs/a\nb"})")}},
     "{scene}: object 'P' (id 2): field 'prefab': prefab path \"prefabs/a\\nb\" may not hold "
     "control characters"},
    {"NameWithControlCharacters",
     {{"scene.json", Scene(R"({"id": 2, "name": "a\nb\u0001", "layer": -1})")}},
     "{scene}: object 'a\\nb\\x01' (id 2): field 'layer': expected an integer from 0 to 31, got "
     "-1"},
    {"HugeUnsignedIntIsOutOfRange",
     {{"scene.json",
       Scene(
           R"({"id": 2, "components": [{"type": "Probe", "fields": {"count": 18446744073709551615}}]})")}},
     "{scene}: object with id 2: field 'Probe.count': integer 18446744073709551615 is out of "
     "range"},
};

// Joins the engine, options and folder of SceneTest with a table entry as parameter. GoogleTest
// builds a new fixture for each entry, so files and objects of one case cannot reach another.
class SceneErrorTest : public SceneTest, public ::testing::WithParamInterface<BadSceneCase> {};

// Runs once per table entry. The files are written first, since the expected line needs the path
// that Write returns for the scene.
TEST_P(SceneErrorTest, NamesFileObjectAndFieldAndCreatesNothing) {
  const BadSceneCase& c = GetParam();
  std::string scene;
  // Writes every file of the case before anything is loaded, as the scene may refer to prefabs
  // listed after it.
  for (const auto& [name, text] : c.files) {
    // Placeholders in the file's text are filled in before writing, so a file could name its own
    // folder.
    const std::string path = Write(name, Replace(text, "{dir}", Dir()));
    // Keeps the path of the first file only; later files are prefabs that the scene reaches by
    // name.
    if (scene.empty()) scene = path;
  }
  // Fills in the scene's path and then the folder, which prefab errors need because they name the
  // prefab's file as well as the scene's.
  const std::string expected = Replace(Replace(c.expected, "{scene}", scene), "{dir}", Dir());

  // The check takes no engine and must find the same fault as a load, reference and prefab errors
  // included. If a bad file is accepted, the fallback text makes that visible in the failure
  // message.
  EXPECT_EQ(CheckSceneFile(scene, options).value_or("(no error)"), expected);
  // Loading comes second, on an engine that is still empty, so the counts below describe this one
  // call.
  EXPECT_EQ(LoadSceneFile(engine, scene, options).value_or("(no error)"), expected);
  // Most cases put a valid object ahead of the fault. It would still be here if the loader created
  // objects while reading, or did not check everything first.
  EXPECT_TRUE(engine.Objects().empty()) << "a bad file creates no object";
  // The valid object's Probe would have logged its Awake and OnEnable here. SetUp emptied the log,
  // so entries from earlier tests cannot hide or fake a result.
  EXPECT_TRUE(SceneCalls().empty()) << "a bad file runs no creation call";
  // Looks at the expected text, which the checks above compare with the real error. It guards the
  // table itself: an entry with a raw line break would otherwise make a broken line pass. The
  // escaped break in PrefabPathWithALineBreak is a backslash and a letter, so it is allowed.
  EXPECT_EQ(expected.find('\n'), std::string::npos) << "one line";
}

INSTANTIATE_TEST_SUITE_P(Table, SceneErrorTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Stands outside the table because the table always writes its scene file. Here one path has no
// file behind it and the other is the test's folder itself; the two get different reasons, and the
// line has no position, object or field to name.
TEST_F(SceneTest, MissingSceneFileIsOneLine) {
  const std::string path = Dir() + "/none.json";
  // The fallback is an empty string, so a load that wrongly succeeds differs from the expected
  // line and fails.
  EXPECT_EQ(LoadSceneFile(engine, path, options).value_or(""),
            path + ": cannot read the file (no such file)");
  // A folder exists but cannot be read as a scene, so it must not be reported as missing.
  EXPECT_EQ(LoadSceneFile(engine, Dir(), options).value_or(""),
            Dir() + ": cannot read the file (it is a folder)");
}

// Follows the same kind of error through the engine: the scene list gives the file, the installed
// loader reads it, the text goes to the log and the caller only learns that the load failed.
TEST_F(SceneTest, InstalledLoaderLogsTheErrorLineAndFails) {
  // Object 2 has no name and its parent 9 is not in the file, so the line says "object with id 2".
  // The JSON is well formed, which takes the error past the parser to the reference check.
  const std::string bad = Write("bad.json", Scene(R"({"id": 2, "parent": 9})"));
  SceneList list;
  // A single entry, so index 0 below means this file.
  list.scenes = {{"Bad", bad}};
  engine.SetSceneList(list);
  // Connects the engine's scene loading to scene files, and has to come before LoadSceneNow.
  InstallSceneLoader(engine, options);
  std::vector<std::string> errors;
  // Collects error lines only; messages of other levels do not count. The lambda holds a reference
  // to the local vector, so it must be removed before the test ends.
  const int sink = AddLogSink([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Error) errors.emplace_back(text);
  });
  // An EXPECT and not an ASSERT, so that a wrong result still reaches the removal of the sink
  // below.
  EXPECT_FALSE(engine.LoadSceneNow(0));
  RemoveLogSink(sink);
  // Comparing the whole vector proves that there is exactly one error line, with the loader's text
  // unchanged, and that no second message follows it.
  EXPECT_EQ(errors, (std::vector<std::string>{bad + ": object with id 2: field 'parent': no "
                                                    "object has id 9"}));
  // Through the engine, too, a failed load leaves none of the file's objects, not even the valid
  // first one.
  EXPECT_TRUE(engine.Objects().empty());
}

}  // namespace
}  // namespace lapdash::testing
