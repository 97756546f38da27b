// Tweens: linear in scaled time, exact at the end, the shortest way round, overlapping.
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace sendero::testing {
namespace {

// Each step advances 0.1 seconds, so durations below translate directly into steps. Parent is
// moved and turned so that local and world positions of its child differ.
struct Tweening : ::testing::Test {
    TestWorld t;
    Node* n = nullptr;
    void SetUp() override {
        t.dt = 0.1;
        ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "Box", "position": [0, 0, 0]},
            {"name": "Parent", "position": [10, 0, 0], "rotation": [0, 90, 0], "children": [{"name": "Child"}]}]})"));
        n = &t.find("Box")->node();
    }
    Tweens& tw() { return t.world().tweens(); }
};

TEST_F(Tweening, MoveIsLinearAndEndsExactlyOnTarget) {
    // 0.4 seconds are four steps of 1 in x: 1 after the first, 3 after the third, and exactly 4
    // after the fourth.
    tw().moveTo(*n, {4, 0, -2}, 0.4f);
    t.step(1);
    EXPECT_NEAR(n->position().x, 1.0f, 1e-5f);
    t.step(2);
    EXPECT_NEAR(n->position().x, 3.0f, 1e-5f);
    t.step(1);
    EXPECT_EQ(n->position(), Vec3(4, 0, -2));
    t.step(3);
    EXPECT_EQ(n->position(), Vec3(4, 0, -2));
    // running belongs to the host class, not to the Tweens interface, hence the cast.
    EXPECT_EQ(static_cast<host::TweenSystem&>(tw()).running(), 0u);
}

TEST_F(Tweening, ZeroDurationCompletesAtTheNextUpdate) {
    tw().rotateTo(*n, {0, 45, 0}, 0);
    EXPECT_NEAR(n->eulerAngles().y, 0.0f, 1e-4f) << "not at once";
    t.step(1);
    EXPECT_NEAR(n->eulerAngles().y, 45.0f, 1e-3f);
}

TEST_F(Tweening, RotationTakesTheShortestWay) {
    n->setEulerAngles({0, 350, 0});
    // From 350 to 10 is 20 degrees upwards through 0, so half the time gives 0; plain
    // interpolation of the numbers would give 180.
    tw().rotateTo(*n, {0, 10, 0}, 0.2f);
    t.step(1);
    EXPECT_NEAR(n->eulerAngles().y, 0.0f, 1e-3f) << "halfway through 0, not 180";
    t.step(1);
    EXPECT_NEAR(n->eulerAngles().y, 10.0f, 1e-3f);
}

TEST_F(Tweening, OverlappingTweensEachDriveTheNodeUntilTheyEnd) {
    tw().moveTo(*n, {10, 0, 0}, 1.0f);
    t.step(2);
    tw().moveTo(*n, {0, 0, 0}, 0.2f);  // starts from x = 2; the longer one writes first each frame
    t.step(1);
    EXPECT_NEAR(n->position().x, 1.0f, 1e-5f) << "the last to write in a frame wins";
    t.step(1);
    EXPECT_NEAR(n->position().x, 0.0f, 1e-5f);
    t.step(1);
    // Five steps have passed since the first tween began, so it writes 5 as if it had never been
    // overridden.
    EXPECT_NEAR(n->position().x, 5.0f, 1e-5f) << "the first keeps going once the second has ended";
}

TEST_F(Tweening, LookAtYTurnsAboutTheVerticalOnlyAndMoveIsInWorldSpace) {
    n->setEulerAngles({20, 0, 0});
    // The offset of 5 in both x and z gives a yaw of 45 degrees. The height of 100 must not change
    // the pitch of 20.
    tw().lookAtY(*n, {5, 100, 5}, 0);
    t.step(1);
    Vec3 e = n->eulerAngles();
    EXPECT_NEAR(e.y, 45.0f, 1e-3f);
    EXPECT_NEAR(e.x, 20.0f, 1e-3f);
    Node& child = t.find("Parent/Child")->node();
    // Read as a local position, this target would put the child elsewhere, because Parent stands
    // at x = 10 and is turned by 90 degrees.
    tw().moveTo(child, {10, 0, 3}, 0);
    t.step(1);
    EXPECT_NEAR(glm::distance(child.position(), Vec3(10, 0, 3)), 0.0f, 1e-5f);
}

TEST_F(Tweening, PausedTimeHoldsAndADestroyedNodeDropsItsTween) {
    tw().moveTo(*n, {1, 0, 0}, 0.5f);
    t.world().setTimeScale(0);
    // Ten steps are a full second, twice the duration, yet nothing may move at time scale 0.
    t.step(10);
    EXPECT_EQ(n->position(), Vec3(0, 0, 0));
    t.world().setTimeScale(1);
    // The tween is still unfinished here. From now on n must not be used, so only the number of
    // running tweens is checked.
    t.world().destroy(*t.find("Box"));
    t.step(1);
    t.step(10);
    EXPECT_EQ(static_cast<host::TweenSystem&>(tw()).running(), 0u);
}

}  // namespace
}  // namespace sendero::testing
