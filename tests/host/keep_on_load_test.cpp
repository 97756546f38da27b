// Objects kept through a scene change: what stays, what goes, and that the kept
// object's parts go on working in the new scene.
#include "support/test_world.h"

#include "common/components.h"

#include <gtest/gtest.h>

namespace sendero::testing {
namespace {

// Opens content with two scenes: A holds the objects a test passes in, B holds only Floor. The
// open is checked with EXPECT, so a failure is reported but the test body still runs.
struct TwoScenes {
    TestWorld t;
    explicit TwoScenes(const std::string& firstObjects) {
        EXPECT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "A"}, {"name": "B"}]})"},
                                   {"scenes/A.json", R"({"objects": [)" + firstObjects + "]}"},
                                   {"scenes/B.json", R"({"objects": [{"name": "Floor"}]})"}}))
            << joined(t.problems);
        // Recorder writes through a static pointer, so it has to be aimed at this world's journal
        // before a test steps.
        Recorder::journal = &t.journal;
    }
    // The destructor body runs before the member t is destroyed, so the shared pointer is cleared
    // while the journal it points to still exists.
    ~TwoScenes() { Recorder::journal = nullptr; }
    // Index 1 is B, the second entry in the catalogue. The step after the request comes before the
    // tests look at the world again.
    void change() {
        t.world().loadByIndex(1);
        t.step(1);
    }
};

TEST(KeepOnLoad, TheKeptTreeStaysAndTheRestOfTheSceneGoes) {
    TwoScenes s(R"({"name": "Music", "components": [{"type": "KeepOnLoad"}, {"type": "Recorder", "label": "m"}],
                    "children": [{"name": "Voice", "components": [{"type": "Recorder", "label": "v"}]}]},
                   {"name": "Door", "components": [{"type": "Recorder", "label": "d"}]})");
    s.t.step(1);
    // Drops the create, enable and start lines from scene A; a restart caused by the change would
    // otherwise be lost among them.
    s.t.journal.clear();
    s.change();
    s.t.step(1);
    EXPECT_NE(s.t.find("Music/Voice"), nullptr);
    EXPECT_NE(s.t.find("Floor"), nullptr);
    EXPECT_EQ(s.t.find("Door"), nullptr);
    EXPECT_EQ(s.t.world().activeSceneName(), "B");
    // The kept behaviours neither restart nor stop: they only go on updating.
    std::vector<std::string> kept;
    // Labels are one letter, so the first character tells whose line it is. Door is the one object
    // here that may stop.
    for (auto& line : s.t.journal)
        if (line[0] != 'd') kept.push_back(line);
    // With an empty list the loop below would pass without checking a thing.
    ASSERT_FALSE(kept.empty());
    for (auto& line : kept) {
        // Skips the label and the colon: "m:update" gives "update".
        const std::string hook = line.substr(2);
        EXPECT_TRUE(hook == "update" || hook == "late" || hook == "fixed") << line;
    }
    EXPECT_NE(std::find(s.t.journal.begin(), s.t.journal.end(), "d:destroy"), s.t.journal.end());
    EXPECT_TRUE(s.t.problems.empty()) << joined(s.t.problems);
}

TEST(KeepOnLoad, AKeptBodyIsStillSimulatedInTheNewScene) {
    TwoScenes s(R"({"name": "Ball", "position": [0, 10, 0], "components": [{"type": "KeepOnLoad"},
                    {"type": "SphereCollider"}, {"type": "RigidBody"}]})");
    s.t.step(5);
    s.change();
    // The height is read after the change, so the fall in scene A cannot satisfy the check below.
    const float y = s.t.find("Ball")->node().position().y;
    s.t.step(20);
    EXPECT_LT(s.t.find("Ball")->node().position().y, y - 0.1f) << "it still falls";
}

TEST(KeepOnLoad, OnAChildInSceneDataIsAContentError) {
    TestWorld t;
    EXPECT_FALSE(t.openScene(
        R"({"objects": [{"name": "Canvas", "children": [{"name": "Fader", "components": [{"type": "KeepOnLoad"}]}]}]})"));
    ASSERT_EQ(t.problems.size(), 1u) << joined(t.problems);
    EXPECT_NE(t.problems[0].find("/objects/0/children/0/components/0/type (Canvas/Fader): KeepOnLoad keeps root objects only"),
              std::string::npos)
        << t.problems[0];
}

TEST(KeepOnLoad, MovedUnderAnotherObjectItSaysItKeepsRootsOnly) {
    TwoScenes s(R"({"name": "Stage"}, {"name": "Music", "components": [{"type": "KeepOnLoad"}]})");
    s.t.step(1);
    // Reparenting at run time gets past the check made on scene data, so the problem is reported
    // for this object when the scene changes.
    s.t.find("Music")->node().setParent(&s.t.find("Stage")->node());
    s.change();
    EXPECT_EQ(s.t.find("Stage/Music"), nullptr);
    // Stops the test here unless there is exactly one problem, since the next line indexes the
    // list.
    ASSERT_EQ(s.t.problems.size(), 1u);
    EXPECT_NE(s.t.problems[0].find("Stage/Music: KeepOnLoad keeps root objects only"), std::string::npos)
        << s.t.problems[0];
}

TEST(KeepOnLoad, SwitchedOffItKeepsNothing) {
    TwoScenes s(R"({"name": "Music", "components": [{"type": "KeepOnLoad", "enabled": false}]})");
    s.t.step(1);
    s.change();
    EXPECT_EQ(s.t.find("Music"), nullptr);
}

}  // namespace
}  // namespace sendero::testing
