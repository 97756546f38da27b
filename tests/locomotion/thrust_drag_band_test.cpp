// The three behaviours that take over the core's movement: thrusters (top speed, brake,
// coasting, contact), drag movement (the gain, hands switching) and rubber bands (half
// and full pull, inverted, both hands, canMove off, missing hook-ups).
#include "locomotion/rig.h"

#include "locomotion/drag_movement.h"
#include "locomotion/rubber_band.h"
#include "locomotion/thrusters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace sendero::testing {
namespace {

using locomotion::VROculusDragMovement;
using locomotion::VROculusRubberBand;
using locomotion::VROculusThrusters;
using C = Controller;
using B = Button;
// About 0.0139 s. The expected distances are worked out with it, so it must equal the frame time
// the rig's world steps with.
constexpr float kDt = 1.0f / 72.0f;

// Options for a rig with no floor under it, so contact and standing play no part unless a test
// turns the floor back on.
RigOptions floating(const std::string& components, const std::string& objects = "", const std::string& core = "") {
    RigOptions o;
    o.floor = false;
    o.components = components;
    o.objects = objects;
    o.core = core;
    return o;
}

// Checks each axis by itself, so a failure names the axis, and the tolerance holds per axis rather
// than for the distance.
void expectNear(Vec3 got, Vec3 want, float tol, const std::string& what = "") {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// ---- thrusters ---------------------------------------------------------------------

struct Thrust {
    Rig r;
    VROculusThrusters* th;
    explicit Thrust(const std::string& fields = "", bool floor = false)
        : r([&] {
              // The fields are spliced into the component after its type, so callers pass them
              // bare and an empty string adds no comma.
              RigOptions o = floating(R"({"type": "VROculusThrusters")" + (fields.empty() ? "" : ", " + fields) + "}");
              o.floor = floor;
              if (floor) o.player = R"("position": [0, 0.95, 0])";  // 5 cm over the floor: within its skin
              return o;
          }()) {
        th = r.t.get<VROculusThrusters>("Player");
        // The right hand is left unturned and so thrusts along +z, which is the direction the
        // tests expect. The left is turned 90 degrees, so the two hands do not point the same way.
        r.pose(TrackedDevice::Right, {0, 0, 0});
        r.pose(TrackedDevice::Left, {0, 0, 0}, {0, 90, 0});
        r.settle();
    }
    float speed() const { return glm::length(th->moveDirection); }
};

TEST(VROculusThrusters, TakesOverTheCoreAndThrustBuildsToTheTopSpeed) {
    Thrust s(R"("speedAdd": 3, "maxSpeedMulti": 0.5)");  // top 2.5 m/s, reached after 0.83 s
    EXPECT_TRUE(s.r.core->mainMovementOverRide);
    s.r.button(C::RTouch, B::PrimaryHandTrigger, true);
    s.r.t.step(1);
    expectNear(s.th->moveDirection, {0, 0, 3 * kDt}, 1e-6f, "this frame's thrust");
    float prev = s.speed();
    // Each frame adds 3 / 72, about 0.0417 m/s, so 2.5 m/s is reached after 60 frames. The loop
    // runs well past that, so it covers both the build-up and the cap holding.
    for (int i = 0; i < 100; ++i) {
        const Vec3 before = s.r.rig().position();
        s.r.t.step(1);
        ASSERT_LE(s.speed(), 2.5f + 1e-5f);
        // The speed may stay level or rise but not fall while the trigger is held; the small
        // allowance is for rounding at the cap.
        ASSERT_GE(s.speed(), prev - 1e-6f);
        prev = s.speed();
        // Moved after the frame's updates by the velocity of this frame.
        ASSERT_NEAR(s.r.rig().position().z - before.z, s.th->moveDirection.z * kDt, 1e-5f);
    }
    EXPECT_NEAR(s.speed(), 2.5f, 1e-5f);
    EXPECT_NEAR(s.r.rig().position().y, 1, 1e-5f) << "no gravity";
}

TEST(VROculusThrusters, OneFrameOfThrustCoastsForeverAndInvertedPushesBack) {
    for (bool inverted : {false, true}) {
        Thrust s(std::string(R"("inverted": )") + (inverted ? "true" : "false"));
        s.r.button(C::RTouch, B::PrimaryHandTrigger, true);
        s.r.t.step(1);
        s.r.button(C::RTouch, B::PrimaryHandTrigger, false);
        s.r.t.step(1);
        const Vec3 v = s.th->moveDirection;
        // Two frames of thrust at 0.5 m/s per second, the rate when speedAdd is not given: 0.5 /
        // 72 * 2 is about 0.0139 m/s, negative when inverted.
        EXPECT_NEAR(v.z, (inverted ? -1 : 1) * 0.5f * kDt * 2, 1e-6f) << "the release frame still thrusts";
        const Vec3 at = s.r.rig().position();
        s.r.t.step(100);
        // Compared exactly: while coasting nothing may touch the velocity, not even by rounding.
        // Over 100 frames it carries the rig about 0.0193 m.
        EXPECT_EQ(s.th->moveDirection, v);
        EXPECT_NEAR(s.r.rig().position().z - at.z, v.z * kDt * 100, 1e-5f);
    }
}

// One way of losing speed. brake holds the left index trigger, floor puts the rig on the ground,
// and fields are bare JSON for the thrusters.
struct SlowCase {
    const char* name;
    std::string fields;
    bool brake, floor;
    float kept;  // share of 4 m/s left after one second
};
// GoogleTest finds this through the argument's namespace, so it must stay beside the struct.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }
class Slowing : public ::testing::TestWithParam<SlowCase> {};

TEST_P(Slowing, EachSlowDownTakesItsRateOffPerSecond) {
    const SlowCase& c = GetParam();
    Thrust s(c.fields, c.floor);
    if (c.floor) s.r.t.step(30);  // settled on the floor
    // Set directly, so the starting speed does not depend on thrust. It lies along x, level with
    // the floor, so in the contact cases it does not push into the ground.
    s.th->moveDirection = {4, 0, 0};
    if (c.brake) s.r.button(C::LTouch, B::PrimaryIndexTrigger, true);
    // 72 frames of 1/72 s make the one second that kept refers to.
    s.r.t.step(72);
    EXPECT_NEAR(glm::length(s.th->moveDirection), 4 * c.kept, 0.01f);
}

// A rate takes its share of the speed that is left, a 72nd of it per frame, so the loss compounds.
// The brake leaves (1 - 0.7 / 72)^72, about 0.495, so 4 m/s falls to about 1.98; a drag of 1
// leaves about 0.365, or 1.46 m/s. The cases that expect 1 check that nothing else slows the rig.
INSTANTIATE_TEST_SUITE_P(
    VROculusThrusters, Slowing,
    ::testing::Values(SlowCase{"BrakeLeavesAboutHalf", "", true, false, std::pow(1 - 0.7f / 72, 72.0f)},
                      SlowCase{"DragOfOneLeavesAboutATrird", R"("drag": 1)", false, false, std::pow(1 - 1.0f / 72, 72.0f)},
                      SlowCase{"NothingCoasts", "", false, false, 1},
                      // Standing on the floor touches it every frame.
                      SlowCase{"ContactLeavesAbout39Percent", "", false, true, std::pow(1 - 0.95f / 72, 72.0f)},
                      SlowCase{"ContactIgnoredWhenOff", R"("reduceVelocityOnContact": false)", false, true, 1}),
    ByName());

TEST(VROculusThrusters, OnlyTheStoredHandsReleaseStopsTheThrust) {
    Thrust s;
    s.r.button(C::LTouch, B::PrimaryHandTrigger, true);
    s.r.t.step(1);
    s.r.button(C::RTouch, B::PrimaryHandTrigger, true);
    s.r.t.step(1);
    EXPECT_EQ(s.th->storedTransform.get(), &s.r.right());
    // The right hand pressed last and is the stored one, so letting go with the left must leave
    // the thrust on. The right hand's own release then ends it.
    s.r.button(C::LTouch, B::PrimaryHandTrigger, false);
    s.r.t.step(1);
    EXPECT_TRUE(s.th->isOn);
    s.r.button(C::RTouch, B::PrimaryHandTrigger, false);
    s.r.t.step(1);
    EXPECT_FALSE(s.th->isOn);
}

TEST(VROculusThrusters, WithoutACoreItSaysSoAndStops) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "P", "components": [{"type": "VROculusThrusters"}]}]})"));
    // Two frames, so that a message repeated per frame would show up as a second line. Having
    // disabled itself, the component says it once.
    t.step(2);
    EXPECT_EQ(t.infoLines(), std::vector<std::string>{"VRAltMove is not on VRMove object disabling"});
    EXPECT_FALSE(t.get<VROculusThrusters>("P")->enabled());
}

// ---- drag movement -----------------------------------------------------------------

struct Drag {
    Rig r;
    VROculusDragMovement* dm;
    // The scene gets an object named Visual for DragVisual to refer to; the two names must match.
    // The core argument is bare JSON for the core, such as its movement mode.
    explicit Drag(const std::string& fields = "", const std::string& core = "")
        : r(floating(R"({"type": "VROculusDragMovement", "DragVisual": {"object": "Visual"})" +
                         (fields.empty() ? "" : ", " + fields) + "}",
                     R"({"name": "Visual"})", core)) {
        dm = r.t.get<VROculusDragMovement>("Player");
        // Both hands are posed and settled before any press, so the first drag starts from a known
        // place and not from a jump of the hand.
        r.pose(TrackedDevice::Right, {0.2f, 0, 0.3f});
        r.pose(TrackedDevice::Left, {-0.2f, 0, 0.3f});
        r.settle();
    }
};

// One hand movement and the rig movement it should cause, with the fields for the drag component
// and for the core that lead to it.
struct DragCase {
    const char* name;
    std::string fields, core;
    Vec3 handMove;  // in one frame, after the press frame
    Vec3 rigMove;   // of the rig in that frame
};
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }
class Dragging : public ::testing::TestWithParam<DragCase> {};

TEST_P(Dragging, TheRigMovesAHundredTimesTheFrameTimeOfTheHandsMovement) {
    const DragCase& c = GetParam();
    Drag s(c.fields, c.core);
    EXPECT_TRUE(s.r.core->mainMovementOverRide);
    EXPECT_FALSE(s.r.t.find("Visual")->activeSelf()) << "hidden at start";
    s.r.button(C::RTouch, B::PrimaryHandTrigger, true);
    s.r.t.step(1);
    // Read after the press frame, which only begins the tracking, so what follows is due to the
    // hand's movement alone.
    const Vec3 at = s.r.rig().position();
    EXPECT_TRUE(s.r.t.find("Visual")->activeSelf());
    EXPECT_NEAR(glm::distance(s.r.t.find("Visual")->node().position(), at + Vec3(0.2f, 0, 0.3f)), 0, 1e-5f);
    s.r.pose(TrackedDevice::Right, Vec3(0.2f, 0, 0.3f) + c.handMove);
    s.r.t.step(1);
    expectNear(s.r.rig().position() - at, c.rigMove, 1e-4f);
    const Vec3 then = s.r.rig().position();
    // The hand is still away from where it pressed, yet the rig rests: the drag follows the change
    // since the last frame, not the distance from the press. The rubber bands below work the other
    // way.
    s.r.t.step(3);
    expectNear(s.r.rig().position(), then, 1e-5f, "a still hand moves nothing");
    s.r.button(C::RTouch, B::PrimaryHandTrigger, false);
    s.r.t.step(1);
    EXPECT_FALSE(s.dm->isOn);
    EXPECT_FALSE(s.r.t.find("Visual")->activeSelf());
}

// The gain is 100 / 72, about 1.389, and the rig goes against the hand: 0.1 m back gives about
// 0.139 m forward. A multipler of 2 doubles the gain, so 0.05 m gives the same 0.139 m.
INSTANTIATE_TEST_SUITE_P(
    VROculusDragMovement, Dragging,
    ::testing::Values(DragCase{"TenCentimetresBackMovesForward", "", "", {0, 0, -0.1f}, {0, 0, 100 * kDt * 0.1f}},
                      DragCase{"InvertedFollowsTheHand", R"("invertControls": true)", "", {0, 0, -0.1f},
                               {0, 0, -100 * kDt * 0.1f}},
                      DragCase{"MultiplerScales", R"("multipler": 2)", "", {0.05f, 0, 0}, {-200 * kDt * 0.05f, 0, 0}},
                      // Grounded keeps it from flying; it stands in the air here and falls
                      // by the core's gravity, which this frame's move does not include.
                      DragCase{"FlightTakesTheVertical", "", "", {0, 0.1f, 0}, {0, -100 * kDt * 0.1f, 0}}),
    ByName());

TEST(VROculusDragMovement, GroundedDropsTheVerticalPartAndGravityStillActs) {
    RigOptions o;
    o.components = R"({"type": "VROculusDragMovement"})";
    o.core = R"("MovementMode": "Grounded")";
    // High enough that the rig is still falling during the frames that are checked.
    o.player = R"("position": [0, 3, 0])";
    Rig r(o);
    r.pose(TrackedDevice::Right, {0, 0, 0});
    r.settle();
    const float y0 = r.rig().position().y;
    // A frame without any drag first, to show that gravity acts although the drag movement has
    // taken over from the core.
    r.t.step(1);
    EXPECT_LT(r.rig().position().y, y0) << "the core's gravity";
    r.button(C::RTouch, B::PrimaryHandTrigger, true);
    r.t.step(1);
    const Vec3 at = r.rig().position();
    r.pose(TrackedDevice::Right, {0, 0.5f, 0});
    r.t.step(1);
    // Only gravity moves it down: the hand's rise is dropped.
    EXPECT_NEAR(r.rig().position().x, at.x, 1e-5f);
    EXPECT_LT(r.rig().position().y, at.y);
    // If the vertical part were kept, a rise of 0.5 m would send the rig down by 100 / 72 * 0.5,
    // about 0.69 m. A drop of less than 0.1 m in one frame can therefore only be the fall.
    EXPECT_GT(r.rig().position().y, at.y - 0.1f);
}

TEST(VROculusDragMovement, GrabbingWithTheOtherHandSwitchesAndTheFirstReleaseIsIgnored) {
    Drag s;
    s.r.button(C::LTouch, B::PrimaryHandTrigger, true);
    s.r.t.step(1);
    // The left trigger is still down here, so the second press has to take the drag over from a
    // hand that is holding it.
    s.r.button(C::RTouch, B::PrimaryHandTrigger, true);
    s.r.t.step(1);
    EXPECT_EQ(s.dm->storedTransform.get(), &s.r.right());
    s.r.button(C::LTouch, B::PrimaryHandTrigger, false);
    s.r.t.step(1);
    EXPECT_TRUE(s.dm->isOn);
    const Vec3 at = s.r.rig().position();
    // Moved after the left hand's release has been seen, so the rig's movement shows that the
    // right hand's drag outlived it.
    s.r.pose(TrackedDevice::Right, {0.2f, 0, 0.2f});  // 10 cm back
    s.r.t.step(1);
    EXPECT_NEAR(s.r.rig().position().z - at.z, 100 * kDt * 0.1f, 1e-4f) << "the right hand drags";
}

TEST(VROculusDragMovement, WhileCanMoveIsOffNothingIsTrackedAndTheFirstStepAfterTakesItAll) {
    Drag s;
    s.r.button(C::RTouch, B::PrimaryHandTrigger, true);
    s.r.t.step(1);
    s.r.core->canMove = false;
    const Vec3 at = s.r.rig().position();
    // The hand goes back from 0.3 to 0.1 and then to 0.0 in two moves with frames between them. If
    // the last hand position were updated while canMove is off, part of this would be lost.
    s.r.pose(TrackedDevice::Right, {0.2f, 0, 0.1f});
    s.r.t.step(2);
    s.r.pose(TrackedDevice::Right, {0.2f, 0, 0.0f});
    s.r.t.step(2);
    expectNear(s.r.rig().position(), at, 1e-6f);
    s.r.core->canMove = true;
    s.r.t.step(1);
    // The stored position is still the one from the press frame, so one step takes the whole 0.3
    // m: 100 / 72 * 0.3 is about 0.417 m.
    EXPECT_NEAR(s.r.rig().position().z - at.z, 100 * kDt * 0.3f, 1e-4f);
}

// ---- rubber bands ------------------------------------------------------------------

const char* kBandObjects = R"({"name": "DL"}, {"name": "DR"},
    {"name": "LL", "components": [{"type": "LineArcSystem"}]}, {"name": "LR", "components": [{"type": "LineArcSystem"}]})";
// Refers by name to the objects in kBandObjects, so the two strings must be changed together.
const char* kBandHookups = R"("DragPointL": {"object": "DL"}, "DragPointR": {"object": "DR"},
    "RubberBandLineL": {"object": "LL", "component": "LineArcSystem"},
    "RubberBandLineR": {"object": "LR", "component": "LineArcSystem"})";

// A floating rig with every hook-up the rubber bands ask for. The test for missing hook-ups does
// not use it and builds its own rig.
struct Band {
    Rig r;
    VROculusRubberBand* rb;
    explicit Band(const std::string& fields = "", const std::string& core = "")
        : r(floating(std::string(R"({"type": "VROculusRubberBand", )") + kBandHookups +
                         (fields.empty() ? "" : ", " + fields) + "}",
                     kBandObjects, core)) {
        rb = r.t.get<VROculusRubberBand>("Player");
        r.pose(TrackedDevice::Right, {0.2f, 0, 0.3f});
        r.pose(TrackedDevice::Left, {-0.2f, 0, 0.3f});
        r.settle();
    }
    /// Rig movement over one frame with the hand offset from where it pressed.
    Vec3 pullOnce(Controller c, Vec3 offset) {
        const bool right = c == C::RTouch;
        const Vec3 home = right ? Vec3(0.2f, 0, 0.3f) : Vec3(-0.2f, 0, 0.3f);
        // The press frame fixes the point the pull is measured from. The trigger is still down
        // when this returns, and CanMoveOffSeesNoPullAndNoReleaseButTheBandStays relies on that.
        r.button(c, B::PrimaryHandTrigger, true);
        r.t.step(1);
        r.pose(right ? TrackedDevice::Right : TrackedDevice::Left, home + offset);
        // Taken after the press frame, so only the one frame of pulling is counted.
        const Vec3 at = r.rig().position();
        r.t.step(1);
        return r.rig().position() - at;
    }
};

struct BandCase {
    const char* name;
    std::string fields;
    Vec3 offset;
    Vec3 perSecond;  // the rig's velocity
};
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }
class Pull : public ::testing::TestWithParam<BandCase> {};

TEST_P(Pull, TheRigMovesTowardsTheHandFasterUpToHalfTheMaxRadius) {
    const BandCase& c = GetParam();
    Band s(c.fields);
    EXPECT_TRUE(s.r.core->mainMovementOverRide);
    expectNear(s.pullOnce(C::RTouch, c.offset), c.perSecond * kDt, 1e-5f);
}

// Speed grows with the hand's distance and is full, 2.5 m/s, at 0.1 m: 0.05 m gives 1.25 m/s,
// about 0.0174 m in a frame. Full pull comes at half of maxRadius, so with 0.4 it takes 0.2 m, and
// 0.1 m is half speed again.
INSTANTIATE_TEST_SUITE_P(
    VROculusRubberBand, Pull,
    ::testing::Values(BandCase{"HalfPullHalfSpeed", "", {0, 0, 0.05f}, {0, 0, 1.25f}},
                      BandCase{"FullPullFullSpeed", "", {0, 0, 0.1f}, {0, 0, 2.5f}},
                      BandCase{"BeyondFullIsNoFaster", "", {0, 0, 0.3f}, {0, 0, 2.5f}},
                      BandCase{"InvertedGoesAway", R"("invertDirection": true)", {0.1f, 0, 0}, {-2.5f, 0, 0}},
                      BandCase{"AWiderRadiusNeedsMore", R"("maxRadius": 0.4)", {0, 0.1f, 0}, {0, 1.25f, 0}},
                      BandCase{"AtTheDragPointNothing", "", {0, 0, 0}, {0, 0, 0}}),
    ByName());

TEST(VROculusRubberBand, GroundedDropsTheVerticalPull) {
    Band s("", R"("MovementMode": "Grounded")");
    const Vec3 d = s.pullOnce(C::RTouch, {0, 0.1f, 0.1f});
    // The offset is 0.141 m long, past full pull, so the speed is 2.5 m/s along the diagonal, and
    // its z part is 2.5 / sqrt(2), about 1.77 m/s. Dropping the vertical before working out the
    // speed would give the full 2.5 along z.
    EXPECT_NEAR(d.z, 2.5f / std::sqrt(2.0f) * kDt, 1e-5f);
    EXPECT_LE(d.y, 0.0f) << "only gravity";
}

TEST(VROculusRubberBand, BothHandsPullingOppositeWaysCancelAndBothBandsAreDrawnBlue) {
    Band s;
    s.r.button(C::RTouch, B::PrimaryHandTrigger, true);
    s.r.button(C::LTouch, B::PrimaryHandTrigger, true);
    s.r.t.step(1);
    // Each hand moves 0.1 m outwards from where it pressed, which is full pull, so the two
    // velocities along x are equal and opposite and add up to nothing.
    s.r.pose(TrackedDevice::Right, {0.3f, 0, 0.3f});
    s.r.pose(TrackedDevice::Left, {-0.3f, 0, 0.3f});
    const Vec3 at = s.r.rig().position();
    s.r.t.step(1);
    expectNear(s.r.rig().position(), at, 1e-5f);
    // The line objects are declared at the top of the scene but are looked up here under Player,
    // so this also checks that they were moved there.
    for (const char* line : {"Player/LL", "Player/LR"}) {
        auto* lr = s.r.t.get<LineRenderer>(line);
        ASSERT_NE(lr, nullptr) << "the bands ride on the rig";
        EXPECT_TRUE(lr->enabled()) << line;
        EXPECT_EQ(lr->color, (Rgba{0, 0, 1, 0})) << "blue, its alpha the line's Alpha (0)";
    }
    // Letting go with one hand must hide that hand's line and drag point and leave the other band
    // as it was.
    s.r.button(C::RTouch, B::PrimaryHandTrigger, false);
    s.r.t.step(1);
    EXPECT_FALSE(s.r.t.get<LineRenderer>("Player/LR")->enabled());
    EXPECT_FALSE(s.r.t.find("Player/DR")->activeSelf());
    EXPECT_TRUE(s.r.t.get<LineRenderer>("Player/LL")->enabled());
}

TEST(VROculusRubberBand, CanMoveOffSeesNoPullAndNoReleaseButTheBandStays) {
    Band s;
    s.pullOnce(C::RTouch, {0, 0, 0.1f});
    s.r.core->canMove = false;
    // The trigger comes up while canMove is off, and by the time it is on again the release is
    // over. The band can then only end with a later press and release.
    s.r.button(C::RTouch, B::PrimaryHandTrigger, false);
    const Vec3 at = s.r.rig().position();
    s.r.t.step(3);
    expectNear(s.r.rig().position(), at, 1e-6f);
    EXPECT_TRUE(s.rb->rbRightOn) << "the release went unseen";
    EXPECT_TRUE(s.r.t.get<LineRenderer>("Player/LR")->enabled());
    s.r.core->canMove = true;
    s.r.t.step(1);
    EXPECT_GT(s.r.rig().position().z, at.z) << "the pull goes on until the next release";
}

TEST(VROculusRubberBand, ControlsOnRightIgnoresTheLeftHand) {
    Band s("", R"("ControlsOn": "Right")");
    // The offset would be a full pull for a hand that counts, so no movement means the left hand
    // was ignored altogether.
    const Vec3 d = s.pullOnce(C::LTouch, {0, 0, 0.1f});
    expectNear(d, {0, 0, 0}, 1e-6f);
    EXPECT_FALSE(s.rb->rbLeftOn);
}

TEST(VROculusRubberBand, MissingHookUpsSayBothLinesAtErrorLevelAndLeaveTheCoreAlone) {
    // Only the left drag point is given; the right one and both lines are missing.
    RigOptions o = floating(R"({"type": "VROculusRubberBand", "DragPointL": {"object": "DL"}})", R"({"name": "DL"})");
    Rig r(o);
    r.settle();
    EXPECT_EQ(errorLines(r.t), (std::vector<std::string>{"error: Required Hookups for Rubber Band Assigned - Please Assign!",
                                                         "error: Rubber Band has been Disabled!"}));
    EXPECT_FALSE(r.t.get<VROculusRubberBand>("Player")->enabled());
    // The other rubber band tests see this flag set after start, so here the component must have
    // given up before it took the movement over.
    EXPECT_FALSE(r.core->mainMovementOverRide);
}

}  // namespace
}  // namespace sendero::testing
