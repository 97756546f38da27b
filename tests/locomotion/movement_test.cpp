// The movement core: start, input queries, accelerated button movement, gravity,
// the debug modes and the turn.
#include "locomotion/rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace sendero::testing {
namespace {

using locomotion::InputData;
using locomotion::VRMovementOculus;
using Mode = VRMovementOculus::eMovementMode;
using Hands = VRMovementOculus::eControllerType;

// Expected speeds and distances are built from this step, so they hold as long as the test world
// also advances 1/72 s a frame.
constexpr float kDt = 1.0f / 72.0f;
// 5 x 0.8 = 4. A frame at full strength adds 4 / 72 = 0.0556 to the speed, so a rig at rest covers
// 4 / 72 / 72 = 0.00077 in its first frame and needs 5 / 0.0556 = 90 frames to reach moveSpeed. A
// change to either default in the core breaks these numbers.
constexpr float kAcc = 5 * 0.8f;  // moveSpeed x basicAcceleration, the defaults

/// A rig that flies (no floor, no gravity) unless the options say otherwise.
RigOptions flying(const std::string& core) {
    // Just the floor is removed here. The missing gravity comes from the core's default movement
    // mode, so a core string that picks another mode can bring the fall back, as the gamepad test
    // does with gravityInDebug.
    RigOptions o;
    o.core = core;
    o.floor = false;
    return o;
}

// Steps one frame at a time to pin the wait: after the first the start is still pending, after the
// second the anchors are bound. Comparing addresses proves that the core holds the rig's own nodes
// and not others with equal poses.
TEST(VRMovementOculus, StartWaitsAFrameThenTakesTheRigsAnchorsAndAddsAFade) {
    Rig r;
    ASSERT_NE(r.core, nullptr);
    r.t.step(1);
    EXPECT_FALSE(r.core->canMove) << "waiting for the rig";
    r.t.step(1);
    EXPECT_TRUE(r.core->canMove);
    EXPECT_EQ(r.core->headRig.get(), &r.head());
    EXPECT_EQ(r.core->leftController.get(), &r.left());
    EXPECT_EQ(r.core->rightController.get(), &r.right());
    ASSERT_TRUE(r.core->myFade);
    EXPECT_EQ(&r.core->myFade->gameObject(), &r.head().gameObject());
    EXPECT_TRUE(r.core->myFade->isFading) << "a new fade opens with its enable fade-in";
}

TEST(VRMovementOculus, WithoutAutoAssignTheDesignersNodesServeAndNothingWaits) {
    RigOptions o;
    o.core = R"("AutoAssignTheRest": false, "canMove": false, "headRig": {"object": "Eye"},
               "leftController": {"object": "L"}, "rightController": {"object": "R"})";
    o.objects = R"({"name": "Eye", "components": [{"type": "VRFadeScript"}]}, {"name": "L"}, {"name": "R"})";
    Rig r(o);
    r.t.step(1);
    EXPECT_TRUE(r.core->canMove) << "a canMove of false from the scene does not survive the start";
    EXPECT_EQ(r.core->leftController.get(), &r.node("L"));
    EXPECT_EQ(r.core->rightController.get(), &r.node("R"));
    EXPECT_EQ(r.core->myFade.get(), r.t.get<locomotion::VRFadeScript>("Eye")) << "an existing fade is used";
    EXPECT_EQ(r.t.find("Eye")->components().size(), 1u) << "no second fade";
}

TEST(VRMovementOculus, HeadsetModelDecidesControllersAndGoForcesBothHands) {
    struct Case {
        const char* core;
        Controller left, right;
        Hands hands;
    };
    // Go replaces the ControlsOn given in the scene with Both, while Rift keeps Left but still
    // overwrites a defaultLeft of Remote with LTouch. The third case gives the enum fields as
    // numbers; oculusType 1 must lead to the same result as Go, so reordering that enum would
    // break it.
    for (const Case& c : {Case{R"("oculusType": "Go", "ControlsOn": "Left")", Controller::LTrackedRemote,
                               Controller::RTrackedRemote, Hands::Both},
                          Case{R"("oculusType": "Rift", "ControlsOn": "Left", "defaultLeft": "Remote")",
                               Controller::LTouch, Controller::RTouch, Hands::Left},
                          Case{R"("oculusType": 1, "ControlsOn": 1)", Controller::LTrackedRemote,
                               Controller::RTrackedRemote, Hands::Both}}) {
        Rig r(flying(c.core));
        r.settle();
        EXPECT_EQ(r.core->defaultLeft, c.left) << c.core;
        EXPECT_EQ(r.core->defaultRight, c.right) << c.core;
        EXPECT_EQ(r.core->ControlsOn, c.hands) << c.core;
    }
}

TEST(VRMovementOculus, HeadIsForwardMakesTheHeadBothHands) {
    Rig r(flying(R"("headIsForward": true, "ControlsOn": "Right")"));
    r.settle();
    EXPECT_EQ(r.core->leftController.get(), &r.head());
    EXPECT_EQ(r.core->rightController.get(), &r.head());
    // The head looks along +x; the right hand points along +z.
    r.pose(TrackedDevice::Head, {0, 0, 0}, {0, 90, 0});
    // The right hand keeps its default pose, so movement along +x has to come from the head's yaw
    // of 90 degrees. Following the hand would show up in z.
    r.t.vr.setAxis1D(Controller::RTouch, Axis1D::PrimaryHandTrigger, 1);
    r.button(Controller::RTouch, Button::PrimaryHandTrigger, true);
    const Vec3 before = r.rig().position();
    r.t.step(1);
    const Vec3 moved = r.rig().position() - before;
    EXPECT_NEAR(moved.x, kAcc * kDt * kDt, 1e-5f);
    EXPECT_NEAR(moved.z, 0, 1e-6f);
    InputData d = r.core->InputReturnGet(Button::PrimaryHandTrigger);
    EXPECT_EQ(d.selectedController.get(), &r.head());
}

// ---------------------------------------------------------------------------
// Input queries by ControlsOn.

struct QueryCase {
    const char* name;
    Hands hands;
    // What is held during the press frame, then what Down and Get must answer in that same frame.
    // Up must give the same pressed and node one frame later, once the buttons are released.
    bool leftPress, rightPress;
    bool pressed, isLeft, isRight;
    const char* node;  // "left", "right" or "" for none
};

class InputQueries : public ::testing::TestWithParam<QueryCase> {};

TEST_P(InputQueries, AnswerByTheConfiguredHands) {
    const QueryCase& c = GetParam();
    Rig r(flying(std::string(R"("ControlsOn": )") + std::to_string(int(c.hands))));
    r.settle();
    if (c.leftPress) r.button(Controller::LTouch, Button::One, true);
    if (c.rightPress) r.button(Controller::RTouch, Button::One, true);
    r.t.step(1);
    auto nodeOf = [&](const InputData& d) -> std::string {
        if (!d.selectedController) return "";
        if (d.selectedController.get() == &r.left()) return "left";
        if (d.selectedController.get() == &r.right()) return "right";
        return "other";
    };
    for (const InputData& d : {r.core->InputReturnDown(Button::One), r.core->InputReturnGet(Button::One)}) {
        EXPECT_EQ(d.pressed, c.pressed);
        EXPECT_EQ(d.isLeft, c.isLeft);
        EXPECT_EQ(d.isRight, c.isRight);
        EXPECT_EQ(nodeOf(d), c.node);
    }
    // Nothing was released: Up holds for no hand, but Left and Right still name their node.
    InputData up = r.core->InputReturnUp(Button::One);
    EXPECT_FALSE(up.pressed || up.isLeft || up.isRight);
    // With a single configured hand the node is filled in whether or not it is pressed, so callers
    // must test pressed and not the node. In Both mode there is no hand to name until one holds.
    EXPECT_EQ(nodeOf(up), c.hands == Hands::Both ? "" : c.hands == Hands::Left ? "left" : "right");
    // Released next frame: Up reports what Down reported.
    r.button(Controller::LTouch, Button::One, false);
    r.button(Controller::RTouch, Button::One, false);
    r.t.step(1);
    up = r.core->InputReturnUp(Button::One);
    EXPECT_EQ(up.pressed, c.pressed);
    EXPECT_EQ(nodeOf(up), c.node);
    EXPECT_FALSE(r.core->InputReturnDown(Button::One).pressed);
}

// A result has two hand flags but a single node, so in Both mode two presses set both flags and
// the node goes to the right hand. The Left and Right rows check that a press on the other hand
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputQueries,
    ::testing::Values(QueryCase{"BothNone", Hands::Both, false, false, false, false, false, ""},
                      QueryCase{"BothLeft", Hands::Both, true, false, true, true, false, "left"},
                      QueryCase{"BothRight", Hands::Both, false, true, true, false, true, "right"},
                      QueryCase{"BothBothRightWinsTheNode", Hands::Both, true, true, true, true, true, "right"},
                      QueryCase{"LeftNoPressStillNamesLeft", Hands::Left, false, false, false, false, false, "left"},
                      QueryCase{"LeftIgnoresRight", Hands::Left, false, true, false, false, false, "left"},
                      QueryCase{"LeftLeft", Hands::Left, true, true, true, true, false, "left"},
                      QueryCase{"RightNoPressStillNamesRight", Hands::Right, false, false, false, false, false, "right"},
                      QueryCase{"RightIgnoresLeft", Hands::Right, true, false, false, false, false, "right"},
                      QueryCase{"RightRight", Hands::Right, true, true, true, false, true, "right"}),
    ByName());

// Shares its suite name with the parameterised tests above without a clash, since gtest registers
// those with the prefix Cases/.
TEST(InputQueries, ButtonNoneNeverHolds) {
    Rig r(flying(""));
    r.settle();
    r.t.step(1);
    EXPECT_FALSE(r.core->InputReturnDown(Button::None).pressed);
    EXPECT_FALSE(r.core->InputReturnGet(Button::None).pressed);
}

// ---------------------------------------------------------------------------
// Button movement.

/// Holds the hand trigger on a controller at a strength (the axis) from the next frame on.
void holdTrigger(Rig& r, Controller c, float strength) {
    // Axis and button are separate inputs of the simulated headset, so they are set together: a
    // strength above 0 also presses the button, and 0 releases it rather than leaving a held
    // trigger with no pull.
    r.t.vr.setAxis1D(c, Axis1D::PrimaryHandTrigger, strength);
    r.button(c, Button::PrimaryHandTrigger, strength > 0);
}

TEST(AdvancedMove, FullInputBuildsUpLinearlyToMoveSpeedAlongTheHand) {
    Rig r(flying(R"("ControlsOn": "Left")"));
    r.settle();
    // With no button held a zero move runs each frame and the speed stays 0.
    r.t.step(3);
    EXPECT_EQ(r.core->curSpeed, 0);
    r.pose(TrackedDevice::Left, {0, 0, 0}, {0, 90, 0});  // pointing along +x
    holdTrigger(r, Controller::LTouch, 1);
    Vec3 last = r.rig().position();
    float expected = 0;
    for (int f = 1; f <= 100; ++f) {
        r.t.step(1);
        // Adds 0.0556 a frame and stops at 5, which frame 90 reaches; the last ten frames check
        // that the cap holds.
        expected = std::min(expected + kAcc * kDt, 5.0f);
        ASSERT_NEAR(r.core->curSpeed, expected, 1e-4f) << "frame " << f;
        const Vec3 now = r.rig().position();
        // The step uses the speed after this frame's acceleration. With the old speed the first
        // frame would not move at all.
        ASSERT_NEAR(now.x - last.x, expected * kDt, 1e-5f) << "frame " << f;
        ASSERT_NEAR(now.z - last.z, 0, 1e-5f);
        last = now;
    }
    EXPECT_FLOAT_EQ(r.core->curSpeed, 5) << "1.25 s of holding reaches moveSpeed";
    EXPECT_FLOAT_EQ(r.core->acc, kAcc);
    // Letting go in Left mode stops at once.
    holdTrigger(r, Controller::LTouch, 0);
    // In Left mode a released hand still runs a move of strength 0, and the strength multiplies
    // the speed, so the 5 drops to 0 within the frame.
    r.t.step(1);
    EXPECT_EQ(r.core->curSpeed, 0);
    EXPECT_NEAR(r.rig().position().x, last.x, 1e-6f);
}

TEST(AdvancedMove, BothModeKeepsTheSpeedAcrossARelease) {
    Rig r(flying(""));
    r.settle();
    holdTrigger(r, Controller::RTouch, 1);
    r.t.step(100);
    ASSERT_FLOAT_EQ(r.core->curSpeed, 5);
    holdTrigger(r, Controller::RTouch, 0);
    // Unlike Left mode, Both runs no zero move for a released hand, so nothing resets curSpeed
    // while the rig stands still. The next press therefore covers the full 5 / 72 = 0.069 in its
    // first frame rather than 0.00077.
    r.t.step(10);
    EXPECT_FLOAT_EQ(r.core->curSpeed, 5) << "a hand at rest is skipped";
    const Vec3 before = r.rig().position();
    holdTrigger(r, Controller::RTouch, 1);
    r.t.step(1);
    EXPECT_FLOAT_EQ(r.core->curSpeed, 5) << "no build-up from 0";
    EXPECT_NEAR(r.rig().position().z - before.z, 5 * kDt, 1e-5f);
}

TEST(AdvancedMove, BothHandsHeldMoveTwiceAFrameAndBuildUpTwiceAsFast) {
    Rig r(flying(""));
    r.settle();
    r.pose(TrackedDevice::Left, {0, 0, 0}, {0, 90, 0});   // +x
    r.pose(TrackedDevice::Right, {0, 0, 0}, {0, 0, 0});   // +z
    holdTrigger(r, Controller::LTouch, 1);
    holdTrigger(r, Controller::RTouch, 1);
    const Vec3 before = r.rig().position();
    // The hands are handled one after the other within the frame, left first, and share one
    // curSpeed. The left one raises it from 0 to 4 / 72 = 0.056 and moves along +x at that speed;
    // the right one raises it to 8 / 72 = 0.111 and moves twice as far along +z.
    r.t.step(1);
    EXPECT_NEAR(r.core->curSpeed, 2 * kAcc * kDt, 1e-5f);
    const Vec3 moved = r.rig().position() - before;
    EXPECT_NEAR(moved.x, kAcc * kDt * kDt, 1e-6f) << "the left step, at the speed it reached";
    EXPECT_NEAR(moved.z, 2 * kAcc * kDt * kDt, 1e-6f) << "the right step";
}

TEST(AdvancedMove, ABackwardButtonFlipsTheSignAtOnce) {
    Rig r(flying(R"("ControlsOn": "Right", "BackwardButton": "One")"));
    r.settle();
    holdTrigger(r, Controller::RTouch, 1);
    r.t.step(30);
    const float c = r.core->curSpeed;
    ASSERT_NEAR(c, 30 * kAcc * kDt, 1e-4f);
    holdTrigger(r, Controller::RTouch, 0);
    r.button(Controller::RTouch, Button::One, true);
    // Backward acts as strength -1 in v = |c + acc s dt| s. After 30 frames c is 1.667; the first
    // backward frame gives |1.667 - 0.056| x -1 = -1.611, the next |-1.611 - 0.056| x -1 = -1.667.
    // The absolute value is what turns the old speed round instead of braking it.
    r.t.step(1);
    EXPECT_NEAR(r.core->curSpeed, -(c - kAcc * kDt), 1e-4f) << "reverses without braking through 0";
    r.t.step(1);
    EXPECT_NEAR(r.core->curSpeed, -c, 1e-4f) << "then it builds up backwards";
    // Backward wins when both are held.
    holdTrigger(r, Controller::RTouch, 1);
    r.t.step(1);
    EXPECT_LT(r.core->curSpeed, 0);
}

TEST(AdvancedMove, APartialTriggerSettlesFarBelowMoveSpeed) {
    Rig r(flying(R"("ControlsOn": "Right", "ForwardButton": "PrimaryIndexTrigger")"));
    r.settle();
    r.t.vr.setAxis1D(Controller::RTouch, Axis1D::PrimaryIndexTrigger, 0.8f);
    r.button(Controller::RTouch, Button::PrimaryIndexTrigger, true);
    r.t.step(400);
    // v = |c + acc s dt| s settles where c = acc s^2 dt / (1 - s).
    const float steady = kAcc * 0.8f * 0.8f * kDt / (1 - 0.8f);
    EXPECT_NEAR(r.core->curSpeed, steady, 1e-4f);
    EXPECT_NEAR(steady, 12.8f * kDt, 1e-6f);
}

TEST(AdvancedMove, GroundedDropsTheVerticalPartWithoutRenormalising) {
    struct Case {
        float pitch;  // Euler x of the hand: negative pitches up
        float horizontal;
    };
    // The hand's forward direction loses its y and is then used as it is. Pitched up 45 degrees,
    // cos 45 = 0.707 of the step is left, 0.00055 instead of 0.00077; pointing straight down
    // leaves nothing. Renormalising would give the full step in the first case and have no
    // direction to work with in the second.
    for (const Case& c : {Case{-45, std::cos(0.785398f)}, Case{90, 0}, Case{0, 1}}) {
        RigOptions o;
        o.core = R"("MovementMode": "Grounded", "ControlsOn": "Right", "ForwardButton": "One")";
        o.player = R"("position": [0, 0.95, 0])";  // resting on the floor
        Rig r(o);
        r.settle();
        r.t.step(5);  // let it settle onto the floor
        ASSERT_TRUE(r.capsule().isGrounded());
        r.pose(TrackedDevice::Right, {0, 0, 0}, {c.pitch, 0, 0});
        r.button(Controller::RTouch, Button::One, true);
        const Vec3 before = r.rig().position();
        r.t.step(1);
        const Vec3 moved = r.rig().position() - before;
        EXPECT_NEAR(moved.z, kAcc * kDt * kDt * c.horizontal, 1e-6f) << "pitch " << c.pitch;
        EXPECT_NEAR(moved.y, 0, 1e-4f) << "pitch " << c.pitch << ": no climbing, no gravity on the ground";
    }
}

// ---------------------------------------------------------------------------
// Gravity and height.

struct GravityCase {
    const char* name;
    Mode mode;
    bool falls;
};

class ApplyGravity : public ::testing::TestWithParam<GravityCase> {};

TEST_P(ApplyGravity, FallsByItsOwnRateWhileAirborneInTheGravityModes) {
    const GravityCase& c = GetParam();
    RigOptions o;
    o.core = std::string(R"("MovementMode": )") + std::to_string(int(c.mode));
    o.player = R"("position": [0, 5, 0])";  // airborne
    Rig r(o);
    r.settle();
    const Vec3 before = r.rig().position();
    r.t.step(1);
    // 50 x 5 x dt per second, no velocity carried: each frame the same drop.
    const float drop = c.falls ? 50 * 5 * kDt * kDt : 0;
    EXPECT_NEAR(before.y - r.rig().position().y, drop, 1e-5f);
    // GetGravity gives this value in each of the four modes, also in those where the rig stays up;
    // the mode matters when gravity is applied, not here.
    EXPECT_NEAR(r.core->GetGravity(), -(50 * kDt * 5), 1e-5f);
    // Called from outside (another behaviour), the same rule.
    const Vec3 mid = r.rig().position();
    r.core->ApplyGravity();
    EXPECT_NEAR(mid.y - r.rig().position().y, drop, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Modes, ApplyGravity,
                         ::testing::Values(GravityCase{"Flight", Mode::Flight, false},
                                           GravityCase{"Grounded", Mode::Grounded, true},
                                           GravityCase{"None", Mode::None, false},
                                           GravityCase{"NoneWithGravity", Mode::NoneWithGravity, true}),
                         ByName());

TEST(ApplyGravity, NothingOnTheGroundAndARigStandingStillKeepsItsGroundedFlag) {
    RigOptions o;
    o.core = R"("MovementMode": "Grounded")";
    o.player = R"("position": [0, 0.95, 0])";
    Rig r(o);
    r.settle();
    r.t.step(10);
    ASSERT_TRUE(r.capsule().isGrounded());
    const float y = r.rig().position().y;
    r.t.step(5);
    EXPECT_FLOAT_EQ(r.rig().position().y, y);
    // The floor goes; in Both mode a motionless rig makes no move, so it does not fall.
    r.t.world().destroy(*r.t.find("Floor"));
    // The flag is refreshed by moves of the capsule. Without one it goes on saying grounded after
    // the floor is destroyed, and that holds gravity back.
    r.t.step(10);
    EXPECT_FLOAT_EQ(r.rig().position().y, y);
    // The first move finds the floor gone, and gravity takes over.
    r.button(Controller::RTouch, Button::PrimaryHandTrigger, true);
    r.t.vr.setAxis1D(Controller::RTouch, Axis1D::PrimaryHandTrigger, 1);
    r.t.step(3);
    // Three frames leave room for the move that clears the flag; a single falling frame then drops
    // 0.048, well past the 0.01 asked for.
    EXPECT_LT(r.rig().position().y, y - 0.01f);
}

TEST(GetHeight, CapsuleHeightOrHalfTheRadius) {
    struct Case {
        float height, radius, expected;
    };
    // The last case fixes the boundary: a height equal to the radius still gives half the radius,
    // 0.15. No frame is run, so GetHeight must work before the core has started.
    for (const Case& c : {Case{0.2f, 0.3f, 0.15f}, Case{1.8f, 0.3f, 1.8f}, Case{0.3f, 0.3f, 0.15f}}) {
        RigOptions o = flying("");
        o.capsule = "\"height\": " + std::to_string(c.height) + ", \"radius\": " + std::to_string(c.radius);
        Rig r(o);
        EXPECT_FLOAT_EQ(r.core->GetHeight(), c.expected) << c.height << " / " << c.radius;
    }
}

// ---------------------------------------------------------------------------
// Debug modes, turns, take-over.

TEST(DebugMovement, KeyboardMovesRelativeToTheHeadAtConstantSpeedAndQTurnsBehindTheFade) {
    Rig r(flying(R"("MovementMode": "Keyboard")"));
    r.settle();
    r.pose(TrackedDevice::Head, {0, 0, 0}, {0, 90, 0});  // looking along +x
    r.t.input.setAxis("Vertical", 1);
    r.t.input.setAxis("Horizontal", 0.5f);
    Vec3 before = r.rig().position();
    r.t.step(2);
    Vec3 moved = r.rig().position() - before;
    EXPECT_NEAR(moved.x, 2 * 5 * kDt, 1e-5f) << "forward is the head's +z, now world +x";
    EXPECT_NEAR(moved.z, -2 * 0.5f * 5 * kDt, 1e-5f) << "right is the head's +x, now world -z";
    EXPECT_EQ(r.core->curSpeed, 0) << "the debug modes do not use curSpeed";
    r.t.input.setAxis("Vertical", 0);
    r.t.input.setAxis("Horizontal", 0);
    r.t.step(200);  // the enable fade is over
    ASSERT_FALSE(r.core->myFade->isFading);
    r.t.input.setKey("q", true);
    r.t.step(1);
    EXPECT_TRUE(r.core->myFade->isFading);
    // One Q turn is 45 degrees to the left, and 0 - 45 is reported as 315. E then adds 45 again,
    // and fmod folds a heading given as 360 back to 0.
    EXPECT_NEAR(r.rig().eulerAngles().y, 315, 1e-3f) << "a 0 s tween: turned at this frame's tween step";
    r.t.input.setKey("q", false);
    r.t.input.setKey("e", true);
    r.t.step(1);
    EXPECT_NEAR(std::fmod(r.rig().eulerAngles().y, 360.0f), 0, 1e-3f);
}

TEST(DebugMovement, RemoteAndGamepadModes) {
    {
        Rig r(flying(R"("MovementMode": "Remote")"));
        r.settle();
        r.button(Controller::Remote, Button::Up, true);
        r.button(Controller::Remote, Button::Down, true);
        Vec3 before = r.rig().position();
        r.t.step(1);
        EXPECT_NEAR(r.rig().position().z - before.z, -5 * kDt, 1e-5f) << "Down wins over Up";
        r.button(Controller::Remote, Button::Right, true);
        r.t.step(1);
        EXPECT_NEAR(r.rig().eulerAngles().y, 45, 1e-3f);
    }
    {
        Rig r(flying(R"("MovementMode": "Controller", "gravityInDebug": true, "moveSpeed": 2)"));
        r.settle();
        r.pose(TrackedDevice::Head, {0, 0, 0}, {-90, 0, 0});  // looking straight up
        // With the head looking straight up, its forward is world up and its right is still world
        // +x. Of a stick at (1, 1) that leaves 2 / 72 = 0.028 along x for moveSpeed 2, while the y
        // part would lift the rig.
        r.t.vr.setAxis2D(Controller::Gamepad, Axis2D::PrimaryThumbstick, {1, 1});
        r.button(Controller::Gamepad, Button::PrimaryShoulder, true);
        Vec3 before = r.rig().position();
        r.t.step(1);
        Vec3 moved = r.rig().position() - before;
        EXPECT_NEAR(moved.x, 2 * kDt, 1e-5f) << "stick x along the head's right";
        // The stick's y points up with the head; its vertical part is dropped, and the
        // rig falls by the core's gravity instead.
        EXPECT_NEAR(moved.y, -50 * 2 * kDt * kDt, 1e-5f);
        EXPECT_NEAR(r.rig().eulerAngles().y, 315, 1e-3f);
    }
}

TEST(VRMovementOculus, TakeOverStopsButtonMovementAndGravityButNotTheDebugModes) {
    RigOptions o;
    o.core = R"("MovementMode": "Grounded", "mainMovementOverRide": true)";
    o.player = R"("position": [0, 5, 0])";
    Rig r(o);
    r.settle();
    holdTrigger(r, Controller::RTouch, 1);
    const Vec3 before = r.rig().position();
    r.t.step(5);
    EXPECT_EQ(r.rig().position(), before);
    // The mode changes on the live core with the override still on. The trigger also stays held,
    // yet the distance is that of the keyboard axis alone, 5 / 72 = 0.069.
    r.core->MovementMode = Mode::Keyboard;
    r.t.input.setAxis("Vertical", 1);
    r.t.step(1);
    EXPECT_NEAR(r.rig().position().z - before.z, 5 * kDt, 1e-5f);
}

TEST(VRMovementOculus, RotateByDegreesTurnsAboutTheVerticalKeepingPitchAndRollAndWorksWithoutAFade) {
    RigOptions o = flying(R"("AutoAssignTheRest": false, "headRig": {"object": "Eye"},
                           "leftController": {"object": "Eye"}, "rightController": {"object": "Eye"})");
    o.player = R"("position": [3, 1, 2], "rotation": [10, 20, 0])";
    o.objects = R"({"name": "Eye"})";
    Rig r(o);
    r.t.step(1);
    r.core->myFade.reset();  // none: the turn happens without a fade
    r.core->RotateByDegrees(-30);
    // The call starts a tween and leaves the rotation alone, so code that reads the heading
    // straight after it still gets 20. The next frame's tween step writes 20 - 30 = -10, reported
    // as 350, with the pitch of 10 kept.
    EXPECT_NEAR(r.rig().eulerAngles().y, 20, 1e-3f) << "nothing before the tween step";
    r.t.step(1);
    const Vec3 e = r.rig().eulerAngles();
    EXPECT_NEAR(e.x, 10, 1e-3f);
    EXPECT_NEAR(e.y, 350, 1e-3f);
    EXPECT_NEAR(e.z, 0, 1e-3f);
    EXPECT_NEAR(glm::distance(r.rig().position(), Vec3(3, 1, 2)), 0, 1e-5f);
}

TEST(VRMovementOculus, ListsItsOperationsAndRefusesCodeOnlyOnesFromWiring) {
    Rig r(flying(""));
    const ClassInfo& cls = r.core->classInfo();
    ASSERT_NE(cls.op("InputReturnDown"), nullptr);
    EXPECT_EQ(cls.op("InputReturnDown")->params, std::vector<std::string>{"Button"});
    // invokeWiring returns an error text, and an empty string means that the call went through.
    // InputReturnDown is listed with its parameter but still refused, so being in the operation
    // list does not make an operation callable from a scene.
    EXPECT_NE(invokeWiring(*r.t.find("Player"), "VRMovementOculus", "InputReturnDown", Json::array({"One"})), "");
    EXPECT_EQ(invokeWiring(*r.t.find("Player"), "VRMovementOculus", "RotateByDegrees", Json::array({90})), "");
    EXPECT_EQ(invokeWiring(*r.t.find("Player"), "VRMovementOculus", "GetHeight", Json::array()), "");
}

}  // namespace
}  // namespace sendero::testing
