// Content loading: the catalogue, scene files, field values, references, templates,
// path safety and the limits that keep hostile files from hurting.
#include "support/test_world.h"

#include "common/components.h"
#include "host/content.h"
#include "host/scene_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace sendero::testing {
namespace {

namespace fs = std::filesystem;

/// Every field kind scene data can set, a private one, and a required companion.
class Companion final : public Behaviour {
public:
    SENDERO_CLASS(Companion);
    // The default of 1 marks a Companion added on a Probe's behalf; scene data that gives its own
    // uses 4, so the two can be told apart.
    int32_t level = 1;
    template <class V> void describe(V& v) { v.field("level", level); }
};

// Defaults differ from zero for the plain fields (flag true, count 7, mode Run) so that a field
// left unset by the loader and one wrongly cleared look different. The expected messages quote
// this class name, its field names and its enumeration, so a rename here changes the tables below.
class Probe final : public Behaviour {
public:
    SENDERO_CLASS(Probe);
    // Walk, Run and Fly are the numbers 0, 1 and 2. Messages for a bad value list the names in
    // this order and the range "0 to 2", so adding or reordering a value alters those expected
    // lines.
    SENDERO_ENUM(Mode, Walk, Run, Fly)
    bool flag = true;
    int32_t count = 7;
    float speed = 1.5f;
    std::string label = "probe";
    Vec3 offset{1, 2, 3};
    Rgba tint{0.5f, 0.25f, 0.125f, 1};
    Mode mode = Mode::Run;
    // Takes {"object": path} and nothing else: a "component" key here is an error, while the same
    // key on `hit` is allowed.
    ObjectRef target;
    NodeRef anchor;
    // Typed to the base class, so a BoxCollider or a SphereCollider fits and a Companion does not.
    // Without a "component" key the first component that fits is taken.
    Ref<Collider> hit;
    // Names a template by name. As templates may carry Probes of their own, this one field is
    // enough to build chains, cycles and self-references of templates.
    TemplateRef bolt;
    ClipRef sound;
    // An array of references may hold null entries; an error in one is reported with its element
    // index.
    std::vector<ClipRef> sounds;
    float secret = 0.25f;

    // The strings given here are the keys scene files use and the names messages show. They are
    // matched with case, so "Speed" does not reach "speed".
    template <class V> void describe(V& v) {
        v.field("flag", flag);
        v.field("count", count);
        v.field("speed", speed);
        v.field("label", label);
        v.field("offset", offset);
        v.field("tint", tint);
        v.field("mode", mode);
        v.field("target", target);
        v.field("anchor", anchor);
        v.field("hit", hit);
        v.field("bolt", bolt);
        v.field("sound", sound);
        v.field("sounds", sounds);
        // Marked private, yet scene data may still set it, as PrivateFieldsMayBeSet shows with the
        // value 9.
        v.field("secret", secret).priv();
        // Makes Aim callable from a UiButton's onClick list. Its two parameters are what the
        // "takes 2 argument(s)" and "argument 1 expects a string" messages are checked against.
        v.op("Aim", &Probe::Aim);
        // Named by string, so Companion has to be registered under that name too. An object with
        // Probes but no Companion gets one added on loading.
        v.requireComponent("Companion");
    }
    // The body is empty because the tests use the signature alone: argument count and types are
    // judged while the scene loads, before any click.
    void Aim(float, std::string) {}
};

// Handed to the TestWorld constructor by tests whose scene data names Probe or Companion. A world
// made without it does not get these two types from here.
void registerProbes(Registry& r) {
    r.add<Companion>();
    r.add<Probe>();
}

using Files = std::map<std::string, std::string>;

/// Replaces "{dir}" with the content folder, as messages name files.
std::vector<std::string> expand(const std::vector<std::string>& lines, const fs::path& dir) {
    std::vector<std::string> out;
    for (std::string l : lines) {
        // Searches again from the start after each replacement, since one line can hold the mark
        // twice: a message about a template quotes the template's own message, and each names its
        // file. The 5 is the length of "{dir}".
        for (size_t p; (p = l.find("{dir}")) != std::string::npos;)
            l.replace(p, 5, dir.string());
        out.push_back(l);
    }
    return out;
}

/// The same lines in any order (problems found in one pass come before those of a later one).
std::vector<std::string> sorted(std::vector<std::string> v) {
    // Works on its own copy, so the caller's list keeps its order. Repeated lines are kept, which
    // means a comparison of two sorted lists still fails when a problem is reported once too
    // often.
    std::sort(v.begin(), v.end());
    return v;
}

/// The files of a one-scene game ("Test") plus any others.
Files oneScene(const std::string& scene, Files more = {}) {
    // emplace leaves an existing key alone, so a catalogue or Test.json passed in `more` wins over
    // these. The entry gives no "file", so the scene is read from the default place,
    // scenes/Test.json.
    more.emplace("catalogue.json", R"({"scenes": [{"name": "Test"}]})");
    more.emplace("scenes/Test.json", scene);
    return more;
}

// Pastes the text as it is, so `list` must be JSON objects separated by commas. An empty string
// gives a scene with no objects.
std::string objects(const std::string& list) {
    return R"({"objects": [)" + list + "]}";
}

// ---------------------------------------------------------------------------
// Bad content: each file gives exactly these lines, and the scene is not loaded.

struct BadCase {
    const char* name;
    // Maps a path relative to the content folder to the text of that file.
    Files files;
    std::vector<std::string> messages;  // "{dir}" is the content folder
};

// Ends with a colon and a space, ready for either a JSON pointer ("/objects/0/...") or a message
// about the whole file, such as a parse error.
const std::string kTest = "sendero: {dir}/scenes/Test.json: ";

// Builds one row for each kind of mistake. Every row lists the complete set of lines, so one
// mistake that also sets off a second message fails its case. Field messages run: file, JSON
// pointer, object path in parentheses, Class.field, then the reason.
std::vector<BadCase> badCases() {
    // Placed before the Probe's object, so that P sits at index 1, and used as a target for
    // references: Door has a BoxCollider, no SphereCollider and no children.
    const std::string door = R"({"name": "Door", "components": [{"type": "BoxCollider"}]})";
    // Wraps field text in a scene of Door and P. `fields` follows a comma in the component object,
    // so it must hold at least one "key": value pair. For example "flag": 1 becomes {"type":
    // "Probe", "flag": 1}.
    auto probe = [&](const std::string& fields) {
        return oneScene(objects(door + R"(, {"name": "P", "components": [{"type": "Probe", )" + fields + "}]}"));
    };
    // Adding a field name gives the full location: p + "speed (P): ..." stands for
    // /objects/1/components/0/speed in Test.json.
    const std::string p = kTest + "/objects/1/components/0/";
    return {
        {"UnknownTopLevelKey",
         oneScene(R"({"objects": [], "lights": []})"),
         {kTest + "/lights: unknown key \"lights\""}},
        {"UnsupportedFormat",
         oneScene(R"({"format": 2, "objects": []})"),
         {kTest + "/format: unsupported format (this build reads format 1)"}},
        {"UnknownSettingsKey",
         oneScene(R"({"settings": {"fog": {"enabled": true, "colour": [1, 1, 1, 1]}}})"),
         {kTest + "/settings/fog/colour: unknown key \"colour\""}},
        {"UnknownObjectKey",
         oneScene(objects(R"({"name": "A", "colour": [1, 0, 0]})")),
         {kTest + "/objects/0/colour (A): unknown key \"colour\""}},
        {"ObjectWithoutName",
         oneScene(objects(R"({"tag": "Player"})")),
         {kTest + "/objects/0/name: an object needs a name (a string)"}},
        {"UnknownComponentType",
         oneScene(objects(R"({"name": "A", "components": [{"type": "Teleporter"}]})")),
         {kTest + "/objects/0/components/0/type (A): unknown component type \"Teleporter\" (did you mean \"teleport\"?)"}},
        {"MisspeltField",
         oneScene(objects(R"({"name": "A", "components": [{"type": "SceneonTimer", "timr": 3}]})")),
         {kTest + "/objects/0/components/0/timr (A): SceneonTimer: unknown field \"timr\" (did you mean \"timer\"?)"}},
        {"FieldNameIsCaseSensitive", probe(R"("Speed": 2)"), {p + "Speed (P): Probe: unknown field \"Speed\" (did you mean \"speed\"?)"}},
        {"BoolGivenANumber", probe(R"("flag": 1)"), {p + "flag (P): Probe.flag: expected a boolean, found a number"}},
        {"EnabledGivenAString", probe(R"("enabled": "no")"), {p + "enabled (P): Probe.enabled: expected a boolean"}},
        {"IntGivenAFraction",
         probe(R"("count": 1.5)"),
         {p + "count (P): Probe.count: expected an integer, found a number"}},
        {"IntGivenAString", probe(R"("count": "3")"), {p + "count (P): Probe.count: expected an integer, found a string"}},
        {"IntOutOfRange",
         probe(R"("count": 4294967296)"),
         {p + "count (P): Probe.count: integer out of range for 32 bits"}},
        {"FloatGivenAString",
         probe(R"("speed": "fast")"),
         {p + "speed (P): Probe.speed: expected a number, found a string"}},
        {"FloatOutOfRange",
         probe(R"("speed": 1e39)"),
         {p + "speed (P): Probe.speed: number out of range for a 32-bit float"}},
        {"Vec3TooShort", probe(R"("offset": [1, 2])"), {p + "offset (P): Probe.offset: expected an array of 3 numbers"}},
        {"Vec3WithAString",
         probe(R"("offset": [1, "2", 3])"),
         {p + "offset (P): Probe.offset: element 1: expected a number, found a string"}},
        {"RgbaWithThree", probe(R"("tint": [1, 1, 1])"), {p + "tint (P): Probe.tint: expected an array of 4 numbers"}},
        {"EnumGivenABool",
         probe(R"("mode": true)"),
         {p + "mode (P): Probe.mode: expected a value name or number, found a boolean"}},
        {"EnumUnknownName", probe(R"("mode": "Swim")"), {p + "mode (P): Probe.mode: \"Swim\" is not a value of Mode (Walk, Run, Fly)"}},
        {"EnumNameIsCaseSensitive",
         probe(R"("mode": "run")"),
         {p + "mode (P): Probe.mode: \"run\" is not a value of Mode (Walk, Run, Fly) (did you mean \"Run\"?)"}},
        {"EnumNumberTooHigh", probe(R"("mode": 3)"), {p + "mode (P): Probe.mode: 3 is not a value of Mode (Walk, Run, Fly, or 0 to 2)"}},
        {"EnumNumberNegative", probe(R"("mode": -1)"), {p + "mode (P): Probe.mode: -1 is not a value of Mode (Walk, Run, Fly, or 0 to 2)"}},
        {"UnresolvedRootPath",
         probe(R"("target": {"object": "Window"})"),
         {p + "target (P): Probe.target: no object at path \"Window\""}},
        {"UnresolvedChildPath",
         probe(R"("anchor": {"object": "Door/Hinge"})"),
         {p + "anchor (P): Probe.anchor: no object at path \"Door/Hinge\""}},
        {"ReferenceWithExtraKey",
         probe(R"("target": {"object": "Door", "component": "BoxCollider"})"),
         {p + "target (P): Probe.target: unknown key \"component\" in a reference"}},
        {"ComponentReferenceWithExtraKey",
         probe(R"("hit": {"object": "Door", "method": "x"})"),
         {p + "hit (P): Probe.hit: unknown key \"method\" in a reference"}},
        {"ReferenceGivenAString",
         probe(R"("target": "Door")"),
         {p + "target (P): Probe.target: expected null or {\"object\": ...}, found a string"}},
        {"ComponentMissingOnTarget",
         probe(R"("hit": {"object": "P"})"),
         {p + "hit (P): Probe.hit: object \"P\" has no Collider component"}},
        {"NamedComponentMissingOnTarget",
         probe(R"("hit": {"object": "Door", "component": "SphereCollider"})"),
         {p + "hit (P): Probe.hit: object \"Door\" has no SphereCollider component"}},
        {"NamedComponentOfTheWrongClass",
         probe(R"("hit": {"object": "P", "component": "Companion"})"),
         {p + "hit (P): Probe.hit: component Companion is not a Collider"}},
        {"UnknownTemplate",
         probe(R"("bolt": {"template": "Arrow"})"),
         {p + "bolt (P): Probe.bolt: no template named \"Arrow\" in the scene or in templates/"}},
        {"TemplateNameWithASlash",
         probe(R"("bolt": {"template": "../scenes/Test"})"),
         {p + "bolt (P): Probe.bolt: no template named \"../scenes/Test\""}},
        {"ClipLeavingTheFolder",
         probe(R"("sound": {"clip": "../x.wav"})"),
         {p + "sound (P): Probe.sound: path \"../x.wav\" leaves the content folder"}},
        {"ClipLeavingThroughSubfolder",
         probe(R"("sound": {"clip": "sounds/../../x.wav"})"),
         {p + "sound (P): Probe.sound: path \"sounds/../../x.wav\" leaves the content folder"}},
        {"ClipAbsolute",
         probe(R"("sound": {"clip": "/etc/hosts"})"),
         {p + "sound (P): Probe.sound: path \"/etc/hosts\" is absolute; content paths are relative to the content folder"}},
        {"ClipMissing",
         probe(R"("sound": {"clip": "sounds/none.wav"})"),
         {p + "sound (P): Probe.sound: clip \"sounds/none.wav\" not found"}},
        {"ClipArrayElement",
         probe(R"("sounds": [null, {"clip": "../x.wav"}])"),
         {p + "sounds (P): Probe.sounds: element 1: path \"../x.wav\" leaves the content folder"}},
        {"CallToAMissingOperation",
         oneScene(objects(R"({"name": "Menu", "components": [{"type": "Savegame"}, {"type": "UiButton", "onClick": [
             {"object": "Menu", "component": "Savegame", "method": "SaveGame"},
             {"object": "Menu", "component": "Savegame", "method": "Save"}]}]})")),
         {kTest +
          "/objects/0/components/1/onClick/1 (Menu): UiButton.onClick: call 1: Savegame has no public operation \"Save\""}},
        {"CallToAPrivateOperation",
         oneScene(objects(R"({"name": "R", "components": [{"type": "Recorder"}, {"type": "UiButton", "onClick": [
             {"object": "R", "component": "Recorder", "method": "Hidden"}]}]})")),
         {kTest +
          "/objects/0/components/1/onClick/0 (R): UiButton.onClick: call 0: Recorder has no public operation \"Hidden\""}},
        {"CallWithTooFewArguments",
         oneScene(objects(R"({"name": "P", "components": [{"type": "Probe"}, {"type": "UiButton", "onClick": [
             {"object": "P", "component": "Probe", "method": "Aim", "args": [1]}]}]})")),
         {kTest + "/objects/0/components/1/onClick/0 (P): UiButton.onClick: call 0: Probe.Aim takes 2 argument(s), given 1"}},
        {"CallWithAWrongArgument",
         oneScene(objects(R"({"name": "P", "components": [{"type": "Probe"}, {"type": "UiButton", "onClick": [
             {"object": "P", "component": "Probe", "method": "Aim", "args": [1, "ok"]},
             {"object": "P", "component": "Probe", "method": "Aim", "args": [1, 2]}]}]})")),
         {kTest + "/objects/0/components/1/onClick/1 (P): UiButton.onClick: call 1: Probe.Aim: argument 1 expects a string"}},
        {"CallWithAnUnknownKey",
         oneScene(objects(R"({"name": "M", "components": [{"type": "Savegame"}, {"type": "UiButton", "onClick": [
             {"object": "M", "component": "Savegame", "method": "SaveGame", "delay": 1}]}]})")),
         {kTest + "/objects/0/components/1/onClick/0 (M): UiButton.onClick: call 0: unknown key \"delay\""}},
        {"ControlCharacterInAKeyStaysOnOneLine",
         oneScene(objects(R"({"name": "A", "po\nsition": [0, 0, 0]})")),
         {kTest + "/objects/0/po\\nsition (A): unknown key \"po\\nsition\" (did you mean \"position\"?)"}},
        {"PositionBeyondTheFloatRange",
         oneScene(objects(R"({"name": "A", "position": [1e39, 0, 0]})")),
         {kTest + "/objects/0/position (A): expected an array of 3 numbers"}},
        {"GravityBeyondTheFloatRange",
         oneScene(R"({"settings": {"gravity": [0, -1e39, 0], "fog": {"density": 1e39}}})"),
         {kTest + "/settings/gravity: expected an array of 3 numbers",
          kTest + "/settings/fog/density: expected a number"}},
        {"LayerTooHigh",
         oneScene(objects(R"({"name": "A", "layer": 32})")),
         {kTest + "/objects/0/layer (A): expected a layer from 0 to 31, got 32"}},
        {"LayerNegative",
         oneScene(objects(R"({"name": "A", "layer": -1})")),
         {kTest + "/objects/0/layer (A): expected a layer from 0 to 31, got -1"}},
        {"MissingSceneFile",
         {{"catalogue.json", R"({"scenes": [{"name": "Gone"}]})"}},
         {"sendero: {dir}/scenes/Gone.json: file not found"}},
        {"SyntaxError",
         oneScene("{\"objects\": [\n  {\"name\": \"A\",}\n]}"),
         {kTest + "parse error at line 2, column 16: syntax error while parsing object key - unexpected '}'; "
                  "expected string literal"}},
        {"NotAnObject", oneScene("[]"), {kTest + "a scene file is a JSON object"}},
        {"DuplicateSceneName",
         {{"catalogue.json", R"({"scenes": [{"name": "Test"}, {"name": "Test", "file": "scenes/Other.json"}]})"},
          {"scenes/Test.json", "{}"}},
         {"sendero: {dir}/catalogue.json: /scenes/1/name: scene \"Test\" is listed twice"}},
        {"CatalogueFileLeavingTheFolder",
         {{"catalogue.json", R"({"scenes": [{"name": "A", "file": "../A.json"}]})"}},
         {"sendero: {dir}/catalogue.json: /scenes/0/file: path \"../A.json\" leaves the content folder"}},
        {"CatalogueUnknownKeys",
         {{"catalogue.json", R"({"scenes": [{"name": "A", "path": "x"}], "start": 0})"}},
         {"sendero: {dir}/catalogue.json: /scenes/0/path: unknown key \"path\"",
          "sendero: {dir}/catalogue.json: /start: unknown key \"start\""}},
        {"CatalogueWithoutScenes",
         {{"catalogue.json", R"({"levels": []})"}},
         {"sendero: {dir}/catalogue.json: /levels: unknown key \"levels\"",
          "sendero: {dir}/catalogue.json: /scenes: expected an array of scenes"}},
        {"MissingCatalogue", {{"scenes/Test.json", "{}"}}, {"sendero: {dir}/catalogue.json: file not found"}},
        // A key given twice: the later value would silently drop the earlier.
        {"DuplicateObjectKey",
         oneScene(objects(R"({"name": "A", "name": "B"})")),
         {kTest + "/objects/0/name: duplicate key \"name\""}},
        {"DuplicateFieldDroppingAWrongValue",
         probe(R"("flag": 1, "flag": true)"),
         {p + "flag: duplicate key \"flag\""}},
        {"DuplicateTopLevelKey",
         oneScene(R"({"objects": [{"name": "A"}], "format": 1, "objects": []})"),
         {kTest + "/objects: duplicate key \"objects\""}},
        {"DuplicateTemplateName",
         oneScene(R"({"templates": {"Bolt": {"name": "Bolt"}, "Bolt": {"name": "Bolt", "tag": 3}}})"),
         {kTest + "/templates/Bolt: duplicate key \"Bolt\""}},
        {"DuplicateCatalogueKey",
         {{"catalogue.json", R"({"scenes": [{"name": "Other", "name": "Test"}]})"}, {"scenes/Test.json", "{}"}},
         {"sendero: {dir}/catalogue.json: /scenes/0/name: duplicate key \"name\""}},
        // Two roots of one name: a reference to it would bind to whichever comes first.
        {"AmbiguousRootReference",
         oneScene(objects(R"({"name": "Room"}, {"name": "Room"},
             {"name": "P", "components": [{"type": "Probe", "target": {"object": "Room"}}]})")),
         {kTest + "/objects/2/components/0/target (P): Probe.target: path \"Room\" is ambiguous: it names /objects/0 "
                  "and /objects/1"}},
        {"AmbiguousChildReference",
         oneScene(objects(R"({"name": "Room", "children": [{"name": "Lamp"}]}, {"name": "Hall"},
             {"name": "Room", "children": [{"name": "Door"}, {"name": "Lamp"}]},
             {"name": "P", "components": [{"type": "Probe", "anchor": {"object": "Room/Lamp"}}]})")),
         {kTest + "/objects/3/components/0/anchor (P): Probe.anchor: path \"Room/Lamp\" is ambiguous: it names "
                  "/objects/0/children/0 and /objects/2/children/1"}},
        {"AmbiguousCallTarget",
         oneScene(objects(R"({"name": "Menu", "components": [{"type": "Savegame"}]}, {"name": "Menu"},
             {"name": "B", "components": [{"type": "UiButton", "onClick": [
                 {"object": "Menu", "component": "Savegame", "method": "SaveGame"}]}]})")),
         {kTest + "/objects/2/components/0/onClick/0 (B): UiButton.onClick: call 0: path \"Menu\" is ambiguous: it names "
                  "/objects/0 and /objects/1"}},
    };
}

// Holds no state: each row gets its own TestWorld inside the test body, so no files or problems
// carry over from one case to the next.
class BadContentTest : public ::testing::TestWithParam<BadCase> {};

// Runs one row from files to messages. The world is opened on the row's files, and three things
// must hold together: opening fails, the problem list matches in full, and no scene event was
// sent.
TEST_P(BadContentTest, IsRefusedWithExactlyTheseProblems) {
    const BadCase& c = GetParam();
    TestWorld t(registerProbes);
    // Gives the clip cases a real folder to go through: "sounds/../../x.wav" passes an existing
    // directory, and "sounds/none.wav" lacks the file rather than the folder around it.
    fs::create_directories(t.dir.path() / "sounds");
    EXPECT_FALSE(t.openContent(c.files));
    // Both sides are sorted because document problems and object problems come from different
    // passes. Equality of the whole lists rejects missing, extra and repeated lines alike.
    EXPECT_EQ(sorted(t.problems), sorted(expand(c.messages, t.dir.path())));
    // A listener must not hear of a scene that was never opened.
    EXPECT_TRUE(t.sceneEvents.empty());
}

// ValuesIn copies the rows out of the vector, so the temporary that badCases() returns need not
// live on.
INSTANTIATE_TEST_SUITE_P(Table, BadContentTest, ::testing::ValuesIn(badCases()),
                         ByName());

// The paths here contain no ".." and look harmless as text, so the loader has to follow links to
// see where a file really lies. The third Probe's plain file must pass, which shows that the link
// is the cause of the refusal and not the folder or the clip loading.
TEST(BadContent, ClipThroughASymlinkOutOfTheFolderIsRefused) {
    TestWorld t(registerProbes);
    // A second temporary folder, beside the content folder and not inside it, so whatever is
    // linked from it counts as outside.
    TempDir outside;
    outside.write("secret.wav", "RIFF");
    fs::create_directories(t.dir.path() / "sounds");
    fs::create_symlink(outside.path() / "secret.wav", t.dir.path() / "sounds" / "link.wav");
    // The other way out: here the last part, secret.wav, is an ordinary file and it is the
    // directory above it that is a link.
    fs::create_directory_symlink(outside.path(), t.dir.path() / "sounds" / "dir");
    t.dir.write("sounds/real.wav", tinyWav());
    EXPECT_FALSE(t.openContent(oneScene(objects(R"({"name": "P", "components": [
        {"type": "Probe", "sound": {"clip": "sounds/link.wav"}},
        {"type": "Probe", "sound": {"clip": "sounds/dir/secret.wav"}},
        {"type": "Probe", "sound": {"clip": "sounds/real.wav"}}]})"))));
    // Compared without sorting: the lines come in component order, 0 then 1, and component 2 adds
    // none.
    EXPECT_EQ(t.problems, expand({kTest + "/objects/0/components/0/sound (P): Probe.sound: path \"sounds/link.wav\" leaves "
                                          "the content folder",
                                  kTest + "/objects/0/components/1/sound (P): Probe.sound: path \"sounds/dir/secret.wav\" "
                                          "leaves the content folder"},
                                 t.dir.path()));
}

// The catalogue and the link are put in place by hand, and openContent is then given no files,
// because the Files map can describe text files but not links.
TEST(BadContent, SceneFileThroughASymlinkOutOfTheFolderIsRefused) {
    TestWorld t;
    TempDir outside;
    // The linked scene is valid in itself, so its place outside the folder is the one reason left
    // to refuse it.
    outside.write("Test.json", objects(R"({"name": "Outside"})"));
    t.dir.write("catalogue.json", R"({"scenes": [{"name": "Test"}]})");
    fs::create_directories(t.dir.path() / "scenes");
    fs::create_symlink(outside.path() / "Test.json", t.dir.path() / "scenes" / "Test.json");
    EXPECT_FALSE(t.openContent({}));
    // The pointer names /scenes/0/file although the catalogue has no such key. The default path,
    // made from the scene's name, is checked at the same place as a written one.
    EXPECT_EQ(t.problems, expand({"sendero: {dir}/catalogue.json: /scenes/0/file: path \"scenes/Test.json\" leaves "
                                  "the content folder"},
                                 t.dir.path()));
}

// The problem is located at the field that names the template, not in Bolt.json: a file outside
// the folder is not used, so it has no pointer of its own to report.
TEST(BadContent, SharedTemplateThroughASymlinkOutOfTheFolderIsRefused) {
    TestWorld t(registerProbes);
    TempDir outside;
    outside.write("Bolt.json", R"({"name": "Bolt"})");
    fs::create_directories(t.dir.path() / "templates");
    fs::create_symlink(outside.path() / "Bolt.json", t.dir.path() / "templates" / "Bolt.json");
    EXPECT_FALSE(t.openContent(
        oneScene(objects(R"({"name": "P", "components": [{"type": "Probe", "bolt": {"template": "Bolt"}}]})"))));
    EXPECT_EQ(t.problems, expand({kTest + "/objects/0/components/0/bolt (P): Probe.bolt: path "
                                          "\"templates/Bolt.json\" leaves the content folder"},
                                 t.dir.path()));
}

// Puts flaws of many kinds in one file to show that checking goes on after the first. The
// Teleporter's "range" gives no line of its own, because with an unknown type there is no field
// list to compare it with.
TEST(BadContent, EveryProblemOfAFileIsReportedWithFilePointerClassAndField) {
    // Read and checked as `sendero check` does: the document, then its objects and templates.
    TestWorld t(registerProbes);
    fs::create_directories(t.dir.path() / "sounds");
    EXPECT_FALSE(t.openContent(oneScene(R"({
        "format": 1, "skybox": "blue",
        "settings": {"gravity": [0, -9.81], "fixedTimestep": 0},
        "objects": [
            {"name": "Door", "layer": 40, "components": [{"type": "BoxCollider", "size": [1, 1]}]},
            {"name": "House", "visible": true, "children": [
                {"name": "Room", "components": [
                    {"type": "Probe", "speed": "fast", "mode": "Swim", "target": {"object": "House/Attic"}},
                    {"type": "Teleporter", "range": 3},
                    {"type": "SceneonTimer", "timer": true, "delay": 2}
                ]}
            ]}
        ],
        "templates": {"Bolt": {"name": "Bolt", "components": [{"type": "Probe", "count": 2.5}]}}
    })")));
    // The run itself is asked just for a refusal with some message; the complete list is gathered
    // below in two steps.
    EXPECT_FALSE(t.problems.empty());
    std::vector<std::string> problems;
    // Reading the scene puts the problems found at document level into `problems` and still
    // returns the document, so that the next step has something to work on.
    auto doc = t.content->scene(0, problems);
    ASSERT_TRUE(doc) << "a flawed document is still handed back to be checked";
    // Adds what needs the registered classes and the object tree: field types, references and
    // component names. The template Bolt is checked here as well, although no object refers to it.
    const auto& more = host::checkScene(t.world(), *doc);
    problems.insert(problems.end(), more.begin(), more.end());
    const std::string f = kTest;
    // Sorted since the list joins the results of two calls. fixedTimestep 0 falls below the lower
    // bound of 0.001, and "House/Attic" fails at its second step, as House exists and Attic does
    // not.
    EXPECT_EQ(sorted(problems),
              sorted(expand(
                  {
                      f + "/skybox: unknown key \"skybox\"",
                      f + "/settings/gravity: expected an array of 3 numbers",
                      f + "/settings/fixedTimestep: expected a number of seconds from 0.001 to 1",
                      f + "/objects/0/layer (Door): expected a layer from 0 to 31, got 40",
                      f + "/objects/0/components/0/size (Door): BoxCollider.size: expected an array of 3 numbers",
                      f + "/objects/1/visible (House): unknown key \"visible\"",
                      f + "/objects/1/children/0/components/0/speed (House/Room): Probe.speed: expected a number, found a string",
                      f + "/objects/1/children/0/components/0/mode (House/Room): Probe.mode: \"Swim\" is not a value of Mode (Walk, Run, Fly)",
                      f + "/objects/1/children/0/components/0/target (House/Room): Probe.target: no object at path \"House/Attic\"",
                      f + "/objects/1/children/0/components/1/type (House/Room): unknown component type \"Teleporter\" (did you mean \"teleport\"?)",
                      f + "/objects/1/children/0/components/2/timer (House/Room): SceneonTimer.timer: expected a number, found a "
                          "boolean",
                      f + "/objects/1/children/0/components/2/delay (House/Room): SceneonTimer: unknown field \"delay\"",
                      f + "/templates/Bolt/components/0/count (Bolt): Probe.count: expected an integer, found a number",
                  },
                  t.dir.path())));
}

TEST(BadContent, AFlawedSceneIsRefusedOnEveryLoadNotOnlyTheFirst) {
    // The first attempt must not leave a half-checked document behind for the next.
    TestWorld t;
    // One unknown key gives one problem, a known starting count for the second attempt.
    ASSERT_FALSE(t.openContent(oneScene(R"({"lights": [], "objects": [{"name": "A"}]})")));
    ASSERT_EQ(t.problems.size(), 1u);
    // Asks for the same scene again by build index; the object list is sound, so a loader that
    // forgot the earlier finding would succeed here.
    EXPECT_FALSE(t.world().openScene(0));
    EXPECT_EQ(t.problems.size(), 2u);
    // The second refusal repeats the first line word for word: the finding is neither lost nor
    // added to.
    EXPECT_EQ(t.problems[1], t.problems[0]);
    // Object A is valid, but a refused scene must build none of its objects.
    EXPECT_EQ(t.world().find("A"), nullptr);
}

// Opening the content succeeds even though scenes/Green1.json is flawed, as a scene file is judged
// when its scene is asked for. The change is then refused and the running scene has to survive it.
TEST(BadContent, ASceneChangeIntoAFlawedSceneStaysWhereItIs) {
    TestWorld t;
    ASSERT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "Test"}, {"name": "Green1"}]})"},
                               {"scenes/Test.json", objects(R"({"name": "L", "components": [{"type": "Green1"}]})")},
                               {"scenes/Green1.json", R"({"lights": [], "objects": [{"name": "G"}]})"}}));
    // The Green1 component on L asks for the scene at index 1 during these steps.
    t.step(2);
    EXPECT_EQ(t.world().activeSceneName(), "Test");
    // L must still be there: the old scene may be taken down only after the new one is known to
    // load.
    EXPECT_NE(t.find("L"), nullptr);
    // The one event is the opening of Test; the refused change sends none.
    EXPECT_EQ(t.sceneEvents.size(), 1u);
    // First the flaw in the file, then what became of the change. Each line appears once although
    // the world ran two steps.
    EXPECT_EQ(t.problems, expand({"sendero: {dir}/scenes/Green1.json: /lights: unknown key \"lights\"",
                                  "sendero: scene at build index 1 cannot be loaded; staying in \"Test\""},
                                 t.dir.path()));
}

// The scene refers to neither template, so it opens without complaint, and the templates are then
// read and checked by name. That is also how a template no scene uses can be examined.
TEST(BadContent, SharedTemplateProblemsNameTheTemplateFile) {
    TestWorld t(registerProbes);
    t.dir.write("templates/Bolt.json", R"({"name": "Bolt", "speed": 3, "components": [{"type": "Probe", "flag": 0}]})");
    t.dir.write("templates/List.json", "[]");
    ASSERT_TRUE(t.openContent(oneScene(objects(R"({"name": "A"})"))));
    // Fetches a template and returns its problems. A flawed file still comes back as a document,
    // so a null result fails the test with the reason in `why`; the empty list then keeps the
    // lambda from dereferencing null.
    auto problemsOf = [&](const char* name) {
        std::string why;
        auto tpl = t.content->sharedTemplate(name, why);
        EXPECT_TRUE(tpl) << why;
        return tpl ? host::checkTemplate(t.world(), *tpl) : std::vector<std::string>{};
    };
    // Pointers start at the root of the template's own file (/speed), unlike those of a template
    // written in a scene (/templates/Bolt/...).
    EXPECT_EQ(sorted(problemsOf("Bolt")),
              sorted(expand({"sendero: {dir}/templates/Bolt.json: /speed (Bolt): unknown key \"speed\"",
                             "sendero: {dir}/templates/Bolt.json: /components/0/flag (Bolt): Probe.flag: "
                             "expected a boolean, found a number"},
                            t.dir.path())));
    // An array parses as JSON but cannot be an object, so the complaint is about the whole file
    // and has no pointer.
    EXPECT_EQ(problemsOf("List"), expand({"sendero: {dir}/templates/List.json: an object is a JSON object "
                                          "with a \"name\""},
                                         t.dir.path()));
}

// The duplicate is seen while parsing, and the parsed document then holds a single count of 3. The
// finding must therefore be kept with the document, or later checks would have nothing to find.
TEST(BadContent, ASharedTemplateWithAKeyGivenTwiceIsFlawedWhereverItIsNamed) {
    TestWorld t(registerProbes);
    t.dir.write("templates/Bolt.json", R"({"name": "Bolt", "components": [{"type": "Probe", "count": 2, "count": 3}]})");
    const std::string dup = "sendero: {dir}/templates/Bolt.json: /components/0/count: duplicate key \"count\"";
    EXPECT_FALSE(t.openContent(
        oneScene(objects(R"({"name": "P", "components": [{"type": "Probe", "bolt": {"template": "Bolt"}}]})"))));
    // The scene's line gives the place of the reference and quotes the template's own line in
    // parentheses, so both files are named in one message.
    EXPECT_EQ(t.problems, expand({kTest + "/objects/0/components/0/bolt (P): Probe.bolt: template \"Bolt\" has problems (" +
                                  dup + ")"},
                                 t.dir.path()));
    std::string why;
    auto bolt = t.content->sharedTemplate("Bolt", why);
    // Being flawed does not make the template unavailable: the document is returned, and the
    // problem comes out of checkTemplate below.
    ASSERT_TRUE(bolt) << why;
    EXPECT_EQ(host::checkTemplate(t.world(), *bolt), expand({dup}, t.dir.path()));
}

TEST(BadContent, KeysGivenTwiceAreFoundAtEveryDepthAndInWideObjects) {
    // Wide objects are searched through an index; both ways must agree.
    std::string wide = R"({"list": [0, {"x": 1, "x": 2}], "wide": {)";
    // Writes k0 to k39, each followed by a comma, so the text appended next continues the same
    // object. Forty keys make this the wide case, while /list/1 is a narrow one.
    for (int i = 0; i < 40; ++i) wide += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    // Repeats an early key and the last one, each with a different value. The key a/b~c has both
    // characters that a JSON pointer must escape: "~" becomes "~0" and "/" becomes "~1", which
    // gives a~1b~0c.
    wide += R"("k5": "again", "k39": null, "a/b~c": 1, "a/b~c": 2}})";
    std::vector<std::string> problems;
    auto doc = host::parseJsonText(wide, "wide", {}, problems);
    ASSERT_TRUE(doc) << "the document is kept, so the rest of it can be checked";
    // Not sorted: the lines follow the order in which the repeated keys stand in the text.
    EXPECT_EQ(problems, (std::vector<std::string>{"sendero: wide: /list/1/x: duplicate key \"x\"",
                                                  "sendero: wide: /wide/k5: duplicate key \"k5\"",
                                                  "sendero: wide: /wide/k39: duplicate key \"k39\"",
                                                  "sendero: wide: /wide/a~1b~0c: duplicate key \"a/b~c\""}));
    // The 40 numbered keys plus a/b~c make 41; a repeat replaces a value and adds no entry.
    EXPECT_EQ((*doc)["wide"].size(), 41u);
    // The later value wins in the document that is kept, which is why the repeat has to be
    // reported.
    EXPECT_EQ((*doc)["wide"]["k5"], "again");
    EXPECT_EQ((*doc)["list"][1]["x"], 2);
}

// ---------------------------------------------------------------------------
// Template chains: each template names the next; checking one must not recurse into
// the next, however long the chain.

constexpr int kChain = 5000;

/// A scene whose object P names template T0, and T0 .. T(n-1) each name the next;
/// the last names `lastBolt` and carries `lastFields`.
std::string chainScene(int n, const std::string& lastBolt, const std::string& lastFields = "") {
    // Collects the members of the "templates" object. With n = 3 and lastBolt "null" the chain is
    // T0 to T1, T1 to T2, and T2 to null.
    std::string templates;
    for (int i = 0; i < n; ++i) {
        // `lastBolt` is JSON text for the final link: "null" ends the chain, and a reference to T0
        // closes it into a ring.
        const std::string next = i + 1 < n ? "{\"template\": \"T" + std::to_string(i + 1) + "\"}" : lastBolt;
        // `lastFields` is put straight after the bolt value, so text passed there must begin with
        // a comma, as in `, "flag": 1`.
        templates += std::string(i ? ", " : "") + "\"T" + std::to_string(i) + "\": {\"name\": \"T" + std::to_string(i) +
                     "\", \"components\": [{\"type\": \"Probe\", \"bolt\": " + next +
                     (i + 1 < n ? "" : lastFields) + "}]}";
    }
    return R"({"objects": [{"name": "P", "components": [{"type": "Probe", "bolt": {"template": "T0"}}]}],
               "templates": {)" +
           templates + "}}";
}

TEST(TemplateChains, ASoundChainLoadsAndEachLinkNamesTheNext) {
    // The ring is the harder case: following it link by link has no natural end, so each template
    // has to be marked as seen.
    for (const char* last : {"null", R"({"template": "T0"})"}) {  // open, and closed into a cycle
        TestWorld t(registerProbes);
        // The message after << is evaluated only when the assertion fails, so reading problems[0]
        // does no harm when the list is empty.
        ASSERT_TRUE(t.openScene(chainScene(kChain, last))) << t.problems[0];
        const TemplateRef& head = t.get<Probe>("P")->bolt;
        ASSERT_TRUE(head);
        // Spawning from a reference the loader filled in shows that T0 can be used and was not
        // merely accepted.
        GameObject& copy = *t.world().spawn(head, Vec3(0), Quat(1, 0, 0, 0));
        // The copy's own Probe came from T0, whose bolt names T1; the link is carried over by name
        // in both the open and the closed chain.
        EXPECT_EQ(copy.getComponent<Probe>()->bolt.name, "T1") << last;
    }
}

// T4999 holds the flaw, and each template before it quotes that line directly. If a link quoted
// its neighbour's whole message instead, the text would grow with every step of the chain.
TEST(TemplateChains, AFlawAtTheEndIsQuotedOnceByEveryLink) {
    TestWorld t(registerProbes);
    EXPECT_FALSE(t.openScene(chainScene(kChain, "null", R"(, "flag": 1)")));
    // T4999 is the last link, kChain - 1. This line is both a problem of its own and the part that
    // the others quote.
    const std::string flaw = expand({kTest + "/templates/T4999/components/0/flag (T4999): Probe.flag: expected a boolean, "
                                             "found a number"},
                                    t.dir.path())[0];
    // Builds the line expected from one link: where its bolt stands, the object that carries it,
    // the template it names, and the flaw at the far end.
    auto quoting = [&](const std::string& at, const std::string& object, int next) {
        return expand({kTest + at + " (" + object + "): Probe.bolt: template \"T" + std::to_string(next) + "\" has problems (" + flaw + ")"},
                      t.dir.path())[0];
    };
    // 5001 lines in all: one for P, 4999 for T0 to T4998, and one for the flaw in T4999.
    ASSERT_EQ(t.problems.size(), size_t(kChain + 1));
    // Objects are reported ahead of templates, so P's line opens the list.
    EXPECT_EQ(t.problems[0], quoting("/objects/0/components/0/bolt", "P", 0));
    size_t links = 0, own = 0;
    // Stops one short of the end, since T4999 names no further template. Along with the total
    // above, the two counts leave no room for an unexpected line.
    for (int i = 0; i + 1 < kChain; ++i) {
        const std::string line = quoting("/templates/T" + std::to_string(i) + "/components/0/bolt", "T" + std::to_string(i), i + 1);
        links += std::count(t.problems.begin(), t.problems.end(), line);
    }
    own = std::count(t.problems.begin(), t.problems.end(), flaw);
    EXPECT_EQ(links, size_t(kChain - 1));
    EXPECT_EQ(own, 1u);
}

// A names B and B names A, and B also has a wrong count. The check has to stop when it comes back
// to A and still pass B's flaw on to whoever refers to A.
TEST(TemplateChains, ACycleOfSharedTemplatesIsCheckedOnceEach) {
    TestWorld t(registerProbes);
    t.dir.write("templates/A.json", R"({"name": "A", "components": [{"type": "Probe", "bolt": {"template": "B"}}]})");
    t.dir.write("templates/B.json",
                R"({"name": "B", "components": [{"type": "Probe", "bolt": {"template": "A"}, "count": "x"}]})");
    EXPECT_FALSE(t.openContent(
        oneScene(objects(R"({"name": "P", "components": [{"type": "Probe", "bolt": {"template": "A"}}]})"))));
    const std::string own = "sendero: {dir}/templates/B.json: /components/0/count (B): Probe.count: expected an integer, "
                            "found a string";
    // The scene names A, whose own fields are fine; what is quoted is B's line itself, not A's
    // line wrapped around it.
    EXPECT_EQ(t.problems, expand({kTest + "/objects/0/components/0/bolt (P): Probe.bolt: template \"A\" has problems (" +
                                  own + ")"},
                                 t.dir.path()));
    std::string why;
    // Checked on its own, A has one problem: its link to B. B's flaw appears inside that line and
    // not as a second entry.
    EXPECT_EQ(host::checkTemplate(t.world(), *t.content->sharedTemplate("A", why)),
              expand({"sendero: {dir}/templates/A.json: /components/0/bolt (A): Probe.bolt: template \"B\" has problems (" +
                      own + ")"},
                     t.dir.path()));
}

// ---------------------------------------------------------------------------
// The scene cache: the last few scenes opened stay parsed, the rest go, and templates
// that objects still use outlive their scene's document.

/// A catalogue of n scenes S0 .. S(n-1), each with one object.
Files manyScenes(int n, Files more = {}) {
    // The catalogue lists names without files, so S3 is read from scenes/S3.json, where its root
    // object is called S3-root.
    std::string cat = R"({"scenes": [)";
    for (int i = 0; i < n; ++i) {
        const std::string name = "S" + std::to_string(i);
        cat += std::string(i ? ", " : "") + R"({"name": ")" + name + "\"}";
        // emplace keeps a scene file that the caller passed in `more`.
        more.emplace("scenes/" + name + ".json", objects(R"({"name": ")" + name + R"(-root"})"));
    }
    // Plain assignment, unlike the scene files above: the catalogue always lists exactly the n
    // scenes, whatever `more` held.
    more["catalogue.json"] = cat + "]}";
    return more;
}

TEST(SceneCache, HoldsTheLastFewScenesMostRecentFirstAndHitsOnThem) {
    TestWorld t;
    constexpr int kScenes = 10;
    ASSERT_TRUE(t.openContent(manyScenes(kScenes)));
    // Taken from the limits in force and not written as a number, so the test follows a change of
    // the default. It relies on keep being at least 2, for the back-and-forth, and below kScenes,
    // so that some scenes are dropped.
    const size_t keep = t.content->limits().cachedScenes;
    ASSERT_GE(keep, 2u);
    // Starts at 1 because openContent has already opened scene 0.
    for (int i = 1; i < kScenes; ++i) {
        ASSERT_TRUE(t.world().openScene(i));
        EXPECT_LE(t.content->cachedScenes().size(), keep);
        EXPECT_EQ(t.content->cachedScenes().front(), i);
    }
    // Counts down from the last scene opened: if keep were 3, the list would be 9, 8, 7.
    std::vector<int> expected;
    for (int i = kScenes - 1; i >= kScenes - int(keep); --i) expected.push_back(i);
    EXPECT_EQ(t.content->cachedScenes(), expected);

    // A back-and-forth finds both documents as they were; one asked for again moves to the front.
    std::vector<std::string> problems;
    // Scene 8 was opened just before scene 9, so it is second in the cache at this point.
    auto older = t.content->scene(kScenes - 2, problems);
    EXPECT_EQ(t.content->cachedScenes().front(), kScenes - 2);
    // Compares shared pointers, so it must be the very same document and not an equal one read
    // afresh.
    EXPECT_EQ(t.content->scene(kScenes - 2, problems), older) << "a cached scene is not read again";
    EXPECT_TRUE(older->checked) << "nor checked again";
    // Opens a world from the document that was cached, not merely fetched from it.
    ASSERT_TRUE(t.world().openScene(kScenes - 2));
    EXPECT_NE(t.find("S8-root"), nullptr);

    // One that went is read again, and loads as well as the first time.
    std::weak_ptr<host::SceneDoc> first = t.content->scene(0, problems);
    // The same list was passed to three reads, two of scene 8 and one of scene 0, and none of them
    // added to it.
    EXPECT_TRUE(problems.empty());
    ASSERT_TRUE(t.world().openScene(0));
    EXPECT_NE(t.find("S0-root"), nullptr);
    // Opens as many other scenes as the cache holds, which pushes scene 0 out. The weak pointer
    // taken above watches its document without keeping it alive.
    for (int i = 1; i <= int(keep); ++i) ASSERT_TRUE(t.world().openScene(i));
    EXPECT_TRUE(first.expired()) << "nothing but the cache held it";
}

// Keeper names Shot, and Shot names Spark. Both templates live in S0's document, so the names have
// to go on resolving after the cache has let that document go.
TEST(SceneCache, AKeptObjectsTemplatesOutliveTheirSceneAndStillFindEachOther) {
    // The kept object's template names a sibling in its scene's templates: spawning it
    // after the scene's document went must still find that sibling (not read freed memory).
    TestWorld t(registerProbes);
    Files files = manyScenes(8);
    // Replaces the plain S0 file made by manyScenes. KeepOnLoad is what carries Keeper through the
    // scene changes below.
    files["scenes/S0.json"] = R"({"objects": [{"name": "Keeper", "components": [{"type": "KeepOnLoad"},
                                   {"type": "Probe", "bolt": {"template": "Shot"}}]}],
                                  "templates": {"Shot": {"name": "Shot", "components": [{"type": "Probe", "bolt": {"template": "Spark"}}]},
                                                "Spark": {"name": "Spark", "components": [{"type": "Probe", "label": "spark"}]}}})";
    ASSERT_TRUE(t.openContent(files)) << (t.problems.empty() ? "" : t.problems[0]);
    std::vector<std::string> problems;
    // Weak on purpose: a shared pointer here would hold the document and hide what the test is
    // about.
    std::weak_ptr<host::SceneDoc> doc = t.content->scene(0, problems);
    for (int i = 1; i < 8; ++i) ASSERT_TRUE(t.world().openScene(i));
    // A precondition for the rest: while the document is still cached, finding Spark would prove
    // nothing. It needs a cache of fewer than eight scenes.
    ASSERT_TRUE(doc.expired());
    Probe* keeper = t.get<Probe>("Keeper");
    ASSERT_NE(keeper, nullptr);
    // Shot is made from a template whose scene document has already gone.
    GameObject& shot = *t.world().spawn(keeper->bolt, Vec3(0), Quat(1, 0, 0, 0));
    // The second step is the point of the test: the reference inside the copy must find its
    // sibling Spark.
    const TemplateRef& spark = shot.getComponent<Probe>()->bolt;
    ASSERT_TRUE(spark);
    GameObject& s = *t.world().spawn(spark, Vec3(0), Quat(1, 0, 0, 0));
    // "spark" comes from the template; a Probe with plain defaults would say "probe".
    EXPECT_EQ(s.getComponent<Probe>()->label, "spark");
    // Lets the world run on with the new objects, so trouble that shows up after spawning is
    // caught too.
    t.step(2);
    EXPECT_TRUE(t.problems.empty()) << t.problems[0];
}

// ---------------------------------------------------------------------------
// Model paths: read only when first drawn or simulated, so `check` looks at them.

TEST(ModelPaths, EachOneOutsideTheFolderOrMissingIsALocatedProblem) {
    TestWorld t;
    // The smallest useful model, three vertices and one triangle, serves as the path that must be
    // accepted.
    t.dir.write("models/ok.obj", "v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n");
    // A directory with a model's name: the path exists, but it is not a file, so it has to be
    // reported as not found.
    fs::create_directories(t.dir.path() / "models" / "folder.obj");
    ASSERT_TRUE(t.openContent(oneScene(R"({"objects": [
        {"name": "A", "components": [{"type": "MeshRenderer", "mesh": "../outside/m.obj"},
                                     {"type": "MeshRenderer", "mesh": "box"}, {"type": "MeshCollider"},
                                     {"type": "MeshCollider", "mesh": "models/ok.obj"}]},
        {"name": "B", "children": [{"name": "C", "components": [{"type": "MeshCollider", "mesh": "models/none.glb"},
                                                                {"type": "MeshRenderer", "mesh": "/abs/m.obj"}]}]},
        {"name": "D", "components": [{"type": "MeshRenderer", "mesh": "models/folder.obj"}]}],
        "templates": {"Rock": {"name": "Rock", "components": [{"type": "MeshCollider", "mesh": "sphere"},
                                                              {"type": "MeshRenderer", "mesh": "models/../../r.obj"}]}}})")))
        << "a run meets a bad model only when it uses it";
    std::vector<std::string> problems;
    // This call goes to the same document a run uses; the model paths are looked at separately by
    // assetProblems.
    auto doc = t.content->scene(0, problems);
    ASSERT_TRUE(doc);
    // Of nine mesh components five are reported. The built-in names "box" and "sphere", the
    // MeshCollider without a mesh and the existing file pass. Children and scene templates are
    // searched too, and the lines give a pointer without the object path in parentheses.
    EXPECT_EQ(host::assetProblems(*t.content, *doc),
              expand({kTest + "/objects/0/components/0/mesh: MeshRenderer.mesh: path \"../outside/m.obj\" leaves the "
                              "content folder",
                      kTest + "/objects/1/children/0/components/0/mesh: MeshCollider.mesh: model \"models/none.glb\" "
                              "not found",
                      kTest + "/objects/1/children/0/components/1/mesh: MeshRenderer.mesh: path \"/abs/m.obj\" is "
                              "absolute; content paths are relative to the content folder",
                      kTest + "/objects/2/components/0/mesh: MeshRenderer.mesh: model \"models/folder.obj\" not found",
                      kTest + "/templates/Rock/components/1/mesh: MeshRenderer.mesh: path \"models/../../r.obj\" "
                              "leaves the content folder"},
                     t.dir.path()));

    // Written after the content was opened, which works because a shared template is read when it
    // is first asked for.
    t.dir.write("templates/Gun.json", R"({"name": "Gun", "components": [{"type": "MeshRenderer", "mesh": "g.glb"}]})");
    std::string why;
    auto gun = t.content->sharedTemplate("Gun", why);
    ASSERT_TRUE(gun) << why;
    // The same check takes a template, with pointers that start at the root of that file.
    EXPECT_EQ(host::assetProblems(*t.content, *gun),
              expand({"sendero: {dir}/templates/Gun.json: /components/0/mesh: MeshRenderer.mesh: model \"g.glb\" not "
                      "found"},
                     t.dir.path()));
}

// ---------------------------------------------------------------------------
// Limits: refused quickly with one line, no crash and no deep recursion.

/// Opens content under limits and loads its first scene in a fresh world.
bool openWithLimits(TestWorld& t, const Files& files, host::ContentLimits limits) {
    // Writes the files directly and does not use openContent, because the limits have to be in
    // place when the content is opened.
    for (auto& [rel, text] : files)
        t.dir.write(rel, text);
    // The catalogue is read here, so a bad one ends with a null content and its message in
    // t.problems.
    t.content = host::Content::open(t.dir.path(), t.registry, t.problems, limits);
    if (!t.content)
        return false;
    // Builds a world apart from the one in t, with the registry, content and event receiver of t.
    // Messages therefore arrive in t.problems.
    host::WorldSetup s;
    s.registry = &t.registry;
    s.content = t.content.get();
    s.events = &t;
    // Lives until the function returns. Callers can look at the result and at t.problems, but not
    // at the loaded objects.
    host::GameWorld w(s);
    return w.openScene(0);
}

// Makes n objects O0 to O(n-1) side by side: the count grows while the nesting stays the same.
std::string rootObjects(int n) {
    std::string list;
    for (int i = 0; i < n; ++i)
        list += std::string(i ? ", " : "") + R"({"name": "O)" + std::to_string(i) + "\"}";
    return objects(list);
}

// Makes a single line of descent. Each object adds two levels of nesting, its brace and its
// children array, on top of two for the file itself, so a depth of 100 is 202 levels.
std::string nestedObjects(int depth) {
    std::string s = R"({"objects": [)";
    for (int i = 0; i < depth; ++i)
        s += R"({"name": "a", "children": [)";
    for (int i = 0; i < depth; ++i)
        s += "]}";
    return s + "]}";
}

// Forty objects take over 600 bytes, while the catalogue of about 30 stays under the cap of 256.
// The refusal therefore falls on the scene file.
TEST(ContentLimits, AFileOverTheSizeCapIsRefusedBeforeItIsRead) {
    TestWorld t;
    host::ContentLimits limits;
    limits.maxFileBytes = 256;
    EXPECT_FALSE(openWithLimits(t, oneScene(rootObjects(40)), limits));
    EXPECT_EQ(t.problems, expand({kTest + "file is larger than 256 bytes"}, t.dir.path()));
}

TEST(ContentLimits, AnOversizedCatalogueIsRefused) {
    TestWorld t;
    host::ContentLimits limits;
    // 1 << 20 bytes is one mebibyte; the message gives a round size like this as "1 MiB" and not
    // in bytes.
    limits.maxFileBytes = 1u << 20;
    // Pads with spaces between the last bracket and the closing brace, which JSON allows. Size is
    // the one thing wrong with the text.
    std::string big = R"({"scenes": [{"name": "A"}])" + std::string(limits.maxFileBytes, ' ') + "}";
    EXPECT_FALSE(openWithLimits(t, {{"catalogue.json", big}}, limits));
    EXPECT_EQ(t.problems, expand({"sendero: {dir}/catalogue.json: file is larger than 1 MiB"}, t.dir.path()));
}

// Text handed in directly obeys the same cap as a file: the 15 characters of {"objects": []} are
// over 8. The given name takes the place of the path in the message.
TEST(ContentLimits, SizeCapAlsoHoldsForText) {
    std::vector<std::string> problems;
    host::ContentLimits limits;
    limits.maxFileBytes = 8;
    EXPECT_FALSE(host::parseJsonText(R"({"objects": []})", "inline", limits, problems));
    EXPECT_EQ(problems, (std::vector<std::string>{"sendero: inline: file is larger than 8 bytes"}));
}

TEST(ContentLimits, NestingOfAHundredThousandIsRefusedWithOneLine) {
    TestWorld t;
    // The empty braces mean default limits, under which the size cap lets this file through and
    // the depth cap of 256 does not.
    EXPECT_FALSE(openWithLimits(t, oneScene(nestedObjects(100000)), {}));
    EXPECT_EQ(t.problems, expand({kTest + "nesting deeper than 256 levels"}, t.dir.path()));

    std::vector<std::string> problems;
    // Bare arrays, with no keys or names, reach the cap by the other kind of bracket and without
    // going through a scene file.
    std::string brackets = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(host::parseJsonText(brackets, "deep", {}, problems));
    EXPECT_EQ(problems, (std::vector<std::string>{"sendero: deep: nesting deeper than 256 levels"}));
}

TEST(ContentLimits, NoCommentOrStringHidesNestingFromTheCap) {
    // Each prefix once read differently by a bracket count than by the parser.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // A lone carriage return ends a line comment, so the brackets after it count. In the third
    // prefix the quote stands inside a block comment and must not open a string. In the fourth the
    // string is a single escaped backslash, so the quote after it closes the string.
    for (const std::string prefix : {"//\r", "// a\r\n//\r", "/* \" */ //\r", "[\"\\\\\", //\r"}) {
        std::vector<std::string> problems;
        EXPECT_FALSE(host::parseJsonText(prefix + deep, "deep", {}, problems)) << prefix;
        // The fourth prefix leaves a bracket open as well, yet the nesting line is the one
        // reported: the cap is met before the parser reaches the end of the text.
        EXPECT_EQ(problems, (std::vector<std::string>{"sendero: deep: nesting deeper than 256 levels"})) << prefix;
    }
    // Through a scene file, read as `check` and a run read it.
    TestWorld t;
    // The comment comes before the scene object, so the same prefix is tried on a file from disk.
    EXPECT_FALSE(openWithLimits(t, oneScene("//\r" + nestedObjects(100000)), {}));
    EXPECT_EQ(t.problems, expand({kTest + "nesting deeper than 256 levels"}, t.dir.path()));
}

TEST(ContentLimits, BracketsInsideStringsAndCommentsDoNotCountAsNesting) {
    std::vector<std::string> problems;
    host::ContentLimits limits;
    // The real nesting of the text below is three: object, array, object. Counting a single run of
    // brackets from its strings or comments would exceed 4.
    limits.maxDepth = 4;
    // The tag begins with an escaped quote, which must not end the string early and expose the
    // brackets after it.
    const std::string text = R"({"objects": [{"name": "[[[[[[{{{{", "tag": "\"[[[[["}]} // [[[[[[[
        /* {{{{{{{{{{ */)";
    auto doc = host::parseJsonText(text, "inline", limits, problems);
    EXPECT_TRUE(doc) << (problems.empty() ? "" : problems[0]);
    // Five real levels against a cap of four, which shows that the cap is active and the success
    // above was not due to a missing limit.
    EXPECT_FALSE(host::parseJsonText("[[[[[1]]]]]", "inline", limits, problems));
}

TEST(ContentLimits, DeepButAllowedNestingLoads) {
    TestWorld t;
    // 100 nested objects come to 202 levels, within the default of 256.
    ASSERT_TRUE(openWithLimits(t, oneScene(nestedObjects(100)), {})) << t.problems[0];
    EXPECT_TRUE(t.problems.empty());
}

TEST(ContentLimits, MoreObjectsThanTheCapAreRefusedWithOneLine) {
    host::ContentLimits limits;
    limits.maxObjects = 10;
    {
        TestWorld t;
        EXPECT_TRUE(openWithLimits(t, oneScene(rootObjects(10)), limits)) << "exactly the cap is allowed";
    }
    {
        TestWorld t;
        EXPECT_FALSE(openWithLimits(t, oneScene(rootObjects(5000)), limits));
        // The objects are numbered from 0, so /objects/10 is the eleventh and the first over the
        // cap. Counting stops there, and the other 4989 add no lines.
        EXPECT_EQ(t.problems, expand({kTest + "/objects/10: more than 10 objects"}, t.dir.path()));
    }
    {
        // Children count as well.
        TestWorld t;
        // Eleven objects, one inside the other, make just 24 levels, so it is the object count
        // that refuses them and not the nesting.
        EXPECT_FALSE(openWithLimits(t, oneScene(nestedObjects(11)), limits));
        EXPECT_EQ(t.problems, expand({kTest + "/objects/0" +
                                      [] {
                                          std::string s;
                                          // The first object is /objects/0, and ten steps down
                                          // lead to the eleventh.
                                          for (int i = 0; i < 10; ++i)
                                              s += "/children/0";
                                          return s;
                                      }() +
                                      ": more than 10 objects"},
                                     t.dir.path()));
    }
}

TEST(ContentLimits, ATemplateOverTheObjectCapIsRefused) {
    host::ContentLimits limits;
    // Swarm with its three children makes four objects, and the fourth, /children/2, is the one
    // reported. P is not included in that count: a template is counted apart from the scene's own
    // objects.
    limits.maxObjects = 3;
    TestWorld t(registerProbes);
    EXPECT_FALSE(openWithLimits(
        t, oneScene(R"({"objects": [{"name": "P", "components": [{"type": "Probe", "bolt": {"template": "Swarm"}}]}],
        "templates": {"Swarm": {"name": "Swarm", "children": [{"name": "a"}, {"name": "b"}, {"name": "c"}]}}})"),
        limits));
    const std::string capLine = "sendero: {dir}/scenes/Test.json: /templates/Swarm/children/2: more than 3 objects";
    // Two lines: the flaw at its place in the template, and P's reference to Swarm with that flaw
    // quoted inside it.
    EXPECT_EQ(sorted(t.problems), sorted(expand({kTest +
                                                     "/objects/0/components/0/bolt (P): Probe.bolt: template \"Swarm\" has "
                                                     "problems (" +
                                                     capLine + ")",
                                                 capLine},
                                                t.dir.path())));
}

// ---------------------------------------------------------------------------
// Good content.

TEST(GoodContent, CommentsAreAllowedAndStringsKeepTheirSlashes) {
    // The text value holds both kinds of comment marks. They must come through unchanged, while
    // the real comments before, inside and after the object list are skipped.
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"(// a scene
    {
        /* the only object */
        "objects": [{"name": "Sign", // trailing
                     "components": [{"type": "UiText", "text": "http://a/*b*/ // c"}]}]
    })"))
        << t.problems[0];
    EXPECT_EQ(t.get<UiText>("Sign")->text, "http://a/*b*/ // c");
}

TEST(GoodContent, ObjectKeysSetTheObject) {
    TestWorld t;
    // A sets each key to something other than its default, with 31 as the highest layer allowed. B
    // sets nothing but its name, so the defaults can be read from it.
    ASSERT_TRUE(t.openScene(objects(R"({"name": "A", "tag": "Player", "layer": 31, "active": false,
        "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
        {"name": "B"})")));
    // A is inactive, and find still has to reach it.
    GameObject* a = t.find("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->tag(), "Player");
    EXPECT_EQ(a->layer(), 31);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(a->node().localPosition(), Vec3(1, 2, 3));
    // Checked within a tolerance, because turning an angle in degrees into a direction is subject
    // to rounding.
    EXPECT_NEAR(a->node().forward().x, 1.0f, 1e-6f) << "yaw 90 turns +z towards +x";
    EXPECT_EQ(a->node().localScale(), Vec3(2, 2, 2));
    GameObject* b = t.find("B");
    EXPECT_EQ(b->tag(), "Untagged");
    EXPECT_EQ(b->layer(), 0);
    EXPECT_TRUE(b->activeSelf());
    EXPECT_EQ(b->node().localScale(), Vec3(1, 1, 1));
}

TEST(GoodContent, EnumerationsByNameAndByNumber) {
    TestWorld t(registerProbes);
    // Each enumeration is given once by name and once by number, and the third Light leaves its
    // kind out to show the default.
    ASSERT_TRUE(t.openScene(objects(R"({"name": "A", "components": [
        {"type": "Light", "kind": "spot"}, {"type": "Light", "kind": 1}, {"type": "Light"},
        {"type": "Probe", "mode": "Fly"}, {"type": "Probe", "mode": 0}]})")))
        << t.problems[0];
    auto comps = t.find("A")->components();
    // At least five and not exactly five, because a Probe brings a Companion with it. The indexes
    // below rely on the given components keeping the order of the file.
    ASSERT_GE(comps.size(), 5u);
    EXPECT_EQ(static_cast<Light*>(comps[0])->kind, LightKind::spot);
    EXPECT_EQ(static_cast<Light*>(comps[1])->kind, LightKind::directional);
    EXPECT_EQ(static_cast<Light*>(comps[2])->kind, LightKind::point);
    EXPECT_EQ(static_cast<Probe*>(comps[3])->mode, Probe::Mode::Fly);
    EXPECT_EQ(static_cast<Probe*>(comps[4])->mode, Probe::Mode::Walk);
}

TEST(GoodContent, FieldsNotGivenKeepTheirDefaultsAndGivenOnesAreSet) {
    TestWorld t(registerProbes);
    // The clips have to exist, since a reference to a missing file is an error and would stop the
    // scene from loading.
    t.dir.write("sounds/a.wav", tinyWav());
    t.dir.write("sounds/b.wav", tinyWav());
    ASSERT_TRUE(t.openScene(objects(R"(
        {"name": "Plain", "components": [{"type": "Probe"}, {"type": "RigidBody", "mass": 3}]},
        {"name": "Set", "components": [{"type": "Probe", "flag": false, "count": -4, "speed": 0.1, "label": "x",
            "offset": [0, 0.5, -1], "tint": [1, 0, 0, 0.5], "target": null,
            "sound": {"clip": "sounds/a.wav"}, "sounds": [{"clip": "sounds/b.wav"}, null]}]})")))
        << t.problems[0];
    const Probe* d = t.get<Probe>("Plain");
    // Compared with a freshly made Probe and not with written values, so the test stays right when
    // a default changes.
    const Probe fresh;
    EXPECT_EQ(d->flag, fresh.flag);
    EXPECT_EQ(d->count, fresh.count);
    EXPECT_EQ(d->speed, fresh.speed);
    EXPECT_EQ(d->label, fresh.label);
    EXPECT_EQ(d->offset, fresh.offset);
    EXPECT_EQ(d->mode, fresh.mode);
    EXPECT_FALSE(d->target);
    EXPECT_FALSE(d->sound);
    // Setting one field, mass, must leave its neighbours at their defaults.
    const RigidBody* rb = t.get<RigidBody>("Plain");
    EXPECT_EQ(rb->mass, 3.0f);
    EXPECT_EQ(rb->angularDrag, 0.05f);
    EXPECT_TRUE(rb->useGravity);

    const Probe* s = t.get<Probe>("Set");
    EXPECT_FALSE(s->flag);
    EXPECT_EQ(s->count, -4);
    EXPECT_EQ(s->speed, 0.1f) << "the 32-bit float nearest 0.1";
    EXPECT_EQ(s->label, "x");
    EXPECT_EQ(s->offset, Vec3(0, 0.5f, -1));
    EXPECT_EQ(s->tint.r, 1.0f);
    EXPECT_EQ(s->tint.a, 0.5f);
    EXPECT_EQ(s->sound.path, "sounds/a.wav");
    // The null entry keeps its place in the array, so the size is 2 and the second reference is
    // empty.
    ASSERT_EQ(s->sounds.size(), 2u);
    EXPECT_EQ(s->sounds[0].path, "sounds/b.wav");
    EXPECT_FALSE(s->sounds[1]);
}

TEST(GoodContent, PrivateFieldsMayBeSet) {
    TestWorld t(registerProbes);
    // The keys are the described names, not the member names: "isGrounded" sets the member
    // `grounded`.
    ASSERT_TRUE(t.openScene(objects(R"({"name": "P", "components": [{"type": "Probe", "secret": 9}]},
        {"name": "R", "components": [{"type": "Recorder", "label": "r", "updates": 40}]},
        {"name": "C", "components": [{"type": "CharacterCapsule", "isGrounded": true}]})")))
        << t.problems[0];
    EXPECT_EQ(t.get<Probe>("P")->secret, 9.0f);
    EXPECT_TRUE(t.get<CharacterCapsule>("C")->grounded);
    t.step(1);
    // Loading stored 40 and one step adds one update. A result of 1 would mean that the loaded
    // value had been reset before the first update.
    EXPECT_EQ(t.get<Recorder>("R")->updates, 41);
}

TEST(GoodContent, EnabledFalseOnAComponentHoldsItsHooks) {
    TestWorld t;
    // The two Recorders differ in label and in "enabled", so the journal can tell them apart. The
    // BoxCollider shows that the key also works on a component that is not a Recorder.
    ASSERT_TRUE(t.openScene(objects(R"({"name": "A", "components": [
        {"type": "Recorder", "label": "off", "enabled": false}, {"type": "Recorder", "label": "on", "enabled": true},
        {"type": "BoxCollider", "enabled": false}]})")));
    auto comps = t.find("A")->components();
    EXPECT_FALSE(comps[0]->enabled());
    EXPECT_TRUE(comps[1]->enabled());
    EXPECT_FALSE(comps[2]->enabled());
    t.step(2);
    std::vector<std::string> off;
    // rfind with position 0 looks for a match at the very start, so this picks out the lines that
    // begin with "off:".
    for (auto& j : t.journal)
        if (j.rfind("off:", 0) == 0)
            off.push_back(j);
    EXPECT_EQ(off, (std::vector<std::string>{"off:create"})) << "created, but never enabled, started or updated";
    // Proof that updates were journalled during the two steps; without it, a world that did
    // nothing would pass the check above.
    EXPECT_NE(std::find(t.journal.begin(), t.journal.end(), "on:update"), t.journal.end());
}

TEST(GoodContent, ReferencesByPathReachChildrenAndLaterObjects) {
    TestWorld t(registerProbes);
    // P stands first, before the objects it names, so references cannot be resolved until the
    // whole tree exists. Room appears twice, but with a single Lamp between the two, so
    // "Room/Lamp" names one object and is not ambiguous.
    ASSERT_TRUE(t.openScene(objects(R"(
        {"name": "P", "components": [{"type": "Probe", "target": {"object": "House/Hall/Door"},
                                                       "anchor": {"object": "Room/Lamp"}}]},
        {"name": "Room"},
        {"name": "House", "children": [{"name": "Hall", "children": [{"name": "Door"}]}]},
        {"name": "Room", "children": [{"name": "Lamp"}]})")))
        << t.problems[0];
    const Probe* p = t.get<Probe>("P");
    ASSERT_TRUE(p->target);
    EXPECT_EQ(p->target->path(), "House/Hall/Door");
    ASSERT_TRUE(p->anchor);
    EXPECT_EQ(p->anchor->gameObject().path(), "Room/Lamp") << "the second root of that name has the child";
}

TEST(GoodContent, ComponentReferencesWithAndWithoutTheComponentKey) {
    TestWorld t(registerProbes);
    // Target has two components that are both Colliders. The first Probe leaves the choice open,
    // the second picks the later one by name, and the third gives null.
    ASSERT_TRUE(t.openScene(objects(R"(
        {"name": "Target", "components": [{"type": "BoxCollider"}, {"type": "SphereCollider"}]},
        {"name": "P", "components": [
            {"type": "Probe", "hit": {"object": "Target"}},
            {"type": "Probe", "hit": {"object": "Target", "component": "SphereCollider"}},
            {"type": "Probe", "hit": null}]})")))
        << t.problems[0];
    auto comps = t.find("P")->components();
    Component* box = t.find("Target")->components()[0];
    Component* sphere = t.find("Target")->components()[1];
    // Compared by address, so it must be Target's own component and not some other of the same
    // class.
    EXPECT_EQ(static_cast<Probe*>(comps[0])->hit.get(), box) << "the first that fits";
    EXPECT_EQ(static_cast<Probe*>(comps[1])->hit.get(), sphere);
    EXPECT_FALSE(static_cast<Probe*>(comps[2])->hit);
}

TEST(GoodContent, TemplatesFromTheSceneAndFromTheTemplatesFolder) {
    TestWorld t(registerProbes);
    // Shared names itself in its bolt field, a ring of one, which has to load without following
    // itself for ever.
    t.dir.write("templates/Shared.json", R"(// shared
        {"name": "Shared", "components": [{"type": "Probe", "count": 11, "bolt": {"template": "Shared"}}]})");
    // Local's Probe refers to "Local/Tip", a path that starts at the template's own root and not
    // in the scene, where there is no such object.
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "P", "components": [
            {"type": "Probe", "bolt": {"template": "Local"}}, {"type": "Probe", "bolt": {"template": "Shared"}}]}],
        "templates": {"Local": {"name": "Local", "children": [{"name": "Tip"}],
                                "components": [{"type": "Probe", "count": 5, "target": {"object": "Local/Tip"}}]}}})"))
        << t.problems[0];
    auto comps = t.find("P")->components();
    const TemplateRef& local = static_cast<Probe*>(comps[0])->bolt;
    const TemplateRef& shared = static_cast<Probe*>(comps[1])->bolt;
    ASSERT_TRUE(local);
    ASSERT_TRUE(shared);
    EXPECT_EQ(local.name, "Local");
    EXPECT_EQ(shared.name, "Shared");

    // Makes the first of two copies, one from each source; the counts 5 and 11 tell which template
    // each came from.
    GameObject& a = *t.world().spawn(local, Vec3(1, 0, 0), Quat(1, 0, 0, 0));
    EXPECT_EQ(a.name(), "Local");
    EXPECT_EQ(a.getComponent<Probe>()->count, 5);
    ASSERT_TRUE(a.getComponent<Probe>()->target);
    // Compares addresses: the target must be the child of this copy, so each copy points into
    // itself.
    EXPECT_EQ(&a.getComponent<Probe>()->target->node(), &a.node().child(0)) << "a reference inside the copy";
    GameObject& b = *t.world().spawn(shared, Vec3(0), Quat(1, 0, 0, 0));
    EXPECT_EQ(b.getComponent<Probe>()->count, 11);
    EXPECT_TRUE(t.problems.empty()) << t.problems[0];
}

TEST(GoodContent, ASceneTemplateShadowsASharedOneOfTheSameName) {
    TestWorld t(registerProbes);
    // The two Bolts differ in count, 1 in the shared file and 2 in the scene, so the spawned copy
    // shows which was used.
    t.dir.write("templates/Bolt.json", R"({"name": "Bolt", "components": [{"type": "Probe", "count": 1}]})");
    ASSERT_TRUE(
        t.openScene(R"({"objects": [{"name": "P", "components": [{"type": "Probe", "bolt": {"template": "Bolt"}}]}],
        "templates": {"Bolt": {"name": "Bolt", "components": [{"type": "Probe", "count": 2}]}}})"))
        << t.problems[0];
    GameObject& b = *t.world().spawn(t.get<Probe>("P")->bolt, Vec3(0), Quat(1, 0, 0, 0));
    EXPECT_EQ(b.getComponent<Probe>()->count, 2);
}

TEST(GoodContent, ARequiredCompanionIsAddedOnce) {
    TestWorld t(registerProbes);
    // Three situations: two Probes that share one need, a Companion listed after the Probe that
    // needs it, and a Companion on its own.
    ASSERT_TRUE(t.openScene(objects(R"(
        {"name": "Two", "components": [{"type": "Probe"}, {"type": "Probe"}]},
        {"name": "Given", "components": [{"type": "Probe"}, {"type": "Companion", "level": 4}]},
        {"name": "None", "components": [{"type": "Companion"}]})")))
        << t.problems[0];
    // Counts by registered class name over all components of the object, both given and added.
    auto count = [&](const char* path) {
        int n = 0;
        for (Component* c : t.find(path)->components())
            n += c->classInfo().name == "Companion";
        return n;
    };
    EXPECT_EQ(count("Two"), 1);
    // The Companion comes later in the list than the Probe, so the whole list must be considered
    // before one is added.
    EXPECT_EQ(count("Given"), 1);
    EXPECT_EQ(t.get<Companion>("Given")->level, 4) << "the given one is kept with its fields";
    EXPECT_EQ(t.get<Companion>("Two")->level, 1) << "an added one has its defaults";
    EXPECT_EQ(count("None"), 1);
}

TEST(GoodContent, CataloguePositionsAreBuildIndexesAndFileDefaultsToTheName) {
    TestWorld t;
    // The first scene names its file. The second does not, and the space in its name is carried
    // into the default path, scenes/level 2.json.
    ASSERT_TRUE(t.openContent(
        {{"catalogue.json", R"({"scenes": [{"name": "First", "file": "scenes/one.json"}, {"name": "level 2"}]})"},
         {"scenes/one.json", objects(R"({"name": "A", "components": [{"type": "SceneonTimer", "timer": 0}]})")},
         {"scenes/level 2.json", objects(R"({"name": "B"})")}}))
        << t.problems[0];
    // Build indexes start at 0 and follow the order of the catalogue.
    EXPECT_EQ(t.content->indexOf("level 2"), 1);
    EXPECT_EQ(t.content->scenes()[1].file, "scenes/level 2.json");
    // With the timer at 0, one step is enough for SceneonTimer to move on to the next build index.
    t.step(1);
    // One event for the first scene and one for the change; the second carries both the name and
    // the index of the new scene.
    ASSERT_EQ(t.sceneEvents.size(), 2u);
    EXPECT_EQ(t.sceneEvents[1].name, "level 2");
    EXPECT_EQ(t.sceneEvents[1].index, 1);
    EXPECT_NE(t.find("B"), nullptr);
}

}  // namespace
}  // namespace sendero::testing
