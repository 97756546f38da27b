// Guns, projectiles, flying enemies, turrets and the clean-up triggers.
#include "support/test_world.h"

#include "combat/enemies.h"
#include "combat/guns.h"
#include "combat/triggers.h"
#include "common/components.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sendero::testing {
namespace {

// Copies of a template carry the name given in the template, so this counts what has been spawned
// so far and not yet destroyed. The match is exact.
int countWithName(TestWorld& t, const std::string& name) {
    int n = 0;
    t.world().forEachObject([&](host::ObjectImpl& o) { n += o.name() == name; });
    return n;
}

// ---------------------------------------------------------------------------
// Clean-up triggers, hooks called as the physics calls them.

struct CleanupCase {
    // Component type put on Volume. Several cases share one, so the test name adds the case index
    // to stay unique.
    const char* cls;
    const char* tag;
    bool targetGone;   // objectToDestroy (DestroyOnTag*) destroyed
    bool enteringGone; // the entering object destroyed (Destroy)
    bool sphereOff;    // own sphere collider switched off (DispESKE*)
};

class CleanupTest : public ::testing::TestWithParam<CleanupCase> {};

TEST_P(CleanupTest, ActsOnlyOnItsTag) {
    const CleanupCase& c = GetParam();
    TestWorld t;
    // Volume has a box and a sphere collider, so that switching off the sphere can be told apart
    // from switching off every collider. Only the types whose name starts with DestroyOnTag get an
    // objectToDestroy; rfind with position 0 is a prefix test.
    ASSERT_TRUE(t.openScene(std::string(R"({"objects": [
        {"name": "Target"},
        {"name": "Volume", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "SphereCollider"},
            {"type": ")") + c.cls + "\"" +
                            (std::string(c.cls).rfind("DestroyOnTag", 0) == 0 ? R"(, "objectToDestroy": {"object": "Target"})" : "") +
                            R"(}]},
        {"name": "Body", "tag": ")" + c.tag + R"(", "components": [{"type": "SphereCollider"}]}]})"))
        << (t.problems.empty() ? "" : t.problems[0]);
    t.step(1);
    // The type differs from case to case, so the component is looked up by its class name at run
    // time and not with t.get. The cast relies on each type in the table being a Behaviour.
    Behaviour* member = nullptr;
    for (Component* comp : t.find("Volume")->components())
        if (comp->classInfo().name == c.cls) member = static_cast<Behaviour*>(comp);
    ASSERT_NE(member, nullptr);
    ObjectRef target(t.find("Target")), body(t.find("Body")), volume(t.find("Volume"));
    // Called directly, so the outcome does not depend on the physics reporting a contact between
    // the two.
    member->onTriggerEnter(*t.get<SphereCollider>("Body"));
    EXPECT_TRUE(target && body) << "destruction waits for the end of the frame";
    t.step(1);
    // A reference turns false once its object is destroyed, hence the negations.
    EXPECT_EQ(!target, c.targetGone);
    EXPECT_EQ(!body, c.enteringGone);
    EXPECT_TRUE(volume);
    EXPECT_EQ(!t.get<SphereCollider>("Volume")->enabled(), c.sphereOff);
    EXPECT_TRUE(t.get<BoxCollider>("Volume")->enabled()) << "other colliders stay on";
    EXPECT_TRUE(t.logLines.empty());
}

// Tags match exactly: "player" in lower case and "ruido " with a trailing space do nothing.
// DispESKE answers to Enemigo and DispESKE2 to ruido. For each type a matching tag has exactly one
// effect.
INSTANTIATE_TEST_SUITE_P(Members, CleanupTest,
                         ::testing::Values(CleanupCase{"DestroyOnTagPlayer", "Player", true, false, false},
                                           CleanupCase{"DestroyOnTagPlayer", "player", false, false, false},
                                           CleanupCase{"DestroyOnTagRuido", "ruido", true, false, false},
                                           CleanupCase{"DestroyOnTagRuido", "Player", false, false, false},
                                           CleanupCase{"DispESKE", "Enemigo", false, false, true},
                                           CleanupCase{"DispESKE", "ruido", false, false, false},
                                           CleanupCase{"DispESKE2", "ruido", false, false, true},
                                           CleanupCase{"Destroy", "ruido", false, true, false},
                                           CleanupCase{"Destroy", "ruido ", false, false, false}),
                         [](const auto& p) { return std::string(p.param.cls) + std::to_string(p.index); });

TEST(DestroyOnTagRuido, MayDestroyItsOwnObjectAndToleratesAGoneTarget) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [
        {"name": "Volume", "components": [{"type": "BoxCollider", "isTrigger": true},
            {"type": "DestroyOnTagRuido", "objectToDestroy": {"object": "Volume"}}]},
        {"name": "Noise", "tag": "ruido", "components": [{"type": "SphereCollider"}]}]})"));
    t.step(1);
    auto* m = t.get<combat::DestroyOnTagRuido>("Volume");
    auto* noise = t.get<SphereCollider>("Noise");
    // m lives on Volume, the very object it destroys. The pointer stays usable for the second call
    // because destruction waits for the end of the frame.
    m->onTriggerEnter(*noise);
    m->onTriggerEnter(*noise);  // asked twice in one frame: destroyed once
    t.step(1);
    EXPECT_EQ(t.find("Volume"), nullptr);
    EXPECT_TRUE(t.logLines.empty());
}

// ---------------------------------------------------------------------------
// EnemyMove

struct ApproachCase {
    const char* name;
    float startDistance;
    // The enemy moves when its distance is at least minDist, and is destroyed when the distance
    // after that move is at most maxDist. An enemy nearer than minDist does neither.
    int minDist, maxDist;
    bool moves, destroyed;
};

class EnemyMoveTest : public ::testing::TestWithParam<ApproachCase> {};

TEST_P(EnemyMoveTest, MovesWhileFarAndVanishesWhenClose) {
    const ApproachCase& c = GetParam();
    TestWorld t;
    t.dt = 0.25;  // one frame moves the default 4 m/s by exactly 1 m
    ASSERT_TRUE(t.openScene(R"({"objects": [
        {"name": "Player", "position": [0, 0, 0]},
        {"name": "Enemy", "position": [)" + std::to_string(c.startDistance) + R"(, 0, 0], "components": [
            {"type": "EnemyMove", "Player": {"object": "Player"}, "MinDist": )" + std::to_string(c.minDist) +
                            R"(, "MaxDist": )" + std::to_string(c.maxDist) + "}]}]}"));
    ObjectRef enemy(t.find("Enemy"));
    t.step(1);
    EXPECT_EQ(!enemy, c.destroyed);
    // A destroyed enemy has no position left to read, so moves is checked only for the survivors.
    if (enemy) {
        float x = enemy->node().position().x;
        EXPECT_NEAR(x, c.moves ? c.startDistance - 1 : c.startDistance, 1e-4f);
        // The enemy stands on +x and looks back along -x. Yaw 0 faces +z and 90 faces +x, so -x is
        // 270.
        EXPECT_NEAR(enemy->node().eulerAngles().y, 270.0f, 1e-3f) << "it faces the player";
    }
}

// EndsExactlyAtMaxDist goes from 11 to 10 and is destroyed, which shows that the distance is
// measured after the move. ExactlyMinDistMoves starts at 5 and still moves, so that bound is
// inclusive. Close, at 4, is within maxDist but survives because it did not move.
INSTANTIATE_TEST_SUITE_P(Distances, EnemyMoveTest,
                         ::testing::Values(ApproachCase{"Far", 20, 5, 10, true, false},
                                           ApproachCase{"EndsExactlyAtMaxDist", 11, 5, 10, true, true},
                                           ApproachCase{"Between", 7, 5, 10, true, true},
                                           ApproachCase{"ExactlyMinDistMoves", 5, 5, 10, true, true},
                                           ApproachCase{"Close", 4, 5, 10, false, false},
                                           ApproachCase{"MinAboveMax", 20, 10, 5, true, false}),
                         ByName());

TEST(EnemyMove, WithMinDistAboveMaxDistComesToRestJustInside) {
    TestWorld t;
    t.dt = 0.25;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "Player", "position": [0, 3, 0]},
        {"name": "Enemy", "position": [0, 0, 20], "components": [
            {"type": "EnemyMove", "Player": {"object": "Player"}, "MinDist": 10, "MaxDist": 5}]}]})"));
    t.step(40);
    ASSERT_NE(t.find("Enemy"), nullptr);
    // The start is sqrt(20² + 3²), about 20.22 m away. Steps of 1 m bring it to 10.22 and then
    // 9.22, which is below MinDist, so it rests there and never gets down to MaxDist.
    float d = glm::distance(t.find("Enemy")->node().position(), Vec3(0, 3, 0));
    EXPECT_LT(d, 10.0f);
    EXPECT_GT(d, 9.0f);
    // Looking up is a negative pitch, reported in the range 0 to 360, so a small upward tilt reads
    // as slightly less than 360.
    EXPECT_GT(t.find("Enemy")->node().eulerAngles().x, 270.0f) << "it pitches up towards the player";
}

// ---------------------------------------------------------------------------
// SpawnerTorreta

TEST(SpawnerTorreta, FirstCopyJustOverASecondThenEveryTwoSeconds) {
    TestWorld t;
    t.dt = 0.1;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "Turret", "position": [1, 2, 3], "components": [
        {"type": "SpawnerTorreta", "Enemy": {"template": "Drone"}}]}],
        "templates": {"Drone": {"name": "Drone"}}})"));
    std::vector<int> spawnFrames;
    int before = 0;
    for (int f = 0; f < 60; ++f) {
        t.step(1);
        int now = countWithName(t, "Drone");
        // Records the frame index whenever the count changes, to compare with the times worked out
        // below.
        if (now != before) spawnFrames.push_back(f);
        before = now;
    }
    // Created at time 0: Timer = 1. Frame f has time (f + 1) x 0.1; a copy comes once Timer < time.
    ASSERT_GE(spawnFrames.size(), 3u);
    EXPECT_EQ(spawnFrames[0], 10) << "time 1.1 is the first beyond 1.0";
    // The copy at time 1.1 sets the next time to 3.1, two seconds after the spawn and not after
    // the old Timer. Time must be beyond that, so the next copy comes at 3.2, which is frame 31,
    // and 31 - 10 = 21.
    EXPECT_EQ(spawnFrames[1] - spawnFrames[0], 21) << "2 s plus up to one frame";
    Vec3 p = t.find("Drone")->node().position();
    EXPECT_NEAR(glm::distance(p, Vec3(1, 2, 3)), 0.0f, 1e-5f);
    // With the time scale at 0 game time stands still, so the Timer is never passed however many
    // frames run.
    t.world().setTimeScale(0);
    t.step(100);
    EXPECT_EQ(countWithName(t, "Drone"), before) << "nothing while time is paused";
}

// ---------------------------------------------------------------------------
// Guns

const char* kGunScene = R"({"objects": [
    {"name": "Gun", "position": [0, 1, 0], "rotation": [0, 90, 0], "components": [
        {"type": "Dispara", "bullet": {"template": "Shot"}, "fireRate": 0.5}]},
    {"name": "Door", "active": false},
    {"name": "On", "components": [{"type": "ActivarBullet", "objectToActivate": {"object": "Door"}}]}],
    "templates": {"Shot": {"name": "Shot"}}})";

TEST(Dispara, OnePressOneShotWithinTheFireRate) {
    TestWorld t;
    t.dt = 0.1;
    ASSERT_TRUE(t.openScene(kGunScene));
    t.step(1);
    // Each press or release also runs one frame of 0.1 s, so the button change is seen and the
    // clock moves on. The times below depend on this.
    auto press = [&](Controller c) {
        t.vr.setButton(c, Button::PrimaryIndexTrigger, true);
        t.step(1);
    };
    auto release = [&](Controller c) {
        t.vr.setButton(c, Button::PrimaryIndexTrigger, false);
        t.step(1);
    };
    // Frame 0 ended at 0.1, so this shot falls at 0.2 and the next is allowed after 0.7.
    press(Controller::RTouch);  // the active controller
    EXPECT_EQ(countWithName(t, "Shot"), 1);
    EXPECT_TRUE(t.find("Door")->activeSelf()) << "ActivarBullet reads the same press";
    t.step(10);
    EXPECT_EQ(countWithName(t, "Shot"), 1) << "holding fires once";
    release(Controller::RTouch);
    // This press comes at 1.4, long after the fire rate allows another shot, so only the choice of
    // controller can hold it back.
    press(Controller::LTouch);
    EXPECT_EQ(countWithName(t, "Shot"), 1) << "another controller is not the active one";
    release(Controller::LTouch);
    // The second shot falls at 1.6, so the next is allowed after 2.1.
    press(Controller::RTouch);
    EXPECT_EQ(countWithName(t, "Shot"), 2);
    release(Controller::RTouch);
    press(Controller::RTouch);  // 0.2 s after the last shot: too soon, and it does not delay the next
    EXPECT_EQ(countWithName(t, "Shot"), 2);
    release(Controller::RTouch);
    t.step(2);
    // This press comes at 2.2, just beyond 2.1. Had the refused press at 1.8 restarted the wait,
    // the gun would be blocked until 2.3 and this shot would be missing.
    press(Controller::RTouch);
    EXPECT_EQ(countWithName(t, "Shot"), 3);
    // The gun is turned 90 degrees about y, which takes the forward direction from +z to +x.
    Vec3 fwd = t.find("Shot")->node().forward();
    EXPECT_NEAR(fwd.x, 1.0f, 1e-5f) << "a copy takes the muzzle's rotation";
}

TEST(Dispara, APressAtExactlyNextFireDoesNotFire) {
    TestWorld t;
    t.dt = 0.25;
    ASSERT_TRUE(t.openScene(kGunScene));
    auto* gun = t.get<combat::Dispara>("Gun");
    // The comparison is strict. 0.25 and 0.5 are exact in binary, so time and nextFire are truly
    // equal here and rounding plays no part.
    gun->nextFire = 0.5f;  // frame 1 has game time 0.5
    t.step(1);
    t.vr.setButton(Controller::RTouch, Button::PrimaryIndexTrigger, true);
    t.step(1);
    EXPECT_EQ(countWithName(t, "Shot"), 0);
    // Unchanged, so a refused press does not schedule a new wait.
    EXPECT_FLOAT_EQ(gun->nextFire, 0.5f);
}

TEST(DeactivBullet, SwitchesOffOnThePressNotTheRelease) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "Lamp"},
        {"name": "Off", "components": [{"type": "DeactivBullet", "objectToActivate": {"object": "Lamp"}}]}]})"));
    // The button below is pressed on this controller, so it has to be the active one first.
    t.vr.setActiveController(Controller::RTrackedRemote);
    t.vr.setButton(Controller::RTrackedRemote, Button::PrimaryIndexTrigger, true);
    t.step(1);
    EXPECT_FALSE(t.find("Lamp")->activeSelf());
    // Switched back on by hand, so that a reaction to the release would be visible as the lamp
    // going off again.
    t.find("Lamp")->setActive(true);
    t.vr.setButton(Controller::RTrackedRemote, Button::PrimaryIndexTrigger, false);
    t.step(1);
    EXPECT_TRUE(t.find("Lamp")->activeSelf());
}

TEST(Bullet, DiesOnItsFirstCollisionOrAfterFourSeconds) {
    TestWorld t;
    t.dt = 0.05;
    // The two are 50 m apart and without gravity, so B cannot collide with A and lives out its
    // full time.
    ASSERT_TRUE(t.openScene(R"({"objects": [
        {"name": "A", "components": [{"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider"}, {"type": "Bullet"}]},
        {"name": "B", "position": [50, 0, 0], "components": [{"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider"}, {"type": "Bullet"}]}]})"));
    t.step(1);
    ObjectRef a(t.find("A")), b(t.find("B"));
    // An empty collision is enough: the bullet ends on any hit, whatever it contains.
    Collision hit;
    t.get<combat::Bullet>("A")->onCollisionEnter(hit);
    t.step(1);
    EXPECT_FALSE(a);
    ASSERT_TRUE(b);
    // Created in frame 0 at time 0.05; destroyed at the end of the frame reaching 4.05.
    t.step(78);
    // 1 + 1 + 78 = 80 frames have run and the time is 4.00, one frame short of the end.
    EXPECT_TRUE(b);
    t.step(1);
    EXPECT_FALSE(b);
    // The message is evaluated only when the expectation fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(t.logLines.empty()) << t.logLines.front();
}

TEST(Disparador, LaunchesOnFire1AlongTheMuzzle) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"settings": {"gravity": [0, 0, 0]}, "objects": [
        {"name": "Ship", "components": [{"type": "BoxCollider"}], "children": [
            {"name": "Muzzle", "position": [0, 0, 1], "rotation": [0, -90, 0], "components": [
                {"type": "disparador", "projectile": {"template": "Ball"}, "speed": 12}]}]},
        {"name": "Auto", "position": [100, 0, 0], "components": [{"type": "BoxCollider"},
            {"type": "disparador2", "projectile": {"template": "Ball"}}]}],
        "templates": {"Ball": {"name": "Ball", "components": [{"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.1}]}}})"));
    t.step(3);
    // One ball from Auto in each of the 3 frames; disparador on the muzzle waits for Fire1.
    EXPECT_EQ(countWithName(t, "Ball"), 3) << "disparador2 fires every frame";
    t.input.setButton("Fire1", true);
    t.step(1);
    // One more from Auto and one from the muzzle.
    EXPECT_EQ(countWithName(t, "Ball"), 5);
    RigidBody* launched = nullptr;
    t.world().forEachObject([&](host::ObjectImpl& o) {
        // Auto stands at x = 100, so its balls are far from the origin. The muzzle is 1 m from it,
        // and only its ball can be within 2 m after a single frame.
        if (o.name() == "Ball" && glm::length(o.node().position()) < 2.0f) launched = o.getComponent<RigidBody>();
    });
    ASSERT_NE(launched, nullptr);
    Vec3 v = launched->getVelocity();
    // Turning -90 degrees about y takes +z to -x, and speed 12 along that gives -12 on x and
    // nothing on z.
    EXPECT_NEAR(v.x, -12.0f, 1e-3f) << "the muzzle's forward is -x";
    EXPECT_NEAR(v.z, 0.0f, 1e-3f);
    t.step(2);
    // Two more frames add two balls from Auto and none from the muzzle, although Fire1 is still
    // down.
    EXPECT_EQ(countWithName(t, "Ball"), 7) << "holding Fire1 fires once";
    EXPECT_TRUE(t.logLines.empty()) << t.logLines.front();
}

}  // namespace
}  // namespace sendero::testing
