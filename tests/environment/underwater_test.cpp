// Underwater fog: the side of the water plane, measured in the plane's own space, picks
// the fog written every frame.
#include "support/test_world.h"

#include "environment/underwater.h"

#include <gtest/gtest.h>

namespace sendero::testing {
namespace {

// The same values stand as JSON literals in fogSettings, so a change here has to be made there
// too. The tests compare against these two to tell the scene's own fog from the component's.
constexpr Rgba kSceneColor{0.5f, 0.6f, 0.7f, 1};
constexpr float kSceneDensity = 0.01f;

std::string fogSettings(bool enabled) {
    return std::string(R"("settings": {"fog": {"enabled": )") + (enabled ? "true" : "false") +
           R"(, "color": [0.5, 0.6, 0.7, 1], "density": 0.01}})";
}

// One placement of plane and camera. sceneFog is what the scene file asks for and underwater is
// the expected verdict; they are separate because below the surface the fog must be on even in a
// scene that has it off.
struct Side {
    const char* name;
    const char* water;  // the water object's placement keys
    float cameraY;
    bool sceneFog;
    bool underwater;
};

class UnderwaterSide : public ::testing::TestWithParam<Side> {};

// The component is given neither fogColor nor density here, so the blue and 0.075 expected below
// are its defaults. The sideways cases show the sum: turned 90 degrees about z, a plane at x = 3
// has its up along world -x, so a camera at x = 0 lies 3 units on the upper side, although its y
// is -5.
TEST_P(UnderwaterSide, PicksTheFogByTheSideOfThePlane) {
    const Side& c = GetParam();
    TestWorld t;
    ASSERT_TRUE(t.openScene("{" + fogSettings(c.sceneFog) + R"(, "objects": [
        {"name": "Water", )" +
                            c.water + R"(},
        {"name": "Eye", "position": [0, )" +
                            std::to_string(c.cameraY) + R"(, -2],
         "components": [{"type": "Underwater", "waterPlane": {"object": "Water"}}]}]})"))
        << joined(t.problems);
    t.step(2);
    const Fog& f = t.world().settings().fog;
    if (c.underwater) {
        EXPECT_TRUE(f.enabled);
        EXPECT_EQ(f.color, (Rgba{0, 0, 1, 1}));
        EXPECT_FLOAT_EQ(f.density, 0.075f);
    } else {
        // Above water the scene's enabled flag counts as well as its colour and density, so a
        // scene with fog off must read false here, where the branch above demands true.
        EXPECT_EQ(f.enabled, c.sceneFog);
        EXPECT_EQ(f.color, kSceneColor);
        EXPECT_FLOAT_EQ(f.density, kSceneDensity);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnderwaterSide,
    ::testing::Values(
        Side{"Above", R"("position": [0, 1, 0])", 1.5f, true, false},
        Side{"AtTheLevelCountsAsAbove", R"("position": [0, 1, 0])", 1.0f, true, false},
        Side{"Below", R"("position": [0, 1, 0])", 0.5f, true, true},
        Side{"UpsideDownPlaneSwapsBelow", R"("position": [0, 1, 0], "rotation": [180, 0, 0])", 0.5f, true, false},
        Side{"UpsideDownPlaneSwapsAbove", R"("position": [0, 1, 0], "rotation": [180, 0, 0])", 1.5f, true, true},
        Side{"NegativeScaleSwaps", R"("position": [0, 1, 0], "scale": [1, -1, 1])", 1.5f, true, true},
        // Turned on its side, the plane's up is world -x: height along world y does not count.
        Side{"SidewaysPlaneWorldBelowIsAbove", R"("position": [3, 0, 0], "rotation": [0, 0, 90])", -5.0f, true, false},
        Side{"SidewaysPlaneWorldAboveIsBelow", R"("position": [-3, 0, 0], "rotation": [0, 0, 90])", 5.0f, true, true},
        Side{"NoSceneFogAbove", R"("position": [0, 1, 0])", 2.0f, false, false},
        Side{"NoSceneFogBelowSwitchesItOn", R"("position": [0, 1, 0])", 0.0f, false, true}),
    ByName{});

TEST(Underwater, WithoutAPlaneNeverTouchesTheFog) {
    TestWorld t;
    ASSERT_TRUE(t.openScene("{" + fogSettings(true) + R"(, "objects": [
        {"name": "Eye", "position": [0, -10, 0], "components": [{"type": "Underwater"}]}]})"));
    // One frame lets the component start before the density is changed. 0.5 matches neither the
    // scene's 0.01 nor the default 0.075, so a write of either in the next three frames would
    // show.
    t.step(1);
    t.world().settings().fog.density = 0.5f;  // someone else's change stays
    t.step(3);
    EXPECT_TRUE(t.world().settings().fog.enabled);
    EXPECT_FLOAT_EQ(t.world().settings().fog.density, 0.5f);
    EXPECT_EQ(t.world().settings().fog.color, kSceneColor);
}

TEST(Underwater, CrossingTheSurfaceSwitchesInTheSameFrameBothWays) {
    TestWorld t;
    // Water has no placement keys, and the moves to y = -0.01 and 0.01 below straddle its surface
    // at y = 0. The colour and density differ from the defaults, so the test also shows that the
    // component's own fields are used.
    ASSERT_TRUE(t.openScene("{" + fogSettings(false) + R"(, "objects": [
        {"name": "Water"},
        {"name": "Eye", "position": [0, 1, 0], "components": [{"type": "Underwater", "waterPlane": {"object": "Water"},
                                                             "fogColor": [0, 0.3, 0.4, 1], "density": 0.2}]}]})"));
    t.step(1);
    EXPECT_FALSE(t.world().settings().fog.enabled);
    Node& eye = t.find("Eye")->node();
    eye.setPosition({0, -0.01f, 0});
    t.step(1);
    EXPECT_TRUE(t.world().settings().fog.enabled);
    EXPECT_EQ(t.world().settings().fog.color, (Rgba{0, 0.3f, 0.4f, 1}));
    EXPECT_FLOAT_EQ(t.world().settings().fog.density, 0.2f);
    eye.setPosition({0, 0.01f, 0});
    t.step(1);
    EXPECT_FALSE(t.world().settings().fog.enabled);
    EXPECT_EQ(t.world().settings().fog.color, kSceneColor) << "the scene's own fog, as saved at start";
}

TEST(Underwater, AboveWaterUndoesLaterFogChangesAndDisablingKeepsTheLastState) {
    TestWorld t;
    ASSERT_TRUE(t.openScene("{" + fogSettings(true) + R"(, "objects": [
        {"name": "Water"},
        {"name": "Eye", "position": [0, 2, 0], "components": [{"type": "Underwater", "waterPlane": {"object": "Water"}}]}]})"));
    t.step(1);
    t.world().settings().fog.density = 0.9f;
    t.step(1);
    EXPECT_FLOAT_EQ(t.world().settings().fog.density, kSceneDensity) << "written every frame, not on a change";

    // The camera goes under first so that the last fog written is the underwater one. With the
    // component disabled it then spends two frames above, where an enabled one would have put 0.01
    // back.
    t.find("Eye")->node().setPosition({0, -2, 0});
    t.step(1);
    t.get<environment::Underwater>("Eye")->setEnabled(false);
    t.find("Eye")->node().setPosition({0, 2, 0});
    t.step(2);
    EXPECT_FLOAT_EQ(t.world().settings().fog.density, 0.075f) << "nothing is restored on disabling";
}

}  // namespace
}  // namespace sendero::testing
