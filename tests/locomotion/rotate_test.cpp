// Turning: snap turns from the direction buttons, the rotate button and the touchpad,
// smooth turns from the stick, point-and-shoot facing, the tween that carries each turn
// and the fade that may hide it.
#include "locomotion/rig.h"

#include "locomotion/rotate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sendero::testing {
namespace {

using Rotate = locomotion::VROculusRotate;
using Press = std::pair<Controller, Button>;

/// Signed a - b of two headings, in (-180, 180].
float turned(float a, float b) {
    // fmod leaves a value in (-360, 360) with the sign of a - b, and the two corrections fold it
    // to the short way round: 350 against 10 gives 340 and then -20, 10 against 350 gives -340 and
    // then 20. A half turn comes out as 180 whichever sign it had.
    float d = std::fmod(a - b, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// Raw heading that jumps where it wraps, so differences have to go through turned: a left turn of
// 45 from 10 ends at 325, not at -35.
float yaw(Rig& r) { return r.rig().eulerAngles().y; }

/// A rig turned to `startYaw` with a turning behaviour of the given fields.
RigOptions turner(const std::string& rotate, const std::string& core = "", float startYaw = 10) {
    RigOptions o;
    o.components = R"({"type": "VROculusRotate")" + (rotate.empty() ? "" : ", " + rotate) + "}";
    o.core = core;
    o.player = R"("position": [0, 1, 0], "rotation": [0, )" + std::to_string(startYaw) + ", 0]";
    return o;
}

/// Presses the buttons for one frame and lets them go.
void tap(Rig& r, const std::vector<Press>& presses) {
    for (auto [c, b] : presses) r.button(c, b, true);
    r.t.step(1);
    // The release is set after the step and seen by the next one, so the behaviour gets one frame
    // with the press, and the world still shows that frame when tap returns. Counting overlay
    // frames afterwards relies on this.
    for (auto [c, b] : presses) r.button(c, b, false);
}

/// Waits out the core's enable fade, so that an overlay afterwards is a turn's.
void clearFade(Rig& r) {
    r.t.step(1);  // the fade the core adds draws from the frame after it
    // Gives up after 300 frames, about 4 s. The ASSERT that follows leaves just this helper; the
    // test that called it runs on.
    for (int i = 0; i < 300 && !r.t.world().renderRecorder().quads().empty(); ++i) r.t.step(1);
    ASSERT_TRUE(r.t.world().renderRecorder().quads().empty()) << "the enable fade has ended";
}

/// The alpha of the overlay of this frame and each next one, until a frame draws none.
std::vector<float> overlayFrames(Rig& r, int maxFrames = 300) {
    std::vector<float> a;
    for (int i = 0; i < maxFrames; ++i) {
        // The first pass reads the frame that is already drawn, so right after tap the count
        // includes the turn's own frame. The loop ends on the first empty frame or after
        // maxFrames, which keeps a fade that does not end from hanging the test.
        if (i) r.t.step(1);
        const auto& q = r.t.world().renderRecorder().quads();
        if (q.empty()) break;
        a.push_back(q[0].color.a);
    }
    return a;
}

void expectUprightAt(Rig& r, Vec3 position) {
    const Vec3 e = r.rig().eulerAngles();
    // Goes through turned so that a tilt of 359.9995 counts as almost 0 and not as almost a full
    // circle.
    EXPECT_NEAR(turned(e.x, 0), 0, 1e-3f);
    EXPECT_NEAR(turned(e.z, 0), 0, 1e-3f);
    const Vec3 p = r.rig().position();
    EXPECT_NEAR(p.x, position.x, 1e-5f);
    EXPECT_NEAR(p.y, position.y, 1e-5f);
    EXPECT_NEAR(p.z, position.z, 1e-5f);
}

// ---- snap turns --------------------------------------------------------------------

struct SnapCase {
    const char* name;
    std::string rotate;  // VROculusRotate fields
    std::string core;    // VRMovementOculus fields
    std::vector<Press> presses;                       // all in one frame
    std::vector<std::pair<Controller, float>> touchX;  // touchpad positions, held throughout
    float degrees;                                     // the turn once its tween has ended
};

// gtest finds PrintTo by its argument type and uses it in failure messages, which then name the
// case instead of dumping the struct's bytes.
void PrintTo(const SnapCase& c, std::ostream* os) { *os << c.name; }

class SnapTurn : public ::testing::TestWithParam<SnapCase> {};

TEST_P(SnapTurn, TurnsByTheStepAboutTheRigsOwnOrigin) {
    const SnapCase& c = GetParam();
    Rig r(turner(c.rotate, c.core));
    ASSERT_NE(r.t.get<Rotate>("Player"), nullptr);
    r.settle();
    const float before = yaw(r);
    const Vec3 at = r.rig().position();
    // The pad also gets a y of 0.3, so a reading of the wrong component would turn the rig even
    // where x lies in the dead band.
    for (auto [ctl, x] : c.touchX) r.t.vr.setAxis2D(ctl, Axis2D::PrimaryTouchpad, {x, 0.3f});
    tap(r, c.presses);
    r.t.step(20);  // 0.2 s of turn is 15 frames
    EXPECT_NEAR(turned(yaw(r), before), c.degrees, 1e-3f);
    expectUprightAt(r, at);
    EXPECT_TRUE(errorLines(r.t).empty()) << joined(errorLines(r.t));
}

// These mode strings go in the rotate column; kLeftOnly, kRightOnly and kGo below go in the core
// column, since ControlsOn and oculusType are fields of the movement core. Both columns are plain
// strings, so a swap would still compile.
const char* kQuick = R"("RotationMode": "QuickStick")";
const char* kSwipe = R"("RotationMode": "TouchPadSwipe")";
const char* kLR = R"("RotationMode": "ButtonRotateLR", "RotateButton": "One")";
const char* kClick = R"("RotationMode": "TouchPadClick")";
const char* kLeftOnly = R"("ControlsOn": "Left")";
const char* kRightOnly = R"("ControlsOn": "Right")";
const char* kGo = R"("oculusType": "Go", "ControlsOn": "Left")";

using C = Controller;
using B = Button;

// Two snaps in one frame both start from the unturned rig, so the result is that of the one
// started last and not the sum: left and right give 45, two lefts give -45 and not -90.
// ButtonRotateLR goes by which controller was pressed, whatever ControlsOn says. TouchPadClick
// turns away from the side clicked: an x of 0.2 or more turns left, -0.2 or less turns right, and
// values between do nothing.
INSTANTIATE_TEST_SUITE_P(
    VROculusRotate, SnapTurn,
    ::testing::Values(
        SnapCase{"QuickLeftOnTheLeftHand", kQuick, "", {{C::LTouch, B::Left}}, {}, -45},
        SnapCase{"QuickRightOnTheRightHand", kQuick, "", {{C::RTouch, B::Right}}, {}, 45},
        SnapCase{"QuickLeftOnTheRightHand", kQuick, "", {{C::RTouch, B::Left}}, {}, -45},
        SnapCase{"QuickIsTheDefaultMode", "", "", {{C::RTouch, B::Right}}, {}, 45},
        SnapCase{"QuickBothHandsInOneFrameTurnOnce", kQuick, "", {{C::LTouch, B::Left}, {C::RTouch, B::Left}}, {}, -45},
        SnapCase{"QuickLeftThenRightInOneFrameRightStartsLastAndWins", kQuick, "",
                 {{C::LTouch, B::Left}, {C::LTouch, B::Right}}, {}, 45},
        SnapCase{"QuickControlsLeftIgnoresTheRightHand", kQuick, kLeftOnly, {{C::RTouch, B::Left}}, {}, 0},
        SnapCase{"QuickControlsLeftTurnsWithTheLeftHand", kQuick, kLeftOnly, {{C::LTouch, B::Right}}, {}, 45},
        SnapCase{"QuickControlsRightIgnoresTheLeftHand", kQuick, kRightOnly, {{C::LTouch, B::Left}}, {}, 0},
        SnapCase{"QuickControlsRightTurnsWithTheRightHand", kQuick, kRightOnly, {{C::RTouch, B::Left}}, {}, -45},
        SnapCase{"QuickStepIsRotateDegrees", std::string(kQuick) + R"(, "rotateDegrees": 90)", "",
                 {{C::LTouch, B::Left}}, {}, -90},
        // A Go forces both hands and its own controllers.
        SnapCase{"QuickGoUsesTheTrackedRemotes", kQuick, kGo, {{C::RTrackedRemote, B::Left}}, {}, -45},
        SnapCase{"QuickGoIgnoresTouchControllers", kQuick, kGo, {{C::LTouch, B::Left}, {C::RTouch, B::Right}}, {}, 0},
        SnapCase{"QuickIgnoresTheRotateButton", std::string(kQuick) + R"(, "RotateButton": "One")", "",
                 {{C::RTouch, B::One}}, {}, 0},
        SnapCase{"SwipeTurnsLikeQuick", kSwipe, "", {{C::RTouch, B::Right}}, {}, 45},
        SnapCase{"SwipeHonoursControlsOn", kSwipe, kLeftOnly, {{C::RTouch, B::Right}}, {}, 0},
        SnapCase{"ButtonLRLeftControllerTurnsLeft", kLR, "", {{C::LTouch, B::One}}, {}, -45},
        SnapCase{"ButtonLRRightControllerTurnsRight", kLR, "", {{C::RTouch, B::One}}, {}, 45},
        SnapCase{"ButtonLRLeftControllerTurnsWithControlsOnRight", kLR, kRightOnly, {{C::LTouch, B::One}}, {}, -45},
        SnapCase{"ButtonLRRightControllerTurnsWithControlsOnLeft", kLR, kLeftOnly, {{C::RTouch, B::One}}, {}, 45},
        SnapCase{"ButtonLRBothInOneFrameRightWins", kLR, "", {{C::LTouch, B::One}, {C::RTouch, B::One}}, {}, 45},
        SnapCase{"ButtonLRIgnoresDirectionButtons", kLR, "", {{C::LTouch, B::Left}, {C::RTouch, B::Right}}, {}, 0},
        SnapCase{"ButtonLROnAGoUsesTheTrackedRemotes", kLR, kGo, {{C::LTrackedRemote, B::One}}, {}, -45},
        SnapCase{"ClickOnTheRightHalfTurnsLeft", kClick, "", {{C::LTouch, B::PrimaryTouchpad}}, {{C::LTouch, 0.5f}}, -45},
        SnapCase{"ClickOnTheRightHalfOfTheRightPad", kClick, "", {{C::RTouch, B::PrimaryTouchpad}}, {{C::RTouch, 0.5f}},
                 -45},
        SnapCase{"ClickOnTheLeftHalfTurnsRight", kClick, "", {{C::RTouch, B::PrimaryTouchpad}}, {{C::RTouch, -0.5f}}, 45},
        SnapCase{"ClickAtPlusPoint2Turns", kClick, "", {{C::LTouch, B::PrimaryTouchpad}}, {{C::LTouch, 0.2f}}, -45},
        SnapCase{"ClickAtMinusPoint2Turns", kClick, "", {{C::LTouch, B::PrimaryTouchpad}}, {{C::LTouch, -0.2f}}, 45},
        SnapCase{"ClickInTheDeadBandDoesNothing", kClick, "", {{C::LTouch, B::PrimaryTouchpad}}, {{C::LTouch, 0.1f}}, 0},
        SnapCase{"ClickJustInsideTheDeadBand", kClick, "", {{C::RTouch, B::PrimaryTouchpad}}, {{C::RTouch, -0.19f}}, 0},
        SnapCase{"ClickIgnoresControlsOn", kClick, kLeftOnly, {{C::RTouch, B::PrimaryTouchpad}}, {{C::RTouch, 0.5f}},
                 -45},
        SnapCase{"ClickReadsTheClickingControllersPad", kClick, "", {{C::RTouch, B::PrimaryTouchpad}},
                 {{C::LTouch, 0.5f}, {C::RTouch, 0.0f}}, 0},
        SnapCase{"TouchWithoutAClickDoesNothing", kClick, "", {}, {{C::LTouch, 0.5f}, {C::RTouch, -0.5f}}, 0},
        SnapCase{"NoneIgnoresEverything", R"("RotationMode": "None", "RotateButton": "One")", "",
                 {{C::LTouch, B::Left}, {C::RTouch, B::Right}, {C::LTouch, B::One}, {C::RTouch, B::PrimaryTouchpad}},
                 {{C::RTouch, 0.5f}}, 0},
        SnapCase{"CanRotateFalseIgnoresEverything", std::string(kQuick) + R"(, "canRotate": false)", "",
                 {{C::LTouch, B::Left}}, {}, 0}),
    ByName{});

TEST(VROculusRotate, ASnapIsALinearTweenThatEndsExactlyAtItsTargetAfterRotateTime) {
    Rig r(turner(kQuick));
    r.settle();
    const float before = yaw(r);
    const Vec3 at = r.rig().position();
    const float dt = r.dt();
    r.button(C::LTouch, B::Left, true);
    // Begun in frame 1, it moves from frame 2 on, by the time since it began; 0.2 s is
    // 14.4 frames, so frame 16 is the first on the target.
    for (int k = 1; k <= 18; ++k) {
        r.t.step(1);
        r.button(C::LTouch, B::Left, false);
        // Frame k has k - 1 frames of tween behind it, out of 14.4: k = 5 gives -45 x 4 / 14.4 =
        // -12.5 and k = 15 gives -43.75. From k = 16 on the fraction would pass 1, and min holds
        // it on the target.
        const float want = -45 * std::min(float(k - 1) * dt / 0.2f, 1.0f);
        EXPECT_NEAR(turned(yaw(r), before), want, 2e-3f) << "frame " << k;
        if (k == 15) {
            EXPECT_GT(turned(yaw(r), before), -44.0f) << "not there a frame early";
        }
        expectUprightAt(r, at);
    }
}

TEST(VROculusRotate, ASnapDuringATurnStartsFromThePartlyTurnedRig) {
    Rig r(turner(kQuick));
    r.settle();
    const float before = yaw(r);
    tap(r, {{C::LTouch, B::Left}});
    r.t.step(4);
    const float partly = turned(yaw(r), before);
    // Four of 14.4 frames are 12.5 degrees, so the second press aims at -57.5 rather than -90. It
    // has to read the heading before the first tween moves on in that frame, and the first tween
    // must not pull the rig back to its own target of -45 afterwards.
    EXPECT_NEAR(partly, -45 * 4 * r.dt() / 0.2f, 1e-3f);
    tap(r, {{C::LTouch, B::Left}});
    r.t.step(20);
    EXPECT_NEAR(turned(yaw(r), before), partly - 45, 1e-3f) << "not a second step from the first one's target";
}

TEST(VROculusRotate, RotateByDegreesWiringTurnsByTheGivenAngle) {
    Rig r(turner(R"("RotationMode": "None")"));
    r.settle();
    const float before = yaw(r);
    // Mode None switches off the player's inputs, not the operation, so a scene can still turn the
    // rig through its own wiring.
    EXPECT_EQ(invokeWiring(*r.t.find("Player"), "VROculusRotate", "RotateByDegrees", Json::array({30})), "");
    r.t.step(20);
    EXPECT_NEAR(turned(yaw(r), before), 30, 1e-3f);
}

TEST(VROculusRotate, RotateButtonNoneNeverTurnsWhateverIsPressed) {
    for (const char* mode : {"ButtonPointAndShoot", "ButtonRotateLR"}) {
        SCOPED_TRACE(mode);
        // MovementMode None keeps the core from moving the rig with the triggers that are pressed
        // along with the rest. The hands point 90 degrees to either side, so in
        // ButtonPointAndShoot a turn that did start would be plain to see.
        Rig r(turner(std::string(R"("RotateButton": "None", "RotationMode": ")") + mode + "\"",
                     R"("MovementMode": "None")"));
        r.pose(TrackedDevice::Right, {0, 0.4f, 0}, {0, 90, 0});
        r.pose(TrackedDevice::Left, {0, 0.4f, 0}, {0, -90, 0});
        r.settle();
        const float before = yaw(r);
        std::vector<Press> all;
        for (int b = 1; b < kButtonCount; ++b)
            for (Controller c : {C::LTouch, C::RTouch}) all.emplace_back(c, Button(b));
        tap(r, all);
        r.t.step(20);
        EXPECT_NEAR(turned(yaw(r), before), 0, 1e-4f);
    }
}

// ---- smooth turns ------------------------------------------------------------------

struct SlowCase {
    const char* name;
    std::string rotate;  // VROculusRotate fields besides the mode
    std::string core;
    float leftX, rightX;  // thumbstick x for one frame
    float degrees;        // the turn step that frame starts
};

void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }

class SlowStickStep : public ::testing::TestWithParam<SlowCase> {};

TEST_P(SlowStickStep, OneTiltedFrameStartsOneTurnStepOfTiltTimesSpeed) {
    const SlowCase& c = GetParam();
    Rig r(turner(R"("RotationMode": "SlowStick")" + (c.rotate.empty() ? "" : ", " + c.rotate), c.core));
    r.settle();
    const float before = yaw(r);
    // The y parts stay tilted after x is cleared; in the one-handed cases a turn read from y would
    // go on through the 20 frames that follow.
    r.t.vr.setAxis2D(C::LTouch, Axis2D::PrimaryThumbstick, {c.leftX, 0.5f});
    r.t.vr.setAxis2D(C::RTouch, Axis2D::PrimaryThumbstick, {c.rightX, -0.5f});
    r.t.step(1);
    r.t.vr.setAxis2D(C::LTouch, Axis2D::PrimaryThumbstick, {0, 0.5f});
    r.t.vr.setAxis2D(C::RTouch, Axis2D::PrimaryThumbstick, {0, -0.5f});
    r.t.step(20);
    EXPECT_NEAR(turned(yaw(r), before), c.degrees, 2e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    VROculusRotate, SlowStickStep,
    ::testing::Values(SlowCase{"ExactlyPoint1DoesNotTurn", "", "", 0.1f, 0, 0},
                      SlowCase{"Point11TurnsPoint077", "", "", 0.11f, 0, 0.077f},
                      SlowCase{"MinusPoint1DoesNotTurn", "", "", 0, -0.1f, 0},
                      SlowCase{"MinusPoint11TurnsBack", "", "", 0, -0.11f, -0.077f},
                      SlowCase{"FullTiltTurnsTheSpeed", "", "", 1, 0, 0.7f},
                      SlowCase{"SpeedIsAField", R"("slowRotateSpeed": 2)", "", -0.5f, 0, -1},
                      SlowCase{"BothSticksOppositeCancel", "", "", 0.6f, -0.6f, 0},
                      SlowCase{"BothSticksSumIsClampedToFullTilt", "", "", 0.8f, 0.8f, 0.7f},
                      SlowCase{"BothSticksSumIsTestedAgainstTheThreshold", "", "", 0.06f, 0.06f, 0.084f},
                      SlowCase{"ControlsLeftReadsOnlyTheLeftStick", "", kLeftOnly, 0.5f, 0.9f, 0.35f},
                      SlowCase{"ControlsRightReadsOnlyTheRightStick", "", kRightOnly, 0.5f, -0.9f, -0.63f}),
    ByName{});

TEST(VROculusRotate, SlowStickTurnsItsSpeedEveryFrameInProportionToTheTilt) {
    for (float x : {1.0f, -0.5f}) {
        Rig r(turner(R"("RotationMode": "SlowStick")"));
        r.settle();
        const float before = yaw(r);
        r.t.vr.setAxis2D(C::RTouch, Axis2D::PrimaryThumbstick, {x, 0});
        for (int k = 1; k <= 72; ++k) {
            r.t.step(1);
            // The first frame already shows 0.7, unlike a snap, which begins to move a frame
            // later. Each frame's step is complete before the next one starts from it, so nothing
            // is lost between them.
            ASSERT_NEAR(turned(yaw(r), before), 0.7f * x * float(k), 1e-3f) << "tilt " << x << ", frame " << k;
        }
        // A second of full tilt at 72 frames a second: 50.4 degrees.
        EXPECT_NEAR(turned(yaw(r), before), 50.4f * x, 1e-2f);
        r.t.vr.setAxis2D(C::RTouch, Axis2D::PrimaryThumbstick, {0, 0});
        const float held = turned(yaw(r), before);
        r.t.step(10);
        EXPECT_NEAR(turned(yaw(r), before), held, 1e-4f) << "stops with the stick";
    }
}

TEST(VROculusRotate, SlowStickWithFadeRotateRestartsTheFadeEveryFrameSoTheViewStaysCovered) {
    Rig r(turner(R"("RotationMode": "SlowStick", "fadeRotate": true)"));
    r.settle();
    clearFade(r);
    r.t.vr.setAxis2D(C::RTouch, Axis2D::PrimaryThumbstick, {1, 0});
    // Longer than one fade (0.3 s, 22 frames), so a fade that ran out would show.
    for (int k = 0; k < 40; ++k) {
        r.t.step(1);
        const auto& q = r.t.world().renderRecorder().quads();
        // A single quad shows that the restart does not stack a second overlay, and an alpha of 1
        // that the fade goes back to its beginning each frame. Without the restart the overlay
        // would be gone after 22 frames.
        ASSERT_EQ(q.size(), 1u) << "frame " << k;
        EXPECT_FLOAT_EQ(q[0].color.a, 1.0f) << "frame " << k;
    }
    r.t.vr.setAxis2D(C::RTouch, Axis2D::PrimaryThumbstick, {0, 0});
    r.t.step(1);
    // What may remain is one last fade: 0.3 x 72 = 21.6 steps, so 22 drawn frames and one to
    // spare.
    EXPECT_LE(overlayFrames(r).size(), 23u) << "the view clears once the stick is let go";
}

TEST(VROculusRotate, SlowStickWithoutFadeRotateDrawsNoOverlay) {
    Rig r(turner(R"("RotationMode": "SlowStick")"));
    r.settle();
    // Without this wait the core's enable fade could still be drawn, and the check would fail for
    // a reason that has nothing to do with the turn.
    clearFade(r);
    r.t.vr.setAxis2D(C::RTouch, Axis2D::PrimaryThumbstick, {1, 0});
    for (int k = 0; k < 10; ++k) {
        r.t.step(1);
        EXPECT_TRUE(r.t.world().renderRecorder().quads().empty()) << "frame " << k;
    }
}

// ---- point and shoot ---------------------------------------------------------------

struct AimCase {
    const char* name;
    float startYaw;
    std::string core;
    Vec3 rightAt, rightEuler;  // local to the tracking space; the head is at (0, 0.7, 0)
    Vec3 leftAt, leftEuler;
    std::vector<Controller> presses;  // RotateButton (One) on these
    // An absolute heading, not the angle the rig turns by.
    float heading;                    // the rig's heading at the end
};

void PrintTo(const AimCase& c, std::ostream* os) { *os << c.name; }

class PointAndShoot : public ::testing::TestWithParam<AimCase> {};

// The target is the world heading from the head to a point a metre in front of the hand, less the
// rig's own yaw at the press. With the hand below the head that comes to the hand's yaw inside the
// rig: in a rig at 30, a hand at 90 points to 120, and 120 - 30 = 90.
TEST_P(PointAndShoot, FacesTheHeadingOfTheHandMinusTheCoresOwnYaw) {
    const AimCase& c = GetParam();
    Rig r(turner(R"("RotationMode": "ButtonPointAndShoot", "RotateButton": "One")", c.core, c.startYaw));
    r.pose(TrackedDevice::Head, {0, 0.7f, 0});
    r.pose(TrackedDevice::Right, c.rightAt, c.rightEuler);
    r.pose(TrackedDevice::Left, c.leftAt, c.leftEuler);
    r.settle();
    const float before = yaw(r);
    const Vec3 at = r.rig().position();
    std::vector<Press> presses;
    for (Controller ctl : c.presses) presses.emplace_back(ctl, B::One);
    tap(r, presses);
    // The tap was frame 1, so this reaches frame 15, with 14 / 14.4 of the turn done. The smallest
    // turn in the table, 26.6 degrees, then still lacks 0.74, above the 0.5 asked for; a new case
    // that turns by less than 18 degrees would fail here.
    r.t.step(14);
    const bool turns = std::fabs(turned(c.heading, before)) > 1;
    if (turns) {
        EXPECT_GT(std::fabs(turned(yaw(r), c.heading)), 0.5f) << "still turning a frame before 0.2 s";
    }
    r.t.step(1);
    EXPECT_NEAR(turned(yaw(r), c.heading), 0, 2e-3f) << "on the target the first frame 0.2 s after the press";
    r.t.step(10);
    EXPECT_NEAR(turned(yaw(r), c.heading), 0, 2e-3f);
    expectUprightAt(r, at);
}

// Straight below a head at (0, 0.7, 0), so the line from the head to the point in front of the
// hand has the hand's own yaw. A sideways offset of the hand changes the heading.
const Vec3 kBelowHead{0, 0.4f, 0};

// In HeadingIsTakenFromTheHead the hand is 0.5 to the side, so the point a metre on lies at x 0.5,
// z 1 from the head, and atan(0.5 / 1) = 26.565 degrees. When both hands press, the left one wins,
// the reverse of ButtonRotateLR, where the right one does.
INSTANTIATE_TEST_SUITE_P(
    VROculusRotate, PointAndShoot,
    ::testing::Values(
        // The hand is turned 90 degrees within a rig at 30, so it points to heading 120.
        AimCase{"AtHeading30PointingTo120EndsAt90", 30, "", kBelowHead, {0, 90, 0}, kBelowHead, {}, {C::RTouch}, 90},
        AimCase{"AtHeading0PointingTo120EndsAt120", 0, "", kBelowHead, {0, 120, 0}, kBelowHead, {}, {C::RTouch}, 120},
        // From the head to a metre in front of the hand, not along the hand's own axis.
        AimCase{"HeadingIsTakenFromTheHead", 0, "", {0.5f, 0.4f, 0}, {}, kBelowHead, {}, {C::RTouch}, 26.565051f},
        AimCase{"PitchOfTheHandDoesNotCount", 0, "", kBelowHead, {-60, 45, 0}, kBelowHead, {}, {C::RTouch}, 45},
        AimCase{"TheLeftHandAimsForItself", 0, "", kBelowHead, {0, 90, 0}, kBelowHead, {0, -90, 0}, {C::LTouch}, 270},
        AimCase{"BothHandsTheLeftStartsLastAndWins", 0, "", kBelowHead, {0, 90, 0}, kBelowHead, {0, -90, 0},
                {C::RTouch, C::LTouch}, 270},
        AimCase{"ControlsOnRightIgnoresTheLeftHand", 30, kRightOnly, kBelowHead, {0, 90, 0}, kBelowHead, {0, 60, 0},
                {C::LTouch}, 30},
        AimCase{"ControlsOnLeftUsesTheLeftHand", 0, kLeftOnly, kBelowHead, {0, 90, 0}, kBelowHead, {0, 60, 0},
                {C::LTouch}, 60},
        AimCase{"NoPressNoTurn", 30, "", kBelowHead, {0, 90, 0}, kBelowHead, {0, 60, 0}, {}, 30}),
    ByName{});

TEST(VROculusRotate, PointAndShootAimsAtAnAbsoluteHeadingSoARepeatStaysPut) {
    Rig r(turner(R"("RotationMode": "ButtonPointAndShoot", "RotateButton": "One")", "", 30));
    r.pose(TrackedDevice::Head, {0, 0.7f, 0});
    r.pose(TrackedDevice::Right, kBelowHead, {0, 90, 0});
    r.settle();
    for (int i = 0; i < 3; ++i) {
        // The second press finds the rig at 90 and the hand pointing to 180, and 180 - 90 is 90
        // again. Without the subtraction the rig would go on turning with each press.
        tap(r, {{C::RTouch, B::One}});
        r.t.step(20);
        EXPECT_NEAR(turned(yaw(r), 90), 0, 2e-3f) << "press " << i;
    }
}

TEST(VROculusRotate, PointAndShootBeforeTheCoreHasFoundTheHandsIsSkippedAndLaterPressesWork) {
    Rig r(turner(R"("RotationMode": "ButtonPointAndShoot", "RotateButton": "One")", "", 0));
    r.pose(TrackedDevice::Head, {0, 0.7f, 0});
    r.pose(TrackedDevice::Right, kBelowHead, {0, 90, 0});
    // Frame 0: the core's start is still waiting for the camera rig.
    tap(r, {{C::RTouch, B::One}});
    // The press fell into frame 0, before the core had its hand nodes, and must pass without an
    // error line. The second press then shows that the early one did not disable the behaviour.
    r.t.step(20);
    EXPECT_TRUE(errorLines(r.t).empty()) << joined(errorLines(r.t));
    tap(r, {{C::RTouch, B::One}});
    r.t.step(20);
    EXPECT_NEAR(turned(yaw(r), 90), 0, 2e-3f) << "the behaviour still turns";
}

// ---- the fade ----------------------------------------------------------------------

struct FadeCase {
    const char* name;
    std::string rotate;
    std::string core;
    std::vector<Press> presses;
    size_t frames;  // frames the overlay shows, the turn's frame included
};

void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }

class TurnFade : public ::testing::TestWithParam<FadeCase> {};

TEST_P(TurnFade, FadeRotateHidesATurnBehindTheCoresFadeForItsFadeTime) {
    const FadeCase& c = GetParam();
    Rig r(turner(c.rotate, R"("fadeTime": 0.4)" + (c.core.empty() ? "" : ", " + c.core)));
    r.pose(TrackedDevice::Head, {0, 0.7f, 0});
    r.pose(TrackedDevice::Right, kBelowHead, {0, 90, 0});
    // Needed by TouchPadClickFades: the click finds x at 0.5, past the dead band, and so turns.
    // The other modes in the table do not turn by the pad.
    r.t.vr.setAxis2D(C::LTouch, Axis2D::PrimaryTouchpad, {0.5f, 0});
    r.settle();
    clearFade(r);
    tap(r, c.presses);
    // Has to follow tap at once, as a frame stepped in between would be missing from the count.
    const std::vector<float> a = overlayFrames(r);
    // 0.4 s at 72 frames a second: 28.8 steps, so 29 frames drawn.
    ASSERT_EQ(a.size(), c.frames);
    if (!a.empty()) {
        EXPECT_FLOAT_EQ(a[0], 1.0f) << "the view jumps to the fade colour on the turn's frame";
    }
}

const char* kAim = R"("RotationMode": "ButtonPointAndShoot", "RotateButton": "One")";

// The length comes from the core's fadeTime and not from the turn: a snap of 0.2 s is on its
// target after 15 frames, while the overlay stays for 29. The rows with 0 are turns without
// fadeRotate and a press by a hand that ControlsOn leaves out, which starts neither turn nor fade.
INSTANTIATE_TEST_SUITE_P(
    VROculusRotate, TurnFade,
    ::testing::Values(
        FadeCase{"QuickStickFades", std::string(kQuick) + R"(, "fadeRotate": true)", "", {{C::LTouch, B::Left}}, 29},
        FadeCase{"QuickStickWithoutFadeRotate", kQuick, "", {{C::LTouch, B::Left}}, 0},
        FadeCase{"ButtonLRFades", std::string(kLR) + R"(, "fadeRotate": true)", "", {{C::RTouch, B::One}}, 29},
        FadeCase{"TouchPadClickFades", std::string(kClick) + R"(, "fadeRotate": true)", "",
                 {{C::LTouch, B::PrimaryTouchpad}}, 29},
        FadeCase{"PointAndShootFades", std::string(kAim) + R"(, "fadeRotate": true)", "", {{C::RTouch, B::One}}, 29},
        FadeCase{"PointAndShootWithoutFadeRotate", kAim, "", {{C::RTouch, B::One}}, 0},
        FadeCase{"APressThatDoesNotTurnDoesNotFade", std::string(kQuick) + R"(, "fadeRotate": true)", kLeftOnly,
                 {{C::RTouch, B::Left}}, 0}),
    ByName{});

TEST(VROculusRotate, ASnapWithoutTheCoresFadeStillTurns) {
    Rig r(turner(std::string(kQuick) + R"(, "fadeRotate": true)"));
    r.settle();
    clearFade(r);
    // Emptied after the start, which had supplied a fade. fadeRotate is still on, so the turn
    // meets an empty reference and has to leave out the fade and nothing else.
    r.core->myFade.reset();
    const float before = yaw(r);
    tap(r, {{C::LTouch, B::Left}});
    EXPECT_TRUE(r.t.world().renderRecorder().quads().empty());
    r.t.step(20);
    EXPECT_NEAR(turned(yaw(r), before), -45, 1e-3f);
    EXPECT_TRUE(errorLines(r.t).empty()) << joined(errorLines(r.t));
}

}  // namespace
}  // namespace sendero::testing
