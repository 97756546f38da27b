// DestroyTimer: a lifetime counted down in scaled game time.
#include "support/test_world.h"

#include "combat/cleanup.h"

#include <gtest/gtest.h>

namespace sendero::testing {
namespace {

// Zero-based index of the frame in which a timer starting at start reaches zero. It repeats the
// subtraction in float instead of dividing, so that rounding cannot shift the answer by a frame.
// With start 0.5 and dt 0.25 the timer goes 0.25, 0 and the result is 1; a start of zero or less
// gives 0.
int countdownFrame(float start, double dt) {
    float t = start;
    for (int f = 0;; ++f) {
        t -= float(dt);
        if (t <= 0) return f;
    }
}

struct LifeCase {
    const char* name;
    // JSON text pasted right after the type, so it starts with a comma or is empty. start must
    // repeat the timer it sets, or the component's default of 10 when it is empty.
    const char* fields;
    float start;
};

class DestroyTimerTest : public ::testing::TestWithParam<LifeCase> {};

TEST_P(DestroyTimerTest, DestroysItsObjectAtTheEndOfTheFrameItRunsOut) {
    const LifeCase& c = GetParam();
    TestWorld t;
    ASSERT_TRUE(t.openScene(std::string(R"({"objects": [{"name": "Debris", "children": [{"name": "Part"}],
        "components": [{"type": "DestroyTimer")") + c.fields + "}]}]}"));
    ObjectRef debris(t.find("Debris"));
    NodeRef part(&t.find("Debris/Part")->node());
    int due = countdownFrame(c.start, t.dt);
    // Runs frames 0 to due - 1, which is none at all for a zero or negative timer; the next step
    // is the frame that destroys.
    t.step(due);
    EXPECT_TRUE(debris);
    t.step(1);
    EXPECT_FALSE(debris);
    EXPECT_FALSE(part) << "children go with it";
    EXPECT_EQ(t.find("Debris"), nullptr);
    EXPECT_TRUE(t.logLines.empty());
}

INSTANTIATE_TEST_SUITE_P(Lifetimes, DestroyTimerTest,
                         ::testing::Values(LifeCase{"Default", "", 10.0f}, LifeCase{"Zero", R"(, "timer": 0)", 0.0f},
                                           LifeCase{"Negative", R"(, "timer": -1)", -1.0f},
                                           LifeCase{"Short", R"(, "timer": 0.25)", 0.25f}),
                         ByName());

TEST(DestroyTimer, HoldsWhileTimeIsPausedAndStartsOnActivation) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "Later", "active": false,
        "components": [{"type": "DestroyTimer", "timer": 0.5}]}]})"));
    t.step(100);
    ASSERT_NE(t.find("Later"), nullptr) << "no hooks while switched off";
    t.find("Later")->setActive(true);
    t.world().setTimeScale(0);
    t.step(100);
    ASSERT_NE(t.find("Later"), nullptr);
    // Still the full 0.5: neither the 100 frames while inactive nor the 100 paused ones were
    // counted.
    EXPECT_FLOAT_EQ(t.get<combat::DestroyTimer>("Later")->timer, 0.5f);
    t.world().setTimeScale(1);
    // countdownFrame returns an index, so one more gives the number of frames to run.
    t.step(countdownFrame(0.5f, t.dt) + 1);
    EXPECT_EQ(t.find("Later"), nullptr);
}

}  // namespace
}  // namespace sendero::testing
