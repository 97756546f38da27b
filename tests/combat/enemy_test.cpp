// Ground enemies chasing the player over the navigation mesh, and the triggers that
// stop them.
#include "support/test_world.h"

#include "combat/enemy.h"
#include "combat/enemy_death.h"
#include "common/components.h"

#include <gtest/gtest.h>

namespace sendero::testing {
namespace {

// The box is 1 high and centred at y -0.5, so its top lies at y 0, where the scenes put their
// objects, and it reaches 20 units each way in x and z. Scenes paste this text in as the first
// entry of their object list.
const char* kFloor = R"({"name": "Floor", "position": [0, -0.5, 0], "components": [
    {"type": "BoxCollider", "size": [40, 1, 40]}, {"type": "NavMeshSource"}]})";

float flatDistance(Vec3 a, Vec3 b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

// Text for a failed assertion: entries in problems come before log lines, and with neither the
// result is an empty string rather than a call to front() on an empty list.
std::string firstProblem(const TestWorld& t) {
    if (!t.problems.empty()) return t.problems.front();
    return t.logLines.empty() ? "" : t.logLines.front();
}

TEST(Enemy, ChasesThePlayerAsItMoves) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(std::string(R"({"objects": [)") + kFloor + R"(,
        {"name": "Player", "tag": "Player", "position": [-10, 0, 10]},
        {"name": "Enemy", "position": [0, 0, -12], "components": [{"type": "NavAgent"}, {"type": "Enemy"}]}]})"))
        << firstProblem(t);
    Node& player = t.find("Player")->node();
    Node& enemy = t.find("Enemy")->node();
    t.step(1);
    auto* e = t.get<combat::Enemy>("Enemy");
    ASSERT_EQ(e->target.get(), &player);
    ASSERT_EQ(e->agent(), t.get<NavAgent>("Enemy"));
    // The player walks along x at 1.5 m/s; the enemy (3.5 m/s) follows wherever it is now.
    for (int f = 0; f < 72 * 8; ++f) {
        // Computed from the frame number instead of added up, so rounding errors do not
        // accumulate. At the last frame, f = 575, x is -10 + 1.5 * 575 / 72, about 1.98.
        player.setPosition({-10 + 1.5f * float(f) / 72.0f, 0, 10});
        t.step(1);
    }
    EXPECT_LT(flatDistance(enemy.position(), player.position()), 1.5f);
    // The player starts at x -10 and the enemy at x 0, so heading for the starting point would
    // give a negative x.
    EXPECT_GT(enemy.position().x, 0.0f) << "it went where the player went, not where it started";
    EXPECT_TRUE(t.logLines.empty()) << firstProblem(t);
}

TEST(Enemy, LooksForAPlayerAgainWhenItsTargetIsGone) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(std::string(R"({"objects": [)") + kFloor + R"(,
        {"name": "Player", "tag": "Player", "position": [10, 0, 0]},
        {"name": "Enemy", "position": [-10, 0, 0], "components": [{"type": "NavAgent"}, {"type": "Enemy"}]}]})"))
        << firstProblem(t);
    auto* e = t.get<combat::Enemy>("Enemy");
    t.step(36);
    t.world().destroy(*t.find("Player"));
    t.step(1);
    t.step(36);  // nobody tagged "Player": nothing happens, nothing fails
    EXPECT_FALSE(e->target);
    EXPECT_TRUE(t.logLines.empty()) << firstProblem(t);

    GameObject& next = t.world().createObject("Second");
    next.setTag("Player");
    next.node().setPosition({-10, 0, 15});
    t.step(1);
    EXPECT_EQ(e->target.get(), &next.node()) << "found and stored in the frame it looked";
    // At 3.5 m/s the enemy is at most about 3.6 units from its start after the 74 steps so far,
    // which puts the new player under 16 units away. Six seconds cover 21.
    t.step(72 * 6);
    EXPECT_LT(flatDistance(t.find("Enemy")->node().position(), Vec3(-10, 0, 15)), 1.0f);
    EXPECT_TRUE(t.logLines.empty()) << firstProblem(t);
}

// ---------------------------------------------------------------------------
// Enemy death: the entering tag decides whether the chase stops too.

struct DeathCase {
    const char* cls;
    const char* tag;
    bool enemyOff;  // the Enemy behaviour switched off (the agent always is)
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of DeathCase.
// The quotes make the trailing space in a tag such as "ruido " visible.
void PrintTo(const DeathCase& c, std::ostream* os) { *os << c.cls << " entered by \"" << c.tag << '"'; }

class EnemyDeath : public ::testing::TestWithParam<DeathCase> {};

TEST_P(EnemyDeath, AnyContactStopsTheAgentAndTheTagAlsoTheChase) {
    const DeathCase& c = GetParam();
    TestWorld t;
    ASSERT_TRUE(t.openScene(std::string(R"({"objects": [)") + kFloor + R"(,
        {"name": "Player", "tag": "Player", "position": [0, 0, 15]},
        {"name": "Enemy", "position": [0, 0, -15], "components": [{"type": "NavAgent"}, {"type": "Enemy"},
            {"type": ")" + c.cls + R"("}]},
        {"name": "Body", "tag": ")" + c.tag + R"(", "position": [15, 0, 0], "components": [{"type": "SphereCollider"}]}]})"))
        << firstProblem(t);
    t.step(36);
    GameObject* enemyObject = t.find("Enemy");
    auto* enemy = t.get<combat::Enemy>("Enemy");
    auto* agent = t.get<NavAgent>("Enemy");
    // The class under test is known only as a string, so its component is found by class name and
    // called through Behaviour. Without a match, member stays null and the assertion below ends
    // the test.
    Behaviour* member = nullptr;
    for (Component* comp : enemyObject->components())
        if (comp->classInfo().name == c.cls) member = static_cast<Behaviour*>(comp);
    ASSERT_TRUE(member && enemy && agent);
    // When the body is tagged Player the scene holds two of them. Both have a greater z than the
    // enemy, so z grows whichever one it follows.
    ASSERT_GT(enemyObject->node().position().z, -14.0f) << "it was chasing";

    auto* body = t.get<SphereCollider>("Body");
    // The hook is called by hand, with no step before the checks that follow, so they show what
    // the call itself did.
    member->onTriggerEnter(*body);
    EXPECT_FALSE(agent->enabled());
    EXPECT_EQ(!enemy->enabled(), c.enemyOff);
    EXPECT_FALSE(t.navigation.inCrowd(*agent));
    const Vec3 stopped = enemyObject->node().position();

    member->onTriggerEnter(*body);  // the same contact again changes nothing
    t.step(72);
    ObjectRef alive(t.find("Enemy"));
    ASSERT_TRUE(alive) << "nothing is destroyed";
    EXPECT_EQ(enemyObject->node().position(), stopped) << "it stays where it stopped";
    EXPECT_FALSE(agent->enabled()) << "nothing switches it back on";
    EXPECT_EQ(!enemy->enabled(), c.enemyOff);
    EXPECT_TRUE(t.logLines.empty()) << firstProblem(t);
}

// One exact tag per class also ends the chase: "ruido" for MuerteEnemigos2, "XenoM" for the other
// two. The other rows change the case, add a space or use an unrelated tag. Test names join class
// and index, as in MuerteTree5, because classes repeat and gtest allows no spaces in names.
INSTANTIATE_TEST_SUITE_P(Members, EnemyDeath,
                         ::testing::Values(DeathCase{"MuerteEnemigos2", "ruido", true},
                                           DeathCase{"MuerteEnemigos2", "Player", false},
                                           DeathCase{"MuerteEnemigos2", "Ruido", false},
                                           DeathCase{"MuerteEnemigos2", "ruido ", false},
                                           DeathCase{"MuerteEnemigos2", "XenoM", false},
                                           DeathCase{"MuerteTree", "XenoM", true},
                                           DeathCase{"MuerteTree", "xenoM", false},
                                           DeathCase{"MuerteTree", "XenoM ", false},
                                           DeathCase{"MuerteTree", "ruido", false},
                                           DeathCase{"MuerteXeno", "XenoM", true},
                                           DeathCase{"MuerteXeno", "XENOM", false},
                                           DeathCase{"MuerteXeno", "Untagged", false}),
                         [](const auto& p) { return std::string(p.param.cls) + std::to_string(p.index); });

TEST(EnemyDeath, MissingPartsAreReportedAfterWhatIsThereIsSwitchedOff) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(std::string(R"({"objects": [)") + kFloor + R"(,
        {"name": "Agentless", "components": [{"type": "MuerteXeno"}]},
        {"name": "Chaseless", "position": [5, 0, 0], "components": [{"type": "NavAgent"}, {"type": "MuerteXeno"}]},
        {"name": "Xeno", "tag": "XenoM", "position": [15, 0, 0], "components": [{"type": "SphereCollider"}]}]})"))
        << firstProblem(t);
    t.step(1);
    auto* body = t.get<SphereCollider>("Xeno");
    // XenoM is the tag for which MuerteXeno also switches off the Enemy, so on Chaseless the call
    // gets past the agent and then fails on the absent Enemy.
    EXPECT_THROW(t.get<combat::MuerteXeno>("Agentless")->onTriggerEnter(*body), MissingReference);
    EXPECT_THROW(t.get<combat::MuerteXeno>("Chaseless")->onTriggerEnter(*body), MissingReference);
    EXPECT_FALSE(t.get<NavAgent>("Chaseless")->enabled()) << "the agent is off although no Enemy was there";
}

}  // namespace
}  // namespace sendero::testing
