// Throw teleport: a thrower per hand, its nine-position record per physics step, the
// two pushes a frame apart, teleporting to it on the next press, cancel, and contacts
// while it is still held.
#include "locomotion/rig.h"

#include "locomotion/throw_teleport.h"

#include <gtest/gtest.h>

#include <string>

namespace sendero::testing {
namespace {

using locomotion::TeleportThrower;
using locomotion::VROculusThrowTeleporter;
using C = Controller;
using B = Button;

// A small ball without gravity, so what moves it is the throw alone.
std::string porterTemplate(const std::string& thrower = "") {
    // Gives one member of a JSON object, without braces around it, for the rig's templates. A
    // non-empty argument is spliced in after the component's type with its own comma, so callers
    // pass bare fields with no comma before or after them.
    return R"("Porter": {"name": "Porter", "rotation": [0, 30, 0], "components": [
        {"type": "SphereCollider", "radius": 0.05},
        {"type": "RigidBody", "useGravity": false},
        {"type": "TeleportThrower")" + (thrower.empty() ? "" : ", " + thrower) + "}]}";
}

// Builds a rig whose player carries the teleporter, with Porter as what it throws. The options are
// put together by a lambda in the initializer list because they must be complete before the Rig is
// constructed; tt can be looked up once that is done. The arguments are bare JSON fields.
struct Throw {
    Rig r;
    VROculusThrowTeleporter* tt;
    explicit Throw(const std::string& teleporter = "", const std::string& thrower = "", const std::string& objects = "")
        : r([&] {
              RigOptions o;
              o.components = R"({"type": "VROculusThrowTeleporter", "TeleportThrower": {"template": "Porter"})" +
                             (teleporter.empty() ? "" : ", " + teleporter) + "}";
              o.templates = porterTemplate(thrower);
              o.objects = objects;
              return o;
          }()) {
        tt = r.t.get<VROculusThrowTeleporter>("Player");
        // One physics step a frame, so the record follows the frames.
        r.t.dt = 0.02;
        // kVolumeAtHand is placed around the world position this gives the right hand, so a change
        // here has to be matched there.
        r.pose(TrackedDevice::Right, {0.3f, 0.5f, 0.3f});
        r.pose(TrackedDevice::Left, {-0.3f, 0.5f, 0.3f});
        r.settle();
    }
    void press(C c, bool down) { r.button(c, B::PrimaryHandTrigger, down); }
    // Reads the slot at the moment of the call. A pointer kept from it must not be used once the
    // thrower has been destroyed; the tests then look at the slot again instead.
    TeleportThrower* right() { return tt->rightPorter.get(); }
};

TEST(VROculusThrowTeleporter, BothHandsPressingInOneFrameSpawnOneThrowerEachHeldInTheHand) {
    Throw s;
    s.press(C::LTouch, true);
    s.press(C::RTouch, true);
    s.r.t.step(1);
    TeleportThrower* l = s.tt->leftPorter.get();
    TeleportThrower* rt = s.tt->rightPorter.get();
    ASSERT_TRUE(l && rt);
    EXPECT_NE(l, rt);
    EXPECT_EQ(l->node().parent(), &s.r.left());
    EXPECT_EQ(rt->node().parent(), &s.r.right());
    EXPECT_NEAR(glm::distance(rt->node().position(), s.r.right().position()), 0, 1e-5f);
    EXPECT_NEAR(rt->node().eulerAngles().y, 30, 1e-3f) << "the template's own rotation";
    EXPECT_TRUE(rt->isSelected);
    EXPECT_EQ(rt->myTeleporter.get(), s.tt);
    // The thrower spawns in the first step and starts in the second, so its body is not looked at
    // before this.
    s.r.t.step(1);
    EXPECT_TRUE(rt->yourBody && rt->yourBody->isKinematic) << "held: kinematic once started";
}

TEST(VROculusThrowTeleporter, TheRecordHoldsNinePositionsAndAStillHandGivesNoPush) {
    Throw s;
    s.press(C::RTouch, true);
    // Far more frames than nine, so the size checked below also shows that old positions are
    // dropped as new ones come in.
    s.r.t.step(30);
    TeleportThrower* p = s.right();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->positions.size(), 9u);
    // An exact comparison works because the hand never moved: equal positions differ by exactly
    // zero.
    EXPECT_EQ(p->GetWorldVelocity(), Vec3(0));
    s.press(C::RTouch, false);
    // Three frames cover both pushes, so a push from either would show in the velocity below.
    s.r.t.step(3);
    EXPECT_FALSE(p->isSelected);
    EXPECT_EQ(p->node().parent(), nullptr);
    EXPECT_FALSE(p->yourBody->isKinematic);
    EXPECT_NEAR(glm::length(p->yourBody->velocity), 0, 1e-6f);
}

TEST(VROculusThrowTeleporter, ShortHoldThrowsWeaklyAndThePushComesTwiceAFrameApart) {
    Throw s(R"()", R"("addedThrowForce": 1.5)");
    s.press(C::RTouch, true);
    s.r.t.step(1);  // spawned after this frame's physics step
    // The hand moves 0.1 m before each of the next two steps, but recording starts at z = 0.4, so
    // the record spans 0.5 - 0.4 = 0.1 m and not 0.2.
    s.r.pose(TrackedDevice::Right, {0.3f, 0.5f, 0.4f});
    s.r.t.step(1);  // started, first record
    s.r.pose(TrackedDevice::Right, {0.3f, 0.5f, 0.5f});
    s.r.t.step(1);  // second record, 0.1 m on
    TeleportThrower* p = s.right();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->positions.size(), 2u);
    const Vec3 recorded = p->GetWorldVelocity();
    EXPECT_NEAR(recorded.z, 0.1f / 9, 1e-6f) << "over nine, whatever the count";
    s.press(C::RTouch, false);
    s.r.t.step(1);
    // 0.1 / 9 is about 0.0111; times the added force of 1.5 and divided by the 0.02 s step, that
    // is about 0.833 m/s. Two pushes therefore leave about 1.667 m/s, and with gravity off nothing
    // else changes it.
    const float once = 0.1f / 9 * 1.5f / 0.02f;
    EXPECT_NEAR(p->yourBody->velocity.z, once, 1e-4f) << "the first push";
    s.r.t.step(1);
    EXPECT_NEAR(p->yourBody->velocity.z, 2 * once, 1e-4f) << "the same push again a frame later";
    s.r.t.step(3);
    EXPECT_NEAR(p->yourBody->velocity.z, 2 * once, 1e-4f) << "and no more";
}

TEST(VROculusThrowTeleporter, TheNextPressTeleportsToTheThrowerBehindTheFadeAndRemovesIt) {
    Throw s;
    s.press(C::RTouch, true);
    s.r.t.step(2);
    s.press(C::RTouch, false);
    s.r.t.step(2);
    TeleportThrower* p = s.right();
    ASSERT_TRUE(p);
    // Placed by hand, so the expected landing point does not depend on how the throw went.
    p->node().setPosition({3, 0.05f, 7});
    s.press(C::RTouch, true);
    s.r.t.step(1);
    // The rig lands 1.8 above the thrower: 0.05 + 1.8 = 1.85. One frame later the nudge of 0.01
    // brings it to 1.84.
    EXPECT_NEAR(glm::distance(s.r.rig().position(), Vec3(3, 0.05f + 1.8f, 7)), 0, 1e-4f);
    EXPECT_FALSE(s.tt->rightPorter) << "destroyed at the end of the frame";
    // The slot could be empty while the object lives on, so the scene is searched by name as well.
    EXPECT_EQ(s.r.t.find("Porter"), nullptr);
    s.r.t.step(1);
    EXPECT_NEAR(s.r.rig().position().y, 0.05f + 1.8f - 0.01f, 1e-3f) << "nudged down a frame time later";
}

TEST(VROculusThrowTeleporter, CancelInTheFrameOfTheTeleportPressStillTeleports) {
    Throw s;
    s.press(C::RTouch, true);
    s.r.t.step(2);
    s.press(C::RTouch, false);
    s.r.t.step(2);
    ASSERT_TRUE(s.right());
    s.right()->node().setPosition({-2, 0.5f, 4});
    s.press(C::RTouch, true);
    // Both buttons go down before the same step, so the teleporter meets the cancel and the
    // teleport press in one frame. The rig still ends at 0.5 + 1.8 = 2.3, which shows the cancel
    // did not remove the thrower first.
    s.r.button(C::RTouch, B::One, true);
    s.r.t.step(1);
    EXPECT_FALSE(s.tt->rightPorter);
    EXPECT_NEAR(glm::distance(s.r.rig().position(), Vec3(-2, 2.3f, 4)), 0, 1e-4f);
}

TEST(VROculusThrowTeleporter, CancelDestroysAHeldThrowerAndANewPressSpawnsAgain) {
    Throw s;
    s.press(C::RTouch, true);
    s.r.t.step(2);
    const Vec3 at = s.r.rig().position();
    s.r.button(C::RTouch, B::One, true);
    s.r.t.step(1);
    EXPECT_FALSE(s.tt->rightPorter);
    // The release needs a frame of its own; without it the trigger would stay down and there would
    // be no new press to spawn from.
    s.press(C::RTouch, false);
    s.r.t.step(1);
    s.press(C::RTouch, true);
    s.r.t.step(1);
    EXPECT_TRUE(s.tt->rightPorter) << "a new one, no teleport";
    // An exact match: a teleport to the cancelled thrower, or the nudge after one, would have
    // changed the position.
    EXPECT_EQ(s.r.rig().position(), at);
}

TEST(VROculusThrowTeleporter, WithoutFadeItGlidesAndIsNudgedDownAFrameAfter) {
    Throw s(R"("fadeTeleport": false, "teleportTime": 0.5)");
    s.press(C::RTouch, true);
    s.r.t.step(2);
    s.press(C::RTouch, false);
    s.r.t.step(2);
    s.right()->node().setPosition({0, 0.05f, 10});
    // Taken before the press, so the halfway bounds below are measured from where the glide
    // begins.
    const Vec3 from = s.r.rig().position();
    s.press(C::RTouch, true);
    // 0.5 s at 0.02 s a frame is 25 moving frames. After 13 steps 12 of them are done, so the rig
    // must be well away from both ends; the bounds are a metre wide because only being under way
    // matters here.
    s.r.t.step(13);  // begun in the first, moving from the second
    const float z = s.r.rig().position().z;
    EXPECT_GT(z, from.z + 1);
    EXPECT_LT(z, 10 - 1);
    s.r.t.step(12);
    EXPECT_LT(s.r.rig().position().z, 10 - 0.1f) << "a frame short";
    s.r.t.step(1);  // 25 frames of 0.02 s after the press: there
    EXPECT_NEAR(s.r.rig().position().z, 10, 1e-4f);
    EXPECT_NEAR(s.r.rig().position().y, 1.85f, 1e-4f);
    s.r.t.step(1);
    EXPECT_NEAR(s.r.rig().position().y, 1.84f, 1e-3f);
}

// A trigger volume around the right hand: touched while the thrower is still held.
const char* kVolumeAtHand = R"({"name": "Zone", "position": [0.3, 1.5, 0.3], "components": [
    {"type": "BoxCollider", "size": [0.5, 0.5, 0.5], "isTrigger": true}]})";

TEST(TeleportThrower, AContactWhileHeldTeleportsToTheHandWithTeleportOnContact) {
    Throw s("", R"("TeleportOnContact": true)", kVolumeAtHand);
    // Read before the press, because the hands ride on the rig and the teleport carries them off.
    const Vec3 hand = s.r.right().position();
    s.press(C::RTouch, true);
    s.r.t.step(4);
    EXPECT_FALSE(s.tt->rightPorter) << "destroyed on contact";
    EXPECT_NEAR(s.r.rig().position().x, hand.x, 1e-3f);
    // The bound is 0.1 under the usual rise of 1.8, which leaves room for the 0.01 nudge within
    // these four frames.
    EXPECT_GT(s.r.rig().position().y, hand.y + 1.7f);
}

TEST(TeleportThrower, AContactWhileHeldStickerLeavesTheHandForAHelperUnderTheTouchedObject) {
    Throw s("", R"("sticksToObjects": true)", kVolumeAtHand);
    s.press(C::RTouch, true);
    s.r.t.step(4);
    TeleportThrower* p = s.right();
    ASSERT_TRUE(p) << "it stays in its slot";
    EXPECT_TRUE(p->hasHelper);
    // Stops the test here if the thrower has no parent, since the next two checks go through it.
    ASSERT_NE(p->node().parent(), nullptr);
    EXPECT_EQ(p->node().parent()->gameObject().name(), "TeleportHelper");
    // The chain is Zone, then TeleportHelper, then the thrower.
    EXPECT_EQ(p->node().parent()->parent(), &s.r.t.find("Zone")->node());
    EXPECT_TRUE(p->yourBody->isKinematic);
    // Letting go still throws: it drops out of its helper, which stays behind, empty.
    s.press(C::RTouch, false);
    s.r.t.step(1);
    EXPECT_EQ(p->node().parent(), nullptr);
    EXPECT_FALSE(p->yourBody->isKinematic);
    s.press(C::RTouch, true);
    s.r.t.step(1);
    EXPECT_FALSE(s.tt->rightPorter) << "the next press teleports to it and removes it";
    // From here p is gone, so only the touched object is looked at: it keeps its one helper, and
    // the helper has no child left.
    ASSERT_EQ(s.r.t.find("Zone")->node().childCount(), 1);
    EXPECT_EQ(s.r.t.find("Zone")->node().child(0).childCount(), 0);
}

TEST(TeleportThrower, BothContactOptionsWarnOnceAtStart) {
    Throw s("", R"("sticksToObjects": true, "TeleportOnContact": true)");
    s.press(C::RTouch, true);
    // One frame to spawn and one to start, which is when the warning is given. The whole list is
    // compared, so a second warning would fail.
    s.r.t.step(2);
    EXPECT_EQ(s.r.t.infoLines(), std::vector<std::string>{"Sticky and Teleport on contact will not function correctly"});
}

TEST(VROculusThrowTeleporter, WithoutACoreItSaysSoAndStops) {
    // A bare world is used in place of Rig, since Rig comes with the core that has to be absent
    // here.
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "P", "components": [{"type": "VROculusThrowTeleporter"}]}]})"));
    t.step(1);
    EXPECT_EQ(t.infoLines(), std::vector<std::string>{"VRAltMove is not on VRMove object disabling"});
    EXPECT_FALSE(t.get<VROculusThrowTeleporter>("P")->enabled());
}

}  // namespace
}  // namespace sendero::testing
