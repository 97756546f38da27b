// Tag triggers: which tags switch what on entering and leaving, animations, teleports.
#include "support/test_world.h"

#include "common/components.h"
#include "events/tag_triggers.h"

#include <gtest/gtest.h>

namespace sendero::testing {
namespace {

/// A volume with one member, a target and an entering body whose collider's own
/// object carries `tag`; hooks are called as the physics would call them.
struct Volume {
    // Owns the scene; the three pointers below borrow from it and are good only while that scene
    // stays open.
    TestWorld t;
    Behaviour* member = nullptr;
    Collider* other = nullptr;
    GameObject* target = nullptr;

    // Builds the scene text by splicing the class, the tag and the start state in unescaped, so
    // neither string may contain a quote or a backslash. Target is listed before Volume, but the
    // link between them goes by name.
    Volume(const std::string& cls, const std::string& tag, bool targetActive) {
        std::string s = R"({"objects": [
            {"name": "Target", "active": )" + std::string(targetActive ? "true" : "false") + R"(},
            {"name": "Volume", "components": [{"type": "BoxCollider", "isTrigger": true},
                {"type": ")" + cls + R"(", "objectToActivate": {"object": "Target"}}]},
            {"name": "Body", "tag": ")" + tag + R"(", "components": [{"type": "SphereCollider"}]}]})";
        // A constructor cannot use the ASSERT macros, because they return from the function. A
        // failed open is therefore reported here, and the tests look at the pointers themselves
        // before going on.
        EXPECT_TRUE(t.openScene(s)) << (t.problems.empty() ? "" : t.problems[0]);
        // One frame lets the start hooks run before a trigger hook is called by hand.
        t.step(1);
        // The class is known only as a string here, so the typed lookup used for the collider
        // cannot find it. The name check also skips the BoxCollider on the same object, and it is
        // what the cast rests on: `cls` has to name a Behaviour. With no match `member` stays
        // null.
        for (Component* c : t.find("Volume")->components())
            if (c->classInfo().name == cls) member = static_cast<Behaviour*>(c);
        other = t.get<SphereCollider>("Body");
        target = t.find("Target");
    }
};

// One row: the class under test, the tag of the entering body, and the target's active state
// before, after entering and after leaving. ActiveOnTag with "Player" reads false, true, false;
// ActiveOnTagPlayer reads false, true, true, because leaving does not undo it.
struct SwitchCase {
    const char* cls;
    const char* tag;
    bool startActive;
    bool afterEnter;
    bool afterLeave;
};

class TagSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(TagSwitchTest, SwitchesOnlyForItsTag) {
    const SwitchCase& c = GetParam();
    Volume v(c.cls, c.tag, c.startActive);
    // Stops the row here when the class or the collider was not found, since both are dereferenced
    // next.
    ASSERT_TRUE(v.member && v.other);
    v.member->onTriggerEnter(*v.other);
    EXPECT_EQ(v.target->activeSelf(), c.afterEnter) << "after enter";
    v.member->onTriggerExit(*v.other);
    EXPECT_EQ(v.target->activeSelf(), c.afterLeave) << "after leave";
}

// Rows that expect a switch start the target in the opposite state, so the change can be seen. The
// tag match is exact: "player" and "Player " both fail. ActiveOnTag and GazeActive undo their
// switch on leaving, the other classes keep it, and GazeActive switches for whatever tag comes in.
INSTANTIATE_TEST_SUITE_P(
    Members, TagSwitchTest,
    ::testing::Values(SwitchCase{"ActiveOnTag", "Player", false, true, false},
                      SwitchCase{"ActiveOnTag", "player", false, false, false},
                      SwitchCase{"ActiveOnTagPlayer", "Player", false, true, true},
                      SwitchCase{"ActiveOnTagPlayer", "Player ", false, false, false},
                      SwitchCase{"ActiveOnTagEnemigo", "Enemigo", false, true, true},
                      SwitchCase{"ActiveOnTagEnemigo", "Player", false, false, false},
                      SwitchCase{"ActiveOnTagruido", "ruido", false, true, true},
                      SwitchCase{"ActiveOnTagcuca", "cuca", false, true, true},
                      SwitchCase{"ActiveOnTagDispESKE", "DispESKE", false, true, true},
                      SwitchCase{"DeactiveOnTagPlayer", "Player", true, false, false},
                      SwitchCase{"DeactiveOnTagPlayer", "Enemigo", true, true, true},
                      SwitchCase{"DeactiveOnTagEnemigo", "Enemigo", true, false, false},
                      SwitchCase{"DeactiveOnTagruido", "ruido", true, false, false},
                      SwitchCase{"GazeActive", "Untagged", false, true, false},
                      SwitchCase{"GazeActive", "anything", false, true, false}),
    [](const auto& p) {
        // Test names may not contain spaces, so "Player " turns into "Player_". The index at the
        // end keeps names apart that would otherwise differ by little, as in
        // ActiveOnTagPlayer_Player2 and ActiveOnTagPlayer_Player_3.
        std::string n = std::string(p.param.cls) + "_" + p.param.tag;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n + std::to_string(p.index);
    });

// The same collider enters twice and leaves once. A class that counted its visitors would still
// hold one and keep the target on.
TEST(ActiveOnTag, CountsNothing) {
    Volume v("ActiveOnTag", "Player", false);
    v.member->onTriggerEnter(*v.other);
    v.member->onTriggerEnter(*v.other);
    v.member->onTriggerExit(*v.other);
    EXPECT_FALSE(v.target->activeSelf()) << "two in and one out leaves it off";
}

TEST(WaterLV6, StartsItsAnimationForWaterOnly) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [
        {"name": "Gate", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "WaterLV6"},
            {"type": "AnimationPlayer", "clip": [{"time": 0, "position": [0, 0, 0]}, {"time": 1, "position": [0, 2, 0]}]}]},
        {"name": "Drop", "tag": "Water", "components": [{"type": "SphereCollider"}]},
        {"name": "Rock", "tag": "water", "components": [{"type": "SphereCollider"}]}]})"));
    t.step(1);
    auto* w = t.get<events::WaterLV6>("Gate");
    auto* anim = t.get<AnimationPlayer>("Gate");
    ASSERT_TRUE(w && anim);
    EXPECT_FALSE(anim->enabled()) << "an animation player starts disabled";
    // Rock goes first, while the animation is still disabled. After Drop has enabled it, a wrong
    // match on the lower-case tag could no longer be seen.
    w->onTriggerEnter(*t.get<SphereCollider>("Rock"));
    EXPECT_FALSE(anim->enabled());
    w->onTriggerEnter(*t.get<SphereCollider>("Drop"));
    EXPECT_TRUE(anim->enabled());
    // 36 frames of 1/72 s are half a second, halfway between the keys at 0 and 1 s, so y is about
    // 1 of 2. The tolerance of 0.03 leaves room for one frame of movement, 2/72 or about 0.028.
    t.step(36);
    EXPECT_NEAR(t.find("Gate")->node().localPosition().y, 1.0f, 0.03f);
    // By now 136 frames, almost 1.9 s, have passed since the start, well beyond the last key at 1
    // s.
    t.step(100);
    EXPECT_FLOAT_EQ(t.find("Gate")->node().localPosition().y, 2.0f) << "a clip without loop holds its last key";
}

TEST(Teleport, MovesTheEnteringNodeOnlyNotItsParentNorItsRotation) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [
        {"name": "Pad", "components": [{"type": "BoxCollider", "isTrigger": true},
            {"type": "teleport", "teleportTo": {"object": "Exit"}}]},
        {"name": "Exit", "position": [10, 2, -4]},
        {"name": "Rig", "position": [1, 0, 0], "rotation": [0, 30, 0], "children": [
            {"name": "Hand", "position": [0, 1, 0], "components": [{"type": "SphereCollider"}]}]}]})"));
    t.step(1);
    auto* pad = t.get<events::teleport>("Pad");
    // The collider sits on Hand, a child of Rig, so moving the root instead of the entering node
    // would show up in the checks below.
    pad->onTriggerEnter(*t.get<SphereCollider>("Rig/Hand"));
    // This is the world position: Hand has to land on Exit although its parent stays at (1, 0, 0).
    Vec3 hand = t.find("Rig/Hand")->node().position();
    EXPECT_NEAR(glm::distance(hand, Vec3(10, 2, -4)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(t.find("Rig")->node().position(), Vec3(1, 0, 0)), 0.0f, 1e-5f);
    // Hand has no rotation of its own, so the 30 degrees come from Rig. Taking over Exit's
    // rotation would give 0.
    EXPECT_NEAR(t.find("Rig/Hand")->node().eulerAngles().y, 30.0f, 1e-3f);
}

}  // namespace
}  // namespace sendero::testing

namespace sendero::testing {
namespace {

// End to end, with the physics: bodies and capsules trip the volumes.

TEST(TagTriggersLive, AFallingTaggedBodyTripsAVolumeOnTheWayDownAndLeavesIt) {
    TestWorld t;
    // The volume spans y from 4.5 to 5.5 and the stone starts above it at 8. Both switches sit on
    // the same volume, so a single pass tests a tag that matches and one that does not.
    ASSERT_TRUE(t.openScene(R"({"objects": [
        {"name": "Lamp"},
        {"name": "Volume", "position": [0, 5, 0], "components": [{"type": "BoxCollider", "size": [4, 1, 4], "isTrigger": true},
            {"type": "ActiveOnTag", "objectToActivate": {"object": "Door"}},
            {"type": "DeactiveOnTagruido", "objectToActivate": {"object": "Lamp"}}]},
        {"name": "Door", "active": false},
        {"name": "Stone", "tag": "ruido", "position": [0, 8, 0], "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.2}]}]})"));
    t.step(120);
    EXPECT_FALSE(t.find("Lamp")->activeSelf()) << "the stone fell through the volume";
    EXPECT_FALSE(t.find("Door")->activeSelf()) << "ActiveOnTag wants Player";
    // Below 4.0 a sphere of radius 0.2 is clear of the volume's bottom at 4.5. The lamp was
    // therefore checked after the stone had left, and leaving did not switch it on again.
    EXPECT_LT(t.find("Stone")->node().position().y, 4.0f) << "a trigger does not stop it";
}

TEST(TagTriggersLive, AVolumeOnAChildOfABodyHearsThePlayerCapsule) {
    TestWorld t;
    // Gravity is off so that nothing drifts between the moves. The zone reaches from -1 to 1 on
    // each axis and the capsule starts at x = 10, well outside. The rigid body is on Cart, while
    // the trigger and its switch are on the child.
    ASSERT_TRUE(t.openScene(R"({"settings": {"gravity": [0, 0, 0]}, "objects": [
        {"name": "Lamp", "active": false},
        {"name": "Cart", "components": [{"type": "RigidBody", "isKinematic": true}], "children": [
            {"name": "Zone", "components": [{"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true},
                {"type": "ActiveOnTag", "objectToActivate": {"object": "Lamp"}}]}]},
        {"name": "Rig", "tag": "Player", "position": [10, 0, 0], "components": [{"type": "CharacterCapsule", "height": 1.8, "radius": 0.3}]}]})"));
    t.step(2);
    EXPECT_FALSE(t.find("Lamp")->activeSelf());
    t.find("Rig")->node().setPosition({0, 0, 0});  // a teleport: no sweep
    t.step(2);
    EXPECT_TRUE(t.find("Lamp")->activeSelf()) << "the volume's own object hears it";
    t.find("Rig")->node().setPosition({10, 0, 0});
    t.step(2);
    EXPECT_FALSE(t.find("Lamp")->activeSelf()) << "and hears it leave";
}

}  // namespace
}  // namespace sendero::testing
