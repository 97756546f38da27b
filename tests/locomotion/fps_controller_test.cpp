// The first-person controller on real physics: input shaping, friction and the caps,
// jumping on the ground and not in the air, the head-bump latch, riding a platform,
// floating in "Float" volumes, auto-walk by wiring, its log lines and its GUI label.
#include "support/test_world.h"

#include "locomotion/fps_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace sendero::testing {
namespace {

using locomotion::FPSController2;
// Runs the controller in small JSON scenes: a test sets axes, buttons or keys, steps the world,
// then reads the controller's public fields, the player's position, the log or the render
// recorder. Walker builds the common scene, and land() brings the player to rest first where a
// test needs the ground. Velocity is in metres a frame, not a second, and its horizontal part is
// relative to the camera's heading. Gravity takes 0.18 x dt = 0.0025 off the vertical part in a
// frame in the air.
constexpr float kDt = 1.0f / 72.0f;

/// A 100 m floor with its top at y = 0, a camera turned `yaw`, and the player (a 2 m
/// capsule of radius 0.5) just above the floor, plus whatever a test adds.
struct Walker {
    TestWorld t;
    FPSController2* fps = nullptr;

    // The string arguments are raw JSON with different comma rules: `fields` and `objects` come
    // without a leading comma, while `capsule` is pasted straight after the type and must bring
    // its own. `yaw` is in degrees; the camera's pitch stays at 20, so tests of the heading also
    // run with a tilted camera.
    explicit Walker(const std::string& fields = "", const std::string& objects = "", float yaw = 0,
                    const std::string& capsule = "") {
        std::string scene = R"({"objects": [
            {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]},
            {"name": "Cam", "rotation": [20, )" + std::to_string(yaw) + R"(, 0]},
            {"name": "Player", "position": [0, 1.02, 0], "components": [
                {"type": "CharacterCapsule")" + capsule + R"(},
                {"type": "FPSController2", "cameraObject": {"object": "Cam"})" + (fields.empty() ? "" : ", " + fields) + "}]}";
        if (!objects.empty()) scene += ", " + objects;
        scene += "]}";
        EXPECT_TRUE(t.openScene(scene)) << (t.problems.empty() ? scene : t.problems[0]);
        fps = t.get<FPSController2>("Player");
    }
    Node& player() { return t.find("Player")->node(); }
    /// Steps until the capsule stands on the floor.
    void land() {
        for (int i = 0; i < 60 && !fps->collisionFlags.below; ++i) t.step(1);
        ASSERT_TRUE(fps->collisionFlags.below) << "landed";
        // Contact below is awaited first and `grounded` is checked one step later, so callers
        // start with both set. A failed ASSERT returns from land() only; the calling test goes on.
        t.step(1);
        ASSERT_TRUE(fps->grounded);
    }
};

// The tolerance holds for each component by itself, not for the distance between the points.
void expectNear(Vec3 got, Vec3 want, float tol, const std::string& what = "") {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

TEST(FPSController2, AddsACapsuleAndLogsItsSlopeLimitWhenCreated) {
    Walker w("", "", 0, R"(, "slopeLimit": 30.5)");
    ASSERT_NE(w.fps, nullptr);
    EXPECT_EQ(w.t.infoLines().front(), "Controller Slopelimit30.5");
    TestWorld t;
    // This scene names no capsule, so the logged 45 comes from the one added along with the
    // controller.
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "P", "components": [{"type": "FPSController2"}]}]})"));
    EXPECT_NE(t.get<CharacterCapsule>("P"), nullptr) << "the capsule is its companion";
    EXPECT_EQ(t.infoLines(), std::vector<std::string>{"Controller Slopelimit45"});
}

// ---- input shaping -----------------------------------------------------------------

struct ShapeCase {
    const char* name;
    float horizontal, vertical;
    // In these cases 1 replaces the axes with full forward, while 0 and 2 leave them in charge.
    int32_t autowalk;
    Vec3 shaped;
};
// GoogleTest finds this overload by argument type and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
class InputShaping : public ::testing::TestWithParam<ShapeCase> {};

// It is the length that is squared, not each axis: (1, 1) is cut to (0.707, 0.707), and length 1
// squared changes nothing, where squaring each axis would give 0.5. A half push gives 0.5 x 0.5 =
// 0.25, and the direction keeps its sign.
TEST_P(InputShaping, TheAxesAreCutToLengthOneAndSquared) {
    const ShapeCase& c = GetParam();
    Walker w(R"("autowalk": )" + std::to_string(c.autowalk));
    w.t.input.setAxis("Horizontal", c.horizontal);
    w.t.input.setAxis("Vertical", c.vertical);
    w.t.step(1);
    expectNear(w.fps->inputMoveDirection, c.shaped, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    FPSController2, InputShaping,
    ::testing::Values(ShapeCase{"NoInput", 0, 0, 0, {0, 0, 0}},
                      ShapeCase{"HalfRightIsAQuarter", 0.5f, 0, 0, {0.25f, 0, 0}},
                      ShapeCase{"FullDiagonalIsCutToOne", 1, 1, 0, {0.70710678f, 0, 0.70710678f}},
                      ShapeCase{"HalfBackIsAQuarterBack", 0, -0.5f, 0, {0, 0, -0.25f}},
                      ShapeCase{"AutowalkIgnoresTheAxes", 1, -1, 1, {0, 0, 1}},
                      ShapeCase{"AutowalkTwoIsOff", 0.5f, 0, 2, {0.25f, 0, 0}}),
    ByName());

// ---- friction, caps and heading ----------------------------------------------------

struct FrictionCase {
    const char* name;
    float friction;
    float kept;  // share of a 0.05 sideways velocity kept after one frame without input
};
void PrintTo(const FrictionCase& c, std::ostream* os) { *os << c.name; }
class Friction : public ::testing::TestWithParam<FrictionCase> {};

TEST_P(Friction, KeepsItsShareOfTheHorizontalVelocityAFrame) {
    const FrictionCase& c = GetParam();
    Walker w(R"("friction": )" + std::to_string(c.friction));
    w.land();
    // Half the ground cap of 0.1, so the cap cannot be what changes it: only friction, held to the
    // range 0 to 1, acts here.
    w.fps->velocity = {0.05f, 0, 0};
    w.t.step(1);
    EXPECT_NEAR(w.fps->velocity.x, 0.05f * c.kept, 1e-6f);
    EXPECT_EQ(w.fps->velocity.y, 0) << "grounded: no vertical displacement";
}

INSTANTIATE_TEST_SUITE_P(FPSController2, Friction,
                         ::testing::Values(FrictionCase{"Default", 0.8f, 0.8f}, FrictionCase{"AboveOneKeepsAll", 1.5f, 1},
                                           FrictionCase{"BelowZeroKeepsNothing", -0.5f, 0}),
                         ByName());

TEST(FPSController2, WalkingStaysGroundedAtTheGroundCapAlongTheCamerasHeading) {
    Walker w("", "", 90);  // the camera faces +x; its pitch plays no part
    w.land();
    const float y0 = w.player().position().y;
    const float x0 = w.player().position().x;
    w.t.input.setAxis("Vertical", 1);
    for (int i = 0; i < 100; ++i) {
        w.t.step(1);
        ASSERT_TRUE(w.fps->grounded) << "frame " << i;
        ASSERT_TRUE(w.fps->collisionFlags.below) << "frame " << i;
        ASSERT_LE(std::hypot(w.fps->velocity.x, w.fps->velocity.z), 0.1f + 1e-6f);
    }
    // With the camera at yaw 90, forward stays z in the velocity but moves the player along world
    // x, which the position checks below rely on.
    EXPECT_NEAR(w.fps->velocity.z, 0.1f, 1e-6f) << "held at the ground cap, in the heading frame";
    EXPECT_EQ(w.fps->max_speed, 0.1f);
    EXPECT_NEAR(w.player().position().y, y0, 1e-3f) << "level ground: no fall, no climb";
    EXPECT_GT(w.player().position().x - x0, 9.0f) << "about 0.1 m a frame along +x";
    EXPECT_NEAR(w.player().position().z, 0, 1e-3f);
    EXPECT_NEAR(w.fps->groundNormal.y, 1, 1e-4f);
    EXPECT_EQ(w.fps->ground_gameobject.get(), w.t.find("Floor"));
}

// ---- jumping -----------------------------------------------------------------------

TEST(FPSController2, JumpOnTheGroundAddsJumpSpeedAndTakesTheAirCap) {
    Walker w;
    w.land();
    w.fps->velocity = {0, 0, 0.08f};
    w.t.input.setButton("Jump", true);
    w.t.step(1);
    // Gravity already acts in the jump frame: 0.16 - 0.0025 = 0.1575.
    EXPECT_NEAR(w.fps->velocity.y, 0.16f - 0.18f * kDt, 1e-6f);
    // 0.08 x 1.5, plus the air acceleration of no input, kept 0.8 by friction: under the air cap.
    EXPECT_NEAR(w.fps->velocity.z, 0.08f * 1.5f * 0.8f, 1e-6f);
    // The speed above, 0.096, would pass under the ground cap of 0.1 too, so this line is what
    // shows that the jump frame switched to the air cap.
    EXPECT_EQ(w.fps->max_speed, 0.13f);
    EXPECT_FALSE(w.fps->grounded);
    w.t.input.setButton("Jump", false);
    const float vy = w.fps->velocity.y;
    w.t.step(1);
    EXPECT_NEAR(w.fps->velocity.y, vy - 0.18f * kDt, 1e-6f) << "in the air only gravity acts";
}

TEST(FPSController2, JumpInTheAirDoesNotJumpButUsesTheAirAcceleration) {
    // The two accelerations differ so that the result tells which was used: 0.25 x 20 / 72 = 0.069
    // in the air, against 0.035 with the ground value. Friction 1 takes nothing off, and 0.069
    // stays under the air cap.
    Walker w(R"("acceleration": 10, "acceleration_air": 20, "friction": 1)");
    w.player().setPosition({0, 5, 0});
    w.t.step(2);
    ASSERT_FALSE(w.fps->grounded);
    const float vy = w.fps->velocity.y;
    w.t.input.setButton("Jump", true);
    w.t.input.setAxis("Vertical", 0.5f);  // shaped to 0.25
    w.t.step(1);
    EXPECT_NEAR(w.fps->velocity.y, vy - 0.18f * kDt, 1e-6f);
    EXPECT_NEAR(w.fps->velocity.z, 0.25f * 20 * kDt, 1e-6f);
}

TEST(FPSController2, JumpUpByWiringJumpsOnceOnTheNextFrame) {
    Walker w;
    w.land();
    EXPECT_EQ(invokeWiring(*w.t.find("Player"), "FPSController2", "JumpUp", Json::array()), "");
    EXPECT_EQ(w.fps->jumpcommand, 1);
    w.t.step(1);
    // The command is used up by the frame that jumps. `inputJump` stays true for that frame and
    // drops in the next, so one call gives one jump.
    EXPECT_EQ(w.fps->jumpcommand, 0);
    EXPECT_TRUE(w.fps->inputJump);
    EXPECT_NEAR(w.fps->velocity.y, 0.16f - 0.18f * kDt, 1e-6f);
    w.t.step(1);
    EXPECT_FALSE(w.fps->inputJump);
}

TEST(FPSController2, AHeadBumpCutsTheRiseOnceUntilTheNextLanding) {
    // A ceiling 0.3 m over the capsule's top.
    Walker w("", R"({"name": "Ceiling", "position": [0, 2.8, 0], "components": [{"type": "BoxCollider", "size": [10, 1, 10]}]})");
    w.land();
    w.t.input.setButton("Jump", true);
    w.t.step(1);
    w.t.input.setButton("Jump", false);
    int bumps = 0;
    bool sawLatch = false;
    // Rises of 0.1575 and 0.155 add up to just over the 0.3 m gap, and falling back takes about 15
    // frames, so 40 cover the bump and the landing. The log is not cleared afterwards, which is
    // why the second jump expects a total of 2.
    for (int i = 0; i < 40; ++i) {
        w.t.step(1);
        if (w.fps->stopmovingup) sawLatch = true;
        if (w.fps->collisionFlags.above) ++bumps;
    }
    auto lines = w.t.infoLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ControllerColliderHit"), 1);
    EXPECT_TRUE(sawLatch);
    EXPECT_GE(bumps, 1);
    EXPECT_TRUE(w.fps->grounded) << "back on the floor";
    EXPECT_FALSE(w.fps->stopmovingup) << "landing clears the latch";
    // A second jump bumps and says so again.
    w.t.input.setButton("Jump", true);
    w.t.step(1);
    w.t.input.setButton("Jump", false);
    w.t.step(20);
    lines = w.t.infoLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ControllerColliderHit"), 2);
}

// ---- riding and floating -----------------------------------------------------------

TEST(FPSController2, StandingOnAPlatformRidesItsMotionOfOneFrame) {
    Walker w("", R"({"name": "Platform", "position": [0, 0.25, 0], "components": [{"type": "BoxCollider", "size": [4, 0.5, 4]}]})");
    // The platform's top is at 0.5, so at the default height the capsule would start inside it;
    // here its feet are 0.1 m above.
    w.player().setPosition({0, 1.6f, 0});
    w.land();
    ASSERT_EQ(w.fps->ground_gameobject.get(), w.t.find("Platform"));
    Node& platform = w.t.find("Platform")->node();
    const Vec3 before = w.player().position();
    platform.setPosition(platform.position() + Vec3(0.05f, 0, 0));
    w.t.step(1);
    EXPECT_NEAR(w.player().position().x - before.x, 0.05f, 1e-4f);
    // The controller now remembers the platform's new place, so the next step finds no motion to
    // pass on.
    EXPECT_NEAR(w.fps->last_ground_pos.x, 0.05f, 1e-6f);
    w.t.step(1);
    EXPECT_NEAR(w.player().position().x - before.x, 0.05f, 1e-4f) << "a platform at rest carries nothing";
}

// `volume` holds bare JSON keys; the test adds the braces, the position and the trigger box.
struct FloatCase {
    const char* name;
    std::string volume;  // name and tag keys of the trigger volume
    bool floats;
};
void PrintTo(const FloatCase& c, std::ostream* os) { *os << c.name; }
class FloatVolume : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatVolume, OnlyAVolumeNamedFloatLiftsItAndStopsAutowalk) {
    const FloatCase& c = GetParam();
    Walker w(R"("autowalk": 1)", "{" + c.volume + R"(, "position": [0, 1.5, 0], "components": [
                {"type": "BoxCollider", "size": [200, 3, 200], "isTrigger": true}]})");
    w.t.step(3);
    EXPECT_EQ(w.fps->floating, c.floats);
    // The value reads the other way round from the name: 0 holds auto-walk back and 1 lets it run.
    EXPECT_EQ(w.fps->inhibit_autowalk, c.floats ? 0 : 1);
    if (!c.floats) {
        EXPECT_GT(w.fps->inputMoveDirection.z, 0.9f) << "auto-walk walks";
        return;
    }
    EXPECT_EQ(w.fps->inputMoveDirection, Vec3(0)) << "auto-walk feeds nothing inside";
    // It rises 0.1 m a frame (gravity's share taken off again every frame), leaves the
    // volume once its feet pass the top at y = 3, coasts up about 2 m more, falls back in
    // and rises again: it bobs over the top. (Out of it, auto-walk walks it on; the volume
    // is wide enough to stay over.)
    float top = 0;
    int changes = 0;
    bool was = w.fps->floating;
    for (int i = 0; i < 300; ++i) {
        w.t.step(1);
        if (w.fps->floating) {
            // The lift is set anew in each floating frame, not added up, so the speed stays at
            // 0.0975.
            ASSERT_NEAR(w.fps->velocity.y, 0.1f - 0.18f * kDt, 1e-6f) << "frame " << i;
        }
        top = std::max(top, w.player().position().y);
        if (w.fps->floating != was) ++changes;
        was = w.fps->floating;
        // The bound is 1 m for the first 25 frames and 3 m after that. At 0.0975 a frame the
        // centre climbs from about 1 to 3 in some 21 frames, so the change at 25 leaves a little
        // slack.
        ASSERT_GT(w.player().position().y, 3.0f - 1e-3f + (i < 25 ? -2.0f : 0.0f)) << "never back down: frame " << i;
    }
    // The feet leave at y = 3 with the centre at 4. From 0.0975, losing 0.0025 a frame, the coast
    // adds about 1.9 m, for a top near 5.9.
    EXPECT_GT(top, 5.5f);
    EXPECT_LT(top, 6.5f);
    EXPECT_GE(changes, 3) << "out over the top, back in, out again";
}

INSTANTIATE_TEST_SUITE_P(FPSController2, FloatVolume,
                         ::testing::Values(FloatCase{"NamedFloat", R"("name": "Float")", true},
                                           FloatCase{"TaggedFloatOnly", R"("name": "Pool", "tag": "Float")", false}),
                         ByName());

TEST(FPSController2, ToggleAutowalkByWiringSwitchesItAndTwoCountsAsOn) {
    Walker w(R"("autowalk": 2)");
    w.land();
    auto toggle = [&] { EXPECT_EQ(invokeWiring(*w.t.find("Player"), "FPSController2", "toggle_autowalk", Json::array()), ""); };
    // The toggle takes 2 as on and goes to 0, although the input shaping does not walk at 2.
    toggle();
    EXPECT_EQ(w.fps->autowalk, 0);
    toggle();
    EXPECT_EQ(w.fps->autowalk, 1);
    const float z0 = w.player().position().z;
    w.t.step(30);
    EXPECT_GT(w.player().position().z - z0, 2.0f) << "walks forward by itself";
    toggle();
    // Lets the walk die out: friction keeps 0.8 a frame, and 0.8 to the 30th is about 0.001, so
    // what is left of 0.1 moves the player well under the 1 mm allowed below.
    w.t.step(30);
    const float z1 = w.player().position().z;
    w.t.step(10);
    EXPECT_NEAR(w.player().position().z, z1, 1e-3f) << "stopped";
}

// ---- log, debug line and GUI -------------------------------------------------------

TEST(FPSController2, EachKeyEventLogsAndDrawsOneLabelAndOtherPassesDrawNothing) {
    Walker w;
    w.t.step(1);
    auto& drawn = w.t.world().renderRecorder();
    EXPECT_TRUE(drawn.labels().empty());
    w.t.input.setKey("space", true);
    w.t.step(1);
    ASSERT_EQ(drawn.labels().size(), 1u);
    EXPECT_EQ(drawn.labels()[0].text, "Keycode =space");
    EXPECT_EQ(drawn.labels()[0].rect.x, 10);
    EXPECT_EQ(drawn.labels()[0].rect.y, 10);
    EXPECT_EQ(drawn.labels()[0].rect.width, 400);
    EXPECT_EQ(drawn.labels()[0].rect.height, 20);
    // The recorder holds the last frame's labels only, so a held key leaves the list empty.
    w.t.step(1);
    EXPECT_TRUE(drawn.labels().empty()) << "held, no event: nothing";
    // A release is a key event too; two in one frame are two passes.
    w.t.input.setKey("space", false);
    w.t.input.setKey("w", true);
    w.t.step(1);
    EXPECT_EQ(drawn.labels().size(), 2u);
    auto lines = w.t.infoLines();
    lines.erase(lines.begin());  // the slope limit
    // One line for the press, one for the release and one for "w", in the order the keys were set;
    // the held frame adds none.
    EXPECT_EQ(lines, (std::vector<std::string>{"Detected key code: space", "Detected key code: space",
                                               "Detected key code: w"}));
}

TEST(FPSController2, DrawsARedDebugLineAlongTheGroundNormalEveryFrame) {
    Walker w;
    w.land();
    w.t.step(1);
    const auto& lines = w.t.world().renderRecorder().debugLines();
    ASSERT_EQ(lines.size(), 1u);
    const Vec3 at = lines[0].from;
    // Only the line's direction and its length of 1 are checked, not where it starts.
    expectNear(lines[0].to - at, {0, 1, 0}, 1e-4f);
    EXPECT_EQ(lines[0].color, (Rgba{1, 0, 0, 1}));
}

}  // namespace
}  // namespace sendero::testing
