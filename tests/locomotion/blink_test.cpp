// Blink: where the aiming ray puts the rig (free, short of an obstacle, behind a very
// near one), the glide and the nudge after it, the aimed mode with its marker, and a
// blink without a movement core.
#include "locomotion/rig.h"

#include "locomotion/blink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace sendero::testing {
namespace {

using Blink = locomotion::VROculusBlink;
using C = Controller;
using B = Button;

// The rig stands at (0, 1, 0); its right hand is 0.2 m to the right and 0.5 m up,
// pointing along +z, its left hand mirrored and pointing along -x.
const Vec3 kRightAt{0.2f, 0.5f, 0};
const Vec3 kLeftAt{-0.2f, 0.5f, 0};
const Vec3 kLeftEuler{0, -90, 0};

RigOptions blinker(const std::string& blink, const std::string& objects = "", const std::string& core = "",
                   const std::string& capsule = "") {
    RigOptions o;
    o.components = R"({"type": "VROculusBlink", )" + membersWith(R"("BlinkButton": "One")", blink) + "}";
    o.objects = objects;
    o.core = core;
    if (!capsule.empty()) o.capsule = capsule;
    return o;
}

/// A box obstacle whose near face is at z = nearZ, across the hands' ray.
std::string wallAt(float nearZ) {
    return R"({"name": "Wall", "position": [0, 1.5, )" + std::to_string(nearZ + 0.5f) +
           R"(], "components": [{"type": "BoxCollider", "size": [10, 3, 1]}]})";
}

void expectAt(const Vec3& got, const Vec3& want, float tol, const std::string& what = "") {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

void poseHands(Rig& r, Vec3 rightEuler = {0, 0, 0}) {
    r.pose(TrackedDevice::Right, kRightAt, rightEuler);
    r.pose(TrackedDevice::Left, kLeftAt, kLeftEuler);
}

// ---- Instant -----------------------------------------------------------------------

struct InstantCase {
    const char* name;
    std::string blink;    // VROculusBlink fields besides the button
    std::string objects;  // obstacles
    std::string core;
    std::string capsule;
    Vec3 rightEuler;
    std::vector<Controller> presses;  // One on these, in one frame
    bool moves;
    Vec3 target;  // the rig node at the end of the glide
};

void PrintTo(const InstantCase& c, std::ostream* os) { *os << c.name; }

class InstantBlink : public ::testing::TestWithParam<InstantCase> {};

TEST_P(InstantBlink, GlidesTheRigToTheAimRaisedByTheHeightThenNudgesItUp) {
    const InstantCase& c = GetParam();
    Rig r(blinker(c.blink, c.objects, c.core, c.capsule));
    ASSERT_NE(r.t.get<Blink>("Player"), nullptr);
    poseHands(r, c.rightEuler);
    r.settle();
    const Vec3 start = r.rig().position();
    for (Controller ctl : c.presses) r.button(ctl, B::One, true);
    r.t.step(1);
    for (Controller ctl : c.presses) r.button(ctl, B::One, false);
    r.t.step(29);  // 0.4 s is 28.8 frames: frame 30 is the first on the target
    const Vec3 want = c.moves ? c.target : start;
    expectAt(r.rig().position(), want, 1e-3f, "at the end of the glide");
    r.t.step(1);
    expectAt(r.rig().position(), want + Vec3(0, c.moves ? 0.01f : 0, 0), 1e-3f, "after the nudge");
    r.t.step(30);
    expectAt(r.rig().position(), want + Vec3(0, c.moves ? 0.01f : 0, 0), 1e-3f, "one glide, one nudge");
    EXPECT_TRUE(errorLines(r.t).empty()) << joined(errorLines(r.t));
}

// The right hand is at (0.2, 1.5, 0) in the world; the capsule is 1.8 m tall, radius 0.3.
const std::vector<Controller> kRight{C::RTouch};

INSTANTIATE_TEST_SUITE_P(
    VROculusBlink, InstantBlink,
    ::testing::Values(
        InstantCase{"NothingHitGoesTheWholeDistance", "", "", "", "", {}, kRight, true, {0.2f, 3.3f, 10}},
        InstantCase{"TheRayFollowsTheHandsYaw", "", "", "", "", {0, 90, 0}, kRight, true, {10.2f, 3.3f, 0}},
        InstantCase{"PitchedUpTheRigRisesAlongTheRay", "", "", "", "", {-30, 0, 0}, kRight, true,
                    {0.2f, 8.3f, 8.660254f}},
        InstantCase{"BlinkDistanceIsTheRaysLength", R"("blinkDistance": 4)", "", "", "", {}, kRight, true,
                    {0.2f, 3.3f, 4}},
        InstantCase{"AWallStopsItTwoRadiiShort", "", wallAt(5), "", "", {}, kRight, true, {0.2f, 3.3f, 4.4f}},
        InstantCase{"AWiderCapsuleStopsFurtherBack", "", wallAt(5), "", R"("height": 1.8, "radius": 0.4)", {}, kRight,
                    true, {0.2f, 3.3f, 4.2f}},
        InstantCase{"AWallBeyondTheRangeDoesNotCount", "", wallAt(12), "", "", {}, kRight, true, {0.2f, 3.3f, 10}},
        InstantCase{"AWallNearerThanTwoRadiiMovesItBackwards", "", wallAt(0.4f), "", "", {}, kRight, true,
                    {0.2f, 3.3f, -0.2f}},
        // Pitched down 60 degrees, the floor at y = 0 is sqrt(3) m along the ray.
        InstantCase{"TheFloorIsAnObstacleToo", "", "", "", "", {60, 0, 0}, kRight, true,
                    {0.2f, 0.5196152f + 1.8f, 0.5660254f}},
        InstantCase{"AShortCapsuleRaisesItByHalfItsRadius", "", "", "", R"("height": 0.2, "radius": 0.3)", {}, kRight,
                    true, {0.2f, 1.65f, 10}},
        InstantCase{"TheLeftHandAimsForItself", "", "", "", "", {}, {C::LTouch}, true, {-10.2f, 3.3f, 0}},
        InstantCase{"BothHandsTheRightHandWins", "", "", "", "", {}, {C::LTouch, C::RTouch}, true, {0.2f, 3.3f, 10}},
        InstantCase{"ControlsOnLeftIgnoresTheRightHand", "", "", R"("ControlsOn": "Left")", "", {}, kRight, false, {}},
        InstantCase{"ControlsOnLeftBlinksWithTheLeftHand", "", "", R"("ControlsOn": "Left")", "", {}, {C::LTouch}, true,
                    {-10.2f, 3.3f, 0}},
        InstantCase{"AnotherButtonDoesNothing", R"("BlinkButton": "Two")", "", "", "", {}, kRight, false, {}},
        InstantCase{"CanBlinkFalseDoesNothing", R"("canBlink": false)", "", "", "", {}, kRight, false, {}}),
    ByName{});

// A blink that ends at a wall leaves the hand, held ahead of the rig, in the wall: a ray
// from there would miss the wall and the next blink went through it.
TEST(VROculusBlink, AHandAlreadyInAWallStillStopsAtIt) {
    Rig r(blinker("", wallAt(0.3f)));
    r.pose(TrackedDevice::Right, kRightAt + Vec3(0, 0, 0.4f), {0, 0, 0});
    r.pose(TrackedDevice::Left, kLeftAt, kLeftEuler);
    r.settle();
    r.button(C::RTouch, B::One, true);
    r.t.step(1);
    r.button(C::RTouch, B::One, false);
    r.t.step(29);
    // Measured from the rig's side of the wall: two radii short of the face, behind the hand.
    expectAt(r.rig().position(), {0.2f, 3.3f, -0.3f}, 1e-3f);
}

TEST(VROculusBlink, TheGlideIsLinearOverBlinkMoveTimeAndTheNudgeComesAFrameTimeLater) {
    Rig r(blinker(R"("blinkMoveTime": 0.4)"));
    poseHands(r);
    r.settle();
    const Vec3 start = r.rig().position();
    const Vec3 target{0.2f, 3.3f, 10};
    const float dt = r.dt();
    r.button(C::RTouch, B::One, true);  // held throughout: one press, one blink
    // Begun in frame 1 at game time t, the glide moves from frame 2 on and is on the target
    // at frame 30 (29 dt >= 0.4 s); the nudge is due at t + 0.4 s + dt, frame 31.
    for (int k = 1; k <= 34; ++k) {
        r.t.step(1);
        const float u = std::min(float(k - 1) * dt / 0.4f, 1.0f);
        Vec3 want = start + (target - start) * u;
        if (k >= 31) want.y += 0.01f;
        expectAt(r.rig().position(), want, 1e-4f, "frame " + std::to_string(k));
        if (k == 29) {
            EXPECT_GT(target.z - r.rig().position().z, 0.2f) << "not there a frame early";
        }
        EXPECT_NEAR(r.capsule().node().position().y, want.y, 1e-4f) << "the capsule goes with its node";
    }
}

TEST(VROculusBlink, TheNudgeMovesTheCapsuleWithCollision) {
    // A ceiling 5 mm over the capsule's top at the end of the glide (3.3 + 0.9).
    Rig r(blinker(
        "", R"({"name": "Ceiling", "position": [0, 4.705, 10], "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]})"));
    poseHands(r);
    r.settle();
    r.button(C::RTouch, B::One, true);
    r.t.step(1);
    r.button(C::RTouch, B::One, false);
    r.t.step(29);
    EXPECT_NEAR(r.rig().position().y, 3.3f, 1e-4f) << "the glide itself ignores collision";
    r.t.step(3);
    const float y = r.rig().position().y;
    EXPECT_GE(y, 3.3f - 1e-4f);
    EXPECT_LT(y, 3.305f) << "stopped under the ceiling, not lifted the whole centimetre";
}

TEST(VROculusBlink, BlinkButtonNoneNeverBlinksWhateverIsPressed) {
    for (const char* mode : {"Instant", "HoldRelease"}) {
        SCOPED_TRACE(mode);
        Rig r(blinker(std::string(R"("BlinkButton": "None", "blinkPoint": {"object": "Marker"}, "BlinkMode": ")") +
                          mode + "\"",
                      R"({"name": "Marker", "active": false, "position": [3, 0, 4]})", R"("MovementMode": "None")"));
        poseHands(r);
        r.settle();
        const Vec3 start = r.rig().position();
        for (int b = 1; b < kButtonCount; ++b)
            for (Controller c : {C::LTouch, C::RTouch}) r.button(c, Button(b), true);
        for (int k = 0; k < 5; ++k) {
            r.t.step(1);
            EXPECT_FALSE(r.t.find("Marker")->activeSelf());
        }
        for (int b = 1; b < kButtonCount; ++b)
            for (Controller c : {C::LTouch, C::RTouch}) r.button(c, Button(b), false);
        r.t.step(40);
        expectAt(r.rig().position(), start, 1e-6f);
        EXPECT_FALSE(r.t.find("Marker")->activeSelf());
    }
}

// ---- HoldRelease -------------------------------------------------------------------

const Vec3 kMarkerStart{3, 0, 4};
const Vec3 kRightAim{0.2f, 1.5f, 10};   // the right hand's aim, nothing in the way
const Vec3 kLeftAim{-10.2f, 1.5f, 0};   // the left hand's
const Vec3 kRightAimYawed{10.2f, 1.5f, 0};  // the right hand turned to +x

/// A rig with an aimed blink and a marker at (3, 0, 4), hidden unless `markerActive`.
struct Aimer {
    Rig r;
    Blink* blink = nullptr;

    explicit Aimer(const std::string& blinkFields = "", bool markerActive = false)
        : r(blinker(R"("BlinkMode": "HoldRelease", "blinkPoint": {"object": "Marker"})" +
                        (blinkFields.empty() ? "" : ", " + blinkFields),
                    std::string(R"({"name": "Marker", "active": )") + (markerActive ? "true" : "false") +
                        R"(, "position": [3, 0, 4]})")) {
        blink = r.t.get<Blink>("Player");
        poseHands(r);
    }
    GameObject& markerObject() { return *r.t.find("Marker"); }
    Vec3 marker() { return markerObject().node().position(); }
    bool shown() { return markerObject().activeSelf(); }
    /// Holds One on a hand until the marker has closed in on the aim.
    void aimWith(Controller c, int frames = 80) {
        r.button(c, B::One, true);
        r.t.step(frames);
    }
};

TEST(VROculusBlink, HoldReleaseShowsTheMarkerAndItFollowsTheAimWithShortTweens) {
    Aimer a;
    ASSERT_NE(a.blink, nullptr);
    a.r.settle();
    const Vec3 start = a.r.rig().position();
    const float u = a.r.dt() / 0.05f;
    a.r.button(C::RTouch, B::One, true);
    a.r.t.step(1);
    EXPECT_TRUE(a.shown());
    EXPECT_TRUE(a.blink->inBlink);
    expectAt(a.marker(), kMarkerStart, 1e-5f, "a tween moves from the frame after it began");
    a.r.t.step(1);
    expectAt(a.marker(), kMarkerStart + (kRightAim - kMarkerStart) * u, 1e-4f, "a 0.05 s tween, one frame in");
    float last = glm::distance(a.marker(), kRightAim);
    for (int k = 0; k < 80; ++k) {
        a.r.t.step(1);
        const float d = glm::distance(a.marker(), kRightAim);
        EXPECT_LE(d, last + 1e-5f) << "closing in, frame " << k;
        last = d;
        EXPECT_TRUE(a.shown());
    }
    expectAt(a.marker(), kRightAim, 1e-3f, "on the aim while it holds still");
    // Turning the hand moves the aim; the marker follows.
    a.r.pose(TrackedDevice::Right, kRightAt, {0, 90, 0});
    a.r.t.step(80);
    expectAt(a.marker(), kRightAimYawed, 1e-3f, "on the new aim");
    expectAt(a.r.rig().position(), start, 1e-6f, "aiming does not move the rig");
}

TEST(VROculusBlink, HoldReleaseReleaseHidesTheMarkerAndGlidesToWhereItStands) {
    Aimer a;
    a.r.settle();
    a.r.button(C::RTouch, B::One, true);
    a.r.t.step(3);
    // Part way to the aim: the release frame reads the marker before its tweens move it.
    const Vec3 m = a.marker();
    ASSERT_GT(glm::distance(m, kRightAim), 1.0f);
    ASSERT_GT(glm::distance(m, kMarkerStart), 1.0f);
    a.r.button(C::RTouch, B::One, false);
    a.r.t.step(1);
    EXPECT_FALSE(a.shown());
    EXPECT_FALSE(a.blink->inBlink);
    a.r.t.step(29);
    const Vec3 target = m + Vec3(0, 1.8f, 0);
    expectAt(a.r.rig().position(), target, 1e-4f, "at the marker, raised by the height");
    a.r.t.step(1);
    expectAt(a.r.rig().position(), target + Vec3(0, 0.01f, 0), 1e-4f, "then nudged");
    a.r.t.step(10);
    EXPECT_FALSE(a.shown()) << "no aim without a new press";
}

TEST(VROculusBlink, HoldReleaseKeepsFollowingTheHandThatStartedTheAim) {
    Aimer a;
    a.r.settle();
    a.aimWith(C::LTouch);
    expectAt(a.marker(), kLeftAim, 1e-3f, "on the left hand's aim");
    // The right hand's press is now the selected one, and it moves: the aim stays left.
    a.r.button(C::RTouch, B::One, true);
    a.r.pose(TrackedDevice::Right, kRightAt, {0, 90, 0});
    a.r.t.step(40);
    expectAt(a.marker(), kLeftAim, 1e-3f, "still on the left hand's aim");
    EXPECT_EQ(a.blink->storedTransformBlink.get(), &a.r.left());
    // The left hand turns to -z: the marker follows it.
    const Vec3 leftBack{-0.2f, 1.5f, -10};
    a.r.pose(TrackedDevice::Left, kLeftAt, {0, 180, 0});
    a.r.t.step(80);
    expectAt(a.marker(), leftBack, 1e-3f, "following the left hand");
    a.r.button(C::LTouch, B::One, false);
    a.r.t.step(30);
    EXPECT_FALSE(a.shown());
    expectAt(a.r.rig().position(), leftBack + Vec3(0, 1.8f, 0), 1e-3f);
}

TEST(VROculusBlink, HoldReleaseAReleaseWithoutAnAimStillHidesTheMarkerAndGlidesToIt) {
    // The button is already held when the behaviour comes on, so it never sees the press.
    Aimer a(R"("enabled": false)", true);
    a.r.settle();
    a.r.button(C::RTouch, B::One, true);
    a.r.t.step(3);
    a.blink->setEnabled(true);
    a.r.t.step(3);
    EXPECT_FALSE(a.blink->inBlink);
    expectAt(a.marker(), kMarkerStart, 1e-6f, "no aim moved it");
    a.r.button(C::RTouch, B::One, false);
    a.r.t.step(1);
    EXPECT_FALSE(a.shown());
    a.r.t.step(29);
    expectAt(a.r.rig().position(), kMarkerStart + Vec3(0, 1.8f, 0), 1e-4f);
}

TEST(VROculusBlink, HoldReleasePressAndReleaseInOneFrameGoesToWhereTheMarkerStoodBeforeIt) {
    Aimer a;
    a.r.settle();
    a.r.button(C::RTouch, B::One, true);
    a.r.button(C::RTouch, B::One, false);
    a.r.t.step(1);
    EXPECT_FALSE(a.shown()) << "shown by the aiming step, hidden by the release";
    EXPECT_FALSE(a.blink->inBlink);
    a.r.t.step(40);
    expectAt(a.r.rig().position(), kMarkerStart + Vec3(0, 1.8f + 0.01f, 0), 1e-4f);
    EXPECT_FALSE(a.shown());
    expectAt(a.marker(), kRightAim, 1e-4f, "the aiming step's tween ran on, unseen");
}

TEST(VROculusBlink, HoldReleaseCanBlinkFalseFreezesAnAimUntilItIsTrueAgain) {
    Aimer a;
    a.r.settle();
    const Vec3 start = a.r.rig().position();
    a.aimWith(C::RTouch);
    expectAt(a.marker(), kRightAim, 1e-3f);
    a.blink->canBlink = false;
    a.r.pose(TrackedDevice::Right, kRightAt, {0, 90, 0});
    a.r.t.step(10);
    const Vec3 frozen = a.marker();
    expectAt(frozen, kRightAim, 1e-3f, "not following the hand");
    a.r.button(C::RTouch, B::One, false);
    a.r.t.step(40);
    EXPECT_TRUE(a.shown());
    EXPECT_TRUE(a.blink->inBlink);
    expectAt(a.marker(), frozen, 1e-6f);
    expectAt(a.r.rig().position(), start, 1e-6f, "the release went unseen");
    a.blink->canBlink = true;
    a.r.t.step(80);
    expectAt(a.marker(), kRightAimYawed, 1e-3f, "the aim goes on, with no button held");
    EXPECT_TRUE(a.blink->inBlink);
    // A later press changes nothing but the release ends the aim.
    a.r.button(C::RTouch, B::One, true);
    a.r.t.step(2);
    a.r.button(C::RTouch, B::One, false);
    a.r.t.step(40);
    EXPECT_FALSE(a.shown());
    expectAt(a.r.rig().position(), kRightAimYawed + Vec3(0, 1.81f, 0), 1e-3f);
}

TEST(VROculusBlink, APressBeforeTheCoreHasFoundTheHandsIsSkippedAndLaterOnesWork) {
    for (const char* mode : {"Instant", "HoldRelease"}) {
        SCOPED_TRACE(mode);
        Rig r(blinker(std::string(R"("blinkPoint": {"object": "Marker"}, "BlinkMode": ")") + mode + "\"",
                      R"({"name": "Marker", "active": false, "position": [3, 0, 4]})"));
        poseHands(r);
        // Frame 0: the core's start is still waiting for the camera rig.
        r.button(C::RTouch, B::One, true);
        r.t.step(1);
        r.button(C::RTouch, B::One, false);
        r.t.step(1);
        EXPECT_TRUE(errorLines(r.t).empty()) << joined(errorLines(r.t));
        r.t.step(40);
        // (An aimed blink's release without an aim has glided the rig to the marker.)
        const Vec3 aim = r.rig().position() + kRightAt + Vec3(0, 0, 10);
        r.button(C::RTouch, B::One, true);
        r.t.step(80);
        r.button(C::RTouch, B::One, false);
        r.t.step(40);
        expectAt(r.rig().position(), aim + Vec3(0, 1.81f, 0), 1e-3f, "the behaviour still blinks");
    }
}

// ---- without a core ----------------------------------------------------------------

TEST(VROculusBlink, WithoutAMovementCoreItLogsAndDisablesItself) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]},
        {"name": "Player", "position": [0, 1, 0], "components": [
            {"type": "CharacterCapsule", "height": 1.8, "radius": 0.3}, {"type": "VrCameraRig"},
            {"type": "VROculusBlink", "BlinkButton": "One"}]}]})"))
        << (t.problems.empty() ? "" : t.problems[0]);
    Blink* b = t.get<Blink>("Player");
    ASSERT_NE(b, nullptr);
    t.step(1);
    const std::vector<std::string> want{"VRTouchRotate is not on VRMove object disabling"};
    EXPECT_EQ(t.infoLines(), want);
    EXPECT_FALSE(b->enabled());
    const Vec3 start = t.find("Player")->node().position();
    t.vr.setButton(C::RTouch, B::One, true);
    t.step(40);
    EXPECT_EQ(t.infoLines(), want) << "once";
    EXPECT_TRUE(errorLines(t).empty()) << joined(errorLines(t));
    expectAt(t.find("Player")->node().position(), start, 1e-6f);
}

}  // namespace
}  // namespace sendero::testing
