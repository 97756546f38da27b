// Floating bodies on a real Bullet body: the phase clock counted in physics steps, the
// hold step after a wrap, the drift and the torque kicks.
#include "support/test_world.h"

#include "common/components.h"
#include "environment/floating.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sendero::testing {
namespace {

using environment::FloatingBody;

/// A weightless sphere (inertia the same about every axis), one physics step a frame.
struct Pond {
    TestWorld t;
    // The crates stand 3 units apart, so spheres of radius 0.5 do not touch. `fields` is spliced
    // in as raw JSON after the type, with a comma only when it is not empty. A scene that fails to
    // open is reported here, but the constructor still returns.
    Pond(const std::string& cls, const std::string& fields, int count = 1) {
        t.dt = 0.02;
        std::string objects;
        for (int i = 0; i < count; ++i)
            objects += std::string(i ? "," : "") + R"({"name": "Crate)" + std::to_string(i) + R"(", "position": [)" +
                       std::to_string(i * 3) + R"(, 0, 0], "components": [
                {"type": "SphereCollider", "radius": 0.5},
                {"type": "RigidBody", "useGravity": false, "angularDrag": 0},
                {"type": ")" +
                       cls + "\"" + (fields.empty() ? "" : ", " + fields) + "}]}";
        EXPECT_TRUE(t.openScene(R"({"objects": [)" + objects + "]}")) << joined(t.problems);
    }
    // The lookup is dereferenced at once, so the index must be below the `count` given to the
    // constructor.
    FloatingBody& floater(int i = 0) { return *t.get<FloatingBody>("Crate" + std::to_string(i)); }
    RigidBody& body(int i = 0) { return *t.get<RigidBody>("Crate" + std::to_string(i)); }
    Vec3 position(int i = 0) { return t.find("Crate" + std::to_string(i))->node().position(); }
};

class Floating : public ::testing::TestWithParam<std::string> {};

// The clock gains 0.02 a step: 157 steps make 3.14, just under pi, and 158 make 3.16, just over
// it. That is where the wrap comes from.
TEST_P(Floating, ThePhaseWrapsOnThe158thStepAndHoldsOneMore) {
    Pond p(GetParam(), R"("horizontalSpeed": 0, "spinSpeed": 0)");
    struct Seen {
        float sine;
        int sw;
        float vy;
    };
    std::vector<Seen> steps;
    for (int i = 0; i < 170; ++i) {
        // Single steps are needed, because `sw` is 1 for one step and a coarser sampling could
        // miss it.
        p.t.step(1);
        steps.push_back({p.floater().sine, p.floater().sw, p.body().getVelocity().y});
    }
    // Step k (1-based) is steps[k - 1].
    EXPECT_GT(steps[156].sine, 3.1f);
    EXPECT_EQ(steps[156].sw, 0);
    EXPECT_EQ(steps[157].sine, 0.0f) << "the 158th step reaches pi and wraps";
    EXPECT_EQ(steps[157].sw, 1);
    EXPECT_EQ(steps[158].sine, 0.0f) << "the step after holds";
    EXPECT_EQ(steps[158].sw, 0);
    EXPECT_FLOAT_EQ(steps[159].sine, 0.02f) << "and the clock climbs again";
    EXPECT_EQ(steps[157].vy, 0.0f);
    EXPECT_EQ(steps[158].vy, 0.0f);
    // After the first step the clock stands at 0.02 and the velocity is the sine of twice that, so
    // a full up and down takes pi seconds.
    EXPECT_FLOAT_EQ(steps[0].vy, std::sin(2 * 0.02f));
    EXPECT_FLOAT_EQ(steps[159].vy, std::sin(2 * 0.02f));
}

TEST_P(Floating, RisesByTheDistanceOverHalfACycleAndSinksBack) {
    Pond p(GetParam(), R"("horizontalSpeed": 0, "spinSpeed": 0, "verticalDistance": 0.5)");
    const float y0 = p.position().y;
    // The velocity 0.5 * sin(2t), summed from 0 to pi / 2, gives 0.5. 79 steps are 1.58 s, close
    // to that point.
    p.t.step(79);  // about pi / 2 s
    EXPECT_NEAR(p.position().y - y0, 0.5f, 0.01f);
    // 159 steps in all: the sinking half, the wrap and the hold, and the last two have no
    // velocity.
    p.t.step(80);
    EXPECT_NEAR(p.position().y, y0, 0.01f);
    EXPECT_NEAR(p.position().x, 0.0f, 1e-5f) << "no drift";
    EXPECT_EQ(p.body().getAngularVelocity(), Vec3(0, 0, 0)) << "no spin";
}

TEST_P(Floating, WithoutBobbingOnlyDriftsAlongXAtItsDrawnSpeed) {
    Pond p(GetParam(), R"("verticalDistance": 0, "horizontalSpeed": 2)");
    p.t.step(1);
    // The drift is read after one step, once it has been drawn. A speed of 2 must give a value
    // within 1 either side of zero.
    const float x = p.floater().xMovement;
    EXPECT_GE(x, -1.0f);
    EXPECT_LE(x, 1.0f);
    EXPECT_NE(x, 0.0f);
    // Measured from after the first step, so exactly 100 steps of drift are counted.
    const Vec3 start = p.position();
    p.t.step(100);  // two seconds
    EXPECT_NEAR(p.position().x - start.x, 2 * x, 1e-3f);
    EXPECT_NEAR(p.position().y, start.y, 1e-5f);
    EXPECT_NEAR(p.position().z, start.z, 1e-5f);
}

TEST_P(Floating, KicksTheSameTorqueAtStartAndEveryTenSeconds) {
    Pond p(GetParam(), R"("verticalDistance": 0, "horizontalSpeed": 0)");
    const FloatingBody& f = p.floater();
    p.t.step(1);
    for (float tq : {f.xtorque, f.ytorque, f.ztorque}) {
        EXPECT_GE(tq, -5.0f);
        EXPECT_LE(tq, 5.0f);
    }
    // A sphere of 1 kg and 0.5 m: inertia 0.1, so one 0.02 s step of torque adds 0.2 x torque.
    const Vec3 kick = 0.2f * Vec3(f.xtorque, f.ytorque, f.ztorque);
    // Lengths are compared, so the direction of the spin plays no part.
    const float once = glm::length(p.body().getAngularVelocity());
    EXPECT_NEAR(once, glm::length(kick), 1e-3f);
    std::vector<int> kicks;
    float last = once;
    for (int step = 2; step <= 1020; ++step) {
        p.t.step(1);
        const float w = glm::length(p.body().getAngularVelocity());
        // With no angular drag the spin holds between kicks, so a change above the tolerance marks
        // one.
        if (std::fabs(w - last) > 1e-3f) kicks.push_back(step);
        last = w;
    }
    // The loop ends at step 1020, before a third kick due near 1501. The assert also guards the
    // two indexed reads below.
    ASSERT_EQ(kicks.size(), 2u) << "one kick every 10 s of physics time";
    // 10 s is 500 steps, counted from the kick in step 1. The second tolerance is wider because
    // rounding can add up over two intervals.
    EXPECT_NEAR(kicks[0], 501, 1);
    EXPECT_NEAR(kicks[1], 1001, 2);
    // Spinning about the kick's own axis, the same body-axis torque adds the same again.
    EXPECT_NEAR(last, 3 * once, 1e-2f);
}

TEST_P(Floating, EachBodyDrawsItsOwnDriftAndSpin) {
    // No fields are given, so the component's own default speeds set the range of the draws.
    Pond p(GetParam(), "", 2);
    p.t.step(1);
    EXPECT_NE(p.floater(0).xMovement, p.floater(1).xMovement);
    EXPECT_NE(p.floater(0).xtorque, p.floater(1).xtorque);
}

INSTANTIATE_TEST_SUITE_P(BothNames, Floating, ::testing::Values("FloatingPhysicsCSharp", "floating_object_js"));

TEST(Floating, GravityAndContactsLastOneStep) {
    Pond p("floating_object_js", R"("horizontalSpeed": 0, "spinSpeed": 0, "verticalDistance": 0)");
    p.body().useGravity = true;
    // One second of gravity left to add up would give -9.81. The value expected is that of a
    // single step, about -0.196.
    p.t.step(50);
    EXPECT_FLOAT_EQ(p.body().getVelocity().y, -9.81f * 0.02f) << "the velocity is rewritten before every step";
}

TEST(Floating, WithoutABodyFailsOnceWithAClearLine) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "Crate", "components": [{"type": "FloatingPhysicsCSharp"}]}]})"));
    // Five steps with one error line show that the failure is not repeated on each step.
    t.step(5);
    EXPECT_EQ(errorLines(t).size(), 1u) << joined(t.logLines);
}

}  // namespace
}  // namespace sendero::testing
