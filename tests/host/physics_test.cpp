// Physics through the world, as behaviours see it: contacts, ray casts, the character
// capsule and rigid bodies, on small JSON scenes stepped once per frame.
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sendero::testing {
namespace {

// Builds scenes as JSON text from small string helpers, opens them through the PhysicsTest
// fixture, moves things by writing node positions, steps the world and compares what was heard and
// where things ended up. Hooks reach a test through ContactLog components, which append to the
// running fixture's journal by way of this pointer. Tests empty the journal after each phase, so a
// comparison covers what was heard since the last one. Triggers and bodies need a step before
// anything happens, whereas the capsule moves and reports its hits inside the call to move. Tests
// that need model files skip the fixture's open and supply the whole content folder themselves.
std::vector<std::string>* gLog = nullptr;

/// Journals its contact hooks as "label:hook object/tag".
class ContactLog final : public Behaviour {
public:
    SENDERO_CLASS(ContactLog);
    std::string label;
    template <class V> void describe(V& v) { v.field("label", label); }

    // Takes name and tag from the collider's own object rather than from the body above it, so a
    // child collider shows up under its own tag, for example "Head/Player".
    static std::string who(Collider& c) { return c.gameObject().name() + "/" + c.gameObject().tag(); }
    // Does nothing while gLog is null, which is the case once a fixture has been torn down.
    void note(const std::string& s) {
        if (gLog) gLog->push_back(label + ":" + s);
    }
    void onTriggerEnter(Collider& c) override { note("enter " + who(c)); }
    void onTriggerExit(Collider& c) override { note("exit " + who(c)); }
    void onCollisionEnter(const Collision& c) override {
        note("collide " + who(*c.collider));
        collisions.push_back(c);
    }
    void onCapsuleHit(const CapsuleHit& h) override {
        // Written without a tag, unlike the other hooks: "player:hit Floor".
        note("hit " + h.collider->gameObject().name());
        hits.push_back(h);
    }
    // Kept beside the text lines so that tests can look at normals, points and velocities
    // afterwards. Emptying the journal leaves both vectors alone, so their indices count from the
    // start of the test.
    std::vector<Collision> collisions;
    std::vector<CapsuleHit> hits;
};

// Gives a JSON array such as [0, -0.5, 0]. The stream's default of six significant digits applies.
std::string vec3(Vec3 v) {
    std::ostringstream s;
    s << "[" << v.x << ", " << v.y << ", " << v.z << "]";
    return s.str();
}

/// One scene object as JSON; `more` adds keys such as a tag, a layer or children.
std::string obj(const std::string& name, Vec3 pos, const std::string& components, const std::string& more = "") {
    // The extra keys are joined on with a comma here, so `more` must come without one. Without it,
    // obj("A", {1, 0, 0}, "") gives {"name": "A", "position": [1, 0, 0], "components": []}.
    return R"({"name": ")" + name + R"(", "position": )" + vec3(pos) + R"(, "components": [)" + components + "]" +
           (more.empty() ? "" : ", " + more) + "}";
}

std::string logBy(const std::string& label) { return R"({"type": "ContactLog", "label": ")" + label + R"("})"; }

// Centred at -0.5 and 1 m thick, so its top face is at y = 0. The rest heights in the tests below
// are measured from there.
const std::string kFloor = obj("Floor", {0, -0.5f, 0}, R"({"type": "BoxCollider", "size": [40, 1, 40]})");

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog = &log;
        t.dt = 0.02;  // one physics step per frame
    }
    // Runs before the fixture's members are destroyed, so hooks raised while the world closes find
    // a null pointer and write nothing.
    void TearDown() override { gLog = nullptr; }

    bool open(const std::vector<std::string>& objects, const std::string& settings = "") {
        // The timestep here has to equal t.dt from SetUp, or t.step(n) would no longer mean n
        // physics steps. The settings text follows it directly and so must begin with a comma, as
        // in `, "gravity": [2, 0, 0]`.
        std::string s = R"({"settings": {"fixedTimestep": 0.02)" + settings + R"(}, "objects": [)";
        for (size_t i = 0; i < objects.size(); ++i) s += (i ? ",\n" : "") + objects[i];
        bool ok = t.openScene(s + "]}");
        // Turns the loader's complaints into test failures, so that a broken scene explains itself
        // before the caller's ASSERT_TRUE stops the test.
        if (!ok)
            for (auto& p : t.problems) ADD_FAILURE() << p;
        return ok;
    }
    // Swapping leaves the journal empty, so the next call returns only lines written after this
    // one.
    std::vector<std::string> take() {
        std::vector<std::string> x;
        x.swap(log);
        return x;
    }
    // Dereferences the result of find, so the path must name an existing object.
    Node& node(const std::string& path) { return t.find(path)->node(); }
    // Writes the node and nothing else; contacts change at the next step.
    void place(const std::string& path, Vec3 p) { node(path).setPosition(p); }

    std::vector<std::string> log;
    // ContactLog is registered as the world is made, before a scene can name it.
    TestWorld t{[](Registry& r) { r.add<ContactLog>(); }};
};

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Trigger rules

struct MoverCase {
    const char* name;
    std::string components;  ///< of the object that is moved into the zone
    // Whether this object, moved into a trigger that has no body, raises hooks at all.
    bool raises;
    friend void PrintTo(const MoverCase& c, std::ostream* os) { *os << c.name; }
};

class TriggerRules : public PhysicsTest, public ::testing::WithParamInterface<MoverCase> {};

// The zone reaches 1 m from the origin. The mover goes from x = 6 to 0.5, shifts to 0.2 while
// still inside, and goes back to 6. The empty comparisons in between matter as much as the two
// hooks: staying inside must not raise a second enter, nor being outside a second exit.
TEST_P(TriggerRules, EnterOnceWhenAnOverlapBeginsAndLeaveOnceWhenItEnds) {
    const MoverCase& c = GetParam();
    ASSERT_TRUE(open({obj("Zone", {0, 0, 0}, R"({"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true}, )" + logBy("zone")),
                      obj("M", {6, 0, 0}, c.components + ", " + logBy("m"), R"("tag": "Player")")}));
    t.step(3);
    EXPECT_EQ(take(), Lines{});
    place("M", {0.5f, 0, 0});
    t.step(1);
    // Both sides hear the overlap, the zone first, and the comparison keeps that order.
    Lines enter = c.raises ? Lines{"zone:enter M/Player", "m:enter Zone/Untagged"} : Lines{};
    EXPECT_EQ(take(), enter);
    place("M", {0.2f, 0.1f, 0});  // still inside
    t.step(5);
    EXPECT_EQ(take(), Lines{});
    place("M", {6, 0, 0});
    t.step(1);
    Lines exit = c.raises ? Lines{"zone:exit M/Player", "m:exit Zone/Untagged"} : Lines{};
    EXPECT_EQ(take(), exit);
    t.step(3);
    EXPECT_EQ(take(), Lines{});
}

// A pair raises hooks when at least one side can move: a dynamic or kinematic body, a character
// capsule or a navigation agent. Two triggers count as well if one of them has a body. The last
// two cases have none of these, so carrying them into the zone by hand raises nothing.
INSTANTIATE_TEST_SUITE_P(
    Movers, TriggerRules,
    ::testing::Values(
        MoverCase{"DynamicBody", R"({"type": "RigidBody", "useGravity": false}, {"type": "BoxCollider"})", true},
        MoverCase{"KinematicBody", R"({"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider"})", true},
        MoverCase{"CharacterCapsule", R"({"type": "CharacterCapsule", "height": 1.8, "radius": 0.3})", true},
        MoverCase{"NavigationAgent", R"({"type": "NavAgent"}, {"type": "CapsuleCollider", "radius": 0.3})", true},
        MoverCase{"TriggerBodyMeetsTrigger", R"({"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider", "isTrigger": true})", true},
        MoverCase{"SceneryBox", R"({"type": "BoxCollider"})", false},
        MoverCase{"SceneryTrigger", R"({"type": "SphereCollider", "isTrigger": true})", false}),
    ByName());

TEST_F(PhysicsTest, ATriggerOnABodyRaisesHooksWithScenery) {
    ASSERT_TRUE(open({obj("Wall", {0, 0, 0}, R"({"type": "BoxCollider"}, )" + logBy("wall")),
                      obj("Probe", {5, 0, 0}, R"({"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider", "isTrigger": true}, )" + logBy("probe"))}));
    t.step(2);
    // The probe's radius of 0.5 and the wall's half width of 0.5 add up to 1, so at a distance of
    // 0.8 they overlap.
    place("Probe", {0.8f, 0, 0});
    t.step(1);
    EXPECT_EQ(take(), (Lines{"wall:enter Probe/Untagged", "probe:enter Wall/Untagged"}));
}

// Taking one side away while they overlap ends the overlap once, for the survivor.
struct EndCase {
    const char* name;
    const char* path;  ///< what is taken away
    enum How { ObjectOff, ColliderOff, Destroy } how;
    // What is heard in the frame of the removal, by whichever side can still hear.
    Lines survivor;
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class EndsWhenTakenAway : public PhysicsTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndsWhenTakenAway, TheSurvivorLeavesOnce) {
    const EndCase& c = GetParam();
    ASSERT_TRUE(open({obj("Zone", {0, 0, 0}, R"({"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true}, )" + logBy("zone")),
                      obj("M", {0.5f, 0, 0}, R"({"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider"}, )" + logBy("m"))}));
    t.step(2);
    EXPECT_EQ(take(), (Lines{"zone:enter M/Untagged", "m:enter Zone/Untagged"}));
    GameObject* gone = t.find(c.path);
    // All three ways act between frames; the exit is looked for after the one step that follows.
    switch (c.how) {
    case EndCase::ObjectOff: gone->setActive(false); break;
    case EndCase::ColliderOff: gone->getComponent<Collider>()->setEnabled(false); break;
    case EndCase::Destroy: t.world().destroy(*gone); break;
    }
    t.step(1);
    EXPECT_EQ(take(), c.survivor);
    t.step(3);
    EXPECT_EQ(take(), Lines{});
    // A destroyed object cannot be switched back on, and `gone` no longer points at anything after
    // the steps above, so the test must leave here.
    if (c.how == EndCase::Destroy) return;
    // Back on while still overlapping: a new overlap begins.
    if (c.how == EndCase::ObjectOff) gone->setActive(true);
    else gone->getComponent<Collider>()->setEnabled(true);
    t.step(1);
    EXPECT_EQ(take(), (Lines{"zone:enter M/Untagged", "m:enter Zone/Untagged"}));
}

// An object that is switched off or destroyed hears nothing more, so only the other side has a
// line. With just the collider off, its object's behaviours keep running, and both sides hear the
// exit.
INSTANTIATE_TEST_SUITE_P(
    Ways, EndsWhenTakenAway,
    ::testing::Values(EndCase{"MoverSwitchedOff", "M", EndCase::ObjectOff, {"zone:exit M/Untagged"}},
                      EndCase{"MoverColliderOff", "M", EndCase::ColliderOff, {"zone:exit M/Untagged", "m:exit Zone/Untagged"}},
                      EndCase{"MoverDestroyed", "M", EndCase::Destroy, {"zone:exit M/Untagged"}},
                      EndCase{"ZoneSwitchedOff", "Zone", EndCase::ObjectOff, {"m:exit Zone/Untagged"}},
                      EndCase{"ZoneColliderOff", "Zone", EndCase::ColliderOff, {"zone:exit M/Untagged", "m:exit Zone/Untagged"}},
                      EndCase{"ZoneDestroyed", "Zone", EndCase::Destroy, {"m:exit Zone/Untagged"}}),
    ByName());

TEST_F(PhysicsTest, ADestroyedPartnerIsStillThereDuringTheExitHook) {
    // The exit reaches the survivor in the frame of the destruction, with a live collider.
    ASSERT_TRUE(open({obj("Zone", {0, 0, 0}, R"({"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true}, )" + logBy("zone")),
                      obj("M", {0.5f, 0, 0}, R"({"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider"})", R"("tag": "Enemy")")}));
    t.step(2);
    take();
    t.find("M")->setActive(false);  // ended while switched off...
    t.world().destroy(*t.find("M"));  // ...and destroyed in a frame without a step
    // A quarter of the 0.02 s timestep, so the exit has to be delivered by the frame itself and
    // not by a physics step.
    t.dt = 0.005;
    t.step(1);
    // The line holds the partner's name and tag, read inside the hook, which shows that the object
    // could still be used at that moment.
    EXPECT_EQ(take(), (Lines{"zone:exit M/Enemy"}));
    EXPECT_EQ(t.find("M"), nullptr);
    t.dt = 0.02;
    t.step(2);
    EXPECT_EQ(take(), Lines{});
}

TEST_F(PhysicsTest, ACompoundEntersOnceAndNamesTheColliderThatTouched) {
    // Hand and Body lie 0.3 m either side of the rig's origin and enter the zone together. Far
    // sits 40 m off and stays outside, so its name must not appear in the journal.
    const std::string rig = obj("Rig", {6, 0, 0}, R"({"type": "RigidBody", "isKinematic": true}, )" + logBy("rig"), R"("children": [)" +
        obj("Hand", {0, 0, 0.3f}, R"({"type": "SphereCollider", "radius": 0.2})", R"("tag": "Player")") + ", " +
        obj("Body", {0, 0, -0.3f}, R"({"type": "BoxCollider", "size": [0.4, 0.4, 0.4]})", R"("tag": "Player")") + ", " +
        obj("Far", {0, 0, 40}, R"({"type": "BoxCollider", "size": [0.4, 0.4, 0.4]})", R"("tag": "Ignored")") + "]");
    ASSERT_TRUE(open({obj("Zone", {0, 0, 0}, R"({"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true}, )" + logBy("zone")), rig}));
    t.step(2);
    place("Rig", {0.3f, 0, 0});
    t.step(1);
    Lines got = take();
    // One line for each side, not one for each collider: the zone is paired with the body as a
    // whole. Either touching collider may stand for the body, so the next check accepts both
    // names.
    ASSERT_EQ(got.size(), 2u) << ::testing::PrintToString(got);
    EXPECT_TRUE(got[0] == "zone:enter Hand/Player" || got[0] == "zone:enter Body/Player") << got[0];
    EXPECT_EQ(got[1], "rig:enter Zone/Untagged");
    // One of the two leaves: the pair holds.
    t.find("Rig/Hand")->setActive(false);
    // The body's box is still inside, so losing the sphere neither ends the pair nor begins a new
    // one.
    t.step(2);
    EXPECT_EQ(take(), Lines{});
    place("Rig", {6, 0, 0});
    t.step(1);
    got = take();
    ASSERT_EQ(got.size(), 2u) << ::testing::PrintToString(got);
    EXPECT_EQ(got[0], "zone:exit Body/Player") << "the stand-in is the collider that still touched";
    EXPECT_EQ(got[1], "rig:exit Zone/Untagged");
}

// The root has no collider, and the child sits at height 1, level with the door. The line must
// therefore carry the child's name and tag, although the body belongs to the root. Only the door
// keeps a journal, hence a single line.
TEST_F(PhysicsTest, AChildColliderIsSeenWithItsOwnTag) {
    // A rig tagged differently from its root: the trigger compares the child's tag.
    const std::string player = obj("Player", {6, 0, 0}, R"({"type": "RigidBody", "isKinematic": true})", R"("tag": "Untagged", "children": [)" +
        obj("Head", {0, 1, 0}, R"({"type": "SphereCollider", "radius": 0.2})", R"("tag": "Player")") + "]");
    ASSERT_TRUE(open({obj("Door", {0, 1, 0}, R"({"type": "BoxCollider", "isTrigger": true}, )" + logBy("door")), player}));
    t.step(2);
    place("Player", {0, 0, 0});
    t.step(1);
    EXPECT_EQ(take(), Lines{"door:enter Head/Player"});
}

TEST_F(PhysicsTest, ABodyThatGrazesATriggerKeepsFlying) {
    // The ball's underside is at 1.1 - 0.2 = 0.9 and the zone's top at 1, so it dips 0.1 m into
    // the trigger on its way past.
    ASSERT_TRUE(open({obj("Zone", {0, 0, 0}, R"({"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true}, )" + logBy("zone")),
                      obj("Ball", {-4, 1.1f, 0}, R"({"type": "RigidBody", "useGravity": false, "velocity": [10, 0, 0]}, {"type": "SphereCollider", "radius": 0.2})")}));
    t.step(80);
    EXPECT_EQ(take(), (Lines{"zone:enter Ball/Untagged", "zone:exit Ball/Untagged"}));
    auto* rb = t.get<RigidBody>("Ball");
    EXPECT_NEAR(rb->velocity.x, 10, 1e-3);
    EXPECT_NEAR(rb->velocity.y, 0, 1e-3);
    // 80 steps at 0.2 m each carry it 16 m, from -4 to 12, right across the zone. A solid contact
    // would have slowed it or pushed it upwards, which the checks on velocity and height would
    // show.
    EXPECT_NEAR(node("Ball").position().x, -4 + 80 * 0.02f * 10, 0.05);
    EXPECT_NEAR(node("Ball").position().y, 1.1, 1e-3);
}

TEST_F(PhysicsTest, IgnoredPairsRaiseNothingForGood) {
    ASSERT_TRUE(open({obj("Zone", {0, 0, 0}, R"({"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true}, )" + logBy("zone")),
                      obj("M", {6, 0, 0}, R"({"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider"})"),
                      obj("N", {6, 3, 0}, R"({"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider"})")}));
    t.step(1);
    auto* zone = t.get<Collider>("Zone");
    // The rule is set for a pair of colliders, so N, moved into the same zone, is still heard
    // below.
    t.world().physics().ignoreCollision(*zone, *t.get<Collider>("M"));
    place("M", {0, 0, 0});
    place("N", {0, 0.5f, 0});
    t.step(2);
    EXPECT_EQ(take(), Lines{"zone:enter N/Untagged"});
    // Switched off and on again, the pair stays ignored.
    t.find("M")->setActive(false);
    t.step(1);
    // Being off and on again must not lose the rule; M still overlaps the zone here, so an enter
    // would show at once.
    t.find("M")->setActive(true);
    t.step(2);
    EXPECT_EQ(take(), Lines{});
    // Ignoring an overlapping pair ends it.
    t.world().physics().ignoreCollision(*zone, *t.get<Collider>("N"));
    t.step(1);
    EXPECT_EQ(take(), Lines{"zone:exit N/Untagged"});
    // Until asked otherwise.
    t.world().physics().ignoreCollision(*zone, *t.get<Collider>("M"), false);
    // M has been inside the zone all along, so lifting the rule begins an overlap without anything
    // having moved.
    t.step(1);
    EXPECT_EQ(take(), Lines{"zone:enter M/Untagged"});
}

// Two seconds of free fall cover about 19.6 m, so the dropped ball passes far below -5. The kept
// one has the same start height and shape and rests at its radius, 0.5, which shows that the rule
// touches one pair and not the floor as a whole.
TEST_F(PhysicsTest, AnIgnoredFloorLetsABodyFallThrough) {
    ASSERT_TRUE(open({kFloor, obj("Kept", {0, 2, 0}, R"({"type": "RigidBody"}, {"type": "SphereCollider"})"),
                      obj("Dropped", {3, 2, 0}, R"({"type": "RigidBody"}, {"type": "SphereCollider"})")}));
    t.world().physics().ignoreCollision(*t.get<Collider>("Floor"), *t.get<Collider>("Dropped"));
    t.step(100);
    EXPECT_NEAR(node("Kept").position().y, 0.5, 0.02);
    EXPECT_LT(node("Dropped").position().y, -5);
}

TEST_F(PhysicsTest, CollisionHooksReachBothObjectsOnce) {
    ASSERT_TRUE(open({obj("Floor", {0, -0.5f, 0}, R"({"type": "BoxCollider", "size": [40, 1, 40]}, )" + logBy("floor")),
                      obj("Ball", {0, 1, 0}, R"({"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.25}, )" + logBy("ball"))}));
    t.step(150);  // falls, lands, settles, sleeps
    EXPECT_EQ(take(), (Lines{"floor:collide Ball/Untagged", "ball:collide Floor/Untagged"}));
    auto* ball = t.get<ContactLog>("Ball");
    // A single collision, although the ball then stayed in contact for most of the 150 steps: a
    // contact that lasts is not announced again.
    ASSERT_EQ(ball->collisions.size(), 1u);
    const Collision& c = ball->collisions[0];
    EXPECT_EQ(c.collider, t.get<Collider>("Floor"));
    EXPECT_NEAR(c.normal.y, 1, 1e-3) << "the normal points from the floor at the ball";
    EXPECT_NEAR(c.point.y, 0, 0.02);
    // The velocity is the other side's relative to the listener's own. The ball drops 0.75 m and
    // lands at about sqrt(2 * 9.81 * 0.75) = 3.8 m/s downwards, so the floor approaches it at
    // about +3.8.
    EXPECT_GT(c.relativeVelocity.y, 2.5f) << "the floor comes at the falling ball";
    // Each side gets the normal pointing towards itself, so the floor sees the opposite sign.
    EXPECT_NEAR(t.get<ContactLog>("Floor")->collisions.at(0).normal.y, -1, 1e-3);
}

TEST_F(PhysicsTest, TwoSceneryCollidersRaiseNothing) {
    ASSERT_TRUE(open({obj("A", {0, 0, 0}, R"({"type": "BoxCollider", "isTrigger": true}, )" + logBy("a")),
                      obj("B", {0.2f, 0, 0}, R"({"type": "BoxCollider"}, )" + logBy("b")),
                      obj("C", {0, 0.2f, 0}, R"({"type": "SphereCollider", "isTrigger": true}, )" + logBy("c"))}));
    t.step(5);
    // Moves one of the three while all still overlap, since moving scenery must not turn it into
    // something that raises hooks.
    place("B", {0.1f, 0, 0});
    t.step(5);
    EXPECT_EQ(take(), Lines{});
    EXPECT_EQ(t.physics->stats().manifolds, 0u) << "scenery pairs never reach the narrowphase";
}

// ---------------------------------------------------------------------------
// Ray casts

class RaycastTest : public PhysicsTest {
protected:
    // Targets stand 3 m apart along x, so a vertical ray can be aimed at one of them, and x = -3
    // has nothing but floor. Tops used below are Ghost and Zone at 1.5, Crate at 2 and Shelf at
    // 4.1.
    void SetUp() override {
        PhysicsTest::SetUp();
        ASSERT_TRUE(open({kFloor,
                          obj("Ghost", {0, 1, 0}, R"({"type": "BoxCollider"})", R"("layer": 2)"),
                          obj("Zone", {3, 1, 0}, R"({"type": "BoxCollider", "isTrigger": true})"),
                          obj("Crate", {6, 1, 0}, R"({"type": "BoxCollider", "size": [2, 2, 2]})"),
                          obj("Ball", {9, 1, 0}, R"({"type": "SphereCollider", "radius": 0.8})"),
                          obj("Body", {12, 1, 0}, R"({"type": "RigidBody", "isKinematic": true}, {"type": "CapsuleCollider", "radius": 0.4})"),
                          obj("Shelf", {6, 4, 0}, R"({"type": "BoxCollider", "size": [2, 0.2, 2]})")}));
        t.step(1);
    }
    std::string cast(Vec3 from, Vec3 dir, float maxDistance, uint32_t mask = kDefaultRaycastLayers,
                     TriggerQuery q = TriggerQuery::Ignore) {
        // On a miss `last` keeps the previous hit, so distance checks belong after a cast that
        // named something.
        RaycastHit h;
        if (!t.world().physics().raycast(from, dir, maxDistance, &h, mask, q)) return "none";
        last = h;
        return h.collider->gameObject().name();
    }
    RaycastHit last;
};

TEST_F(RaycastTest, ClosestHitWithPointNormalAndDistance) {
    EXPECT_EQ(cast({-3, 5, 0}, {0, -1, 0}, 100), "Floor");
    EXPECT_NEAR(last.distance, 5, 1e-3);
    EXPECT_NEAR(last.point.y, 0, 1e-3);
    EXPECT_NEAR(last.normal.y, 1, 1e-4);
    EXPECT_EQ(cast({6, 10, 0}, {0, -2, 0}, 100), "Shelf") << "the direction need not be normalised";
    // The shelf's top is at 4.1, and 10 - 4.1 = 5.9 m. The distance is in metres: counted in
    // lengths of the given direction, which is 2 long, it would be 2.95.
    EXPECT_NEAR(last.distance, 5.9, 1e-3);
    EXPECT_EQ(cast({20, 1, 0}, {-1, 0, 0}, 100), "Body");
    // The capsule's near side is at 12 + 0.4, so 7.6 m from the start.
    EXPECT_NEAR(last.distance, 20 - 12 - 0.4, 1e-3);
    EXPECT_NEAR(last.normal.x, 1, 1e-3);
}

// Ghost is on layer 2, which the default mask leaves out, so the ray goes through it to the floor.
// With all bits set, its top at 1.5 is hit 3.5 m below the start.
TEST_F(RaycastTest, LayerTwoIsSkippedUnlessTheMaskAsks) {
    EXPECT_EQ(cast({0, 5, 0}, {0, -1, 0}, 100), "Floor");
    EXPECT_EQ(cast({0, 5, 0}, {0, -1, 0}, 100, ~0u), "Ghost");
    EXPECT_NEAR(last.distance, 3.5, 1e-3);
    EXPECT_EQ(cast({0, 5, 0}, {0, -1, 0}, 100, 1u << 2), "Ghost") << "a mask of layer 2 only";
    // The mask replaces the default rather than adding to it: the floor is not on layer 2, so this
    // ray finds nothing.
    EXPECT_EQ(cast({-3, 5, 0}, {0, -1, 0}, 100, 1u << 2), "none");
}

// The same ray twice. By default it passes the trigger and ends on the floor; with Collide it
// stops at the trigger's top, 5 - 1.5 = 3.5 m down.
TEST_F(RaycastTest, TriggersAreHitOnlyWhenAsked) {
    EXPECT_EQ(cast({3, 5, 0}, {0, -1, 0}, 100), "Floor");
    EXPECT_EQ(cast({3, 5, 0}, {0, -1, 0}, 100, kDefaultRaycastLayers, TriggerQuery::Collide), "Zone");
    EXPECT_NEAR(last.distance, 3.5, 1e-3);
}

TEST_F(RaycastTest, MaximumDistance) {
    // The floor is exactly 5 m below the start, so these two lengths fall 1 cm short of it and 1
    // cm past it. A zero length and a zero direction count as misses.
    EXPECT_EQ(cast({-3, 5, 0}, {0, -1, 0}, 4.99f), "none");
    EXPECT_EQ(cast({-3, 5, 0}, {0, -1, 0}, 5.01f), "Floor");
    EXPECT_EQ(cast({-3, 5, 0}, {0, -1, 0}, 0), "none");
    EXPECT_EQ(cast({-3, 5, 0}, {0, 0, 0}, 10), "none") << "no direction, no ray";
}

TEST_F(RaycastTest, ARayFromInsideAColliderDoesNotReportIt) {
    EXPECT_EQ(cast({6, 1.5f, 0}, {0, -1, 0}, 100), "Floor") << "from inside the crate";
    EXPECT_EQ(cast({6, 1.5f, 0}, {0, 1, 0}, 100), "Shelf") << "and upwards out of it";
    EXPECT_EQ(cast({9, 1.2f, 0}, {0, -1, 0}, 100), "Floor") << "from inside the ball";
    EXPECT_EQ(cast({12, 1.5f, 0}, {0, -1, 0}, 100), "Floor") << "from inside the body's capsule";
    EXPECT_EQ(cast({6, 3, 0}, {0, -1, 0}, 100), "Crate") << "from just outside it, the crate";
    EXPECT_NEAR(last.distance, 1, 1e-3);
}

// Short segments that start a little above a surface still hit it, as an arc sampled in
// 0.4 m segments needs.
struct HeightCase {
    const char* surface;
    Vec3 top;  ///< the highest point of the surface below the segment's start
    float mm;
    friend void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.surface; }
};

class StartHeight : public PhysicsTest, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(StartHeight, ASegmentFromJustAboveASurfaceHitsIt) {
    const HeightCase& c = GetParam();
    // A cube from -1 to 1, its six quads wound counter-clockwise as seen from outside. The winding
    // matters because mesh faces are hit from their outer side. Placed at y = 1, its top is at 2.
    const std::string cube = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                             "f 1 4 3 2\nf 5 6 7 8\nf 1 5 8 4\nf 2 3 7 6\nf 4 8 7 3\nf 1 2 6 5\n";
    std::string scene = R"({"settings": {"fixedTimestep": 0.02}, "objects": [)" +
                        obj("Box", {0, 0.5f, 0}, R"({"type": "BoxCollider"})") + "," +
                        obj("Sphere", {10, 0.5f, 0}, R"({"type": "SphereCollider"})") + "," +
                        obj("Plane", {20, 0, 0}, R"({"type": "MeshCollider", "mesh": "plane"})") + "," +
                        obj("Model", {30, 1, 0}, R"({"type": "MeshCollider", "mesh": "models/cube.obj"})") + "]}";
    // The models have to exist as files, so the test hands over a catalogue, the scene it lists
    // and the model, instead of calling open.
    ASSERT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "Test"}]})"}, {"scenes/Test.json", scene}, {"models/cube.obj", cube}}));
    t.step(1);
    // Stops here if the model failed to load, so that a later miss is really about the ray.
    ASSERT_EQ(t.problems, Lines{});
    const float h = c.mm / 1000;
    // Normalised, its downward part is 1 / 1.063, about 0.94. From the greatest height, 40 mm, the
    // slanted ray needs about 43 mm to reach a flat top, well within the 0.4 m segment.
    const Vec3 steep = glm::normalize(Vec3(0.3f, -1, 0.2f));
    for (Vec3 dir : {Vec3(0, -1, 0), steep}) {
        RaycastHit hit;
        Vec3 from = c.top + Vec3(0, h, 0);
        ASSERT_TRUE(t.world().physics().raycast(from, dir, 0.4f, &hit)) << c.surface << " from " << c.mm << " mm";
        EXPECT_EQ(hit.collider->gameObject().name(), c.surface);
        // Straight down the hit is h away; slanted, a sphere curves away a little more.
        EXPECT_NEAR(hit.distance * -dir.y, h, std::string(c.surface) == "Sphere" ? 2e-3f : 2e-4f);
        EXPECT_GT(hit.normal.y, 0.9f);
    }
}

// Four surfaces at eleven start heights make 44 cases. The points repeat the scene's geometry: the
// tops of box and sphere are at 0.5 + 0.5 = 1, the plane at 0 and the model at 1 + 1 = 2. Moving
// an object in the scene means changing them here too.
std::vector<HeightCase> heightCases() {
    std::vector<HeightCase> out;
    const std::pair<const char*, Vec3> surfaces[] = {{"Box", {0, 1, 0}}, {"Sphere", {10, 1, 0}}, {"Plane", {20, 0, 0}}, {"Model", {30, 2, 0}}};
    for (auto& [name, top] : surfaces)
        for (float mm : {1.0f, 2.0f, 3.0f, 5.0f, 8.0f, 10.0f, 15.0f, 20.0f, 25.0f, 30.0f, 40.0f}) out.push_back({name, top, mm});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, StartHeight, ::testing::ValuesIn(heightCases()),
                         [](const ::testing::TestParamInfo<HeightCase>& p) {
                             // GoogleTest wants unique names made of letters, digits and
                             // underscores. The heights are whole numbers, so cutting them to int
                             // keeps the names apart.
                             return std::string(p.param.surface) + "_" + std::to_string(int(p.param.mm)) + "mm";
                         });

TEST_F(PhysicsTest, AMissingModelIsReportedOnceAndCollidesWithNothing) {
    ASSERT_TRUE(open({obj("Rock", {0, 0, 0}, R"({"type": "MeshCollider", "mesh": "models/rock.obj"})"),
                      obj("Rock2", {5, 0, 0}, R"({"type": "MeshCollider", "mesh": "models/rock.obj"})")}));
    t.step(2);
    // Both colliders name the same file, and it is reported once, not once for each collider.
    ASSERT_EQ(t.problems.size(), 1u);
    EXPECT_NE(t.problems[0].find("models/rock.obj"), std::string::npos) << t.problems[0];
    // The hit argument may be null when the caller only needs yes or no.
    EXPECT_FALSE(t.world().physics().raycast({0, 5, 0}, {0, -1, 0}, 10, nullptr));
}

TEST_F(PhysicsTest, ARayFromInsideAClosedModelMeshSeesNoneOfIt) {
    const std::string cube = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                             "f 1 4 3 2\nf 5 6 7 8\nf 1 5 8 4\nf 2 3 7 6\nf 4 8 7 3\nf 1 2 6 5\n";
    std::string scene = R"({"objects": [)" + kFloor + "," + obj("Model", {0, 3, 0}, R"({"type": "MeshCollider", "mesh": "models/cube.obj"})") + "]}";
    ASSERT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "Test"}]})"}, {"scenes/Test.json", scene}, {"models/cube.obj", cube}}));
    RaycastHit h;
    // No step has been taken: a ray already works on a scene that has just been opened. The cube's
    // top is at 3 + 1 = 4, 6 m below the start.
    ASSERT_TRUE(t.world().physics().raycast({0, 10, 0}, {0, -1, 0}, 20, &h));
    EXPECT_EQ(h.collider->gameObject().name(), "Model");
    EXPECT_NEAR(h.distance, 6, 1e-3);
    // Starts at the cube's centre and meets the bottom face from behind, so it carries on to the
    // floor.
    ASSERT_TRUE(t.world().physics().raycast({0, 3, 0}, {0, -1, 0}, 20, &h));
    EXPECT_EQ(h.collider->gameObject().name(), "Floor") << "its faces are seen from outside only";
}

/// Standard base64, for a glTF buffer written into a data URI.
std::string base64(const std::string& bytes) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Three bytes make 24 bits, written as four characters from the highest six bits down: "Man"
    // gives "TWFu". Bytes go through uint8_t first, since a negative char would spread its sign
    // over the higher bits. Writing i + 2 < size() rather than subtracting from the size keeps an
    // empty string from wrapping around.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += k[(v >> s) & 63];
    }
    // One byte left over gives two characters and "==", two give three characters and "=": "M"
    // becomes "TQ==" and "Ma" becomes "TWE=".
    if (i + 1 == bytes.size()) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        out += std::string{k[(v >> 18) & 63], k[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += std::string{k[(v >> 18) & 63], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
    }
    return out;
}

/// A glTF file of one unit quad facing up (y = 0), placed by a node; `indexCount` may
/// claim more indices than the buffer holds.
std::string quadGltf(const std::string& nodeJson, int indexCount = 6) {
    // Four corners of three floats take 48 bytes and six 16-bit indices take 12. These sizes are
    // repeated in the JSON below as the buffer's length of 60 and the views' offsets, and must
    // change together.
    const float pos[] = {-0.5f, 0, -0.5f, 0.5f, 0, -0.5f, 0.5f, 0, 0.5f, -0.5f, 0, 0.5f};
    // Wound so that both triangles face up, towards the rays cast from above.
    const uint16_t idx[] = {0, 3, 2, 0, 2, 1};
    // Copies the bytes as they lie in memory, which fits glTF on a little-endian host, the byte
    // order the format uses.
    std::string bin(reinterpret_cast<const char*>(pos), sizeof pos);
    bin.append(reinterpret_cast<const char*>(idx), sizeof idx);
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [)" + nodeJson +
           R"(], "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "buffers": [{"byteLength": 60, "uri": "data:application/octet-stream;base64,)" + base64(bin) + R"("}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"},
                      {"bufferView": 1, "componentType": 5123, "count": )" + std::to_string(indexCount) + R"(, "type": "SCALAR"}]})";
}

TEST_F(PhysicsTest, GltfModelsAreReadWithTheirNodeTransforms) {
    std::string scene = R"({"objects": [)" + obj("Quad", {10, 0, 0}, R"({"type": "MeshCollider", "mesh": "models/quad.gltf"})") + "," +
                        obj("Bad", {-10, 0, 0}, R"({"type": "MeshCollider", "mesh": "models/bad.gltf"})") + "]}";
    ASSERT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "Test"}]})"},
                               {"scenes/Test.json", scene},
                               {"models/quad.gltf", quadGltf(R"({"mesh": 0, "translation": [0, 2, 0], "scale": [4, 1, 4]})")},
                               {"models/bad.gltf", quadGltf(R"({"mesh": 0})", 600)}}));
    // The node scales the unit quad to 4 m by 4 m and lifts it to y = 2. With the object at x = 10
    // it spans x from 8 to 12 and z from -2 to 2, so the rays at x = 11.9 and 12.1 fall just
    // inside and just outside its edge.
    RaycastHit h;
    ASSERT_TRUE(t.world().physics().raycast({11.9f, 5, 1.9f}, {0, -1, 0}, 10, &h)) << "inside the scaled quad";
    EXPECT_NEAR(h.point.y, 2, 1e-4);
    EXPECT_FALSE(t.world().physics().raycast({12.1f, 5, 0}, {0, -1, 0}, 10, &h)) << "beyond its scaled edge";
    // The other model claims 600 indices, 1200 bytes, from a view of 12. It is refused with one
    // problem, and the good model still loads beside it.
    ASSERT_EQ(t.problems.size(), 1u);
    EXPECT_NE(t.problems[0].find("models/bad.gltf"), std::string::npos) << t.problems[0];
    EXPECT_NE(t.problems[0].find("runs past"), std::string::npos) << t.problems[0];
}

struct BadModel {
    const char* name;
    // `why` is a piece of text that the reported problem must contain along with the file name.
    std::string file, text, why;
    friend void PrintTo(const BadModel& c, std::ostream* os) { *os << c.name; }
};

class BadModels : public PhysicsTest, public ::testing::WithParamInterface<BadModel> {};

TEST_P(BadModels, AreOneProblemEachAndCollideWithNothing) {
    const BadModel& c = GetParam();
    std::string scene = R"({"objects": [)" + obj("Rock", {0, 0, 0}, R"({"type": "MeshCollider", "mesh": ")" + c.file + R"("})") + "]}";
    ASSERT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "Test"}]})"}, {"scenes/Test.json", scene}, {c.file, c.text}}));
    t.step(1);
    ASSERT_EQ(t.problems.size(), 1u);
    EXPECT_NE(t.problems[0].find(c.file), std::string::npos) << t.problems[0];
    EXPECT_NE(t.problems[0].find(c.why), std::string::npos) << t.problems[0];
    // The collider whose model was refused leaves no object behind in the physics.
    EXPECT_EQ(t.physics->stats().collisionObjects, 0u);
}

// Each file is wrong in one way. OBJ counts vertices from 1, so with three vertices the index 4
// names none. The glTF cases are a buffer path that climbs out of the model's folder, two nodes
// that are each other's child, arrays nested 5000 deep and text that ends after one brace. The
// nested and the cyclic files would keep a reader that simply followed them going ever deeper.
INSTANTIATE_TEST_SUITE_P(
    Files, BadModels,
    ::testing::Values(
        BadModel{"FaceIndexOutOfRange", "models/a.obj", "v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 4\n", "names no vertex"},
        BadModel{"NoTriangles", "models/b.obj", "v 0 0 0\n", "no triangles"},
        BadModel{"UnknownFormat", "models/c.fbx", "x", "unknown model format"},
        BadModel{"BufferOutsideTheFolder", "models/d.gltf",
                 R"({"meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}], "buffers": [{"byteLength": 36, "uri": "../scenes/Test.json"}],
                     "bufferViews": [{"buffer": 0, "byteLength": 36}], "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}]})",
                 "outside the model's folder"},
        BadModel{"NodeCycle", "models/e.gltf", R"({"scenes": [{"nodes": [0]}], "nodes": [{"children": [1]}, {"children": [0]}], "meshes": []})", "cycle"},
        BadModel{"DeepJson", "models/f.gltf", std::string(5000, '[') + std::string(5000, ']'), "nests deeper"},
        BadModel{"NotJson", "models/g.gltf", "{", "not valid glTF"}),
    ByName());

// ---------------------------------------------------------------------------
// Rigid bodies

struct SettleCase {
    const char* name;
    std::string components;
    float restY;           ///< height of the object's origin at rest
    std::string more = "";  ///< further object keys
    friend void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }
};

class Settles : public PhysicsTest, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(Settles, FallingBodiesComeToRestOnTheFloor) {
    const SettleCase& c = GetParam();
    ASSERT_TRUE(open({kFloor, obj("Thing", {0, 3, 0}, c.components, c.more)}));
    // Four seconds, of which the fall itself takes under one; the rest is for bouncing out and
    // coming to rest. The speed check tells rest from merely passing the right height.
    t.step(200);
    Node& n = node("Thing");
    EXPECT_NEAR(n.position().y, c.restY, 0.03);
    EXPECT_NEAR(n.position().x, 0, 0.05);
    EXPECT_LT(glm::length(t.get<RigidBody>("Thing")->velocity), 0.05f);
}

// The rest height is the distance from the object's origin to the lowest point of its collider.
// OffCentre has its box centred 1 above the origin with a half height of 0.2, so the underside is
// 0.8 above the origin, which comes to rest at -0.8, below the floor's surface. Scaled doubles the
// default radius of 0.5 to 1.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Settles,
    ::testing::Values(SettleCase{"Sphere", R"({"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.3})", 0.3f},
                      SettleCase{"Box", R"({"type": "RigidBody", "mass": 5}, {"type": "BoxCollider", "size": [1, 0.5, 1]})", 0.25f},
                      SettleCase{"OffCentre", R"({"type": "RigidBody"}, {"type": "BoxCollider", "center": [0, 1, 0], "size": [1, 0.4, 1]})", -0.8f},
                      SettleCase{"Scaled", R"({"type": "RigidBody"}, {"type": "SphereCollider"})", 1.0f, R"("scale": [2, 2, 2])"},
                      SettleCase{"MeshHull", R"({"type": "RigidBody"}, {"type": "MeshCollider", "mesh": "box"})", 0.5f}),
    ByName());

TEST_F(PhysicsTest, ACompoundOfChildCollidersFallsAsOne) {
    // The legs are 1 m tall and centred at 0.5, so their feet are level with the table's origin,
    // which therefore rests at y = 0. The top is centred 1 above it.
    const std::string table = obj("Table", {0, 3, 0}, R"({"type": "RigidBody"})", R"("children": [)" +
        obj("Top", {0, 1, 0}, R"({"type": "BoxCollider", "size": [2, 0.2, 2]})") + "," +
        obj("LegA", {-0.8f, 0.5f, -0.8f}, R"({"type": "BoxCollider", "size": [0.2, 1, 0.2]})") + "," +
        obj("LegB", {0.8f, 0.5f, -0.8f}, R"({"type": "BoxCollider", "size": [0.2, 1, 0.2]})") + "," +
        obj("LegC", {-0.8f, 0.5f, 0.8f}, R"({"type": "BoxCollider", "size": [0.2, 1, 0.2]})") + "," +
        obj("LegD", {0.8f, 0.5f, 0.8f}, R"({"type": "BoxCollider", "size": [0.2, 1, 0.2]})") + "]");
    ASSERT_TRUE(open({kFloor, table}));
    t.step(200);
    EXPECT_NEAR(node("Table").position().y, 0, 0.03) << "standing on its legs";
    EXPECT_NEAR(node("Table/Top").position().y, 1, 0.03);
    EXPECT_GT(glm::dot(node("Table").up(), Vec3(0, 1, 0)), 0.999f);
    // Five child colliders, but one body: they join the RigidBody on their parent instead of
    // falling separately.
    EXPECT_EQ(t.physics->stats().bodies, 1u);
}

TEST_F(PhysicsTest, VelocityForcesAndTorque) {
    ASSERT_TRUE(open({obj("B", {0, 10, 0}, R"({"type": "RigidBody", "useGravity": false, "mass": 2, "angularDrag": 0}, {"type": "SphereCollider"})", R"("rotation": [0, 90, 0])")}));
    t.step(1);
    auto* rb = t.get<RigidBody>("B");
    // The impulse is divided by the mass: 4 / 2 gives 2 m/s, which can be read before a step has
    // run.
    rb->addForce({4, 0, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb->getVelocity().x, 2, 1e-4) << "an impulse acts at once";
    rb->addForce({0, 0, 100});
    EXPECT_NEAR(rb->getVelocity().z, 0, 1e-6) << "a force waits for the step";
    t.step(1);
    // A force of 100 on a mass of 2 for one step of 0.02 s adds 1 m/s. The next step must leave it
    // at 1; a force that was not cleared would bring it to 2.
    EXPECT_NEAR(rb->getVelocity().z, 100.0f / 2 * 0.02f, 1e-3);
    t.step(1);
    EXPECT_NEAR(rb->getVelocity().z, 1, 1e-3) << "and lasts one step";
    rb->setVelocity({0, 0, 0});
    rb->addRelativeTorque({1, 0, 0}, ForceMode::Impulse);
    Vec3 w = rb->getAngularVelocity();
    EXPECT_LT(w.z, -0.1f) << "about its own x axis, which a yaw of 90 turns to -z";
    EXPECT_NEAR(w.x, 0, 1e-4);
    rb->setAngularVelocity({0, 0, 0});
    // Written straight into the field, the velocity counts too.
    rb->velocity = Vec3(0, 3, 0);
    float y = node("B").position().y;
    t.step(1);
    // At 3 m/s for 0.02 s the body rises 0.06 m. Gravity is off, so nothing takes away from it.
    EXPECT_NEAR(node("B").position().y - y, 0.06, 1e-3);
    EXPECT_NEAR(rb->velocity.y, 3, 1e-4);
}

TEST_F(PhysicsTest, SceneGravityComesFromTheSettings) {
    ASSERT_TRUE(open({obj("Falls", {0, 0, 0}, R"({"type": "RigidBody"}, {"type": "SphereCollider"})"),
                      obj("Floats", {0, 5, 0}, R"({"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider"})")},
                     R"(, "gravity": [2, 0, 0])"));
    // One second at 2 m/s^2 gives 2 m/s. Falls must stay at y = 0, which shows that the scene's
    // vector replaces the default gravity and is not added to it.
    t.step(50);
    EXPECT_NEAR(t.get<RigidBody>("Falls")->velocity.x, 2, 1e-3);
    EXPECT_NEAR(node("Falls").position().y, 0, 1e-4);
    EXPECT_EQ(node("Floats").position(), Vec3(0, 5, 0));
    // Made kinematic it stops; made dynamic again it falls once more.
    auto* rb = t.get<RigidBody>("Falls");
    rb->isKinematic = true;
    t.step(1);
    // Read after one kinematic step, so that the exact comparison ten steps later covers only the
    // time in which it has to stand still.
    Vec3 p = node("Falls").position();
    t.step(10);
    EXPECT_EQ(node("Falls").position(), p);
    rb->isKinematic = false;
    // Starts from rest, so the movement that follows comes from gravity alone: ten steps give
    // about 2 * 0.02 * 0.02 * 55 = 0.044 m, above the 0.01 asked for.
    rb->velocity = Vec3(0);
    t.step(10);
    EXPECT_GT(node("Falls").position().x, p.x + 0.01f);
}

TEST_F(PhysicsTest, MovedSceneryCarriesItsColliderAndWakesWhatRestedOnIt) {
    ASSERT_TRUE(open({kFloor, obj("Ledge", {0, 2, 0}, R"({"type": "BoxCollider", "size": [2, 0.2, 2]})"),
                      obj("Ball", {0, 2.4f, 0}, R"({"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.3})")}));
    // The ball rests at the ledge's top, 2.1, plus its radius, 0.3. Falling asleep is the point of
    // the long wait: Bullet does not move a sleeping body, so one that was not woken would stay
    // hanging in the air when the ledge goes.
    t.step(200);  // settled and asleep on the ledge
    EXPECT_NEAR(node("Ball").position().y, 2.4, 0.02);
    place("Ledge", {10, 2, 0});
    t.step(1);
    RaycastHit h;
    // Shows that the collider followed the node to x = 10 after a single step.
    ASSERT_TRUE(t.world().physics().raycast({10, 5, 0}, {0, -1, 0}, 10, &h));
    EXPECT_EQ(h.collider->gameObject().name(), "Ledge");
    t.step(100);
    EXPECT_NEAR(node("Ball").position().y, 0.3, 0.02) << "the ball fell to the floor";
}

TEST_F(PhysicsTest, ATeleportedBodyKeepsItsVelocity) {
    ASSERT_TRUE(open({obj("B", {0, 0, 0}, R"({"type": "RigidBody", "useGravity": false, "velocity": [1, 0, 0]}, {"type": "SphereCollider"})"),
                      obj("Wall", {5, 0, 0}, R"({"type": "BoxCollider", "size": [1, 10, 10]})")}));
    t.step(5);
    EXPECT_NEAR(node("B").position().x, 0.1, 1e-3);
    place("B", {10, 0, 0});  // through the wall: no sweep
    t.step(1);
    // The wall fills x = 4.5 to 5.5, between the old place and the new. The body ends at 10 plus
    // one step of 0.02 m, so the jump was neither stopped by the wall nor turned into speed.
    EXPECT_NEAR(node("B").position().x, 10.02, 1e-3);
    EXPECT_NEAR(t.get<RigidBody>("B")->velocity.x, 1, 1e-4);
}

TEST_F(PhysicsTest, AKinematicBodyFollowsItsNodeAndPushesBodies) {
    ASSERT_TRUE(open({kFloor, obj("Pusher", {-2, 0.5f, 0}, R"({"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider"})"),
                      obj("Crate", {0, 0.5f, 0}, R"({"type": "RigidBody"}, {"type": "BoxCollider"})")}));
    t.step(10);
    // Moves the pusher 0.02 m a step, 2 m in all. The faces start 1 m apart, so it touches the
    // crate about halfway. At the end its front is at x = 0.5, and a crate pushed ahead of it has
    // its centre near 1.
    for (int i = 0; i < 100; ++i) {
        place("Pusher", {-2 + 0.02f * float(i + 1), 0.5f, 0});
        t.step(1);
    }
    EXPECT_NEAR(node("Pusher").position().x, 0, 1e-5) << "physics never moves a kinematic body";
    EXPECT_GT(node("Crate").position().x, 0.9f);
}

TEST_F(PhysicsTest, AColliderParentedUnderABodyJoinsIt) {
    ASSERT_TRUE(open({kFloor, obj("Cart", {0, 0.5f, 0}, R"({"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider"})"),
                      obj("Flag", {0, 2, 0}, R"({"type": "BoxCollider", "size": [0.2, 1, 0.2]})")}));
    t.step(1);
    // Done after a step, when the flag already exists as scenery of its own and has to change over
    // to the cart's body.
    node("Flag").setParent(&node("Cart"), true);
    place("Cart", {5, 0.5f, 0});
    t.step(1);
    RaycastHit h;
    ASSERT_TRUE(t.world().physics().raycast({5, 5, 0}, {0, -1, 0}, 10, &h));
    EXPECT_EQ(h.collider->gameObject().name(), "Flag");
    // The length of 2.9 ends the ray at y = 2.1, below the flag's old top of 2.5 but well above
    // the floor, so a hit could only come from a flag left behind.
    EXPECT_FALSE(t.world().physics().raycast({0, 5, 0}, {0, -1, 0}, 2.9f, &h)) << "gone from where it was";
}

// ---------------------------------------------------------------------------
// The character capsule

class CapsuleTest : public PhysicsTest {
protected:
    CharacterCapsule& cap() { return *t.get<CharacterCapsule>("Player"); }
    Vec3 at() { return node("Player").position(); }
    /// A player of height 2 and radius 0.5 standing with its feet at (x, feetY, z).
    static std::string player(Vec3 feet, const std::string& extra = "") {
        // The origin is the capsule's middle, 1 m above the feet, and another 0.01 leaves a small
        // gap to the ground. `extra` follows the capsule component directly and so must begin with
        // a comma.
        return obj("Player", feet + Vec3(0, 1.01f, 0), R"({"type": "CharacterCapsule"})" + extra, R"("tag": "Player")");
    }
};

TEST_F(CapsuleTest, GroundedOnAFloorAndNotInTheAir) {
    ASSERT_TRUE(open({kFloor, player({0, 0, 0}), obj("High", {5, 4, 0}, R"({"type": "CharacterCapsule"})")}));
    // Grounding is worked out by move, so before the first call there is nothing to report, even
    // with the floor 1 cm below.
    EXPECT_FALSE(cap().isGrounded()) << "not before its first move";
    CollisionFlags f = cap().move({0, -0.1f, 0});
    EXPECT_TRUE(f.below);
    EXPECT_TRUE(cap().isGrounded());
    EXPECT_NEAR(at().y, 1, 0.005);
    auto& high = *t.get<CharacterCapsule>("High");
    EXPECT_FALSE(high.move({0, -0.1f, 0}).below);
    EXPECT_FALSE(high.isGrounded());
    // The whole 0.1 m is travelled, since nothing is within reach beneath it.
    EXPECT_NEAR(high.node().position().y, 3.9, 1e-4);
}

TEST_F(CapsuleTest, ALevelWalkStaysGroundedWithoutADownwardPart) {
    ASSERT_TRUE(open({kFloor, player({0, 0.02f, 0})}));
    // Its very first move: 3 cm above the floor, level, within the skin.
    CollisionFlags f = cap().move({0.1f, 0, 0});
    EXPECT_TRUE(f.below);
    EXPECT_TRUE(cap().isGrounded());
    EXPECT_NEAR(at().x, 0.1, 1e-4);
    EXPECT_NEAR(at().y, 1, 0.005);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(cap().move({0.05f, 0, 0.05f}).below);
    EXPECT_NEAR(at().y, 1, 0.005);
}

TEST_F(CapsuleTest, SlidesAlongAWall) {
    // The wall's face is at x = 1, and with a radius of 0.5 the capsule's centre can come no
    // closer than 0.5. The wall takes away the x part of the diagonal move and leaves all 0.8 m of
    // z.
    ASSERT_TRUE(open({kFloor, obj("Wall", {1.5f, 2, 0}, R"({"type": "BoxCollider", "size": [1, 4, 20]})"), player({0, 0, 0})}));
    t.step(1);  // so that the clock has a frame time
    cap().move({0, -0.1f, 0});
    CollisionFlags f = cap().move({0.8f, 0, 0.8f});
    EXPECT_TRUE(f.sides);
    EXPECT_TRUE(f.below);
    EXPECT_FALSE(f.above);
    EXPECT_NEAR(at().x, 0.5, 0.005) << "stopped at the wall";
    EXPECT_NEAR(at().z, 0.8, 0.01) << "slid along it";
    // The velocity is the distance really covered divided by the frame time, 0.8 / 0.02 = 40 m/s
    // along the wall.
    EXPECT_NEAR(cap().velocity().z, 0.8f / 0.02f, 1.0f);
}

struct SlopeCase {
    float degrees;
    bool climbs;
    friend void PrintTo(const SlopeCase& c, std::ostream* os) { *os << c.degrees << " degrees"; }
};

class Slopes : public CapsuleTest, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(Slopes, ClimbsOnlyWithinTheSlopeLimit) {
    const SlopeCase& c = GetParam();
    // A long ramp rising towards +x from about x = 4.7.
    std::string ramp = obj("Ramp", {5, 0, 0}, R"({"type": "BoxCollider", "size": [8, 0.2, 4]})",
                           R"("rotation": [0, 0, )" + std::to_string(c.degrees) + "]");
    ASSERT_TRUE(open({kFloor, ramp, player({0, 0, 0})}));
    cap().move({0, -0.1f, 0});
    // Asks for 6 m in x, enough to get past the foot of the ramp and well up it. The small
    // downward part keeps the capsule pressed to the surface.
    for (int i = 0; i < 60; ++i) cap().move({0.1f, -0.01f, 0});
    if (c.climbs) {
        EXPECT_GT(at().y, 1.4f);
        EXPECT_GT(at().x, 5.9f);
        EXPECT_TRUE(cap().isGrounded());
    } else {
        // Standing on the floor is y = 1, so this allows a rise of up to 0.3, as the step rule may
        // lift the capsule onto the ramp's foot without its climbing the slope.
        EXPECT_LT(at().y, 1.3f) << "no higher than a step";
        EXPECT_LT(at().x, 4.7f);
    }
}

// 40 and 50 degrees lie on either side of the slope limit.
INSTANTIATE_TEST_SUITE_P(Angles, Slopes, ::testing::Values(SlopeCase{20, true}, SlopeCase{40, true}, SlopeCase{50, false}, SlopeCase{70, false}),
                         [](const ::testing::TestParamInfo<SlopeCase>& p) { return std::to_string(int(p.param.degrees)) + "deg"; });

TEST_F(CapsuleTest, FlagsACeiling) {
    ASSERT_TRUE(open({kFloor, obj("Ceiling", {0, 3, 0}, R"({"type": "BoxCollider", "size": [10, 1, 10]})"), player({0, 0, 0})}));
    cap().move({0, -0.1f, 0});
    // The ceiling's underside is at 2.5 and the head is 1 m above the centre, so of the 1 m asked
    // for only 0.5 is possible.
    CollisionFlags f = cap().move({0, 1, 0});
    EXPECT_TRUE(f.above);
    EXPECT_FALSE(f.below);
    EXPECT_FALSE(f.sides);
    EXPECT_NEAR(at().y, 1.5, 0.005) << "its head under the ceiling";
    EXPECT_FALSE(cap().isGrounded());
}

struct StepCase {
    float height;
    bool climbs;
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.height << " m"; }
};

class Steps : public CapsuleTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(Steps, StepsOntoWhatIsNoHigherThanTheStepOffset) {
    const StepCase& c = GetParam();
    // Half the height as centre puts the step's top at exactly c.height. Its near side is at x =
    // 1, which a capsule of radius 0.5 meets at x = 0.5.
    std::string step = obj("Step", {2, c.height / 2, 0}, R"({"type": "BoxCollider", "size": [2, )" + std::to_string(c.height) + ", 4]}");
    ASSERT_TRUE(open({kFloor, step, player({0, 0, 0})}));
    cap().move({0, -0.1f, 0});
    bool sides = false;
    // move has to stay on the left of the ||. The other way round, the first contact with the side
    // would stop further calls, and the capsule would make fewer than its 15 moves.
    for (int i = 0; i < 15; ++i) sides = cap().move({0.1f, 0, 0}).sides || sides;
    if (c.climbs) {
        EXPECT_NEAR(at().y, 1 + c.height, 0.01);
        // The full 15 * 0.1 m were covered, so climbing the step cost no forward distance.
        EXPECT_NEAR(at().x, 1.5, 1e-3);
        EXPECT_TRUE(cap().isGrounded());
    } else {
        EXPECT_NEAR(at().y, 1, 0.005);
        EXPECT_NEAR(at().x, 0.5, 0.01) << "against the step's rim (Bullet rounds box edges a little)";
        EXPECT_TRUE(sides);
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, Steps, ::testing::Values(StepCase{0.1f, true}, StepCase{0.25f, true}, StepCase{0.45f, false}),
                         [](const ::testing::TestParamInfo<StepCase>& p) { return std::to_string(int(p.param.height * 100)) + "cm"; });

TEST_F(CapsuleTest, AHitHookPerContactDuringTheMove) {
    ASSERT_TRUE(open({kFloor, obj("Wall", {1.5f, 2, 0}, R"({"type": "BoxCollider", "size": [1, 4, 20]})"),
                      obj("Zone", {0, 1, 0}, R"({"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]})"),
                      player({0, 0, 0}, ", " + logBy("player"))}));
    t.step(1);
    EXPECT_EQ(take(), Lines{"player:enter Zone/Untagged"});
    cap().move({0, -0.1f, 0});
    // Read without a step in between: the hit hooks are raised within move itself, while the
    // trigger's enter above came from the step.
    EXPECT_EQ(take(), Lines{"player:hit Floor"});
    cap().move({0.8f, -0.01f, 0.2f});
    EXPECT_EQ(take(), (Lines{"player:hit Wall", "player:hit Floor"})) << "one each, and none for the trigger";
    // Index 1, because the first move's hit on the floor is still at index 0.
    const CapsuleHit& wall = t.get<ContactLog>("Player")->hits.at(1);
    EXPECT_EQ(wall.collider, t.get<Collider>("Wall"));
    EXPECT_NEAR(wall.normal.x, -1, 1e-3);
    EXPECT_NEAR(wall.point.x, 1, 0.01);
    EXPECT_GT(wall.moveDirection.x, 0.9f);
    // The capsule meets the wall after 0.5 m in x. Along a move of (0.8, 0.2), whose x share is
    // about 0.970, that is 0.5 / 0.970, about 0.515 m.
    EXPECT_NEAR(wall.moveLength, 0.5 / glm::normalize(Vec2(0.8f, 0.2f)).x, 0.01) << "along the move, to the wall";
    cap().move({-0.2f, 0, 0});
    EXPECT_EQ(take(), Lines{"player:hit Floor"}) << "walking away, only the ground";
}

TEST_F(CapsuleTest, TriggersSeeTheCapsuleAsItsObjectsCollider) {
    ASSERT_TRUE(open({kFloor, obj("Zone", {3, 1, 0}, R"({"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, )" + logBy("zone")),
                      player({0, 0, 0}, ", " + logBy("player"))}));
    t.step(1);
    cap().move({0, -0.1f, 0});
    // Walks from x = 0 to 2. The zone begins at x = 2 and the capsule reaches 0.5 ahead of its
    // centre, so the overlap starts when it passes 1.5. Stepping after each move lets the trigger
    // notice.
    for (int i = 0; i < 20; ++i) {
        cap().move({0.1f, 0, 0});
        t.step(1);
    }
    Lines got;
    // The walk also logs hits with the floor. They are dropped here, and the one pair of enter
    // lines must remain.
    for (auto& l : take())
        if (l.find(":hit ") == std::string::npos) got.push_back(l);
    EXPECT_EQ(got, (Lines{"zone:enter Player/Player", "player:enter Zone/Untagged"}));
}

TEST_F(CapsuleTest, SettingTheNodeMovesItWithoutCollision) {
    ASSERT_TRUE(open({kFloor, obj("Wall", {2, 2, 0}, R"({"type": "BoxCollider", "size": [1, 4, 20]})"), player({0, 0, 0})}));
    cap().move({0, -0.1f, 0});
    // The wall fills x = 1.5 to 2.5, so the jump from 0 to 4 crosses it. The next move starts from
    // the new place, without being stopped or pulled back.
    place("Player", {4, 1, 0});  // to the far side of the wall
    EXPECT_TRUE(cap().move({0.1f, 0, 0}).below);
    EXPECT_NEAR(at().x, 4.1, 1e-3);
    // Put inside the wall, it is pushed out before it moves.
    place("Player", {2.2f, 1, 0});
    cap().move({0, 0, 0.1f});
    // Clear of the wall means half its width plus the capsule's radius, 0.5 + 0.5 = 1 m from its
    // centre at x = 2. The check allows either side.
    EXPECT_GT(std::fabs(at().x - 2), 0.99f);
}

TEST_F(CapsuleTest, ASimpleMoveFallsUnderGravityAndWalksOnLanding) {
    ASSERT_TRUE(open({kFloor, player({0, 2, 0})}));
    const float dt = 0.02f, g = 9.81f;
    float y0 = at().y;
    for (int i = 0; i < 10; ++i) {
        t.step(1);
        // Comes after a step each time, so every call covers one frame of dt. It returns false
        // while in the air.
        EXPECT_FALSE(cap().simpleMove({0, 0, 0}));
    }
    // Speed builds by g dt each frame: the drop is g dt^2 (1 + 2 + ... + 10).
    EXPECT_NEAR(y0 - at().y, g * dt * dt * 55, 1e-3);
    // The fall from a centre height of 3.01 to 1 takes about 32 frames counted from the start, so
    // 60 more are plenty; the bound keeps a capsule that does not land from looping for ever.
    for (int i = 0; i < 60 && !cap().isGrounded(); ++i) {
        t.step(1);
        cap().simpleMove({0, 0, 0});
    }
    ASSERT_TRUE(cap().isGrounded());
    EXPECT_NEAR(at().y, 1, 0.005);
    float x = at().x;
    for (int i = 0; i < 10; ++i) {
        t.step(1);
        EXPECT_TRUE(cap().simpleMove({1, 5, 0})) << "the vertical part of the velocity is ignored";
    }
    // Ten frames at 1 m/s are 0.2 m. The height check after it would fail if the speed built up in
    // the fall were still being applied.
    EXPECT_NEAR(at().x - x, 10 * dt, 1e-3);
    EXPECT_NEAR(at().y, 1, 0.005) << "the fall reset on landing";
}

TEST_F(CapsuleTest, AMovingKinematicPlatformDoesNotCarryIt) {
    ASSERT_TRUE(open({obj("Platform", {0, -0.5f, 0}, R"({"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider", "size": [20, 1, 20]})"),
                      player({0, 0, 0})}));
    cap().move({0, -0.1f, 0});
    // The platform slides 1 m in all while its top stays at y = 0, so the capsule keeps its
    // footing and its x must not change.
    for (int i = 0; i < 50; ++i) {
        place("Platform", {0.02f * float(i + 1), -0.5f, 0});
        t.step(1);
        cap().simpleMove({0, 0, 0});
    }
    EXPECT_NEAR(at().x, 0, 1e-4);
    EXPECT_NEAR(at().y, 1, 0.005);
    EXPECT_TRUE(cap().isGrounded());
}

TEST_F(CapsuleTest, BodiesCollideWithTheCapsule) {
    // The ball starts 0.1 m off the capsule's axis, so it rolls off to one side and does not
    // balance on top.
    ASSERT_TRUE(open({kFloor, player({0, 0, 0}, ", " + logBy("player")),
                      obj("Ball", {0.1f, 4, 0}, R"({"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.2}, )" + logBy("ball"))}));
    t.step(100);
    Vec3 b = node("Ball").position();
    // The radii add up to 0.7, so a ball that has come down beside the capsule is at least about
    // that far from its axis.
    EXPECT_GT(std::hypot(b.x, b.z), 0.69f) << "rolled off the capsule, never through it";
    Lines got = take();
    // At least two, as the ball may touch more things after the capsule; only the first pair of
    // lines is fixed.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "player:collide Ball/Untagged");
    EXPECT_EQ(got[1], "ball:collide Player/Player");
}

}  // namespace
}  // namespace sendero::testing
