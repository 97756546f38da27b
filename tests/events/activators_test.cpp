// Timed activators: one shared routine, the delay, direction and loop per class.
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sendero::testing {
namespace {

// switchOn is the state the class gives its target, and the tests start the target in the opposite
// one. loop marks the classes that start a new waiting routine in each frame instead of a single
// one at start.
struct ActivatorCase {
    const char* cls;
    float delay;
    bool switchOn;
    bool loop;
};

// The order matters: AStartOnceMemberNeverActsAgain picks entry 1 by index and needs a class there
// that does not loop and waits one second. The class names also become the test names, so they
// must stay unique.
const ActivatorCase kActivators[] = {
    {"ActivatorObject", 2.0f, true, false},         {"ActivatorObject1SEC", 1.0f, true, false},
    {"ActivatorObject4sec", 4.0f, true, false},     {"ActivatorObject7sec", 7.0f, true, false},
    {"DeactivatorObject", 2.0f, false, false},      {"DeactivatorObject4", 4.0f, false, false},
    {"ActivatorObject1SECLOOP", 1.0f, true, true},  {"ActivatorObject4secLOOP", 4.0f, true, true},
    {"ActivatorObject6secLOOP", 6.0f, true, true},  {"DcObject1secLOOP", 1.0f, false, true},
    {"DcObject2secLOOP", 2.0f, false, true},        {"DcObject4secLOOP", 4.0f, false, true},
};

// The target begins in the state opposite to switchOn, otherwise a switch could not be seen. With
// activatorActive false the Switch object starts inactive, which holds back the start of its wait.
std::string activatorScene(const ActivatorCase& c, bool activatorActive = true) {
    return std::string(R"({"objects": [
        {"name": "Target", "active": )") + (c.switchOn ? "false" : "true") + R"(},
        {"name": "Switch", "active": )" + (activatorActive ? "true" : "false") + R"(, "components": [
            {"type": ")" + c.cls + R"(", "objectToActivate": {"object": "Target"}}]}]})";
}

/// First frame whose game time reaches start + delay (frames at 1/72 s, start in frame s).
int dueFrame(int startFrame, float delay) {
    // Game time in frame g is (g + 1) / 72, as frame 0 already counts one step. For dueFrame(0, 1)
    // the start is 1/72, so g + 1 must reach 73 and the result is 72. The 1e-6 keeps rounding from
    // pushing an exact hit into the next frame.
    double start = (startFrame + 1) / 72.0;
    for (int g = startFrame;; ++g)
        if ((g + 1) / 72.0 >= start + double(delay) - 1e-6) return g;
}

class ActivatorTest : public ::testing::TestWithParam<ActivatorCase> {};

TEST_P(ActivatorTest, SwitchesItsTargetAfterTheDelay) {
    const ActivatorCase& c = GetParam();
    TestWorld t;
    ASSERT_TRUE(t.openScene(activatorScene(c)));
    GameObject* target = t.find("Target");
    // The routine starts in frame 0 (start hook, or the first per-frame hook of a LOOP).
    int due = dueFrame(0, c.delay);
    t.step(due);  // frames 0 .. due-1
    EXPECT_EQ(target->activeSelf(), !c.switchOn) << "still waiting before frame " << due;
    t.step(1);
    EXPECT_EQ(target->activeSelf(), c.switchOn) << "switched in frame " << due;
    EXPECT_TRUE(t.problems.empty());
    EXPECT_TRUE(t.logLines.empty());
}

TEST_P(ActivatorTest, OnlyLoopMembersForceTheTargetAgain) {
    const ActivatorCase& c = GetParam();
    TestWorld t;
    ASSERT_TRUE(t.openScene(activatorScene(c)));
    GameObject* target = t.find("Target");
    t.step(dueFrame(0, c.delay) + 1);
    ASSERT_EQ(target->activeSelf(), c.switchOn);
    // Undone between two frames. A loop class has a routine from the following frame that ends in
    // the very next step and switches the target again; a start-once class has none left, so the
    // change stays.
    target->setActive(!c.switchOn);
    t.step(1);
    EXPECT_EQ(target->activeSelf(), c.loop ? c.switchOn : !c.switchOn);
    if (c.loop) {
        // About delay x 72 routines wait at any time, one finishing per frame.
        size_t waiting = t.world().scheduler().waitingRoutines();
        EXPECT_NEAR(double(waiting), double(c.delay) * 72.0, 2.0);
    } else {
        EXPECT_EQ(t.world().scheduler().waitingRoutines(), 0u);
    }
}

TEST_P(ActivatorTest, CountsFromWhenItsObjectIsFirstSwitchedOn) {
    const ActivatorCase& c = GetParam();
    TestWorld t;
    ASSERT_TRUE(t.openScene(activatorScene(c, false)));
    GameObject* target = t.find("Target");
    t.step(100);
    EXPECT_EQ(target->activeSelf(), !c.switchOn);
    t.find("Switch")->setActive(true);  // before frame 100: it starts in frame 100
    // With a delay of 1 s this gives 172: the steps below run frames 100 to 171 without a switch,
    // then frame 172 switches.
    int due = dueFrame(100, c.delay);
    t.step(due - 100);
    EXPECT_EQ(target->activeSelf(), !c.switchOn);
    t.step(1);
    EXPECT_EQ(target->activeSelf(), c.switchOn);
}

TEST_P(ActivatorTest, PausedTimeHoldsTheWait) {
    const ActivatorCase& c = GetParam();
    TestWorld t;
    ASSERT_TRUE(t.openScene(activatorScene(c)));
    t.step(10);
    t.world().setTimeScale(0);
    // 2000 frames are almost 28 s, longer than the longest delay of 7 s, so a wait on unscaled
    // time would end here. The 10 frames before the pause are well short of the shortest delay, 72
    // frames.
    t.step(2000);
    EXPECT_EQ(t.find("Target")->activeSelf(), !c.switchOn);
    t.world().setTimeScale(1);
    // The frames run before the pause still count: for a 1 s delay, 10 + 63 makes the 73 running
    // frames 0 to 72.
    t.step(dueFrame(0, c.delay) - 10 + 1);
    EXPECT_EQ(t.find("Target")->activeSelf(), c.switchOn);
}

INSTANTIATE_TEST_SUITE_P(Family, ActivatorTest, ::testing::ValuesIn(kActivators),
                         [](const auto& p) { return std::string(p.param.cls); });

TEST(LoopActivator, SwitchingItsOwnObjectOffStopsIt) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "Self", "components": [
        {"type": "DcObject1secLOOP", "objectToActivate": {"object": "Self"}}]}]})"));
    t.step(dueFrame(0, 1.0f) + 1);
    EXPECT_FALSE(t.find("Self")->activeSelf());
    EXPECT_EQ(t.world().scheduler().waitingRoutines(), 0u) << "its waiting routines went with its object";
    t.find("Self")->setActive(true);
    // 30 frames are less than the 72 of a new wait, so a routine left over from before the
    // switch-off would show up here. The 60 after them bring the total to 90, past the end of the
    // new wait.
    t.step(30);
    EXPECT_TRUE(t.find("Self")->activeSelf()) << "nothing happens for a second after it is back";
    t.step(60);
    EXPECT_FALSE(t.find("Self")->activeSelf());
}

TEST(Activator, AStartOnceMemberNeverActsAgain) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(activatorScene(kActivators[1])));
    t.step(dueFrame(0, 1.0f) + 1);
    ASSERT_TRUE(t.find("Target")->activeSelf());
    t.find("Target")->setActive(false);
    t.find("Switch")->setActive(false);
    // Switching the object off and on must not run the start hook a second time. The 200 frames
    // that follow would leave ample room for another 1 s wait to end.
    t.find("Switch")->setActive(true);
    t.step(200);
    EXPECT_FALSE(t.find("Target")->activeSelf());
}

TEST(Activator, AMissingTargetIsLoggedOnceAndTheBehaviourStops) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "Switch", "components": [{"type": "ActivatorObject1SECLOOP"}]}]})"));
    // 200 frames go far beyond the 1 s delay, and a looping class has many routines under way by
    // then. A single log line therefore shows that the first failure stopped the rest.
    t.step(200);
    ASSERT_EQ(t.logLines.size(), 1u);
    EXPECT_EQ(t.logLines[0].rfind("error: ActivatorObject1SECLOOP on Switch:", 0), 0u) << t.logLines[0];
    EXPECT_EQ(t.world().scheduler().waitingRoutines(), 0u) << "its other routines went with the failure";
}

}  // namespace
}  // namespace sendero::testing
