// Game flow: start loaders, the "Player" volume, the countdown, quitting, saving and loading.
#include "support/test_world.h"

#include "common/components.h"
#include "flow/loaders.h"
#include "flow/progress.h"

#include <gtest/gtest.h>

namespace sendero::testing {
namespace {

// Serves both as the catalogue and as the source of the loader class names, since each loader
// class is called like the scene it loads. "level 2" has to stay last, because loaderClasses()
// drops the last entry.
const std::vector<std::string> kLevels = {
    "Bitgun", "Complex", "Complex01", "Complex2", "Complex3", "Complex4", "Complex5", "Complex6",
    "Dark", "Dungeon", "Fortaleza", "Green1", "Green2", "GreenHELL", "GreenHELL2", "GreenHELL3",
    "GreenHELL4", "Inicio", "Intro", "MenuExtras", "Open", "Outro", "Waterfalls", "Waterfalls2",
    "Waterfalls3", "Xeno1", "Xeno2", "Xeno3", "Xeno4", "XenoINTRO", "level 2"};

// Takes the inside of the object list, so several objects can be passed with commas between them.
std::string scene(const std::string& objects) { return R"({"objects": [)" + objects + "]}"; }

/// The frame in which a float countdown from `start` by float(dt) first reaches 0 or below.
int countdownFrame(float start, double dt) {
    // Subtracts step by step in float, because the rounding decides the frame: 0.5 at 1/72 s needs
    // about 36 subtractions, and a division could be off by one. The result counts from 0, so a
    // start of 0 or less gives 0. `dt` has to be positive or a positive start would never run out.
    float t = start;
    for (int f = 0;; ++f) {
        t -= float(dt);
        if (t <= 0) return f;
    }
}

class StartLoaderTest : public ::testing::TestWithParam<std::string> {};

TEST_P(StartLoaderTest, LoadsItsOwnSceneAtStart) {
    const std::string& cls = GetParam();
    TestWorld t;
    // The second argument adds scenes to the catalogue, so that the load has somewhere to go. The
    // opened scene itself is called "Test".
    ASSERT_TRUE(t.openScene(scene(R"({"name": "L", "components": [{"type": ")" + cls + R"("}]})"), kLevels));
    t.step(1);
    // The first event is the opening of the test scene, the second the load. The check is fatal
    // because the next lines index the second.
    ASSERT_EQ(t.sceneEvents.size(), 2u);
    EXPECT_EQ(t.sceneEvents[1].name, cls);
    EXPECT_EQ(t.sceneEvents[1].frame, 1);
    EXPECT_EQ(t.world().activeSceneName(), cls);
    EXPECT_TRUE(t.problems.empty());
}

std::vector<std::string> loaderClasses() {
    // Cuts off the last entry by position, not by name.
    std::vector<std::string> out(kLevels.begin(), kLevels.end() - 1);  // "level 2" has no loader class
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryLoader, StartLoaderTest, ::testing::ValuesIn(loaderClasses()),
                         [](const auto& p) {
                             std::string n = p.param;
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

TEST(StartLoader, OnAnInactiveObjectWaitsUntilSwitchedOnAndActsOnce) {
    // The loader names a scene the catalogue lacks, so the game stays and we can watch it.
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene(R"({"name": "Door", "active": false, "components": [{"type": "Dark"}]})")));
    // An attempt to load would leave a problem behind, so an empty list after five frames shows
    // that the start hook has not run.
    t.step(5);
    EXPECT_TRUE(t.problems.empty());
    t.find("Door")->setActive(true);
    t.step(1);
    ASSERT_EQ(t.problems.size(), 1u);
    EXPECT_NE(t.problems[0].find("no scene named \"Dark\""), std::string::npos) << t.problems[0];
    // Switching the object off and on again tests that activation by itself does not repeat the
    // start hook. A second run would add a second problem.
    t.find("Door")->setActive(false);
    t.step(1);
    t.find("Door")->setActive(true);
    t.step(3);
    EXPECT_EQ(t.problems.size(), 1u) << "the start hook runs once per behaviour";
    EXPECT_EQ(t.world().activeSceneName(), "Test");
}

TEST(StartLoader, InTheSceneItNamesReloadsItEveryTime) {
    TestWorld t;
    // The scene contains the loader that names it. Each load builds a new behaviour whose start
    // hook has not run yet, so the once-per-behaviour rule does not end the cycle.
    ASSERT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "Green1"}]})"},
                               {"scenes/Green1.json", scene(R"({"name": "L", "components": [{"type": "Green1"}]})")}}));
    t.step(4);
    // One event for the opening and one for each of the four frames.
    ASSERT_EQ(t.sceneEvents.size(), 5u);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(t.sceneEvents[size_t(i)].name, "Green1");
        EXPECT_EQ(t.sceneEvents[size_t(i)].frame, i);
    }
}

// `start` has to repeat the timer value given in `fields`. The Default row gives no field, so its
// 10 pins the component's own default.
struct TimerCase {
    const char* name;
    const char* fields;  // extra JSON of the component
    float start;
};

class SceneonTimerTest : public ::testing::TestWithParam<TimerCase> {};

TEST_P(SceneonTimerTest, LoadsLevel2WhenItRunsOut) {
    const TimerCase& c = GetParam();
    TestWorld t;
    // `fields` brings its own leading comma and goes in right after the type. An empty string
    // leaves the component with its defaults.
    ASSERT_TRUE(t.openScene(scene(std::string(R"({"name": "T", "components": [{"type": "SceneonTimer")") + c.fields + "}]}"),
                            {"level 2"}));
    // Gives the number of whole frames that pass before the one in which the timer runs out.
    int due = countdownFrame(c.start, t.dt);
    t.step(due);
    EXPECT_EQ(t.sceneEvents.size(), 1u) << "not before the timer runs out";
    t.step(1);
    ASSERT_EQ(t.sceneEvents.size(), 2u);
    EXPECT_EQ(t.sceneEvents[1].name, "level 2");
    // Frames of scene events count from 1 and `due` from 0, hence the one added. With a timer of
    // 0, `due` is 0 and the load falls in frame 1.
    EXPECT_EQ(t.sceneEvents[1].frame, due + 1);
}

// Zero and Negative both run out at the first subtraction, so they load in the first frame and are
// not taken as "no timer".
INSTANTIATE_TEST_SUITE_P(Timers, SceneonTimerTest,
                         ::testing::Values(TimerCase{"Default", "", 10.0f}, TimerCase{"Zero", R"(, "timer": 0)", 0.0f},
                                           TimerCase{"Negative", R"(, "timer": -3)", -3.0f},
                                           TimerCase{"Short", R"(, "timer": 0.5)", 0.5f}),
                         ByName());

TEST(SceneonTimer, DecrementsInPlaceAndHoldsWhileTimeIsPaused) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene(R"({"name": "T", "components": [{"type": "SceneonTimer", "timer": 1}]})"), {"level 2"}));
    // 36 frames of 1/72 s take the timer from 1 to 0.5, which is read from the component's own
    // field.
    t.step(36);
    auto* timer = t.get<flow::SceneonTimer>("T");
    ASSERT_NE(timer, nullptr);
    EXPECT_NEAR(timer->timer, 0.5f, 1e-4f);
    t.world().setTimeScale(0);
    // Half a second is left, or about 36 frames. 500 frames would use that up many times over if
    // the pause did not hold.
    t.step(500);
    EXPECT_NEAR(timer->timer, 0.5f, 1e-4f);
    EXPECT_EQ(t.sceneEvents.size(), 1u);
    t.world().setTimeScale(1);
    // About 36 frames remain; the few extra absorb rounding. `timer` belongs to the scene that is
    // replaced here, so it must not be read after this.
    t.step(40);
    EXPECT_EQ(t.world().activeSceneName(), "level 2");
}

TEST(Exit, AsksToQuitInItsFirstFrame) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene(R"({"name": "Q", "components": [{"type": "exit"}]})")));
    // Opening the scene does not run the start hook yet; the first frame does.
    EXPECT_FALSE(t.world().quitRequested());
    t.step(1);
    EXPECT_TRUE(t.world().quitRequested());
    EXPECT_EQ(t.quits, 1) << "one quit request is reported once";
}

// `tag` goes on the object that holds the collider, which is the root or, with `onChild`, its
// child Hand.
struct TagCase {
    const char* name;
    const char* tag;
    bool onChild;  // the collider sits on a child of the tagged root
    bool loads;
};

class Green2ColliderTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(Green2ColliderTest, LoadsGreen2OnlyForAColliderTaggedPlayer) {
    const TagCase& c = GetParam();
    TestWorld t;
    // In the child form the root is tagged "Player" in each case and Hand carries the tag under
    // test. If the volume looked at the root, the row ChildTaggedOther would load the scene and
    // fail.
    std::string entering = c.onChild
        ? R"({"name": "Rig", "tag": "Player", "children": [{"name": "Hand", "tag": ")" + std::string(c.tag) +
              R"(", "components": [{"type": "SphereCollider"}]}]})"
        : R"({"name": "Rig", "tag": ")" + std::string(c.tag) + R"(", "components": [{"type": "SphereCollider"}]})";
    ASSERT_TRUE(t.openScene(scene(R"({"name": "Volume", "components": [{"type": "BoxCollider", "isTrigger": true},
                                                                         {"type": "Green2Collider"}]}, )" + entering),
                            {"Green2"}));
    t.step(1);
    auto* volume = t.get<flow::Green2Collider>("Volume");
    auto* other = t.get<SphereCollider>(c.onChild ? "Rig/Hand" : "Rig");
    ASSERT_TRUE(volume && other);
    volume->onTriggerEnter(*other);
    // The hook asks for the load, and the frame that follows carries it out.
    t.step(1);
    EXPECT_EQ(t.world().activeSceneName(), c.loads ? "Green2" : "Test");
}

INSTANTIATE_TEST_SUITE_P(Tags, Green2ColliderTest,
                         ::testing::Values(TagCase{"Player", "Player", false, true},
                                           TagCase{"LowerCase", "player", false, false},
                                           TagCase{"TrailingSpace", "Player ", false, false},
                                           TagCase{"Untagged", "Untagged", false, false},
                                           TagCase{"ChildTaggedOther", "Hand", true, false},
                                           TagCase{"ChildTaggedPlayer", "Player", true, true}),
                         ByName());

// ---------------------------------------------------------------------------
// Progress

std::map<std::string, std::string> progressGame() {
    // The order of the catalogue gives the saved numbers: Menu is 0, One is 1, Two is 2. Savegame2
    // saves its scene's index at start, while Savegame and Loadgame act when a test calls them
    // through the wiring. Two holds both kinds of saver.
    return {{"catalogue.json", R"({"scenes": [{"name": "Menu"}, {"name": "One"}, {"name": "Two"}]})"},
            {"scenes/Menu.json", scene(R"({"name": "M", "components": [{"type": "Savegame"}, {"type": "Loadgame"}]})")},
            {"scenes/One.json", scene(R"({"name": "Check", "components": [{"type": "Savegame2"}]})")},
            {"scenes/Two.json", scene(R"({"name": "Check", "components": [{"type": "Savegame2"}]},
                                         {"name": "M", "components": [{"type": "Savegame"}]})")}};
}

TEST(Progress, LoadWithAnEmptyStoreGoesToIndexZeroAndSaysSo) {
    TestWorld t;
    ASSERT_TRUE(t.openContent(progressGame(), 1));
    t.step(1);  // the checkpoint of One saves 1
    // Wipes the 1 that the checkpoint has just saved. With it still in place, loading would go to
    // One and not to index 0.
    t.store = host::MemoryStore();
    ASSERT_FALSE(t.store.hasKey("Level"));
    t.world().loadByIndex(0);
    t.step(1);
    ASSERT_EQ(t.world().activeSceneName(), "Menu");
    EXPECT_EQ(invokeWiring(*t.find("M"), "Loadgame", "LoadGame", Json::array()), "");
    EXPECT_EQ(t.infoLines().back(), "Game loaded!");
    t.step(1);
    EXPECT_EQ(t.world().activeSceneIndex(), 0);
}

TEST(Progress, CheckpointsKeepTheLaterSceneAndSaveGameIsWired) {
    TestWorld t;
    ASSERT_TRUE(t.openContent(progressGame(), 1));
    t.step(1);
    // The fallback of -1 tells a missing key apart from a saved 0.
    EXPECT_EQ(t.store.getInt("Level", -1), 1);
    t.world().loadByName("Two");
    // The first frame makes the change of scene and the second runs the start hook of Two's
    // checkpoint.
    t.step(2);
    EXPECT_EQ(t.store.getInt("Level", -1), 2);
    EXPECT_EQ(t.infoLines(), (std::vector<std::string>{"Game saved!", "Game saved!"}));
    // Puts the saved value below the current scene, so that the wired call has something to raise:
    // from 0 back to 2.
    t.store.setInt("Level", 0);
    EXPECT_EQ(invokeWiring(*t.find("M"), "Savegame", "SaveGame", Json::array()), "");
    EXPECT_EQ(t.store.getInt("Level", -1), 2);
    EXPECT_EQ(t.infoLines().size(), 3u);
}

TEST(Progress, Loadgame2IsAContinueRelayAndReloadsItsOwnSavedScene) {
    TestWorld t;
    auto files = progressGame();
    files["scenes/Menu.json"] = scene(R"({"name": "Continue", "components": [{"type": "Loadgame2"}]})");
    // Set before the scene opens, because the relay reads it in its start hook.
    t.store.setInt("Level", 2);
    ASSERT_TRUE(t.openContent(files, 0));
    t.step(1);
    EXPECT_EQ(t.world().activeSceneName(), "Two");
    // Two has a checkpoint that would log "Game saved!". Its absence shows that the new scene's
    // start hooks wait for the next frame.
    EXPECT_EQ(t.infoLines(), (std::vector<std::string>{"Game loaded!"}));

    // Saved index 0 and the relay in scene 0: it reloads itself every time it opens.
    TestWorld u;
    // Nothing is saved in this world's store, so the relay ends up at index 0, which is its own
    // scene.
    ASSERT_TRUE(u.openContent(files, 0));
    u.step(3);
    // One opening and one reload in each of the three frames.
    ASSERT_EQ(u.sceneEvents.size(), 4u);
    for (auto& e : u.sceneEvents) EXPECT_EQ(e.name, "Menu");
}

/// A store whose medium refuses writes while `refuse` holds.
class RefusingStore final : public ProgressStore {
public:
    // Reports nothing as saved, whatever was set before, so a saver that compares with the stored
    // index finds no later scene in its way.
    int32_t getInt(std::string_view, int32_t def) const override { return def; }
    // Takes the value even while writes are refused; the refusal shows up in the result of flush()
    // and nowhere else.
    void setInt(std::string_view, int32_t v) override { last = v; }
    bool hasKey(std::string_view) const override { return false; }
    bool flush() override {
        // Counted before the answer, so refused attempts show too.
        ++flushes;
        return !refuse;
    }
    std::map<std::string, int32_t> entries() const override { return {}; }
    int32_t last = -1;
    int flushes = 0;
    bool refuse = true;
};

// A refused save is the store's to tell and to retry: the behaviours stay enabled, say
// nothing of a save that did not happen, and save again when asked.
TEST(Progress, ARefusedSaveLeavesTheSavingBehavioursWorking) {
    // The world is put together by hand here to give it the refusing store. It is handed plain
    // pointers, so the registry, content, store and events are declared before it and outlive it.
    Registry r;
    app::registerAll(r);
    std::vector<std::string> problems;
    TempDir dir;
    for (auto& [k, v] : progressGame()) dir.write(k, v);
    auto content = host::Content::open(dir.path(), r, problems);
    ASSERT_TRUE(content);
    RefusingStore store;
    struct Events final : host::WorldEvents {
        std::vector<std::string> lines;
        void log(bool error, std::string_view t) override { lines.push_back((error ? "E " : "I ") + std::string(t)); }
        void scene(const std::string&, int, int, double) override {}
        void quit() override {}
        void hostError(std::string_view t) override { lines.push_back("H " + std::string(t)); }
    } events;
    host::WorldSetup s;
    s.registry = &r;
    s.content = content.get();
    s.store = &store;
    s.events = &events;
    host::GameWorld w(s);
    ASSERT_TRUE(w.openScene(2));  // Two: a checkpoint that saves at start and a wired SaveGame
    w.runFrame(1.0 / 72);
    EXPECT_EQ(store.flushes, 1);
    EXPECT_EQ(store.last, 2);
    // The message is evaluated only if the check fails, and then the list has a first line to
    // show.
    EXPECT_TRUE(events.lines.empty()) << events.lines.front();

    EXPECT_EQ(invokeWiring(*w.find("M"), "Savegame", "SaveGame", Json::array()), "");
    // The second flush shows that the refusal did not make the behaviour give up.
    EXPECT_EQ(store.flushes, 2);
    EXPECT_TRUE(events.lines.empty()) << events.lines.front();
    store.refuse = false;
    EXPECT_EQ(invokeWiring(*w.find("M"), "Savegame", "SaveGame", Json::array()), "");
    // Exactly one line: the two refused saves were not announced, and the one that went through
    // was.
    EXPECT_EQ(events.lines, (std::vector<std::string>{"I Game saved!"}));
    w.runFrame(1.0 / 72);
    // One more frame has passed since the refusals, and the checkpoint whose save was refused at
    // start is still enabled.
    EXPECT_TRUE(w.find("Check")->getComponent<flow::Savegame2>()->enabled());
}

}  // namespace
}  // namespace sendero::testing
