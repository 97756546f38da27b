// The bounds on what the physics holds: past one, what is new is left out, the game runs
// on, and one line says so until the bound has been clear again.
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace sendero::testing {
namespace {

std::string spheres(int n, bool oneSpot, const std::string& body = R"({"type": "RigidBody"})") {
    std::string s;
    for (int i = 0; i < n; ++i) {
        const float x = oneSpot ? 0.0f : float(i) * 2;
        s += R"(, {"name": "S)" + std::to_string(i) + R"(", "position": [)" + std::to_string(x) +
             R"(, 3, 0], "components": [)" + body + R"(, {"type": "SphereCollider", "radius": 0.25}]})";
    }
    return s;
}

const std::string kFloor = R"({"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [60, 1, 60]}]})";

std::vector<std::string> boundLines(const TestWorld& t, const std::string& what) {
    std::vector<std::string> out;
    for (auto& p : t.problems)
        if (p.find("sendero: physics: more than") == 0 && p.find(what) != std::string::npos) out.push_back(p);
    return out;
}

TEST(PhysicsBounds, BodiesOverTheBoundWaitUnmovedAndTakeThePlaceOfOnesThatGo) {
    TestWorld t;
    t.dt = 0.02;
    ASSERT_TRUE(t.openScene(R"({"settings": {"fixedTimestep": 0.02}, "objects": [)" + kFloor + spheres(5, false) + "]}"));
    t.physics->setLimits({1 << 18, 1 << 16, 3});
    t.step(1);
    EXPECT_EQ(t.physics->stats().bodies, 3u);
    EXPECT_EQ(t.physics->stats().waitingBodies, 2u);
    t.step(30);
    EXPECT_EQ(boundLines(t, "rigid bodies"),
              (std::vector<std::string>{"sendero: physics: more than 3 rigid bodies; 2 left out (they neither move nor collide) until others go"}));
    // The first three came first; the last two have not moved.
    EXPECT_LT(t.find("S0")->node().position().y, 2.5f);
    EXPECT_FLOAT_EQ(t.find("S4")->node().position().y, 3.0f);
    EXPECT_FLOAT_EQ(t.find("S3")->node().position().y, 3.0f);

    t.world().destroy(*t.find("S0"));
    t.step(30);
    EXPECT_EQ(t.physics->stats().bodies, 3u);
    EXPECT_EQ(t.physics->stats().waitingBodies, 1u);
    EXPECT_LT(t.find("S3")->node().position().y, 2.5f) << "the longest waiting got the place";
    EXPECT_FLOAT_EQ(t.find("S4")->node().position().y, 3.0f);

    // Switched off while waiting: it leaves the queue, and the bound is clear.
    t.find("S4")->setActive(false);
    t.step(2);
    EXPECT_EQ(t.physics->stats().waitingBodies, 0u);
    EXPECT_EQ(boundLines(t, "rigid bodies").size(), 1u);
    // Over again after being clear: said again.
    t.find("S4")->setActive(true);
    t.step(2);
    EXPECT_EQ(boundLines(t, "rigid bodies").size(), 2u);
}

struct BoundCase {
    const char* name;
    host::BulletPhysics::Limits limits;
    const char* what;
    friend void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }
};

class PairBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(PairBounds, SpheresAtOneSpotStayWithinTheBoundAndAreReportedOnce) {
    const BoundCase& c = GetParam();
    TestWorld t;
    t.dt = 0.02;
    ASSERT_TRUE(t.openScene(R"({"settings": {"fixedTimestep": 0.02}, "objects": [)" + kFloor + spheres(40, true) + "]}"));
    t.physics->setLimits(c.limits);
    size_t most = 0, mostManifolds = 0;
    for (int i = 0; i < 200; ++i) {
        t.step(1);
        most = std::max(most, t.physics->stats().overlappingPairs);
        mostManifolds = std::max(mostManifolds, t.physics->stats().manifolds);
    }
    EXPECT_LE(most, size_t(c.limits.pairs));
    // Fast bodies add a sweep's contact of their own each step.
    EXPECT_LE(mostManifolds, size_t(c.limits.manifolds) + 40);
    EXPECT_EQ(boundLines(t, c.what).size(), 1u) << joined(t.problems);
    EXPECT_EQ(t.problems.size(), 1u) << joined(t.problems);
    EXPECT_EQ(t.physics->stats().bodies, 40u);
}

INSTANTIATE_TEST_SUITE_P(Bounds, PairBounds,
                         ::testing::Values(BoundCase{"OverlappingPairs", {100, 1 << 16, 1 << 14}, "overlapping pairs"},
                                           BoundCase{"TouchingPairs", {1 << 18, 50, 1 << 14}, "touching pairs"}),
                         ByName());

TEST(PhysicsBounds, PairsHeldBeforeTheBoundKeepColliding) {
    // A ball resting on the floor before the level fills up stays on it.
    TestWorld t;
    t.dt = 0.02;
    ASSERT_TRUE(t.openScene(R"({"settings": {"fixedTimestep": 0.02}, "objects": [)" + kFloor +
                            R"(, {"name": "Ball", "position": [20, 0.25, 20], "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.25}]})" +
                            spheres(30, true) + "]}"));
    t.physics->setLimits({60, 1 << 16, 1 << 14});
    t.step(100);
    EXPECT_NEAR(t.find("Ball")->node().position().y, 0.25f, 0.02f);
    EXPECT_EQ(boundLines(t, "overlapping pairs").size(), 1u);
}

}  // namespace
}  // namespace sendero::testing
