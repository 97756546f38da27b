// Destruction leaves holes in the hook buckets and the root list that are closed up
// later: hooks must still run in the order they would without holes, and lookups and
// the root list must never see what went.
#include "common/pool.h"
#include "host/held.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace sendero::testing {
namespace {

// What the world should hold: the update order (a behaviour joins the end when it
// starts or is switched on again) and the roots in the order they became roots.
struct Model {
    std::vector<std::string> updates, roots;
    std::map<std::string, std::string> parentOf;  // child -> its root

    static void remove(std::vector<std::string>& v, const std::string& n) { v.erase(std::remove(v.begin(), v.end(), n), v.end()); }
    std::vector<std::string> childrenOf(const std::string& r) const {
        std::vector<std::string> out;
        for (auto& [c, p] : parentOf)
            if (p == r) out.push_back(c);
        return out;
    }
};

std::vector<std::string> updatesIn(const std::vector<std::string>& journal) {
    std::vector<std::string> out;
    for (const std::string& l : journal)
        if (l.size() > 7 && l.compare(l.size() - 7, 7, ":update") == 0) out.push_back(l.substr(0, l.size() - 7));
    return out;
}

TEST(Holes, AHeldListServesInTheOrderKeptThroughDropsKeepsAgainAndUntoldDestroys) {
    // Against a plain list: keep appends what is not held, drop removes, and an entry
    // whose object went without a drop is gone at the next read.
    constexpr int kObjects = 40;
    TestWorld t;
    std::string objects;
    for (int i = 0; i < kObjects; ++i)
        objects += std::string(i ? ", " : "") + R"({"name": "M)" + std::to_string(i) + R"(", "components": [{"type": "MeshRenderer"}]})";
    ASSERT_TRUE(t.openScene(R"({"objects": [)" + objects + "]}"));
    std::vector<MeshRenderer*> mesh;
    for (int i = 0; i < kObjects; ++i) mesh.push_back(t.get<MeshRenderer>("M" + std::to_string(i)));
    host::Held<MeshRenderer> held;
    std::vector<int> model;
    std::vector<bool> gone(kObjects, false);
    std::mt19937 rng(11);
    for (int round = 0; round < 2000; ++round) {
        const int i = int(rng() % kObjects);
        const int op = int(rng() % 10);
        if (gone[size_t(i)]) continue;
        const bool in = std::find(model.begin(), model.end(), i) != model.end();
        if (op < 5) {
            held.keep(*mesh[size_t(i)]);
            if (!in) model.push_back(i);
        } else if (op < 9) {
            held.drop(*mesh[size_t(i)]);
            model.erase(std::remove(model.begin(), model.end(), i), model.end());
        } else if (round % 7 == 0) {
            t.world().destroy(*t.find("M" + std::to_string(i)));  // untold: the list is not dropped from
            t.step();
            gone[size_t(i)] = true;
            model.erase(std::remove(model.begin(), model.end(), i), model.end());
        }
        if (!gone[size_t(i)]) {
            ASSERT_EQ(held.contains(*mesh[size_t(i)]), std::find(model.begin(), model.end(), i) != model.end());
        }
        if (round % 3 == 0) {
            std::vector<int> served;
            for (MeshRenderer* m : held.live())
                served.push_back(int(std::find(mesh.begin(), mesh.end(), m) - mesh.begin()));
            ASSERT_EQ(served, model) << "round " << round;
            ASSERT_EQ(held.empty(), model.empty());
        }
    }
}

TEST(Holes, HooksAndRootsKeepTheirOrderThroughDestroysSwitchesAndReparenting) {
    TestWorld t;
    std::string objects;
    Model m;
    for (int i = 0; i < 30; ++i) {
        const std::string n = "O" + std::to_string(i);
        objects += std::string(i ? "," : "") + R"({"name": ")" + n + R"(", "components": [{"type": "Recorder", "label": ")" + n + R"("}]})";
        m.updates.push_back(n);
        m.roots.push_back(n);
    }
    ASSERT_TRUE(t.openScene(R"({"objects": [)" + objects + "]}")) << joined(t.problems);
    t.step();

    std::mt19937 rng(11);
    auto pick = [&](const std::vector<std::string>& v) { return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)]; };
    std::vector<std::string> off, dying;
    int made = 30;
    for (int frame = 0; frame < 80; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Destroy a root (taking its children) or a child, as often as objects come.
        for (int k = 0; k < 2 && m.roots.size() > 4; ++k) {
            const std::string n = pick(m.roots);
            if (std::count(dying.begin(), dying.end(), n)) continue;
            t.world().destroy(*t.find(n));
            dying.push_back(n);
        }
        if (frame % 3 == 0) {
            const std::string n = pick(m.updates);
            GameObject* o = nullptr;
            for (const std::string& r : m.roots)
                if (!o && r == n) o = t.find(r);
            if (!o && m.parentOf.count(n)) o = t.find(m.parentOf[n] + "/" + n);
            ASSERT_NE(o, nullptr) << n;
            o->getComponent<Recorder>()->setEnabled(false);
            Model::remove(m.updates, n);
            off.push_back(n);
        }
        if (frame % 4 == 1 && !off.empty()) {
            const std::string n = off.front();
            off.erase(off.begin());
            GameObject* o = m.parentOf.count(n) ? t.find(m.parentOf[n] + "/" + n) : t.find(n);
            if (o) {
                o->getComponent<Recorder>()->setEnabled(true);
                m.updates.push_back(n);
            }
        }
        // A new root every frame, made between frames: it starts in the next one.
        const std::string fresh = "O" + std::to_string(made++);
        GameObject& g = t.world().createObject(fresh);
        g.addComponent<Recorder>()->label = fresh;
        m.roots.push_back(fresh);
        m.updates.push_back(fresh);
        // A childless root goes under another root, or a child becomes a root again.
        if (frame % 5 == 2) {
            const std::string c = pick(m.roots), p = pick(m.roots);
            if (c != p && m.childrenOf(c).empty() && !std::count(dying.begin(), dying.end(), c) &&
                !std::count(dying.begin(), dying.end(), p)) {
                t.find(c)->node().setParent(&t.find(p)->node());
                Model::remove(m.roots, c);
                m.parentOf[c] = p;
            }
        } else if (frame % 5 == 4 && !m.parentOf.empty()) {
            auto [c, p] = *m.parentOf.begin();
            if (!std::count(dying.begin(), dying.end(), p)) {
                t.find(p + "/" + c)->node().setParent(nullptr);
                m.parentOf.erase(c);
                m.roots.push_back(c);
            }
        }

        t.journal.clear();
        t.step();
        ASSERT_EQ(joined(updatesIn(t.journal)), joined(m.updates));

        // What was destroyed went at the end of that frame, children included.
        for (const std::string& n : dying) {
            for (const std::string& c : m.childrenOf(n)) {
                Model::remove(m.updates, c);
                off.erase(std::remove(off.begin(), off.end(), c), off.end());
                m.parentOf.erase(c);
            }
            Model::remove(m.roots, n);
            Model::remove(m.updates, n);
            off.erase(std::remove(off.begin(), off.end(), n), off.end());
            EXPECT_EQ(t.find(n), nullptr) << n;
        }
        dying.clear();
        std::vector<std::string> roots;
        for (auto* r : t.world().roots()) roots.push_back(r->name());
        ASSERT_EQ(joined(roots), joined(m.roots));
    }
    EXPECT_TRUE(t.problems.empty()) << joined(t.problems);
}

TEST(Holes, ASceneChangeGivesBackTheRoomTheOldSceneAloneUsed) {
    TestWorld t;
    std::string objects;
    for (int i = 0; i < 3000; ++i)
        objects += std::string(i ? "," : "") + R"({"name": "C)" + std::to_string(i) +
                   R"(", "components": [{"type": "Recorder"}, {"type": "SphereCollider", "isTrigger": true}]})";
    ASSERT_TRUE(t.openScene(R"({"objects": [)" + objects + "]}", {"Small"})) << joined(t.problems);
    t.step();
    const size_t big = pool::heldBytes();
    if (big == 0) GTEST_SKIP() << "pooling is off in this build (sanitizers)";
    t.world().loadByName("Small");
    t.step(2);
    ASSERT_NE(t.find("Small-root"), nullptr);
    // 3,000 objects with a node, a behaviour and a collider each held well over 1 MiB.
    EXPECT_LT(pool::heldBytes() + (1u << 20), big);
}

// ---------------------------------------------------------------------------
// Systems that miss the notice that a component went: each holds its entries by id, so
// the stale one is skipped and dropped, never read (AddressSanitizer would catch a read).

/// Passes every notice on to `to` except the ones saying a component stopped being
/// live or went, as a system with a missed notification would hear them.
template <class System> class Deaf : public System {
public:
    explicit Deaf(System& to) : to_(to) {}
    void sceneOpened(const SceneSettings& s) override { to_.sceneOpened(s); }
    void sceneLive() override { to_.sceneLive(); }
    void componentAwake(Component& c) override { to_.componentAwake(c); }
    void componentState(Component& c, bool live) override {
        if (live) to_.componentState(c, live);
    }
    void componentDestroyed(Component&) override {}
    void hierarchyChanged(GameObject& o) override { to_.hierarchyChanged(o); }
    void frameUpdate(float dt) override { to_.frameUpdate(dt); }
    void worldClosed() override { to_.worldClosed(); }

protected:
    System& to_;
};

/// The headset: its own rig list (the one the world's frame places) is what is tested.
class DeafVr final : public Deaf<host::VrSystem> {
public:
    using Deaf::Deaf;
    bool get(Button b, Controller c) const override { return to_.get(b, c); }
    bool getDown(Button b, Controller c) const override { return to_.getDown(b, c); }
    bool getUp(Button b, Controller c) const override { return to_.getUp(b, c); }
    float axis1D(Axis1D a, Controller c) const override { return to_.axis1D(a, c); }
    Vec2 axis2D(Axis2D a, Controller c) const override { return to_.axis2D(a, c); }
    Controller activeController() const override { return to_.activeController(); }
    HeadsetModel headsetModel() const override { return to_.headsetModel(); }
    void setDisplayFrequency(float hz) override { to_.setDisplayFrequency(hz); }
    float displayFrequency() const override { return to_.displayFrequency(); }
    void setEyeTextureScale(float s) override { to_.setEyeTextureScale(s); }
    float eyeTextureScale() const override { return to_.eyeTextureScale(); }
    Pose trackedPose(TrackedDevice d) const override { return to_.trackedPose(d); }
    void beginFrame() override { to_.beginFrame(); }
    void componentAwake(Component& c) override { VrSystem::componentAwake(c); }
    void worldClosed() override { VrSystem::worldClosed(); }
};

class DeafPhysics final : public Deaf<host::PhysicsSystem> {
public:
    using Deaf::Deaf;
    bool raycast(Vec3 o, Vec3 d, float m, RaycastHit* h, uint32_t mask, TriggerQuery t) override {
        return to_.raycast(o, d, m, h, mask, t);
    }
    void ignoreCollision(Collider& a, Collider& b, bool on) override { to_.ignoreCollision(a, b, on); }
    CollisionFlags moveCapsule(CharacterCapsule& c, Vec3 d) override { return to_.moveCapsule(c, d); }
    Vec3 bodyVelocity(const RigidBody& b, bool angular) override { return to_.bodyVelocity(b, angular); }
    void setBodyVelocity(RigidBody& b, Vec3 v, bool angular) override { to_.setBodyVelocity(b, v, angular); }
    void addBodyForce(RigidBody& b, Vec3 f, bool i, bool t, bool a) override { to_.addBodyForce(b, f, i, t, a); }
    void link(host::PhysicsLink& l) override { to_.link(l); }
    void step(float dt, std::vector<host::Contact>& out) override { to_.step(dt, out); }
    void takeEndedContacts(std::vector<host::Contact>& out) override { to_.takeEndedContacts(out); }
};

class DeafNavigation final : public Deaf<host::NavigationSystem> {
public:
    using Deaf::Deaf;
    int areaFromName(std::string_view n) const override { return to_.areaFromName(n); }
    bool samplePosition(Vec3 p, float d, uint32_t m, Vec3* out) const override { return to_.samplePosition(p, d, m, out); }
    bool setDestination(NavAgent& a, Vec3 t) override { return to_.setDestination(a, t); }
};

/// The next world gets a deaf wrapper of the backend in `slot`; `deaf` must outlive it.
template <class D, class S> void deafen(TestWorld& t, std::unique_ptr<D>& deaf, S* host::WorldSetup::*slot) {
    t.adjustSetup = [&deaf, slot](host::WorldSetup& s) {
        deaf = std::make_unique<D>(*(s.*slot));
        s.*slot = deaf.get();
    };
}

TEST(StaleHolders, TheHeadsetSkipsARigItWasNeverToldHadGone) {
    std::unique_ptr<DeafVr> deaf;  // outlives the world, which tells it when it goes
    TestWorld t;
    deafen(t, deaf, &host::WorldSetup::vr);
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "Doomed", "components": [{"type": "VrCameraRig"}]},
                                            {"name": "Kept", "components": [{"type": "VrCameraRig"}]}]})"));
    t.step();
    t.world().destroy(*t.find("Doomed"));
    t.step();
    // Whatever takes the freed rig's place must not be written as its anchors.
    GameObject& other = t.world().createObject("Other");
    other.node().setPosition({0, 5, 0});
    t.vr.setPose(TrackedDevice::Head, Pose{{0, 1.6f, 0}, Quat(1, 0, 0, 0)});
    t.step(3);
    EXPECT_EQ(t.find("Doomed"), nullptr);
    EXPECT_EQ(t.find("Kept/TrackingSpace/CenterEyeAnchor")->node().localPosition(), Vec3(0, 1.6f, 0));
    EXPECT_EQ(other.node().position(), Vec3(0, 5, 0));
}

TEST(StaleHolders, ThePhysicsForgetsABodyItsChildTriggerAndAColliderItWasNeverToldHadGone) {
    std::unique_ptr<DeafPhysics> deaf;  // outlives the world, which tells it when it goes
    TestWorld t;
    deafen(t, deaf, &host::WorldSetup::physics);
    ASSERT_TRUE(t.openScene(R"({"objects": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
        {"name": "Zone", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "size": [6, 2, 6], "isTrigger": true}]},
        {"name": "Ball", "position": [0, 0.5, 0], "components": [{"type": "SphereCollider", "radius": 0.5}, {"type": "RigidBody"}],
         "children": [{"name": "Aura", "components": [{"type": "SphereCollider", "radius": 1, "isTrigger": true}]}]},
        {"name": "Post", "position": [3, 1, 3], "components": [{"type": "BoxCollider", "size": [0.5, 2, 0.5]}]}]})"))
        << joined(t.problems);
    t.step(10);
    RaycastHit hit;
    ASSERT_TRUE(t.world().physics().raycast({0, 5, 0}, {0, -1, 0}, 10, &hit));
    ASSERT_EQ(&hit.collider->gameObject(), t.find("Ball"));
    ASSERT_EQ(t.physics->stats().bodies, 1u);

    t.world().destroy(*t.find("Ball"));
    t.world().destroy(*t.find("Post"));
    t.step();
    // New things may take the freed memory; none may be taken for what went.
    GameObject& drop = t.world().createObject("Drop");
    drop.node().setPosition({-3, 3, -3});
    drop.addComponent<SphereCollider>();
    drop.addComponent<RigidBody>();
    t.step(60);
    ASSERT_TRUE(t.world().physics().raycast({0, 5, 0}, {0, -1, 0}, 10, &hit));
    EXPECT_EQ(&hit.collider->gameObject(), t.find("Floor")) << "the ball is no longer there to hit";
    EXPECT_FALSE(t.world().physics().raycast({3, 5, 3}, {0, -1, 0}, 4.5f, &hit)) << "nor the post";
    EXPECT_EQ(t.physics->stats().bodies, 1u) << "only the new body is simulated";
    EXPECT_NEAR(drop.node().position().y, 0.5f, 0.05f) << "it fell onto the floor";
    EXPECT_TRUE(t.problems.empty()) << joined(t.problems);
    EXPECT_TRUE(errorLines(t).empty()) << joined(errorLines(t));
}

TEST(StaleHolders, TheNavigationDropsAnAgentItWasNeverToldHadGone) {
    std::unique_ptr<DeafNavigation> deaf;  // outlives the world, which tells it when it goes
    TestWorld t;
    deafen(t, deaf, &host::WorldSetup::navigation);
    ASSERT_TRUE(t.openScene(R"({"objects": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}, {"type": "NavMeshSource"}]},
        {"name": "Gone", "position": [-2, 0, 0], "components": [{"type": "NavAgent"}]},
        {"name": "Walker", "position": [2, 0, 0], "components": [{"type": "NavAgent"}]}]})"))
        << joined(t.problems);
    t.step();
    ASSERT_TRUE(t.get<NavAgent>("Gone")->setDestination({-2, 0, 6}));
    ASSERT_TRUE(t.get<NavAgent>("Walker")->setDestination({2, 0, 6}));
    t.step(5);
    t.world().destroy(*t.find("Gone"));
    t.step();
    GameObject& other = t.world().createObject("Other");
    other.node().setPosition({-2, 0, 0});
    t.step(400);
    EXPECT_EQ(other.node().position(), Vec3(-2, 0, 0)) << "nothing moves what took the agent's place";
    EXPECT_NEAR(glm::distance(t.find("Walker")->node().position(), Vec3(2, 0, 6)), 0.0f, 0.6f);
    EXPECT_EQ(t.navigation.stats().agentsInCrowd, 1u);
    EXPECT_TRUE(t.problems.empty()) << joined(t.problems);
}

}  // namespace
}  // namespace sendero::testing
