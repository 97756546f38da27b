// The arc teleport: the ballistic arc and its line, the straight ray, acceptance by
// tag and by the navigation mesh, the release, the glide and the settling nudge.
#include "locomotion/rig.h"

#include "locomotion/teleport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace sendero::testing {
namespace {

using locomotion::VROculusTeleport;
using Type = VROculusTeleport::TeleportType;

// One frame at 72 Hz. The frame counts in the tests follow from it: a 0.5 s glide takes 36 frames,
// and a 0.05 s one covers 20/72, about 28 %, in its first moving frame.
constexpr float kDt = 1.0f / 72.0f;

// A settled world with the teleport hooked up to a line and a marker. The constructor takes tp
// from the scene and then lets the rig settle, so a test's first step already finds the hands in
// place. A test that needs the time before that has to build a Rig itself.
struct TeleportRig {
    Rig r;
    VROculusTeleport* tp = nullptr;

    /// teleport: extra VROculusTeleport fields; objects and floor as RigOptions has them.
    explicit TeleportRig(const std::string& teleport = "", RigOptions o = {}) : r(withTeleport(teleport, o)) {
        tp = r.t.get<VROculusTeleport>("Player");
        r.settle();
    }
    // Static because it runs in the constructor's initialiser list, before r exists, and because
    // one test calls it without a TeleportRig. It edits its own copy of the options.
    static RigOptions withTeleport(const std::string& teleport, RigOptions o) {
        const std::string c = R"({"type": "VROculusTeleport", )" +
                              membersWith(R"("teleportLine": {"object": "Line", "component": "LineArcSystem"},
                                             "teleportPoint": {"object": "Marker"})",
                                          teleport) +
                              "}";
        // A caller's components stay first and the teleport is appended. The comma is added only
        // when there is something to separate, as an empty list entry would break the JSON.
        o.components = o.components.empty() ? c : o.components + ", " + c;
        // The marker starts inactive, so finding it active later proves that an aim accepted a
        // hit.
        std::string objs = R"({"name": "Line", "components": [{"type": "LineArcSystem"}]}, {"name": "Marker", "active": false})";
        o.objects = o.objects.empty() ? objs : objs + ", " + o.objects;
        return o;
    }
    LineRenderer& line() { return *r.t.get<LineRenderer>("Line"); }
    GameObject& marker() { return *r.t.find("Marker"); }
    /// The right hand at the rig's origin, pitched (negative is up).
    void aim(float pitch, float yaw = 0) { r.pose(TrackedDevice::Right, {0, 0, 0}, {pitch, yaw, 0}); }
    // Sets the button state only; the teleport sees it at the next step. Calling this with true
    // and then false before a step puts press and release into the same frame.
    void press(bool down, Controller c = Controller::RTouch) { r.button(c, Button::One, down); }
};

TEST(VROculusTeleport, ArcFromOneMetrePointingUp45MeetsTheGroundOnItsFortyFirstStep) {
    TeleportRig s;
    s.aim(-45);
    s.press(true);
    s.r.t.step(1);
    const std::vector<Vec3>& pts = s.line().positions;
    // With v0 = 0.2828 the height at step 40 is 1 + 11.314 - 0.015696 x 780 = 0.071, still above
    // the ground, and at step 41 it would be -0.274. The last point is therefore the hit, cut
    // short at z of about 11.37 between 11.31 and 11.60.
    ASSERT_EQ(pts.size(), 42u) << "the start, 40 free steps and the hit";
    EXPECT_TRUE(s.line().enabled());
    EXPECT_EQ(pts[0], Vec3(0, 1, 0));
    EXPECT_NEAR(pts.back().y, 0, 1e-3f);
    EXPECT_NEAR(pts.back().z, 11.37f, 0.05f) << "about 11.4 m away";
    EXPECT_NEAR(pts.back().x, 0, 1e-4f);
    // Each free point follows the flight: v = forward x 10/25, gaining gravity / 625 per step.
    const float v0 = 0.4f * std::sqrt(0.5f);
    // Stops at 40 because the 42nd point is the hit on the ground and does not lie on the
    // formula's next step.
    for (int i = 1; i <= 40; ++i) {
        // Gravity is added after each move, so step i has gained it i(i - 1)/2 times: none in the
        // first step, once in the second.
        const float y = 1 + v0 * float(i) - 9.81f / 625.0f * float(i * (i - 1)) / 2.0f;
        ASSERT_NEAR(pts[size_t(i)].y, y, 1e-3f) << "point " << i;
        ASSERT_NEAR(pts[size_t(i)].z, v0 * float(i), 1e-3f) << "point " << i;
    }
    EXPECT_EQ(s.line().color, (Rgba{0, 1, 0, 1}));
    ASSERT_TRUE(s.marker().activeSelf());
    const Node& m = s.marker().node();
    EXPECT_NEAR(glm::distance(m.position(), pts.back()), 0, 1e-4f);
    EXPECT_NEAR(m.forward().y, 1, 1e-4f) << "facing along the ground's normal";
    s.r.t.step(10);
    EXPECT_NEAR(m.forward().y, 1, 1e-3f) << "the turn towards the hand is about the vertical only";

    // Release: faded, placed GetHeight() above the marker at once, nudged a frame later.
    const Vec3 mark = m.position();
    s.press(false);
    s.r.t.step(1);
    EXPECT_FALSE(s.line().enabled());
    EXPECT_FALSE(s.marker().activeSelf());
    EXPECT_FALSE(s.tp->inTeleport);
    const Vec3 landed = s.r.rig().position();
    EXPECT_NEAR(glm::distance(landed, mark + Vec3(0, 1.8f, 0)), 0, 1e-4f);
    EXPECT_TRUE(s.r.core->myFade->isFading);
    s.r.t.step(1);
    EXPECT_NEAR(glm::distance(s.r.rig().position(), landed + Vec3(0.01f, 0.01f, 0.01f)), 0, 1e-4f)
        << "BumpMe: 1 cm on each axis, with collision";
}

TEST(VROculusTeleport, ArcIntoEmptySpaceStopsAtAThousandAndOnePointsRedAndReleaseDoesNothing) {
    RigOptions o;
    o.floor = false;
    TeleportRig s("", o);
    s.aim(-80);
    s.press(true);
    s.r.t.step(1);
    EXPECT_EQ(s.line().positions.size(), VROculusTeleport::kMaxArcPoints);
    EXPECT_EQ(s.line().color, (Rgba{1, 0, 0, 1}));
    EXPECT_FALSE(s.marker().activeSelf());
    const Vec3 before = s.r.rig().position();
    s.press(false);
    // Two steps, because a landing would show in the first and the nudge only in the second; the
    // exact comparison below rules out both.
    s.r.t.step(2);
    EXPECT_EQ(s.r.rig().position(), before);
}

struct TagCase {
    const char* name;
    Type mode;
    const char* tag;       // of the floor
    const char* theTag;    // of the teleport
    bool accepted;
};

class ArcAcceptance : public ::testing::TestWithParam<TagCase> {};

// Runs the accepted rows as well: the line is green in each row, and only the marker and the
// landing depend on the tag.
TEST_P(ArcAcceptance, ARejectedHitShowsAGreenLineWithoutAMarkerAndDoesNotTeleport) {
    const TagCase& c = GetParam();
    RigOptions o;
    o.floor = false;
    // Replaces the rig's own floor, so the tagged box is all the arc can meet. Centred at -0.5 and
    // 1 m high, its top lies at y = 0, and the arc comes down where it does on the usual floor.
    o.objects = std::string(R"({"name": "Ground", "tag": ")") + c.tag +
                R"(", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]})";
    TeleportRig s(std::string(R"("TeleportMode": )") + std::to_string(int(c.mode)) + R"(, "theTag": ")" + c.theTag + "\"", o);
    s.aim(-45);
    s.press(true);
    s.r.t.step(1);
    EXPECT_EQ(s.line().color, (Rgba{0, 1, 0, 1})) << "the colour says only that the arc met something";
    EXPECT_EQ(s.marker().activeSelf(), c.accepted);
    const Vec3 before = s.r.rig().position();
    s.press(false);
    s.r.t.step(1);
    // One step is enough, since a faded teleport places the rig in the release frame.
    EXPECT_EQ(s.r.rig().position() != before, c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArcAcceptance,
    ::testing::Values(TagCase{"AnyColliderUntagged", Type::AnyCollider, "Untagged", "", true},
                      TagCase{"TagUntaggedFloor", Type::Tag, "Untagged", "Floor", false},
                      TagCase{"TagMatches", Type::Tag, "Floor", "Floor", true},
                      TagCase{"TagIsCaseSensitive", Type::Tag, "floor", "Floor", false},
                      TagCase{"TaggedPointMatches", Type::TaggedPoint, "Floor", "Floor", true},
                      TagCase{"UnsetTagAcceptsNothing", Type::TaggedPoint, "Untagged", "", false}),
    ByName());

// ---------------------------------------------------------------------------
// The straight ray.

TEST(VROculusTeleport, StraightRayIgnoresHitsWithinTheMinimumDistanceOfTheRig) {
    RigOptions o;
    // The box is 1 m deep around z = 3.5, so its near face is at z = 3, and it spans y from -1 to
    // 3. The level ray at a height of 1 m meets it and never the floor. The tests below accept a
    // hit 10 m away, so the distance is what rejects this one.
    o.objects = R"({"name": "Wall", "position": [0, 1, 3.5], "components": [{"type": "BoxCollider", "size": [10, 4, 1]}]})";
    TeleportRig s(R"("useArcTeleporter": false)", o);
    s.aim(0);
    s.press(true);
    s.r.t.step(1);
    EXPECT_FALSE(s.line().enabled()) << "the wall 3 m from the rig is hit but too near";
    EXPECT_FALSE(s.marker().activeSelf());
}

struct RayCase {
    const char* name;
    Type mode;
    bool glides;  // over 0.05 s, else a 0 s tween
};

class StraightRay : public ::testing::TestWithParam<RayCase> {};

TEST_P(StraightRay, TheMarkerGoesToTwentyCentimetresShortOfTheHit) {
    const RayCase& c = GetParam();
    // The tag is given for the two tag modes, which accept the floor only when it matches;
    // AnyCollider does not need it.
    TeleportRig s(std::string(R"("useArcTeleporter": false, "theTag": "Untagged", "TeleportMode": )") +
                  std::to_string(int(c.mode)));
    // Far behind the rig, so the glide is almost 40 m long and its start, its first step and its
    // end cannot be confused within the tolerances.
    const Vec3 from{0, 0, -30};
    s.marker().node().setPosition(from);
    // Pitched down so the ray meets the floor 10 m from the hand.
    s.aim(std::asin(0.1f) * 180.0f / 3.14159265f);
    s.press(true);
    const Vec3 dir = glm::normalize(Vec3(0, -0.1f, std::sqrt(0.99f)));
    // 9.8 m along the ray, which is (0, 0.02, 9.75): the marker stops short along the ray, and so
    // slightly above the floor.
    const Vec3 target = Vec3(0, 1, 0) + dir * (10.0f - 0.2f);
    s.r.t.step(1);
    ASSERT_TRUE(s.marker().activeSelf());
    ASSERT_TRUE(s.line().enabled());
    // The line ends where the marker stood before this frame's tween step.
    ASSERT_FALSE(s.line().positions.empty());
    EXPECT_NEAR(glm::distance(s.line().positions.back(), from), 0, 1e-3f);
    EXPECT_EQ(s.line().color, (Rgba{0, 1, 0, 0})) << "CreateLine's alpha is the line's Alpha (0 here)";
    if (!c.glides) {
        EXPECT_NEAR(glm::distance(s.marker().node().position(), target), 0, 1e-4f) << "there at once";
        return;
    }
    EXPECT_EQ(s.marker().node().position(), from) << "a glide begun this frame moves from the next";
    s.r.t.step(1);
    // The first moving frame covers 20/72 of the way, about 11 m of the 39.75 m.
    EXPECT_NEAR(glm::distance(s.marker().node().position(), from + (target - from) * (kDt / 0.05f)), 0, 1e-3f);
    // Each aiming frame restarts the glide from where the marker is: it closes in with a lag.
    float last = glm::distance(s.marker().node().position(), target);
    for (int f = 0; f < 60; ++f) {
        s.r.t.step(1);
        const float d = glm::distance(s.marker().node().position(), target);
        // Equal distances pass, so a marker that has arrived may rest; the small allowance is for
        // rounding.
        ASSERT_LE(d, last + 1e-5f) << "frame " << f;
        last = d;
    }
    EXPECT_LT(last, 0.01f);
    // Let go: the last glide ends on the target.
    s.press(false);
    // Five frames are 0.069 s, longer than the 0.05 s glide, so the marker has stopped. The rig
    // has by then had its nudge of 1 cm on each axis, 0.017 m in length, which is why the
    // tolerance below is 0.02.
    s.r.t.step(5);
    EXPECT_NEAR(glm::distance(s.r.rig().position(), s.marker().node().position() + Vec3(0, 1.8f, 0.0f)), 0.0f,
                0.02f);
}

INSTANTIATE_TEST_SUITE_P(Modes, StraightRay,
                         ::testing::Values(RayCase{"AnyColliderGlides", Type::AnyCollider, true},
                                           RayCase{"TaggedPointJumps", Type::TaggedPoint, false},
                                           RayCase{"TagGlides", Type::Tag, true}),
                         ByName());

// Unlike the arc, which stays green on a rejected hit, the straight ray turns red. The line runs
// to the hit itself at y = 0, without the 20 cm the marker keeps.
TEST(VROculusTeleport, StraightRayRejectedHitDrawsARedLineToTheHit) {
    TeleportRig s(R"("useArcTeleporter": false, "TeleportMode": "Tag", "theTag": "Stone")");
    const float pitch = std::asin(0.1f) * 180.0f / 3.14159265f;
    s.aim(pitch);
    s.press(true);
    s.r.t.step(1);
    EXPECT_TRUE(s.line().enabled());
    EXPECT_FALSE(s.marker().activeSelf());
    EXPECT_EQ(s.line().color, (Rgba{1, 0, 0, 0}));
    ASSERT_FALSE(s.line().positions.empty());
    EXPECT_NEAR(s.line().positions.back().y, 0, 1e-3f);
    EXPECT_NEAR(s.line().positions.back().z, 10 * std::sqrt(0.99f), 1e-2f);
}

// The marker's glide moves only from the frame after it begins, so the release still reads the old
// place (2, 0, 2). Had it used this frame's hit, the rig would stand near z = 9.75. The arc
// differs: it sets the marker at once.
TEST(VROculusTeleport, StraightRayPressAndReleaseInOneFrameGoesWhereTheMarkerStoodBefore) {
    TeleportRig s(R"("useArcTeleporter": false, "fadeTeleport": false)");
    s.marker().node().setPosition({2, 0, 2});
    s.aim(std::asin(0.1f) * 180.0f / 3.14159265f);
    s.press(true);
    s.press(false);
    s.r.t.step(1);
    EXPECT_NEAR(glm::distance(s.r.rig().position(), Vec3(2, 1.8f, 2)), 0, 1e-4f);
}

// ---------------------------------------------------------------------------
// The navigation mesh.

struct NavCase {
    const char* name;
    float meshEnd;  // the walkable floor's far edge (z); the arc meets the ground at z = 11.37
    bool accepted;
};

class NavMeshTeleport : public ::testing::TestWithParam<NavCase> {};

TEST_P(NavMeshTeleport, AcceptsHitsWithinAboutAMetreOfTheWalkableMesh) {
    const NavCase& c = GetParam();
    RigOptions o;
    o.floor = false;
    // The walkable part ends at meshEnd; beyond it a floor the mesh does not know.
    const float len = c.meshEnd + 10;
    o.objects = R"({"name": "Walk", "position": [0, -0.5, )" + std::to_string(c.meshEnd - len / 2) +
                R"(], "components": [{"type": "BoxCollider", "size": [20, 1, )" + std::to_string(len) +
                R"(]}, {"type": "NavMeshSource"}]},
                {"name": "Beyond", "position": [0, -0.5, )" + std::to_string(c.meshEnd + 25) +
                R"(], "components": [{"type": "BoxCollider", "size": [20, 1, 50]}]})";
    TeleportRig s(R"("TeleportMode": "NavMesh")", o);
    s.aim(-45);
    s.press(true);
    s.r.t.step(1);
    EXPECT_EQ(s.marker().activeSelf(), c.accepted);
    const Vec3 mark = s.marker().node().position();
    s.press(false);
    s.r.t.step(1);
    if (c.accepted) {
        EXPECT_NEAR(glm::distance(s.r.rig().position(), mark + Vec3(0, 1.8f, 0)), 0, 1e-4f)
            << "the rig goes to the marker, not to the mesh point";
    }
}

// The mesh's edge lies the agent radius (0.5 m) inside its floor.
INSTANTIATE_TEST_SUITE_P(Cases, NavMeshTeleport,
                         ::testing::Values(NavCase{"OnTheMesh", 20, true}, NavCase{"HalfAMetreOff", 11.4f, true},
                                           NavCase{"TwoMetresOff", 9.9f, false}),
                         ByName());

// ---------------------------------------------------------------------------
// Release, glide, hands, switching off, start checks.

TEST(VROculusTeleport, WithoutFadeTheRigGlidesAndIsNudgedAFrameAfterTheGlide) {
    TeleportRig s(R"("fadeTeleport": false, "teleportTime": 0.5)");
    s.aim(-45);
    s.press(true);
    s.r.t.step(1);
    // Taken while aiming, since the glide must end where the marker was at the release.
    const Vec3 target = s.marker().node().position() + Vec3(0, 1.8f, 0);
    const Vec3 start = s.r.rig().position();
    s.press(false);
    s.r.t.step(1);
    EXPECT_EQ(s.r.rig().position(), start) << "the glide begins with the release frame's time";
    for (int k = 1; k <= 36; ++k) {
        s.r.t.step(1);
        ASSERT_NEAR(glm::distance(s.r.rig().position(), start + (target - start) * (float(k) / 36.0f)), 0, 1e-3f)
            << "linear, frame " << k;
    }
    EXPECT_NEAR(glm::distance(s.r.rig().position(), target), 0, 1e-5f) << "0.5 s after the release";
    s.r.t.step(1);
    EXPECT_NEAR(glm::distance(s.r.rig().position(), target + Vec3(0.01f, 0.01f, 0.01f)), 0, 1e-4f)
        << "one frame later the capsule is nudged";
}

TEST(VROculusTeleport, PressOnOneHandReleaseOnTheOtherTeleportsOnTheRelease) {
    TeleportRig s;
    s.aim(-45);
    s.press(true, Controller::RTouch);
    s.r.t.step(1);
    EXPECT_EQ(s.tp->storedTransformTeleport.get(), &s.r.right());
    // The left hand presses and releases; the aim restarts from it and ends on its release.
    s.r.pose(TrackedDevice::Left, {0, 0, 0}, {-45, 90, 0});
    s.press(true, Controller::LTouch);
    s.r.t.step(1);
    EXPECT_EQ(s.tp->storedTransformTeleport.get(), &s.r.left());
    EXPECT_NEAR(s.marker().node().position().x, 11.37f, 0.05f);
    s.press(false, Controller::LTouch);
    s.r.t.step(1);
    EXPECT_FALSE(s.tp->inTeleport) << "a release on either hand ends the aim";
    EXPECT_NEAR(s.r.rig().position().x, 11.37f, 0.05f);
}

TEST(VROculusTeleport, ArcPressAndReleaseInOneFrameLandsOnThisFramesHit) {
    TeleportRig s;
    s.aim(-45);
    s.press(true);
    s.press(false);
    s.r.t.step(1);
    EXPECT_NEAR(s.r.rig().position().z, 11.37f, 0.05f);
    // The height is exactly the 1.8 m offset; the 1 cm nudge comes a frame later and would fail
    // this tolerance.
    EXPECT_NEAR(s.r.rig().position().y, 1.8f, 1e-3f);
}

TEST(VROculusTeleport, SwitchedOffDuringAnAimLeavesLineAndMarkerAsTheyWere) {
    TeleportRig s;
    s.aim(-45);
    s.press(true);
    s.r.t.step(1);
    // Stops the handling of the aim entirely, the release included, so inTeleport stays set. An
    // arc at -10 would have only 19 points, so the 42 below show that the line was not redrawn.
    s.tp->canTeleport = false;
    s.aim(-10);
    s.press(false);
    s.r.t.step(3);
    EXPECT_TRUE(s.line().enabled());
    EXPECT_TRUE(s.marker().activeSelf());
    EXPECT_EQ(s.line().positions.size(), 42u);
    EXPECT_TRUE(s.tp->inTeleport);
}

TEST(VROculusTeleport, StartChecksItsHookUpsOnlyWhenOn) {
    struct Case {
        const char* fields;
        const char* line;  // "" when nothing is logged
    };
    // With both hook-ups null only the line's message appears: the line is checked first, and the
    // first failure ends the check.
    for (const Case& c : {Case{R"("teleportLine": null)", "teleportBlinkLine was not assigned disabling"},
                          Case{R"("teleportPoint": null)", "teleportPoint was not assigned disabling"},
                          Case{R"("teleportLine": null, "teleportPoint": null)", "teleportBlinkLine was not assigned disabling"},
                          Case{R"("teleportLine": null, "canTeleport": false)", ""}}) {
        TeleportRig s(c.fields);
        std::vector<std::string> lines = s.r.t.infoLines();
        if (*c.line) {
            EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.fields;
            EXPECT_FALSE(s.tp->enabled()) << c.fields;
        } else {
            EXPECT_TRUE(lines.empty()) << c.fields;
            EXPECT_TRUE(s.tp->enabled()) << c.fields;
        }
    }
}

TEST(VROculusTeleport, APressBeforeTheCoreHasItsHandsAimsOnceItHasThem) {
    // Built without TeleportRig, whose constructor would settle the rig and skip the very frames
    // this test is about.
    Rig r(TeleportRig::withTeleport("", {}));
    r.pose(TrackedDevice::Right, {0, 0, 0}, {-45, 0, 0});
    r.button(Controller::RTouch, Button::One, true);
    r.t.step(1);  // the core is still waiting for the camera rig
    auto* tp = r.t.get<VROculusTeleport>("Player");
    EXPECT_TRUE(tp->enabled()) << "not failed on a hand that is not there yet";
    EXPECT_TRUE(errorLines(r.t).empty());
    // The button goes up and down again to make a fresh press once the hands exist; the early
    // press has to do no harm, not to start an aim.
    r.button(Controller::RTouch, Button::One, false);
    r.t.step(2);
    r.button(Controller::RTouch, Button::One, true);
    r.t.step(1);
    EXPECT_TRUE(r.t.find("Marker")->activeSelf());
}

TEST(VROculusTeleport, AddingItAddsTheCore) {
    TestWorld t;
    // The teleport is switched off because this scene has no line or marker, and the hook-up check
    // at the start runs only when it is on.
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "P", "components": [{"type": "VROculusTeleport", "canTeleport": false}]}]})"));
    EXPECT_NE(t.get<locomotion::VRMovementOculus>("P"), nullptr);
}

}  // namespace
}  // namespace sendero::testing
