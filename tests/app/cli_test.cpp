// The `sendero` program from outside: its command line, `check`, `classes --json`
// and the state dump, run as the built binary.
#include "app/classes.h"
#include "app/cli.h"
#include "app/program.h"
#include "app/runner.h"
#include "app/types.h"
#include "common/registry.h"
#include "support/test_world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

namespace sendero::testing {
namespace {

namespace fs = std::filesystem;
using app::Options;
using app::parseArgs;

// Splits on newlines and drops them. A final newline adds no empty entry, so "a\n" gives one line,
// "a\n\n" gives two and empty text gives none; tests can therefore compare the size with the
// number of messages printed.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// Takes its own copy, so the caller's list keeps its order. Comparing two sorted lists ignores
// order but still notices a line that is missing, extra or printed twice, which a set would hide.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// ---------------------------------------------------------------------------
// Parsing

TEST(Cli, NoArgumentsPlaysTheBuiltInGame) {
    std::string err;
    // The argument list leaves out the program name. An empty list still yields a command, "play",
    // although typing that word is refused as unknown in kBadArgs.
    auto o = parseArgs({}, err);
    ASSERT_TRUE(o) << err;
    EXPECT_EQ(o->command, "play");
    EXPECT_EQ(o->content, "");
    EXPECT_EQ(o->vr, "sim");
    EXPECT_EQ(o->seed, 1u);
    EXPECT_FALSE(o->frames);
    // An unset frame time is told apart from a given one by this test; code that reads it through
    // * has to make the same test first.
    EXPECT_FALSE(o->dt);
}

TEST(Cli, EveryRunOptionIsRead) {
    std::string err;
    // Each element is one argument as a shell would hand it over, so the scene name "level 2"
    // keeps its space. The frame time is written as a fraction here to cover that form as well as
    // the decimal one below.
    auto o =
        parseArgs({"run",          "--content", "c",       "--scene", "level 2",  "--headless", "--vr",         "none",
                   "--hmd",        "Go",        "--input", "in.json", "--frames", "90",         "--dt",         "1/72",
                   "--store",      "p.db",      "--trace", "t.jsonl", "--dump",   "d.json",     "--dump-every", "10",
                   "--screenshot", "s.png",     "--seed",  "42",      "--verbose"},
                  err);
    ASSERT_TRUE(o) << err;
    EXPECT_EQ(o->command, "run");
    EXPECT_EQ(o->content, "c");
    EXPECT_EQ(o->sceneName, "level 2");
    // Choosing the scene by name must leave the index unset, since giving both is an error of its
    // own.
    EXPECT_FALSE(o->sceneIndex);
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->vr, "none");
    EXPECT_EQ(o->hmd, "Go");
    EXPECT_EQ(o->input, "in.json");
    EXPECT_EQ(o->frames, 90);
    // An assertion rather than an expectation, because the next line dereferences the value.
    ASSERT_TRUE(o->dt);
    EXPECT_DOUBLE_EQ(*o->dt, 1.0 / 72.0);
    EXPECT_EQ(o->store, "p.db");
    EXPECT_EQ(o->trace, "t.jsonl");
    EXPECT_EQ(o->dump, "d.json");
    EXPECT_EQ(o->dumpEvery, 10);
    EXPECT_EQ(o->screenshot, "s.png");
    EXPECT_EQ(o->seed, 42u);
    EXPECT_TRUE(o->verbose);

    // The index needs a parse of its own, as it cannot stand beside --scene. The result replaces
    // the earlier one whole, so nothing from the long command line carries over. 0.125 is the
    // decimal form of the frame time.
    o = parseArgs({"run", "--scene-index", "3", "--dt", "0.125"}, err);
    ASSERT_TRUE(o) << err;
    EXPECT_EQ(o->sceneIndex, 3);
    EXPECT_DOUBLE_EQ(*o->dt, 0.125);
    o = parseArgs({"check", "--content", "c"}, err);
    ASSERT_TRUE(o) << err;
    EXPECT_EQ(o->command, "check");
    o = parseArgs({"classes", "--json"}, err);
    ASSERT_TRUE(o) << err;
    EXPECT_TRUE(o->json);
}

// One refused command line. The error is the bare reason as parseArgs gives it; the "sendero: " in
// front is added by the program, which is why the test of the built binary puts it there itself.
struct BadArgs {
    std::vector<std::string> args;
    std::string error;
};

// Add new rows at the end: BadArgumentsExitTwoWithOneLine picks rows 1, 2, 13 and 21 by position,
// counted from 0, and a row put in between would silently change which cases it runs. The numeric
// rows cover zero, negative, overflowing, non-numeric and trailing-text values. The last row has
// no command word, so its message names the program instead.
const BadArgs kBadArgs[] = {
    {{"play"}, "unknown command \"play\""},
    {{"bogus"}, "unknown command \"bogus\""},
    {{"run", "--frames"}, "--frames needs a value"},
    {{"run", "--content"}, "--content needs a value"},
    {{"run", "--frames", "-1"}, "--frames needs a count of frames, not \"-1\""},
    {{"run", "--frames", "ten"}, "--frames needs a count of frames, not \"ten\""},
    {{"run", "--frames", "99999999999999999999"}, "--frames needs a count of frames, not \"99999999999999999999\""},
    {{"run", "--dt", "0"}, "--dt needs a frame time in seconds above 0 (at most 10), not \"0\""},
    {{"run", "--dt", "-0.1"}, "--dt needs a frame time in seconds above 0 (at most 10), not \"-0.1\""},
    {{"run", "--dt", "1/0"}, "--dt needs a frame time in seconds above 0 (at most 10), not \"1/0\""},
    {{"run", "--dt", "nan"}, "--dt needs a frame time in seconds above 0 (at most 10), not \"nan\""},
    {{"run", "--dt", "0.1s"}, "--dt needs a frame time in seconds above 0 (at most 10), not \"0.1s\""},
    {{"run", "--scene-index", "-1"}, "--scene-index needs a build index (0 or more), not \"-1\""},
    {{"run", "--scene", "A", "--scene-index", "1"}, "give --scene or --scene-index, not both"},
    {{"run", "--vr", "cardboard"}, "--vr takes sim, openxr or none, not \"cardboard\""},
    {{"run", "--hmd", "rift"}, "--hmd takes Rift, Go or None, not \"rift\""},
    {{"run", "--dump-every", "5"}, "--dump-every needs --dump FILE"},
    {{"run", "--dump", "d", "--dump-every", "0"}, "--dump-every needs a count of frames above 0, not \"0\""},
    {{"run", "--seed", "-3"}, "--seed needs a whole number, not \"-3\""},
    {{"run", "--fast"}, "unknown option --fast"},
    {{"run", "extra"}, "unknown option extra"},
    {{"run", "--fast", "--frames", "3"}, "unknown option --fast"},
    {{"run", "--headless", "--frames"}, "--frames needs a value"},
    {{"check", "--frames", "3"}, "unknown option --frames for \"check\""},
    {{"check", "--json"}, "option --json does not apply to \"check\""},
    {{"classes", "--content", "c"}, "option --content does not apply to \"classes\""},
    {{"--json"}, "option --json does not apply to \"sendero\""},
};

TEST(Cli, BadArgumentsAreRefusedWithTheReason) {
    for (const BadArgs& c : kBadArgs) {
        // A fresh string for each row, so a reason left by the row before cannot satisfy the
        // comparison. The joined text serves only to name the row when it fails.
        std::string err;
        std::string joined;
        for (auto& a : c.args)
            joined += a + " ";
        EXPECT_FALSE(parseArgs(c.args, err)) << joined;
        EXPECT_EQ(err, c.error) << joined;
    }
}

TEST(Program, BadArgumentsExitTwoWithOneLine) {
    TempDir cwd;
    // Starting the binary for each row would repeat the parser test above, so four kinds stand for
    // the rest: an unknown command, a missing value, two options that exclude each other, and an
    // unknown option followed by a valid one.
    for (const BadArgs& c : {kBadArgs[1], kBadArgs[2], kBadArgs[13], kBadArgs[21]}) {
        Result r = sendero(c.args, cwd.path());
        EXPECT_EQ(r.status, 2) << c.error;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix. Text after the reason is allowed as long as it stays on the same line,
        // which the line count above enforces.
        EXPECT_EQ(r.err.rfind("sendero: " + c.error, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(Program, HelpPrintsTheUsageAndSucceeds) {
    TempDir cwd;
    // The last entry shows that --help also works behind a command, where it prints the same
    // general text and the command does not run.
    for (auto args : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help"}, {"run", "--help"}}) {
        Result r = sendero(args, cwd.path());
        EXPECT_EQ(r.status, 0) << args[0];
        // Compared with the usage text linked into this test, so the binary and the test have to
        // be built from the same sources.
        EXPECT_EQ(r.out, app::usage());
        EXPECT_EQ(r.err, "");
    }
}

TEST(Cli, TheHelpGivesEveryOptionAMeaningAndADefaultTheExitCodesAndWhereSavesGo) {
    const std::string help = app::usage();
    for (const char* opt : {"--content", "--scene", "--scene-index", "--headless", "--vr", "--hmd", "--input", "--record",
                            "--frames", "--dt", "--store", "--trace", "--dump", "--dump-every", "--screenshot", "--seed",
                            "--verbose", "--help-keys", "--version", "check", "classes"}) {
        // The two spaces in front and the one behind make this match the option's own entry.
        // Without the trailing space "--scene" would be found at "--scene-index", and "--dump" at
        // "--dump-every".
        const size_t at = help.find(std::string("  ") + opt + " ");
        ASSERT_NE(at, std::string::npos) << opt;
        // The commands check and classes have no default to state, and neither do the two options
        // that only print something and end.
        if (std::string(opt).starts_with("--") && std::string(opt) != "--help-keys" && std::string(opt) != "--version") {
            // Its meaning and default stand before the next option.
            const size_t next = help.find("\n  --", at + 1);
            // For the last option there is no next one and the search gives npos. The length is
            // then larger than the text that is left, and substr cuts it at the end, so the last
            // entry is searched to the end of the help.
            EXPECT_NE(help.substr(at, next - at).find("default"), std::string::npos) << opt;
        }
    }
    // Loose fragments, so the wording around them can change while the default frame time, the
    // exit codes and the place of the saves stay in the text.
    for (const char* fact : {"1/72", "600", "exit status", "0 when", "2 for bad arguments", "1 for an internal",
                             "progress.db", "XDG_DATA_HOME"})
        EXPECT_NE(help.find(fact), std::string::npos) << fact;
}

TEST(Program, VersionNamesTheLinkedLibraries) {
    TempDir cwd;
    Result r = sendero({"--version"}, cwd.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("sendero 0.", 0), 0u) << r.out;
    // The newline and the two spaces require each library to start an indented line of its own; a
    // mention inside a sentence would not count.
    for (const char* lib : {"Bullet ", "Recast ", "SDL ", "OpenAL ", "SQLite "})
        EXPECT_NE(r.out.find(std::string("\n  ") + lib), std::string::npos) << r.out;
    // An argument after --version is refused like any other bad argument instead of being ignored.
    EXPECT_EQ(sendero({"--version", "x"}, cwd.path()).status, 2);
}

TEST(Program, HelpKeysPrintsTheDesktopMapping) {
    TempDir cwd;
    Result r = sendero({"run", "--help-keys"}, cwd.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("index trigger"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("f1"), std::string::npos);
}

TEST(Program, WithoutADisplayTheGameSaysOnOneLineThatItPlaysTheAutoplayHeadless) {
    TempDir cwd;
    // The frame limit keeps the run short, and the relative store path puts the save file into the
    // temporary folder, so the player's real progress is not touched.
    Result r = sendero({"--store", "p.db", "--frames", "3"}, cwd.path(), "SDL_VIDEODRIVER=offscreen");
    EXPECT_EQ(r.status, 0) << r.err;
    // Comparing the whole list rather than searching for the text also proves that nothing else
    // reached standard error during the run.
    EXPECT_EQ(lines(r.err), std::vector<std::string>{"sendero: no display to open a window on (SDL_VIDEODRIVER is "
                                                     "offscreen); playing the built-in autoplay headless"});
}

TEST(Program, CheckInputChecksAScriptsCallsAgainstTheContent) {
    TempDir cwd;
    // The two scenes hold different objects, and the calls below name objects from both. A path is
    // looked up across all scenes because a script may change scene as it plays.
    cwd.write("c/catalogue.json", R"({"scenes": [{"name": "Menu"}, {"name": "Hall"}]})");
    cwd.write("c/scenes/Menu.json", R"({"objects": [{"name": "Menu", "children": [{"name": "Save",
        "components": [{"type": "Savegame"}]}]}]})");
    cwd.write("c/scenes/Hall.json", R"({"objects": [{"name": "Lamp"}]})");
    // The first call is right and the second is wrong. Only the second may be reported, at index
    // 1, which shows that a problem in one event does not spoil its neighbours.
    cwd.write("good.json", R"({"events": [
        {"frame": 1, "call": {"object": "Menu/Save", "component": "Savegame", "method": "SaveGame"}},
        {"frame": 2, "call": {"object": "Lamp", "component": "Savegame", "method": "SaveGame", "args": []}}]})");
    Result ok = sendero({"check", "--content", "c", "--input", "good.json"}, cwd.path());
    EXPECT_EQ(ok.status, 2) << "Lamp has no Savegame";
    EXPECT_EQ(lines(ok.err), std::vector<std::string>{"sendero: good.json: /events/1/call/component: object \"Lamp\" "
                                                      "has no component \"Savegame\" (it has none)"});
    // The same file is written again with the good call alone, so the change of status from 2 to 0
    // can come only from the removed event.
    cwd.write("good.json", R"({"events": [
        {"frame": 1, "call": {"object": "Menu/Save", "component": "Savegame", "method": "SaveGame"}}]})");
    ok = sendero({"check", "--content", "c", "--input", "good.json"}, cwd.path());
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.out.find("no problems"), std::string::npos);

    // Each event breaks one more part of the call in the order it is resolved: the object path,
    // the component, the method, then the arguments. Names differ by one letter or by case, to
    // bring out the suggestions.
    cwd.write("bad.json", R"({"events": [
        {"frame": 1, "call": {"object": "Menu/Sav", "component": "Savegame", "method": "SaveGame"}},
        {"frame": 2, "call": {"object": "Menu/Save", "component": "SaveGame", "method": "SaveGame"}},
        {"frame": 3, "call": {"object": "Menu/Save", "component": "Savegame", "method": "SaveGam"}},
        {"frame": 4, "call": {"object": "Menu/Save", "component": "Savegame", "method": "SaveGame", "args": [1]}}]})");
    Result r = sendero({"check", "--content", "c", "--input", "bad.json"}, cwd.path());
    EXPECT_EQ(r.status, 2);
    // One line per event: after the first part that fails, the parts that depend on it are not
    // judged. The list is compared unsorted, so the lines must follow the order of the events.
    const std::vector<std::string> want = {
        "sendero: bad.json: /events/0/call/object: no object at path \"Menu/Sav\" in any scene or template (did you "
        "mean \"Menu/Save\"?)",
        "sendero: bad.json: /events/1/call/component: object \"Menu/Save\" has no component \"SaveGame\" (did you "
        "mean \"Savegame\"?) (it has Savegame)",
        "sendero: bad.json: /events/2/call/method: Savegame has no public operation \"SaveGam\" (did you mean "
        "\"SaveGame\"?)",
        "sendero: bad.json: /events/3/call/args: Savegame.SaveGame takes 0 argument(s), the call gives 1",
    };
    EXPECT_EQ(lines(r.err), want) << r.err;
    // The script's own problems are reported as by run.
    cwd.write("broken.json", R"({"events": [{"frame": -1, "quit": true}]})");
    // A negative frame is wrong in the script itself, whatever the content holds. Only the
    // location is searched for, which leaves the wording free.
    Result b = sendero({"check", "--content", "c", "--input", "broken.json"}, cwd.path());
    EXPECT_EQ(b.status, 2);
    EXPECT_NE(b.err.find("broken.json: /events/0/frame"), std::string::npos) << b.err;
}

// ---------------------------------------------------------------------------
// check

TEST(Program, CheckPassesOnTheBuiltInContent) {
    TempDir cwd;
    Result r = sendero({"check"}, cwd.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("no problems"), std::string::npos) << r.out;
    // Naming the built-in folder outright must pass just as the default does, so the content
    // cannot depend on being loaded without --content.
    Result same = sendero({"check", "--content", app::builtinContentDir()}, cwd.path());
    EXPECT_EQ(same.status, 0) << same.err;
}

TEST(Program, CheckReportsEveryProblemOfEveryFile) {
    TempDir cwd;
    // "Gone" is listed but its file is never written below, which produces the file-not-found
    // line. The scene listed after it has to be checked all the same.
    cwd.write("c/catalogue.json", R"({"scenes": [{"name": "A"}, {"name": "B"}, {"name": "Gone"}, {"name": "D"}]})");
    // Five mistakes at different depths: an unknown key at the root, a layer just above the limit
    // of 31, a misspelt field, a reference to an object this scene lacks, and an unknown type. The
    // second object adds a path that climbs out of the content folder. "format" is a known key and
    // brings no line.
    cwd.write("c/scenes/A.json", R"({"format": 1, "sky": 1, "objects": [
        {"name": "X", "layer": 32, "components": [
            {"type": "SceneonTimer", "timr": 3},
            {"type": "ActivatorObject", "objectToActivate": {"object": "Y"}},
            {"type": "Spawner"}]},
        {"name": "Z", "components": [{"type": "AudioSource", "clip": {"clip": "../up.wav"}}]}]})");
    cwd.write("c/scenes/B.json", "{\"objects\": [\n  {\"name\": \"Y\"\n]}");
    cwd.write("c/scenes/D.json", R"({"objects": [{"name": "Menu", "components": [{"type": "UiButton", "onClick": [
        {"object": "Menu", "component": "Savegame", "method": "SaveGame"}]}]}]})");
    // No scene refers to this template, yet its mistake is expected in the output: templates are
    // checked for their own sake and not only when something uses them.
    cwd.write("c/templates/Bolt.json",
              R"({"name": "Bolt", "components": [{"type": "DestroyTimer", "timer": "soon"}]})");
    Result r = sendero({"check", "--content", "c"}, cwd.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> want = {
        "sendero: c/scenes/A.json: /sky: unknown key \"sky\"",
        "sendero: c/scenes/A.json: /objects/0/layer (X): expected a layer from 0 to 31, got 32",
        "sendero: c/scenes/A.json: /objects/0/components/0/timr (X): SceneonTimer: unknown field \"timr\" (did you mean \"timer\"?)",
        "sendero: c/scenes/A.json: /objects/0/components/1/objectToActivate (X): ActivatorObject.objectToActivate: no "
        "object at path \"Y\" (did you mean \"Z\"?)",
        "sendero: c/scenes/A.json: /objects/0/components/2/type (X): unknown component type \"Spawner\"",
        "sendero: c/scenes/A.json: /objects/1/components/0/clip (Z): AudioSource.clip: path \"../up.wav\" leaves the "
        "content folder",
        "sendero: c/scenes/B.json: parse error at line 3, column 1: syntax error while parsing object - unexpected "
        "']'; expected '}'",
        "sendero: c/scenes/Gone.json: file not found",
        "sendero: c/scenes/D.json: /objects/0/components/0/onClick/0 (Menu): UiButton.onClick: call 0: object \"Menu\" has no "
        "Savegame component",
        "sendero: c/templates/Bolt.json: /components/0/timer (Bolt): DestroyTimer.timer: expected a number, found a string",
    };
    // Sorted on both sides because the order in which files are visited is not part of what is
    // promised. The number of lines is, so a problem reported twice fails the test.
    EXPECT_EQ(sorted(lines(r.err)), sorted(want)) << r.err;
}

// Designer mistakes, a line each naming the object: errors for what cannot load (exit 2),
// warnings for what loads but will fail when it runs (the status stays 0).
struct DesignerMistake {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ from row to row.
    const char* name;
    const char* objects;   // the scene's "objects"
    std::vector<std::string> lines;  // after "sendero: c/scenes/A.json: "
    int status;
};

class DesignerMistakes : public ::testing::TestWithParam<DesignerMistake> {};

TEST_P(DesignerMistakes, EachIsOneLocatedLineNamingTheObject) {
    const DesignerMistake& m = GetParam();
    TempDir cwd;
    cwd.write("c/catalogue.json", R"({"scenes": [{"name": "A"}]})");
    // The row supplies only the array, and the braces are added here. The explicit std::string is
    // needed because two character arrays cannot be joined with +.
    cwd.write("c/scenes/A.json", std::string(R"({"objects": )") + m.objects + "}");
    Result r = sendero({"check", "--content", "c"}, cwd.path());
    EXPECT_EQ(r.status, m.status) << r.err;
    std::vector<std::string> want;
    for (auto& l : m.lines) want.push_back("sendero: c/scenes/A.json: " + l);
    // Unsorted on purpose: in a row with several lines their order counts as well, such as the
    // error before the warning in BadEnumeration.
    EXPECT_EQ(lines(r.err), want);
}

// Rows with status 0 hold only warnings, for scenes that load but lack something a component needs
// when it runs. One error raises the status to 2 even beside a warning, as BadEnumeration shows.
// In WiringListWithTwoBadCalls the middle call is right, so the reported positions are 0 and 2:
// the numbers count all calls, not just the bad ones.
const DesignerMistake kMistakes[] = {
    {"TurningWithoutTheMovementCore",
     R"([{"name": "Player", "children": [{"name": "Hands", "children": [{"name": "Left",
         "components": [{"type": "VROculusRotate", "RotationMode": "QuickStick"}]}]}]}])",
     {"/objects/0/children/0/children/0/components/0 (Player/Hands/Left): warning: VROculusRotate needs a "
      "VRMovementOculus (the movement core) on its own object, and this one has none"},
     0},
    {"EnemyWithoutNavAgent",
     R"([{"name": "Zombie", "components": [{"type": "Enemy"}]}])",
     {"/objects/0/components/0 (Zombie): warning: Enemy needs a NavAgent on its own object, and this one has none"}, 0},
    {"TriggerSoundWithoutAudioSource",
     R"([{"name": "Bell", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "TriggerSound"}]}])",
     {"/objects/0/components/1 (Bell): warning: TriggerSound needs an AudioSource on its own object, and this one has none"},
     0},
    {"UnsetRequiredReference",
     R"([{"name": "Timer", "components": [{"type": "ActivatorObject"}]}])",
     {"/objects/0/components/0 (Timer): warning: ActivatorObject.objectToActivate is not set; the ActivatorObject needs it"},
     0},
    {"NearMissClass",
     R"([{"name": "Menu", "components": [{"type": "SaveGame"}]}])",
     {"/objects/0/components/0/type (Menu): unknown component type \"SaveGame\" (did you mean \"Savegame\"?)"}, 2},
    {"NearMissField",
     R"([{"name": "Clock", "components": [{"type": "SceneonTimer", "timmer": 3}]}])",
     {"/objects/0/components/0/timmer (Clock): SceneonTimer: unknown field \"timmer\" (did you mean \"timer\"?)"}, 2},
    {"BadEnumeration",
     R"([{"name": "Player", "components": [{"type": "VROculusRotate", "RotationMode": "Quickstick"}]}])",
     {"/objects/0/components/0/RotationMode (Player): VROculusRotate.RotationMode: \"Quickstick\" is not a value of "
      "eRotationMode (ButtonPointAndShoot, QuickStick, SlowStick, ButtonRotateLR, TouchPadClick, TouchPadSwipe, None) "
      "(did you mean \"QuickStick\"?)",
      "/objects/0/components/0 (Player): warning: VROculusRotate needs a VRMovementOculus (the movement core) on its "
      "own object, and this one has none"},
     2},
    {"BadLayerShowsTheValue",
     R"([{"name": "Wall", "layer": 40}])",
     {"/objects/0/layer (Wall): expected a layer from 0 to 31, got 40"}, 2},
    {"WiringListWithTwoBadCalls",
     R"([{"name": "Menu", "components": [{"type": "Savegame"}, {"type": "UiButton", "onClick": [
         {"object": "Menu", "component": "Savegame", "method": "SaveGam"},
         {"object": "Menu", "component": "Savegame", "method": "SaveGame"},
         {"object": "Menus", "component": "Savegame", "method": "SaveGame"}]}]}])",
     {"/objects/0/components/1/onClick/0 (Menu): UiButton.onClick: call 0: Savegame has no public operation "
      "\"SaveGam\" (did you mean \"SaveGame\"?)",
      "/objects/0/components/1/onClick/2 (Menu): UiButton.onClick: call 2: no object at path \"Menus\" (did you mean "
      "\"Menu\"?)"},
     2},
};
// The outer param is the test framework's record of the case, and its own param member is the
// table row. Without this function the cases would be named by number, and a failure would not say
// which mistake it was.
INSTANTIATE_TEST_SUITE_P(Table, DesignerMistakes, ::testing::ValuesIn(kMistakes),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Program, CheckVerboseNamesTheCompanionsAttachingAdded) {
    TempDir cwd;
    cwd.write("c/catalogue.json", R"({"scenes": [{"name": "A"}]})");
    // The second object has no components. It is there so that an addition reaching beyond the
    // object that asked for it would have somewhere to show.
    cwd.write("c/scenes/A.json", R"({"objects": [{"name": "Arc", "components": [{"type": "LineArcSystem"}]},
        {"name": "Other"}]})");
    // A companion that is added automatically is no problem of the content, so the plain run says
    // nothing about it; the note appears only when asked for.
    Result quiet = sendero({"check", "--content", "c"}, cwd.path());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    Result r = sendero({"check", "--content", "c", "--verbose"}, cwd.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines(r.err), std::vector<std::string>{"sendero: c/scenes/A.json: /objects/0/components/0 (Arc): note: "
                                                     "LineArcSystem brings the LineRenderer it requires; it was added on "
                                                     "this object only"});
}

TEST(Program, CheckOnAMissingFolderOrABadCatalogue) {
    TempDir cwd;
    Result r = sendero({"check", "--content", "nowhere"}, cwd.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "sendero: nowhere: content folder not found\n");
    // A repeated name would make loading a scene by name ambiguous. The message points at the
    // second entry, index 1, as the one to change.
    cwd.write("c/catalogue.json", R"({"scenes": [{"name": "A"}, {"name": "A"}]})");
    r = sendero({"check", "--content", "c"}, cwd.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "sendero: c/catalogue.json: /scenes/1/name: scene \"A\" is listed twice\n");
}

TEST(Program, CheckReportsKeysGivenTwiceAmbiguousReferencesAndModelPaths) {
    TempDir cwd;
    // A valid one-triangle model that really exists beside the content folder. The refusal of its
    // path can then only come from leaving the folder and not from a missing file.
    cwd.write("outside/m.obj", "v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n");
    cwd.write("c/catalogue.json", R"({"scenes": [{"name": "A"}]})");
    // Each object isolates one mistake. The two objects named "Gate" are allowed as such; only the
    // reference that has to choose between them is an error. The last object pairs a path that
    // leaves the folder with one that stays inside but names no file.
    cwd.write("c/scenes/A.json", R"({"objects": [
        {"name": "Gate", "tag": 5, "tag": "Door"},
        {"name": "Gate"},
        {"name": "Switch", "components": [{"type": "ActivatorObject", "objectToActivate": {"object": "Gate"}}]},
        {"name": "Rock", "components": [{"type": "MeshRenderer", "mesh": "../outside/m.obj"},
                                        {"type": "MeshCollider", "mesh": "models/rock.obj"}]}]})");
    Result r = sendero({"check", "--content", "c"}, cwd.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The ambiguous reference is answered with the positions of both candidates, since their paths
    // are equal and could not tell them apart.
    EXPECT_EQ(lines(r.err),
              (std::vector<std::string>{
                  "sendero: c/scenes/A.json: /objects/0/tag: duplicate key \"tag\"",
                  "sendero: c/scenes/A.json: /objects/2/components/0/objectToActivate (Switch): ActivatorObject.objectToActivate: "
                  "path \"Gate\" is ambiguous: it names /objects/0 and /objects/1",
                  "sendero: c/scenes/A.json: /objects/3/components/0/mesh: MeshRenderer.mesh: path \"../outside/m.obj\" "
                  "leaves the content folder",
                  "sendero: c/scenes/A.json: /objects/3/components/1/mesh: MeshCollider.mesh: model \"models/rock.obj\" "
                  "not found",
              }))
        << r.err;
}

TEST(Program, HostileNestingAndNumbersAreLocatedContentErrors) {
    // Exit 2 with one located line each, never a crash or an internal failure.
    TempDir cwd;
    // A hundred thousand levels are far above both limits met below, 256 for content and 128 for
    // input scripts. A reader that recursed once per level could run out of stack here, so the
    // depth has to be refused while reading.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    cwd.write("c/catalogue.json", R"({"scenes": [{"name": "A"}]})");
    // The file opens with a line comment ended by a lone carriage return. The nesting behind it
    // must still be noticed, so the reader may not take the rest of the file for part of the
    // comment.
    cwd.write("c/scenes/A.json", "//\r{\"objects\": [" + deep + "]}");
    Result r = sendero({"check", "--content", "c"}, cwd.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "sendero: c/scenes/A.json: nesting deeper than 256 levels\n");

    cwd.write("d/catalogue.json", R"({"scenes": [{"name": "A"}]})");
    // 1e400 is beyond the largest double, about 1.8e308. It has to be refused when the number is
    // read; turned into infinity it would travel on as a position.
    cwd.write("d/scenes/A.json", R"({"objects": [{"name": "A", "position": [1e400, 0, 0]}]})");
    r = sendero({"check", "--content", "d"}, cwd.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "sendero: d/scenes/A.json: number overflow parsing '1e400'\n");

    // Covers the same kinds of input in scripts. The time scale 3.4e38 differs from 1e400 in that
    // it fits a double and even a float, so the number is read without trouble and falls to the
    // limit of 100 instead. The last script gives "frame" twice, with different values, and must
    // not quietly pick one.
    const struct {
        std::string script, line;
    } scripts[] = {
        {R"({"events": [{"frame": 0, "axis": {"name": "Horizontal", "value": 1e400}}]})",
         "sendero: in.json: number overflow parsing '1e400'"},
        {"//\r" + deep, "sendero: in.json: line 1: nested deeper than 128 levels"},
        {R"({"events": [{"frame": 5, "timeScale": 3.4e38}]})",
         "sendero: in.json: /events/0/timeScale: 3.4e+38 is above 100, the largest time scale"},
        {R"({"events": [{"frame": 5, "quit": true, "frame": 6}]})", "sendero: in.json: /events/0/frame: duplicate key \"frame\""},
    };
    for (const auto& c : scripts) {
        cwd.write("in.json", c.script);
        // Folder d still holds the scene with 1e400, yet the expected output is the script's line
        // alone. The script is therefore judged first, and a bad one ends the run before the
        // content is reported.
        r = sendero({"run", "--headless", "--content", "d", "--input", "in.json", "--store", "p.db"}, cwd.path());
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_EQ(r.err, c.line + "\n");
    }
}

TEST(CheckContent, ReportsEachProblemOnceWithoutExiting) {
    // What a fuzzer calls: a folder in, problems out, in the same process.
    TempDir dir;
    dir.write("catalogue.json", R"({"scenes": [{"name": "A"}, {"name": "B"}]})");
    // Both scenes use the same broken template. This sets the case where one mistake is met three
    // times: once through each scene and once in the template itself.
    for (const char* s : {"scenes/A.json", "scenes/B.json"})
        dir.write(s, R"({"objects": [{"name": "Gun", "components": [{"type": "disparador2", "projectile": {"template": "Shot"}}]}]})");
    dir.write("templates/Shot.json", R"({"name": "Shot", "components": [{"type": "DestroyTimer", "timer": "soon"}]})");
    app::CheckReport r = app::checkContent(dir.path().string());
    const std::string shot = "sendero: " + (dir.path() / "templates/Shot.json").string() +
                             ": /components/0/timer (Shot): DestroyTimer.timer: expected a number, found a string";
    // Builds the line expected at the referring field. It quotes the template's complete message
    // in brackets, including its prefix and path, so the reader of a scene's problem can see the
    // real cause.
    auto gun = [&](const char* scene) {
        return "sendero: " + (dir.path() / "scenes" / scene).string() +
               ": /objects/0/components/0/projectile (Gun): disparador2.projectile: template \"Shot\" has problems (" + shot + ")";
    };
    // Three entries in a fixed order: one for each referring field in scene order, then the
    // template's own mistake a single time although two scenes use it.
    EXPECT_EQ(r.problems, (std::vector<std::string>{gun("A.json"), gun("B.json"), shot}));
    EXPECT_EQ(r.scenes, 2u);
    EXPECT_EQ(r.sharedTemplates, 1u);
    // A missing folder comes back as one problem in the report. The test process surviving the
    // call is part of the check, since the function may not exit.
    EXPECT_TRUE(app::checkContent((dir.path() / "nowhere").string()).problems.size() == 1u);
}

// ---------------------------------------------------------------------------
// classes

TEST(Program, ClassesJsonListsEveryClassWithTheContractShape) {
    TempDir cwd;
    Result r = sendero({"classes", "--json"}, cwd.path());
    ASSERT_EQ(r.status, 0) << r.err;
    Json doc = Json::parse(r.out);
    ASSERT_TRUE(doc.is_object());
    ASSERT_EQ(doc.size(), 1u);
    const Json& classes = doc.at("classes");
    ASSERT_TRUE(classes.is_array());

    // The same classes are registered here, inside the test. The registry then serves as the
    // reference for what the binary printed, and a new class is covered without a change to this
    // test.
    Registry reg;
    app::registerAll(reg);
    std::set<std::string> listed;
    for (const Json& c : classes) {
        std::vector<std::string> keys;
        for (auto& [k, v] : c.items())
            keys.push_back(k);
        // A list, so the order of the keys counts too. This is not alphabetical order, so the JSON
        // type must keep keys in the order they were added.
        EXPECT_EQ(keys, (std::vector<std::string>{"name", "kind", "fields", "operations", "requires"}));
        const std::string name = c.at("name");
        // insert reports false when the name is already present, which catches a class listed
        // twice; the filled set is used again below to find missing ones.
        EXPECT_TRUE(listed.insert(name).second) << name << " listed twice";
        const ClassInfo* info = reg.find(name);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_EQ(c.at("kind"), info->isBehaviour ? "behaviour" : "host") << name;
        // An assertion, because the loop below walks both lists with one index and relies on equal
        // length. It also fixes the listing to the order in which the fields were described.
        ASSERT_EQ(c.at("fields").size(), info->fields.size()) << name;
        for (size_t i = 0; i < info->fields.size(); ++i) {
            const Json& f = c.at("fields")[i];
            const FieldInfo& fi = info->fields[i];
            for (const char* k : {"name", "type", "access", "default", "range", "group", "hint"})
                EXPECT_TRUE(f.contains(k)) << name << "." << fi.name << " lacks " << k;
            EXPECT_EQ(f.at("name"), fi.name);
            EXPECT_EQ(f.at("access"), fi.access == Access::Public ? "public" : "private") << name << "." << fi.name;
            EXPECT_EQ(f.at("default"), fi.defaultValue) << name << "." << fi.name;
        }
        for (const Json& op : c.at("operations")) {
            const OpInfo* o = info->op(op.at("name").get<std::string>());
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->access, Access::Public) << name << "." << o->name << " is private and not listed";
        }
    }
    // The loop above proved that each listed class is registered. This proves the reverse, and
    // together they make the two sets equal.
    for (auto& c : reg.all())
        EXPECT_EQ(listed.count(c->name), 1u) << c->name << " missing";

    // Returns a reference into the parsed document, which lives until the end of the test, so
    // results may be kept. An unknown name throws and fails the test with that name.
    auto cls = [&](const std::string& n) -> const Json& {
        for (const Json& c : classes)
            if (c.at("name") == n)
                return c;
        throw std::runtime_error("no class " + n);
    };
    // Compares a complete entry, so a key added to the class or to its field shows up here.
    // Settings that were not given appear as null and are not left out.
    EXPECT_EQ(cls("SceneonTimer"), Json::parse(R"({"name": "SceneonTimer", "kind": "behaviour", "fields": [
        {"name": "timer", "type": "float", "access": "public", "default": 10.0, "range": null, "group": null, "hint": null}],
        "operations": [], "requires": []})"));
    EXPECT_EQ(cls("Savegame").at("operations"), Json::parse(R"([{"name": "SaveGame", "params": []}])"));
    EXPECT_EQ(cls("ActivatorObject").at("operations"), Json::array()) << "its routine is private";
    EXPECT_EQ(cls("ActivatorObject").at("fields")[0].at("type"), "object");
    EXPECT_EQ(cls("ActivatorObject").at("fields")[0].at("default"), nullptr);
    EXPECT_EQ(cls("exit").at("kind"), "behaviour");
    EXPECT_EQ(cls("BoxCollider").at("kind"), "host");
    EXPECT_EQ(cls("BoxCollider").at("fields")[1].at("default"), Json::parse("[1.0, 1.0, 1.0]"));
    // The nearest float to 0.05, widened to a double, is about 0.0500000007 and would not equal
    // the literal. The listing has to print the shortest text that gives the same float back.
    EXPECT_EQ(cls("RigidBody").at("fields")[2].at("default"), 0.05) << "the shortest text of the 32-bit value";
    const Json& light = cls("Light").at("fields")[0];
    EXPECT_EQ(light.at("default"), "point");
    EXPECT_EQ(light.at("values"), Json::parse(R"(["point", "directional", "spot"])"));
    // Remembers that the field was met. Without it the loop would pass in silence if the private
    // field were missing from the list.
    bool grounded = false;
    for (const Json& f : cls("CharacterCapsule").at("fields"))
        if (f.at("name") == "isGrounded") {
            grounded = true;
            EXPECT_EQ(f.at("access"), "private");
            EXPECT_EQ(f.at("default"), false);
        }
    EXPECT_TRUE(grounded) << "private fields are listed";

    Result text = sendero({"classes"}, cwd.path());
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("SceneonTimer (behaviour): Counts timer down in game time, then loads \"level 2\"\n  public float timer = 10.0\n"), std::string::npos) << text.out;
}

TEST(Program, ClassesDescribeEveryClassAndDesignerFieldWithValuesNeedsAndUnreadFields) {
    TempDir cwd;
    Result text = sendero({"classes"}, cwd.path());
    ASSERT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("  public eRotationMode RotationMode = \"QuickStick\"  [values ButtonPointAndShoot | "
                            "QuickStick | SlowStick | ButtonRotateLR | TouchPadClick | TouchPadSwipe | None]"),
              std::string::npos)
        << "enumerations list their values";
    // "Needs" and "requires" are different promises. A needed component must be put there by the
    // designer, and check only warns when it is absent; a required one is attached automatically,
    // as the LineRenderer line says.
    EXPECT_NE(text.out.find("  needs NavAgent on its own object\n"), std::string::npos);
    EXPECT_NE(text.out.find("  public float deathDistance = 0.5  [not read]\n"), std::string::npos);
    EXPECT_NE(text.out.find("  requires LineRenderer (added when missing)\n"), std::string::npos);

    Result r = sendero({"classes", "--json", "--verbose"}, cwd.path());
    ASSERT_EQ(r.status, 0);
    const Json doc = Json::parse(r.out);
    for (const Json& c : doc.at("classes")) {
        const std::string name = c.at("name");
        EXPECT_TRUE(c.at("description").is_string()) << name << " has no description";
        // The class description above is demanded of every class, but field descriptions only of
        // behaviours; host components are let off here, and so are private fields below.
        if (c.at("kind") != "behaviour") continue;
        for (const Json& f : c.at("fields")) {
            if (f.at("access") == "public") {
                EXPECT_TRUE(f.at("description").is_string()) << name << "." << f.at("name").get<std::string>();
            }
        }
    }
    // Unlike the helper in the test above, this one returns a copy and gives a null value for an
    // unknown name. Calling at on null throws, so a missing class still fails the test.
    auto cls = [&](const std::string& n) {
        for (const Json& c : doc.at("classes"))
            if (c.at("name") == n) return c;
        return Json();
    };
    EXPECT_EQ(cls("Enemy").at("needs"), Json::parse(R"(["NavAgent"])"));
    // Fields are listed in the order they are described, so 15 means the sixteenth. A field added
    // before it shifts the position, and the name check here is what reveals that.
    EXPECT_EQ(cls("VROculusTeleport").at("fields")[15].at("name"), "teleportPoint");
    EXPECT_EQ(cls("VROculusTeleport").at("fields")[15].at("required"), true);
    // Without --verbose the documented form is kept as it is.
    Result plain = sendero({"classes", "--json"}, cwd.path());
    // The extra keys of --verbose must stay out of the plain listing, because the test of its
    // shape compares the exact set of keys.
    EXPECT_FALSE(Json::parse(plain.out).at("classes")[0].contains("description"));
}

/// Editor settings of a field, as `classes` lists them.
class Tuned final : public Behaviour {
public:
    // Lives only in this test and is never put among the program's own classes. One field carries
    // every setting and the other none, so both the given and the absent form are seen. It also
    // gives no description of the class.
    SENDERO_CLASS(Tuned);
    float gain = 0.3f;
    float plain = 1;
    template <class V> void describe(V& v) {
        v.field("gain", gain).range(0, 0.1f).group("Audio").hint("how loud");
        v.field("plain", plain);
    }
};

TEST(Classes, RangeGroupAndHintAreListedWithShortestNumbers) {
    Registry reg;
    reg.add<Tuned>();
    // The registry holds a single class, so index 0 is the one above.
    Json fields = app::classesJson(reg).at("classes")[0].at("fields");
    // Both 0.3 and the upper bound 0.1 are floats in the class. They compare equal to these
    // doubles only if the listing goes through their shortest text.
    EXPECT_EQ(fields[0], Json::parse(R"({"name": "gain", "type": "float", "access": "public", "default": 0.3,
        "range": [0, 0.1], "group": "Audio", "hint": "how loud"})"));
    EXPECT_EQ(fields[1].at("range"), nullptr);
    EXPECT_EQ(fields[1].at("group"), nullptr);
    EXPECT_EQ(fields[1].at("hint"), nullptr);
    std::ostringstream text;
    app::printClasses(reg, text);
    // The text form leaves out what is unset, where the JSON form writes null, so the second field
    // has no brackets. Whole numbers keep a ".0", which marks them as floats: 1 is printed as 1.0.
    EXPECT_EQ(text.str(),
              "Tuned (behaviour)\n  public float gain = 0.3  [range 0..0.1]  [group \"Audio\"]  [hint \"how loud\"]\n"
              "  public float plain = 1.0\n");
}

// ---------------------------------------------------------------------------
// run: the log streams, the state dump, --dump-every

const char* kRoomScene = R"({
    "settings": {"fog": {"enabled": true, "color": [0, 0, 1, 1], "density": 0.075}},
    "objects": [
        {"name": "Player", "tag": "Player", "position": [0, 1.8, 0], "rotation": [0, 90, 0],
         "components": [{"type": "CharacterCapsule", "height": 1.5}, {"type": "Savegame2"}]},
        {"name": "House", "position": [10, 0, 0], "rotation": [0, 90, 0], "children": [
            {"name": "Door", "active": false, "position": [0, 0, 1], "components": [
                {"type": "BoxCollider", "isTrigger": true}, {"type": "SceneonTimer", "enabled": false, "timer": 3}]},
            {"name": "Window", "layer": 2}]},
        {"name": "Lamp", "rotation": [-30, 0, 0], "components": [{"type": "Light", "kind": "spot"}]},
        {"name": "Switch", "components": [
            {"type": "ActivatorObject", "objectToActivate": {"object": "House/Door"}}, {"type": "ActivatorObject"}]}
    ]})";

// Writes the smallest content folder that holds the room, under "c". Callers pass --content c and
// run the program in the same temporary folder.
void writeRoom(const TempDir& d) {
    d.write("c/catalogue.json", R"({"scenes": [{"name": "Room"}]})");
    d.write("c/scenes/Room.json", kRoomScene);
}

TEST(Program, TheStateDumpHasTheContractShape) {
    TempDir cwd;
    writeRoom(cwd);
    Result r = sendero({"run", "--headless", "--content", "c", "--store", "p.db", "--frames", "3", "--dump", "d.json"},
                       cwd.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The saving component on the player prints this. Exact equality means the dump itself
    // announces nothing on either stream.
    EXPECT_EQ(r.out, "Game saved!\n");
    EXPECT_EQ(r.err, "");
    Json d = Json::parse(readFile(cwd.path() / "d.json"));
    std::vector<std::string> keys;
    for (auto& [k, v] : d.items())
        keys.push_back(k);
    // The top-level keys are compared sorted, so their order is free here, unlike the keys of each
    // object further down.
    EXPECT_EQ(sorted(keys), sorted({"frame", "time", "scene", "fog", "store", "objects"}));
    // Frames count from 0, so after three frames the last one is 2. The time already includes that
    // frame: three steps of 1/72 second, the step used when --dt is not given.
    EXPECT_EQ(d.at("frame"), 2);
    EXPECT_DOUBLE_EQ(d.at("time").get<double>(), 3.0 / 72.0);
    EXPECT_EQ(d.at("scene"), Json::parse(R"({"name": "Room", "index": 0})"));
    EXPECT_EQ(d.at("fog"), Json::parse(R"({"enabled": true, "color": [0, 0, 1, 1], "density": 0.075})"));
    EXPECT_EQ(d.at("store"), Json::parse(R"({"Level": 0})"));

    const Json& objs = d.at("objects");
    std::vector<std::string> paths;
    for (const Json& o : objs)
        paths.push_back(o.at("path"));
    // Parents come before their children and siblings keep the order of the scene file. The fixed
    // positions used below, such as 2 for the door and 4 for the lamp, rest on this order.
    EXPECT_EQ(paths, (std::vector<std::string>{"Player", "House", "House/Door", "House/Window", "Lamp", "Switch"}))
        << "hierarchy order, inactive objects included";
    for (const Json& o : objs) {
        std::vector<std::string> ok;
        for (auto& [k, v] : o.items())
            ok.push_back(k);
        EXPECT_EQ(ok, (std::vector<std::string>{"path", "name", "tag", "active", "activeInHierarchy", "position",
                                                "rotation", "localPosition", "components"}));
        for (const Json& a : o.at("rotation")) {
            EXPECT_GE(a.get<double>(), 0.0) << o.at("path");
            EXPECT_LT(a.get<double>(), 360.0) << o.at("path");
            // Negative zero passes the test for 0 or more, because it compares equal to 0, but it
            // would be printed as "-0.0". Only the sign bit tells the two apart.
            EXPECT_FALSE(std::signbit(a.get<double>())) << o.at("path") << ": " << o.at("rotation").dump();
        }
    }
    const Json& player = objs[0];
    EXPECT_EQ(player.at("name"), "Player");
    EXPECT_EQ(player.at("tag"), "Player");
    EXPECT_EQ(player.at("position"), Json::parse("[0, 1.8, 0]"));
    EXPECT_EQ(player.at("rotation"), Json::parse("[0, 90, 0]"));
    ASSERT_EQ(player.at("components").size(), 2u);
    const Json& capsule = player.at("components")[0];
    EXPECT_EQ(capsule.at("type"), "CharacterCapsule");
    EXPECT_EQ(capsule.at("enabled"), true);
    EXPECT_EQ(capsule.at("fields").at("height"), 1.5);
    EXPECT_EQ(capsule.at("fields").at("radius"), 0.5) << "defaults too";
    EXPECT_TRUE(capsule.at("fields").contains("isGrounded")) << "private fields too";
    // A component without described fields still gets an empty object, so a reader can look into
    // "fields" without testing for it.
    EXPECT_EQ(player.at("components")[1], Json::parse(R"({"type": "Savegame2", "enabled": true, "fields": {}})"));

    const Json& door = objs[2];
    EXPECT_EQ(door.at("name"), "Door");
    EXPECT_EQ(door.at("tag"), "Untagged");
    EXPECT_EQ(door.at("active"), false);
    EXPECT_EQ(door.at("activeInHierarchy"), false);
    EXPECT_EQ(door.at("localPosition"), Json::parse("[0, 0, 1]"));
    ASSERT_EQ(door.at("position").size(), 3u);
    // The door stands at (0, 0, 1) inside a house at (10, 0, 0) turned by 90 degrees. The turn
    // makes the offset (1, 0, 0), so the world position is (11, 0, 0). The sine and cosine leave
    // rounding errors, hence the tolerance.
    EXPECT_NEAR(door.at("position")[0].get<double>(), 11.0, 1e-5) << "world: the house's yaw turns +z to +x";
    EXPECT_NEAR(door.at("position")[1].get<double>(), 0.0, 1e-5);
    EXPECT_NEAR(door.at("position")[2].get<double>(), 0.0, 1e-5);
    EXPECT_EQ(door.at("rotation"), Json::parse("[0, 90, 0]"));
    // The door is inactive and its timer is disabled, yet both components are listed with their
    // values. The timer still reads 3, so it has not counted down.
    EXPECT_EQ(door.at("components"), Json::parse(R"([
        {"type": "BoxCollider", "enabled": true, "fields": {"center": [0, 0, 0], "size": [1, 1, 1], "isTrigger": true}},
        {"type": "SceneonTimer", "enabled": false, "fields": {"timer": 3}}])"));
    EXPECT_EQ(objs[1].at("activeInHierarchy"), true);
    const Json& lamp = objs[4];
    // The scene gives a pitch of -30, and the dump keeps angles from 0 up to but not including
    // 360, so it is written as -30 + 360 = 330.
    EXPECT_EQ(lamp.at("rotation"), Json::parse("[330, 0, 0]")) << "x written 270..360 for a negative pitch";
    EXPECT_EQ(lamp.at("components")[0].at("fields").at("kind"), "spot");
    // The first reference is written as a path from the root of the scene, the second was never
    // set and is null. An unset reference does not stop the run.
    EXPECT_EQ(objs[5].at("components"), Json::parse(R"([
        {"type": "ActivatorObject", "enabled": true, "fields": {"objectToActivate": {"object": "House/Door"}}},
        {"type": "ActivatorObject", "enabled": true, "fields": {"objectToActivate": null}}])"))
        << "references in the scene-file form";
}

TEST(Program, DumpEveryWritesTheFramesItNames) {
    TempDir cwd;
    writeRoom(cwd);
    // Five frames are 0 to 4, and a step of 2 selects 0, 2 and 4. Each dump goes to the given name
    // with the frame number added.
    Result r = sendero({"run", "--headless", "--content", "c", "--store", "p.db", "--frames", "5", "--dump", "d.json",
                        "--dump-every", "2"},
                       cwd.path());
    ASSERT_EQ(r.status, 0) << r.err;
    for (int n : {0, 2, 4}) {
        fs::path f = cwd.path() / ("d.json." + std::to_string(n));
        ASSERT_TRUE(fs::exists(f)) << f;
        Json d = Json::parse(readFile(f));
        EXPECT_EQ(d.at("frame"), n) << f;
        // The time is taken at the end of the frame, so frame 2 stands at 3/72.
        EXPECT_DOUBLE_EQ(d.at("time").get<double>(), (n + 1) / 72.0) << f;
        EXPECT_EQ(d.at("objects").size(), 6u);
    }
    // Frames 1 and 3 lie between the steps. Frame 5 does not exist in a run of five, so a file for
    // it would mean a miscounted end.
    EXPECT_FALSE(fs::exists(cwd.path() / "d.json.1"));
    EXPECT_FALSE(fs::exists(cwd.path() / "d.json.3"));
    EXPECT_FALSE(fs::exists(cwd.path() / "d.json.5"));
    // The name without a number is written as well and holds the last frame of the run.
    EXPECT_EQ(Json::parse(readFile(cwd.path() / "d.json")).at("frame"), 4);
}

/// The dumped object at a path, or null.
const Json* objectAt(const Json& dump, const std::string& path) {
    // The result points into the dump that was passed in, so that dump must outlive it and a
    // temporary would leave it dangling. Only the first match is found when two objects share a
    // path.
    for (const Json& o : dump.at("objects"))
        if (o.at("path") == path) return &o;
    return nullptr;
}
// Gives the first component of the type, or null. The pointer belongs to the dump the object came
// from and is valid only as long as that dump.
const Json* componentOf(const Json& object, const std::string& type) {
    for (const Json& c : object.at("components"))
        if (c.at("type") == type) return &c;
    return nullptr;
}

TEST(Program, AnArcTeleportDrivenByTheInputScriptShowsInTheDumps) {
    TempDir cwd;
    cwd.write("c/catalogue.json", R"({"scenes": [{"name": "Field"}]})");
    // The floor's box is 1 high and centred at -0.5, so its top lies at y = 0, where the marker
    // should land. The line object is given only its LineArcSystem, and the marker starts inactive
    // so that its appearance can be seen.
    cwd.write("c/scenes/Field.json", R"({"objects": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]},
        {"name": "Player", "tag": "Player", "position": [0, 1, 0], "components": [
            {"type": "CharacterCapsule", "height": 1.8, "radius": 0.3},
            {"type": "VrCameraRig"},
            {"type": "VRMovementOculus", "yourRig": {"object": "Player", "component": "CharacterCapsule"}},
            {"type": "VROculusTeleport", "teleportLine": {"object": "Line", "component": "LineArcSystem"},
             "teleportPoint": {"object": "Marker"}}]},
        {"name": "Line", "components": [{"type": "LineArcSystem"}]},
        {"name": "Marker", "active": false}]})");
    // The hand is tilted 45 degrees upwards before the button goes down, so the arc starts in a
    // known direction. The button is held for frames 3 and 4 and let go at 5, which leaves frame 4
    // as the one to look at while aiming.
    cwd.write("in.json", R"({"events": [
        {"frame": 0, "pose": {"device": "right", "position": [0, 0, 0], "rotation": [-45, 0, 0]}},
        {"frame": 3, "vr": {"controller": "RTouch", "button": "One", "down": true}},
        {"frame": 5, "vr": {"controller": "RTouch", "button": "One", "down": false}}]})");
    // Seven frames with a dump each give files 0 to 6; the test reads 4, 5 and 6.
    Result r = sendero({"run", "--headless", "--content", "c", "--store", "p.db", "--input", "in.json", "--frames", "7",
                        "--dump", "d.json", "--dump-every", "1"},
                       cwd.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // Aiming: the arc, its colour, the marker on the ground.
    Json aim = Json::parse(readFile(cwd.path() / "d.json.4"));
    const Json* line = objectAt(aim, "Line");
    ASSERT_NE(line, nullptr);
    const Json* renderer = componentOf(*line, "LineRenderer");
    ASSERT_NE(renderer, nullptr) << "the arc line's companion was added";
    EXPECT_EQ(renderer->at("enabled"), true);
    EXPECT_EQ(renderer->at("fields").at("positions").size(), 42u);
    EXPECT_EQ(renderer->at("fields").at("color"), Json::parse("[0, 1, 0, 1]"));
    const Json* marker = objectAt(aim, "Marker");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->at("active"), true);
    // The landing distance comes out of the arc's stepwise calculation, so it is held to 5 cm and
    // not to the exact figure. The same tolerance applies to the player after the jump.
    EXPECT_NEAR(marker->at("position")[2].get<double>(), 11.37, 0.05);
    const Json* player = objectAt(aim, "Player");
    ASSERT_NE(player, nullptr);
    const Json* tp = componentOf(*player, "VROculusTeleport");
    ASSERT_NE(tp, nullptr);
    EXPECT_EQ(tp->at("fields").at("inTeleport"), true);
    // The hand is not in the scene file; it was made while the scene was set up. The reference to
    // it is written by path like that to any other object.
    EXPECT_EQ(tp->at("fields").at("storedTransformTeleport"),
              Json::parse(R"({"object": "Player/TrackingSpace/RightHandAnchor"})"));
    EXPECT_EQ(tp->at("fields").at("TeleportMode"), "AnyCollider");
    const Json* core = componentOf(*player, "VRMovementOculus");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->at("fields").at("curSpeed"), 0.0);
    EXPECT_EQ(core->at("fields").at("myFade"),
              Json::parse(R"({"object": "Player/TrackingSpace/CenterEyeAnchor", "component": "VRFadeScript"})"));

    // Released at frame 5: the rig stands GetHeight() above the marker behind the fade; nudged at 6.
    Json landed = Json::parse(readFile(cwd.path() / "d.json.5"));
    // Looked up again because the old pointer leads into the dump of frame 4 and would still show
    // the position before the jump.
    player = objectAt(landed, "Player");
    ASSERT_NE(player, nullptr);
    // The ground is at 0 and the capsule is 1.8 high, so the rig stands at 1.8 and no longer at
    // the 1 it started from.
    EXPECT_NEAR(player->at("position")[1].get<double>(), 1.8, 1e-4);
    EXPECT_NEAR(player->at("position")[2].get<double>(), 11.37, 0.05);
    EXPECT_EQ(objectAt(landed, "Marker")->at("active"), false);
    EXPECT_EQ(componentOf(*objectAt(landed, "Line"), "LineRenderer")->at("enabled"), false);
    const Json* fade = componentOf(*objectAt(landed, "Player/TrackingSpace/CenterEyeAnchor"), "VRFadeScript");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->at("fields").at("isFading"), true);
    EXPECT_EQ(fade->at("fields").at("fadeMaterial").at("shader"), "Unlit/TransparentColor");
    Json nudged = Json::parse(readFile(cwd.path() / "d.json.6"));
    // One frame after landing the rig is 0.01 higher, 1.81 instead of 1.8. The tight tolerance is
    // needed to tell this small step from no step at all.
    EXPECT_NEAR(objectAt(nudged, "Player")->at("position")[1].get<double>(), 1.81, 1e-4);
}

TEST(Program, TextThatIsNoUtf8IsTracedAndDumpedWithReplacementCharacters) {
    TempDir cwd;
    writeRoom(cwd);
    // A store key from outside the content, and an input script whose name is no UTF-8.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((cwd.path() / "p.db").c_str(), &db), SQLITE_OK);
        // Creates the table the program keeps its progress in and adds one row. The cast turns the
        // bytes 4c and ff into text without checking them: the first is "L", the second can never
        // occur in UTF-8.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
                               "INSERT INTO progress VALUES(CAST(x'4cff' AS TEXT), 4)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Closed before the program starts, so the two processes do not hold the same database
        // file open at once.
        sqlite3_close(db);
    }
    // A hex escape takes in every hex digit that follows it. The dot ends this one, so the name
    // holds the single byte ff.
    const std::string script = "in\xff.json";
    cwd.write(script, R"({"events": [{"frame": 0, "call": {"object": "Nobody", "component": "Savegame", "method": "SaveGame"}}]})");
    Result r = sendero({"run", "--headless", "--content", "c", "--store", "p.db", "--input", script, "--frames", "3",
                        "--trace", "t.jsonl", "--dump", "d.json"},
                       cwd.path());
    // A call to an object that does not exist is reported when its frame comes, but it is no
    // reason to stop: the status stays 0.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line = "sendero: " + script + ": call at frame 0: no object at path \"Nobody\"";
    EXPECT_EQ(r.err, line + "\n") << "the standard stream keeps the bytes as they are";
    std::vector<Json> trace;
    for (const std::string& l : lines(readFile(cwd.path() / "t.jsonl")))
        trace.push_back(Json::parse(l));
    std::vector<Json> errors;
    // The trace holds events of other types too, so the errors are picked out first. Exactly one
    // proves that the failed call is not repeated on later frames.
    for (const Json& e : trace)
        if (e.at("type") == "error") errors.push_back(e);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].at("frame"), 0);
    // JSON text has to be UTF-8, so the byte ff is replaced by U+FFFD, whose encoding is ef bf bd.
    // The rest of the line is unchanged.
    EXPECT_EQ(errors[0].at("text"), "sendero: in\xef\xbf\xbd.json: call at frame 0: no object at path \"Nobody\"");
    Json d = Json::parse(readFile(cwd.path() / "d.json"));
    EXPECT_EQ(d.at("frame"), 2) << "the run went on past frame 0";
    // The store key gets the same replacement, so a single bad key does not cost the whole dump.
    EXPECT_EQ(d.at("store").at("L\xef\xbf\xbd"), 4);
}

TEST(Program, InfoLinesGoToStandardOutputAndErrorsToStandardError) {
    TempDir cwd;
    cwd.write("c/catalogue.json", R"({"scenes": [{"name": "Hall"}]})");
    // One object saves, which prints an information line, and the other asks for a scene the
    // catalogue does not list, which prints an error. One run therefore fills both streams, and a
    // line on the wrong one fails a comparison.
    cwd.write("c/scenes/Hall.json", R"({"objects": [
        {"name": "Save", "components": [{"type": "Savegame2"}]}, {"name": "Go", "components": [{"type": "Dark"}]}]})");
    Result r = sendero({"run", "--headless", "--content", "c", "--store", "p.db", "--frames", "2"}, cwd.path());
    // A scene that cannot be found while playing leaves the current one running and the status at
    // 0; a first scene that cannot be found ends the program with 2.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Game saved!\n");
    EXPECT_EQ(r.err, "sendero: no scene named \"Dark\" in the catalogue; staying in \"Hall\"\n");
}

TEST(Program, RunRefusesBadContentWithEveryProblem) {
    TempDir cwd;
    cwd.write("c/catalogue.json", R"({"scenes": [{"name": "Hall"}]})");
    // Two independent mistakes in one object, so that stopping at the first would be noticed.
    cwd.write("c/scenes/Hall.json", R"({"objects": [{"name": "A", "colour": 1, "components": [{"type": "Nope"}]}]})");
    Result r = sendero({"run", "--headless", "--content", "c", "--store", "p.db", "--frames", "2"}, cwd.path());
    EXPECT_EQ(r.status, 2);
    // Nothing was printed by the game, so the content is judged before any of it runs.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(sorted(lines(r.err)),
              sorted({"sendero: c/scenes/Hall.json: /objects/0/colour (A): unknown key \"colour\"",
                      "sendero: c/scenes/Hall.json: /objects/0/components/0/type (A): unknown component type \"Nope\""}));
}

TEST(Program, RunRefusesAFirstSceneTheCatalogueLacks) {
    TempDir cwd;
    writeRoom(cwd);
    Result r = sendero({"run", "--content", "c", "--store", "p.db", "--scene", "Cellar"}, cwd.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "sendero: c/catalogue.json: no scene named \"Cellar\"\n");
    // The catalogue has one scene and indices count from 0, so 1 is the first value out of range.
    r = sendero({"run", "--content", "c", "--store", "p.db", "--scene-index", "1"}, cwd.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "sendero: c/catalogue.json: no scene at build index 1 (the catalogue has 1)\n");
    r = sendero({"run", "--content", "nowhere", "--store", "p.db"}, cwd.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "sendero: nowhere: content folder not found\n");
    // Here the content is right and only the trace cannot be opened. The missing folders are not
    // created, and the run is refused instead of going on without its trace.
    r = sendero({"run", "--content", "c", "--store", "p.db", "--trace", "no/such/dir/t.jsonl"}, cwd.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "sendero: no/such/dir/t.jsonl: cannot write the trace\n");
}

TEST(Program, PlayingTheBuiltInGameHeadlessEndsByItsScript) {
    TempDir cwd;
    // No frame limit is given, so the end has to come from the script that plays the game. If it
    // never quit, this test would not return.
    Result r = sendero({"--headless", "--store", "p.db", "--trace", "t.jsonl"}, cwd.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The menu's NEW GAME panel fades out first; the first checkpoint saves.
    EXPECT_EQ(r.out.rfind("Fading Out\n", 0), 0u) << r.out;
    // The newline in front requires a complete line and rules out the first one, so the save comes
    // after the fading already checked.
    EXPECT_NE(r.out.find("\nGame saved!\n"), std::string::npos) << r.out;
    auto trace = lines(readFile(cwd.path() / "t.jsonl"));
    // An assertion, because front and back may not be called on an empty list.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(Json::parse(trace.front()).at("type"), "scene");
    // The last event must be the quit itself, so nothing is traced after it.
    EXPECT_EQ(Json::parse(trace.back()).at("type"), "quit");
}

}  // namespace
}  // namespace sendero::testing
