// The gaze walk: speed gained per held frame, handed to the capsule's simple move.
#include "support/test_world.h"

#include "locomotion/gaze_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace sendero::testing {
namespace {

TEST(GVRPlayerMovement, GainsSpeedPerHeldFrameUpToTheCapAndStopsOnRelease) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"settings": {"gravity": [0, 0, 0]}, "objects": [{"name": "Walker",
        "rotation": [30, 0, 0], "components": [{"type": "CharacterCapsule"}, {"type": "GVRPlayerMovement"}]}]})"));
    t.step(1);
    auto* walk = t.get<locomotion::GVRPlayerMovement>("Walker");
    Vec3 start = t.find("Walker")->node().position();
    t.step(5);
    EXPECT_EQ(t.find("Walker")->node().position(), start) << "no move while the button is up";
    t.input.setPointer(0, true);
    t.step(1);
    EXPECT_FLOAT_EQ(walk->currentVelocity, 0.15f);
    t.step(32);
    EXPECT_LT(walk->currentVelocity, 5.0f);
    t.step(1);
    EXPECT_FLOAT_EQ(walk->currentVelocity, 5.0f) << "capped on the 34th held frame";
    t.step(66);
    EXPECT_FLOAT_EQ(walk->currentVelocity, 5.0f);
    // The walk hands dir x speed to the simple move, which keeps its horizontal part:
    // pitched 30 degrees down, cos 30 of the speed goes forward.
    Vec3 moved = t.find("Walker")->node().position() - start;
    float speeds = 0;
    for (int i = 1; i <= 100; ++i) speeds += std::min(0.15f * float(i), 5.0f);
    EXPECT_NEAR(moved.z, std::cos(glm::radians(30.0f)) * speeds * float(t.dt), 0.01f);
    EXPECT_NEAR(moved.x, 0.0f, 1e-3f);
    t.input.setPointer(0, false);
    t.step(1);
    EXPECT_FLOAT_EQ(walk->currentVelocity, 0.0f);
    t.input.setPointer(0, true);
    t.step(1);
    EXPECT_FLOAT_EQ(walk->currentVelocity, 0.15f) << "a new press starts from one step again";
}

}  // namespace
}  // namespace sendero::testing
