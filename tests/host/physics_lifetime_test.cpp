// Colliders, bodies and their contacts going away in every order, mostly while they
// touch: nothing the physics keeps may outlive what it stands for. Run under ASan these
// catch the reads of freed records; in Release they check the hooks still come right.
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace sendero::testing {
namespace {

// Runs small JSON scenes in a TestWorld, takes objects, colliders or bodies away while they are in
// contact, and checks that the survivors' hooks, the physics counters and the error lines come out
// right. One helper behaviour writes the hooks it hears to a journal; the other removes whatever
// it touched from inside the hook. Behaviours are made from scene JSON, so a fixture cannot hand
// them its journal directly: they reach it through this pointer. DestructionOrder sets it for the
// length of a test, and while it is null nothing is written.
std::vector<std::string>* gLog = nullptr;

/// Journals the contact hooks it hears as "label:hook other".
class HookLog final : public Behaviour {
public:
    SENDERO_CLASS(HookLog);
    std::string label;
    template <class V> void describe(V& v) { v.field("label", label); }
    void note(const std::string& s) {
        if (gLog) gLog->push_back(label + ":" + s);
    }
    void onTriggerEnter(Collider& c) override { note("enter " + c.gameObject().name()); }
    void onTriggerExit(Collider& c) override { note("exit " + c.gameObject().name()); }
    // The name written is that of the object on the other side. The end of a solid contact leaves
    // no line in the journal, so the expected lists below show endings for trigger overlaps only.
    void onCollisionEnter(const Collision& c) override { note("collide " + c.collider->gameObject().name()); }
};

/// Takes the other side of a contact away from inside the hook: destroyed, or switched
/// off at once (which ends its contacts while the world is still delivering).
class Wrecker final : public Behaviour {
public:
    SENDERO_CLASS(Wrecker);
    bool switchOff = false;
    template <class V> void describe(V& v) { v.field("switchOff", switchOff); }
    // The two branches differ in timing. setActive(false) works inside the call, while an object
    // passed to destroy can still be found until the frame runs, as DestructionOrder relies on
    // when it looks up Hub/Arm after destroying Hub.
    void wreck(GameObject& o) {
        if (switchOff) o.setActive(false);
        else world().destroy(o);
    }
    void onTriggerEnter(Collider& c) override { wreck(c.gameObject()); }
    void onTriggerExit(Collider& c) override { wreck(c.gameObject()); }
    void onCollisionEnter(const Collision& c) override { wreck(c.collider->gameObject()); }
};

// Must be handed to the TestWorld before a scene is opened, because the scenes name these classes
// in their "type" keys.
void registerTestClasses(Registry& r) {
    r.add<HookLog>();
    r.add<Wrecker>();
}

// Gravity is zero, so things move by their own velocity alone. The settings text is pasted
// straight after the gravity array, so a non-empty value has to begin with a comma.
std::string scene(const std::string& objects, const std::string& templates = "{}", const std::string& settings = "") {
    return R"({"settings": {"gravity": [0, 0, 0])" + settings + R"(}, "objects": [)" + objects +
           R"(], "templates": )" + templates + "}";
}

int countNamed(TestWorld& t, const std::string& name) {
    int n = 0;
    t.world().forEachObject([&](host::ObjectImpl& o) { n += o.name() == name; });
    return n;
}

// L and R start 3 m either side of M. With radii of 0.25 each has 2.5 m to cover at 30 m/s, about
// 0.083 s or 6 frames of 1/72 s, so both arrive together and well within the 20 frames stepped.
TEST(PhysicsLifetime, TwoBulletsIntoAThirdAllGoInOnePass) {
    TestWorld t{registerTestClasses};
    t.dt = 1.0 / 72;
    // Left open after "velocity": each object appends its own vector and closes the brace.
    const std::string ball = R"([{"type": "SphereCollider", "radius": 0.25}, {"type": "RigidBody", "useGravity": false, "velocity": )";
    ASSERT_TRUE(t.openScene(scene(
        R"({"name": "L", "position": [-3, 0, 0], "components": )" + ball + R"([30, 0, 0]}, {"type": "Bullet", "speed": 0}]},
           {"name": "R", "position": [3, 0, 0], "components": )" + ball + R"([-30, 0, 0]}, {"type": "Bullet", "speed": 0}]},
           {"name": "M", "components": )" + ball + R"([0, 0, 0]}, {"type": "Bullet", "speed": 0}]})")));
    // Taken before stepping, because these references turn false when their object goes; a raw
    // pointer could not be asked afterwards.
    ObjectRef l(t.find("L")), r(t.find("R")), m(t.find("M"));
    t.step(20);
    EXPECT_FALSE(l);
    EXPECT_FALSE(r);
    EXPECT_FALSE(m);
    EXPECT_EQ(t.physics->stats().bodies, 0u);
    EXPECT_EQ(t.physics->stats().manifolds, 0u);
    // Steps on after everything has gone, so that a record still kept by the physics would be used
    // again.
    t.step(20);
    EXPECT_TRUE(errorLines(t).empty()) << joined(errorLines(t));
}

TEST(PhysicsLifetime, ShotsFiredEveryFrameThatTimeOutTogether) {
    TestWorld t{registerTestClasses};
    t.dt = 1.0 / 72;
    ASSERT_TRUE(t.openScene(scene(
        R"({"name": "Gun", "components": [{"type": "BoxCollider"}, {"type": "disparador2", "projectile": {"template": "Shot"}}]})",
        R"({"Shot": {"name": "Shot", "components": [{"type": "SphereCollider"}, {"type": "RigidBody", "useGravity": false},
            {"type": "DestroyTimer", "timer": 0.5}]}})")));
    // A shot lives 0.5 s, which is 36 frames of 1/72 s. At one shot a frame about 36 exist at
    // once, hence the bound of 30 below, and from then on shots expire as fast as they are fired.
    t.step(3000);
    EXPECT_GT(countNamed(t, "Shot"), 30);
    EXPECT_TRUE(errorLines(t).empty()) << joined(errorLines(t));
}


struct WreckCase {
    const char* name;
    bool switchOff;
    // GoogleTest finds PrintTo by argument lookup and shows the case by name; without it a failure
    // would print the struct's raw bytes.
    friend void PrintTo(const WreckCase& c, std::ostream* os) { *os << c.name; }
};

class Wrecking : public ::testing::TestWithParam<WreckCase> {};

// Two guns fire at each other every frame through a zone; shots, zone and a target
// post each take the other side of every contact away from inside the hook.
TEST_P(Wrecking, HooksThatTakeTheOtherSideAwayForThousandsOfFrames) {
    TestWorld t{registerTestClasses};
    t.dt = 1.0 / 90;
    const std::string wreck = std::string(R"({"type": "Wrecker", "switchOff": )") + (GetParam().switchOff ? "true" : "false") + "}";
    // A shot flies 15 * 0.5 = 7.5 m before its timer ends. The guns stand 6 m from the centre and
    // the zone's faces 1.5 m from it, so shots reach both the zone and the post.
    ASSERT_TRUE(t.openScene(scene(
        R"({"name": "West", "position": [-6, 0, 0], "rotation": [0, 90, 0], "components": [{"type": "BoxCollider"},
               {"type": "disparador2", "projectile": {"template": "Shot"}, "speed": 15}]},
           {"name": "East", "position": [6, 0, 0.3], "rotation": [0, -90, 0], "components": [{"type": "BoxCollider"},
               {"type": "disparador2", "projectile": {"template": "Shot"}, "speed": 15}]},
           {"name": "Zone", "components": [{"type": "BoxCollider", "size": [3, 3, 3], "isTrigger": true}, )" + wreck + R"(]},
           {"name": "Post", "position": [0, 0, 0.4], "components": [{"type": "RigidBody", "isKinematic": true},
               {"type": "SphereCollider", "radius": 0.2}, )" + wreck + "]}",
        R"({"Shot": {"name": "Shot", "components": [{"type": "SphereCollider", "radius": 0.15},
            {"type": "RigidBody", "useGravity": false}, {"type": "DestroyTimer", "timer": 0.5}, )" + wreck + "]}}")));
    t.step(2500);
    GameObject* post = t.find("Post");
    // Covers both cases: a destroyed post is no longer found, and a switched-off one is found but
    // inactive.
    EXPECT_FALSE(post && post->activeSelf()) << "a shot took the post away";
    EXPECT_GT(countNamed(t, "Shot"), 0);
    EXPECT_TRUE(errorLines(t).empty()) << joined(errorLines(t));
}

INSTANTIATE_TEST_SUITE_P(Ways, Wrecking, ::testing::Values(WreckCase{"Destroyed", false}, WreckCase{"SwitchedOff", true}), ByName());

// ---------------------------------------------------------------------------
// Taking things away in one frame, in every order, while they touch

struct TakeAway {
    const char* path;
    // ObjectOff silences the whole object, while ColliderOff and BodyOff disable one component and
    // leave the rest of the object running.
    enum How { Destroy, ObjectOff, ColliderOff, BodyOff } how;
};

struct OrderCase {
    const char* name;
    std::vector<TakeAway> steps;  ///< all in one frame, in this order
    std::vector<std::string> heard;  ///< by the survivors, that frame
    friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

class DestructionOrder : public ::testing::TestWithParam<OrderCase> {
protected:
    void SetUp() override { gLog = &log; }
    // The journal dies with the fixture, so the pointer must not outlive it. The world is a local
    // of the test body and is gone before this runs, so hooks raised while it closes still find a
    // valid journal.
    void TearDown() override { gLog = nullptr; }
    std::vector<std::string> log;
};

// A body with a second collider and a trigger on child objects, resting on the floor in a
// trigger zone, with a crate resting on it.
const char* const kRestingScene = R"({"settings": {"fixedTimestep": 0.02}, "objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]},
        {"type": "HookLog", "label": "floor"}]},
    {"name": "Zone", "components": [{"type": "BoxCollider", "size": [8, 8, 8], "isTrigger": true},
        {"type": "HookLog", "label": "zone"}]},
    {"name": "Hub", "position": [0, 0.5, 0], "components": [{"type": "RigidBody"}, {"type": "BoxCollider"},
        {"type": "HookLog", "label": "hub"}], "children": [
        {"name": "Arm", "position": [1, 0, 0], "components": [{"type": "BoxCollider"}]},
        {"name": "Aura", "components": [{"type": "SphereCollider", "radius": 1.5, "isTrigger": true},
            {"type": "HookLog", "label": "aura"}]}]},
    {"name": "Crate", "position": [0, 1.5, 0], "components": [{"type": "RigidBody"}, {"type": "BoxCollider", "size": [0.8, 0.8, 0.8]},
        {"type": "HookLog", "label": "crate"}]}]})";

TEST_P(DestructionOrder, SurvivorsHearEachEndOnceAndNothingIsLeftBehind) {
    const OrderCase& c = GetParam();
    TestWorld t{registerTestClasses};
    t.dt = 0.02;
    ASSERT_TRUE(t.openScene(kRestingScene));
    // 0.8 s to settle. The crate's underside starts at 1.5 - 0.4 = 1.1 and the hub's top is at
    // 1.0, so it first drops 0.1 m. The enter and collide lines of this phase are thrown away.
    t.step(40);
    log.clear();
    for (const TakeAway& s : c.steps) {
        GameObject* o = t.find(s.path);
        // Also holds for a child whose parent was destroyed one step earlier, since no frame has
        // run in between.
        ASSERT_NE(o, nullptr) << s.path;
        switch (s.how) {
        case TakeAway::Destroy: t.world().destroy(*o); break;
        case TakeAway::ObjectOff: o->setActive(false); break;
        case TakeAway::ColliderOff: o->getComponent<Collider>()->setEnabled(false); break;
        case TakeAway::BodyOff: o->getComponent<RigidBody>()->setEnabled(false); break;
        }
    }
    t.step(1);
    EXPECT_EQ(log, c.heard);
    log.clear();
    // Long enough for a late or doubled hook to show, yet short enough that a crate left without
    // its hub is still falling. It has 1 m to go, and 21 steps drop it at most 9.81 * 0.02 * 0.02
    // * 231, about 0.91 m. More steps would log its landing as a failure.
    t.step(20);
    for (auto& l : log) ADD_FAILURE() << "afterwards: " << l;
    EXPECT_TRUE(errorLines(t).empty()) << joined(errorLines(t));
}

using TA = TakeAway;
// The order within each list counts. A hub with its children makes one pair with each neighbour,
// so the floor hears a single exit, named after the Aura. In TriggerChildThenBody the zone's pair
// outlives the Aura and ends later as "exit Hub". In BodyOffThenDestroyed the hub's colliders turn
// into scenery: their pairs with floor and zone end for good, while the crate, still a body, ends
// its pair, begins a new one and then loses that to the destruction.
INSTANTIATE_TEST_SUITE_P(
    Orders, DestructionOrder,
    ::testing::Values(
        OrderCase{"BodyThenChild", {{"Hub", TA::Destroy}, {"Hub/Arm", TA::Destroy}}, {"floor:exit Aura", "zone:exit Aura", "crate:exit Aura"}},
        OrderCase{"ChildThenBody", {{"Hub/Arm", TA::Destroy}, {"Hub", TA::Destroy}}, {"floor:exit Aura", "zone:exit Aura", "crate:exit Aura"}},
        OrderCase{"TriggerChildThenBody", {{"Hub/Aura", TA::Destroy}, {"Hub", TA::Destroy}}, {"floor:exit Aura", "hub:exit Floor", "hub:exit Crate", "crate:exit Aura", "zone:exit Hub"}},
        OrderCase{"BodyThenCrate", {{"Hub", TA::Destroy}, {"Crate", TA::Destroy}}, {"floor:exit Aura", "zone:exit Aura", "crate:exit Aura", "zone:exit Crate"}},
        OrderCase{"CrateThenBody", {{"Crate", TA::Destroy}, {"Hub", TA::Destroy}}, {"zone:exit Crate", "hub:exit Crate", "aura:exit Crate", "floor:exit Aura", "zone:exit Aura"}},
        OrderCase{"BodyOffThenDestroyed", {{"Hub", TA::BodyOff}, {"Hub", TA::Destroy}}, {"floor:exit Aura", "hub:exit Floor", "aura:exit Floor", "zone:exit Aura", "hub:exit Zone", "aura:exit Zone",
                          "hub:exit Crate", "aura:exit Crate", "crate:exit Aura", "hub:collide Crate", "crate:collide Hub",
                          "aura:enter Crate", "crate:enter Aura", "crate:exit Aura"}},
        OrderCase{"ChildOffThenBodyDestroyed", {{"Hub/Arm", TA::ObjectOff}, {"Hub", TA::Destroy}}, {"floor:exit Aura", "zone:exit Aura", "crate:exit Aura"}},
        OrderCase{"ChildColliderOffThenBodyOff", {{"Hub/Arm", TA::ColliderOff}, {"Hub", TA::ObjectOff}}, {"floor:exit Aura", "zone:exit Aura", "crate:exit Aura"}},
        OrderCase{"BodyOffThenCrateDestroyed", {{"Hub", TA::ObjectOff}, {"Crate", TA::Destroy}}, {"floor:exit Aura", "zone:exit Aura", "crate:exit Aura", "zone:exit Crate"}},
        OrderCase{"SceneryFirst", {{"Zone", TA::Destroy}, {"Floor", TA::Destroy}, {"Hub", TA::Destroy}, {"Crate", TA::Destroy}}, {"hub:exit Zone", "aura:exit Zone", "crate:exit Zone", "hub:exit Floor", "aura:exit Floor",
                          "crate:exit Aura"}},
        OrderCase{"SceneryLast", {{"Crate", TA::Destroy}, {"Hub", TA::Destroy}, {"Floor", TA::Destroy}, {"Zone", TA::Destroy}}, {"zone:exit Crate", "hub:exit Crate", "aura:exit Crate", "floor:exit Aura", "zone:exit Aura"}}),
    ByName());

}  // namespace
}  // namespace sendero::testing
