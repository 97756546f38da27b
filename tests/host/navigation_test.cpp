// The navigation mesh from NavMeshSource colliders, its cache, point queries, and the
// crowd agents that walk it.
#include "support/test_world.h"

#include "common/components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace sendero::testing {
namespace {

// Streams use six significant digits by default, so 20 prints as "20" and -0.5 as "-0.5", both
// valid JSON numbers. An infinity or a NaN would print as a word and break the scene text.
std::string num(float v) {
    std::ostringstream o;
    o << v;
    return o.str();
}
std::string vec3(Vec3 v) { return "[" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + "]"; }

/// A box floor `size` metres square with its top at y = 0.
std::string floorObject(float size = 20) {
    // The raw literal is closed and reopened around each number to splice it in. The box is 1 m
    // high and centred at y = -0.5, which puts its top at -0.5 + 0.5 = 0. The default size reaches
    // from -10 to 10 on x and z.
    return R"({"name": "Floor", "position": [0, -0.5, 0], "components": [
        {"type": "BoxCollider", "size": [)" + num(size) + ", 1, " + num(size) + R"(]}, {"type": "NavMeshSource"}]})";
}

/// A wall 1 m thick and 3 m high across x = 0, from z = -6 to z = 6.
const char* kWall = R"({"name": "Wall", "position": [0, 1.5, 0], "components": [
    {"type": "BoxCollider", "size": [1, 3, 12]}, {"type": "NavMeshSource"}]})";

// `fields` holds bare JSON members without a leading comma, such as "speed": 3, because the comma
// is added here when there are any. Names go in unescaped, so they must not contain quotes or
// backslashes.
std::string agentObject(const std::string& name, Vec3 at, const std::string& fields = "") {
    return R"({"name": ")" + name + R"(", "position": )" + vec3(at) + R"(, "components": [{"type": "NavAgent")" +
           (fields.empty() ? "" : ", " + fields) + "}]}";
}

// `settings` is a complete JSON object that becomes settings.navigation. When it is empty the
// whole settings block is left out, so the scene runs on the defaults. The objects keep their
// order.
std::string scene(const std::vector<std::string>& objects, const std::string& settings = "") {
    std::string s = "{";
    if (!settings.empty()) s += R"("settings": {"navigation": )" + settings + "}, ";
    s += R"("objects": [)";
    for (size_t i = 0; i < objects.size(); ++i) s += (i ? ", " : "") + objects[i];
    return s + "]}";
}

// Meant for streaming into an assertion, including one that fails with no problem reported. The
// check for an empty list is needed because front() on an empty vector is undefined.
std::string firstProblem(const TestWorld& t) { return t.problems.empty() ? "" : t.problems.front(); }

// Leaves out y, so a small difference in height between an agent's node and the surface does not
// count as distance from its goal.
float flatDistance(Vec3 a, Vec3 b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

// Masks hold one bit per area index. areaFromName gives 0 for "Walkable", hence bit 0.
constexpr uint32_t kWalkable = 1u << 0;

// ---------------------------------------------------------------------------
// The mesh and point queries

struct SampleCase {
    const char* name;
    Vec3 point;
    float radius;
    // A bit for each area that may be returned: 0 accepts none and ~0u accepts every one.
    uint32_t mask;
    bool found;
    Vec3 expect;  // where the nearest point lies, when found
    // Applies to x and z; the height is checked against a fixed 0.15 m.
    float tolerance;
};

// GoogleTest finds this through the parameter's own namespace, so it must stay beside the type.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class FloorAndWall : public ::testing::TestWithParam<SampleCase> {};

// The point {11, 0, 0} shows how the radius decides. The mesh ends at x = 9.5, which is 1.5 m
// away, so a radius of 1 finds nothing and a radius of 2 finds the edge. From the middle of the
// wall the nearest walkable point is 1 m away, beyond the 0.8 m allowed.
TEST_P(FloorAndWall, SamplesTheNearestPointWithinTheRadius) {
    const SampleCase& c = GetParam();
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene({floorObject(), kWall}))) << firstProblem(t);
    ASSERT_TRUE(t.navigation.hasMesh());
    // A start value far outside the scene makes the checks below fail if the query reports success
    // without writing a point.
    Vec3 out(-100);
    EXPECT_EQ(t.navigation.samplePosition(c.point, c.radius, c.mask, &out), c.found);
    if (c.found) {
        EXPECT_NEAR(out.x, c.expect.x, c.tolerance);
        EXPECT_NEAR(out.y, c.expect.y, 0.15f);
        EXPECT_NEAR(out.z, c.expect.z, c.tolerance);
        // The radius is a distance in three dimensions, so height uses it up as well: a point 0.8
        // m above the floor passes with a radius of 1. The extra millimetre absorbs rounding.
        EXPECT_LE(glm::distance(out, c.point), c.radius + 1e-3f);
    }
}

// The walkable edge lies one agent radius (0.5 m) inside the floor's edge at x = 10,
// and one radius off the wall's faces at x = +-0.5.
INSTANTIATE_TEST_SUITE_P(
    Points, FloorAndWall,
    ::testing::Values(SampleCase{"OnTheFloor", {-5, 0, 3}, 0.5f, kWalkable, true, {-5, 0, 3}, 0.05f},
                      SampleCase{"AboveTheFloorWithinReach", {-5, 0.8f, 3}, 1.0f, kWalkable, true, {-5, 0, 3}, 0.05f},
                      SampleCase{"OffTheEdgeBeyondOneMetre", {11, 0, 0}, 1.0f, kWalkable, false, {}, 0},
                      SampleCase{"OffTheEdgeWithinTwoMetres", {11, 0, 0}, 2.0f, kWalkable, true, {9.5f, 0, 0}, 0.2f},
                      SampleCase{"JustOffTheEdgeWithinOneMetre", {10.2f, 0, 0}, 1.0f, kWalkable, true, {9.5f, 0, 0}, 0.2f},
                      SampleCase{"InsideTheWall", {0, 0, 0}, 0.8f, kWalkable, false, {}, 0},
                      SampleCase{"BesideTheWall", {0.2f, 0, 0}, 1.5f, kWalkable, true, {1, 0, 0}, 0.2f},
                      SampleCase{"OnTheWallTopTooNarrow", {0, 3, 0}, 1.0f, kWalkable, false, {}, 0},
                      SampleCase{"HighAbove", {-5, 3, 3}, 1.0f, kWalkable, false, {}, 0},
                      SampleCase{"NoAreaInTheMask", {-5, 0, 3}, 0.5f, 0, false, {}, 0},
                      SampleCase{"OnlyAnotherArea", {-5, 0, 3}, 0.5f, 1u << 1, false, {}, 0},
                      SampleCase{"EveryArea", {-5, 0, 3}, 0.5f, ~0u, true, {-5, 0, 3}, 0.05f},
                      SampleCase{"NegativeRadius", {-5, 0, 3}, -1.0f, kWalkable, false, {}, 0}),
    ByName());

// Names match exactly, including case and trailing spaces. The result is an index and not a mask,
// so 0 is a valid area and -1 means no match.
TEST(NavigationMesh, NamesTheWalkableAreaOnly) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene({floorObject()}))) << firstProblem(t);
    EXPECT_EQ(t.navigation.areaFromName("Walkable"), 0);
    EXPECT_EQ(t.navigation.areaFromName("walkable"), -1);
    EXPECT_EQ(t.navigation.areaFromName("Walkable "), -1);
    EXPECT_EQ(t.navigation.areaFromName("Jump"), -1);
    // Asking for an unknown name is an ordinary query and must not be reported as a problem.
    EXPECT_TRUE(t.problems.empty()) << firstProblem(t);
}

TEST(NavigationMesh, APointBehindTheWallIsReachedAroundIt) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene({floorObject(), kWall, agentObject("Agent", {-4, 0, 0})}))) << firstProblem(t);
    auto* agent = t.get<NavAgent>("Agent");
    // The agent is in the crowd as soon as the scene is open, before any step. The null check
    // comes first because inCrowd takes a reference.
    ASSERT_TRUE(agent && t.navigation.inCrowd(*agent));
    const Vec3 goal(4, 0, 0);
    ASSERT_TRUE(agent->setDestination(goal));
    float widest = 0;
    bool crossedThroughWall = false;  // or brushed it
    // 72 steps make one second, so this allows 12 seconds and stops early on arrival. The way
    // round is about 16 m, or roughly 5 seconds at 3.5 m/s.
    for (int f = 0; f < 72 * 12 && flatDistance(agent->node().position(), goal) > 0.2f; ++f) {
        t.step(1);
        const Vec3 p = agent->node().position();
        widest = std::max(widest, std::fabs(p.z));
        // Its centre keeps most of a radius away from the wall's footprint.
        const float dx = std::max(std::fabs(p.x) - 0.5f, 0.0f), dz = std::max(std::fabs(p.z) - 6.0f, 0.0f);
        if (std::hypot(dx, dz) < 0.35f) crossedThroughWall = true;
    }
    EXPECT_LT(flatDistance(agent->node().position(), goal), 0.3f);
    EXPECT_FALSE(crossedThroughWall);
    // The wall ends at z = 6 and the mesh about 0.5 m beyond it, so a proper detour reaches about
    // 6.5. A path straight through would stay near z = 0.
    EXPECT_GT(widest, 6.3f) << "it went round an end of the wall";
}

TEST(NavigationMesh, WithoutNavMeshSourceThereIsNoMeshAndNothingIsFound) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene({R"({"name": "Floor", "position": [0, -0.5, 0],
            "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]})",
                                   agentObject("Agent", {0, 0, 0})})))
        << firstProblem(t);
    EXPECT_FALSE(t.navigation.hasMesh());
    EXPECT_EQ(t.navigation.areaFromName("Walkable"), -1);
    // A huge radius and every area leave the absence of a mesh as the reason for finding nothing.
    // The result pointer may be null when the caller needs just the yes or no.
    EXPECT_FALSE(t.navigation.samplePosition({0, 0, 0}, 100, ~0u, nullptr));
    auto* agent = t.get<NavAgent>("Agent");
    EXPECT_FALSE(agent->setDestination({5, 0, 0}));
    t.step(20);
    // Compared exactly: an agent without a mesh must not have its node written at all, not even by
    // a rounding error.
    EXPECT_EQ(agent->node().position(), Vec3(0, 0, 0));
    EXPECT_EQ(t.navigation.stats().builds, 0);
    EXPECT_TRUE(t.problems.empty()) << firstProblem(t);
}

// ---------------------------------------------------------------------------
// What geometry counts: each kind of collider, in world space.

struct GeometryCase {
    const char* name;
    std::string object;  // one NavMeshSource object (or not)
    Vec3 probe;
    float radius;
    bool found;
    float surfaceY;  // height of the nearest point, when found
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class ColliderGeometry : public ::testing::TestWithParam<GeometryCase> {};

// The object under test is alone in its scene, so whatever the query finds can come from nowhere
// else.
TEST_P(ColliderGeometry, ContributesItsWorldSpaceShape) {
    const GeometryCase& c = GetParam();
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene({c.object}))) << firstProblem(t);
    Vec3 out;
    EXPECT_EQ(t.navigation.samplePosition(c.probe, c.radius, kWalkable, &out), c.found);
    if (c.found) {
        EXPECT_NEAR(out.y, c.surfaceY, 0.2f);
    }
    // Ignored colliders, such as triggers and disabled ones, must be left out quietly.
    EXPECT_TRUE(t.problems.empty()) << firstProblem(t);
}

// `placement` is bare members and `collider` a complete component object. `source` is appended as
// it stands, so unlike the fields of agentObject it must bring its own leading comma.
std::string sourceObject(const std::string& placement, const std::string& collider, const std::string& source = "") {
    return R"({"name": "Ground", )" + placement + R"(, "components": [)" + collider + R"(, {"type": "NavMeshSource")" +
           source + "}]}";
}

// Probes must allow for the agent radius, which trims the edges of each surface. The scaled box
// spans 5 x 4 = 20 m around x = 100, so the mesh ends near 109.5 and the probe at 108 is inside.
// Its top is at 1.5 + 0.5 = 2. The sphere's top is at -9.5 + 10 = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ColliderGeometry,
    ::testing::Values(
        // A 2 x 20 m box turned a quarter about y runs along x.
        GeometryCase{"TurnedBoxAlongX", sourceObject(R"("position": [0, -0.5, 0], "rotation": [0, 90, 0])",
                                                     R"({"type": "BoxCollider", "size": [3, 1, 20]})"),
                     {8, 0, 0}, 0.3f, true, 0},
        GeometryCase{"TurnedBoxNotAlongZ", sourceObject(R"("position": [0, -0.5, 0], "rotation": [0, 90, 0])",
                                                        R"({"type": "BoxCollider", "size": [3, 1, 20]})"),
                     {0, 0, 6}, 1.0f, false, 0},
        // Object scale and collider center both place the box.
        GeometryCase{"ScaledAndOffsetBox", sourceObject(R"("position": [100, 0, 0], "scale": [4, 1, 4])",
                                                        R"({"type": "BoxCollider", "center": [0, 1.5, 0], "size": [5, 1, 5]})"),
                     {108, 2, 8}, 0.3f, true, 2},
        // Mirrored by a negative scale, its top still faces up.
        GeometryCase{"MirroredBox", sourceObject(R"("position": [0, -0.5, 0], "scale": [-1, 1, 1])",
                                                 R"({"type": "BoxCollider", "size": [20, 1, 20]})"),
                     {5, 0, 5}, 0.3f, true, 0},
        GeometryCase{"SphereTop", sourceObject(R"("position": [0, -9.5, 0])", R"({"type": "SphereCollider", "radius": 10})"),
                     {0, 0.5f, 0}, 0.3f, true, 0.5f},
        GeometryCase{"SphereSideTooSteep",
                     sourceObject(R"("position": [0, -9.5, 0])", R"({"type": "SphereCollider", "radius": 10})"),
                     {9.5f, -9.5f, 0}, 1.0f, false, 0},
        // Lying along x: a walkable strip along its top.
        GeometryCase{"CapsuleLyingTop", sourceObject(R"("position": [0, -2, 0], "rotation": [0, 0, 90])",
                                                     R"({"type": "CapsuleCollider", "radius": 2, "height": 12})"),
                     {3, 0, 0}, 0.3f, true, 0},
        GeometryCase{"CapsuleLyingFlank", sourceObject(R"("position": [0, -2, 0], "rotation": [0, 0, 90])",
                                                       R"({"type": "CapsuleCollider", "radius": 2, "height": 12})"),
                     {0, -2, 2.2f}, 0.5f, false, 0},
        // The built-in plane is 10 m square; scaled by 2 it reaches x = 10.
        GeometryCase{"ScaledPlane", sourceObject(R"("position": [0, 1, 0], "scale": [2, 1, 2])",
                                                 R"({"type": "MeshCollider", "mesh": "plane"})"),
                     {8, 1, 8}, 0.3f, true, 1},
        GeometryCase{"MeshBoxPrimitive", sourceObject(R"("position": [0, -5, 0], "scale": [20, 10, 20])",
                                                      R"({"type": "MeshCollider", "mesh": "box"})"),
                     {0, 0, 0}, 0.3f, true, 0},
        GeometryCase{"TriggerIsNoGround", sourceObject(R"("position": [0, -0.5, 0])",
                                                       R"({"type": "BoxCollider", "size": [20, 1, 20], "isTrigger": true})"),
                     {0, 0, 0}, 1.0f, false, 0},
        GeometryCase{"DisabledColliderIsNoGround",
                     sourceObject(R"("position": [0, -0.5, 0])",
                                  R"({"type": "BoxCollider", "size": [20, 1, 20], "enabled": false})"),
                     {0, 0, 0}, 1.0f, false, 0},
        GeometryCase{"DisabledSourceMarksNothing",
                     sourceObject(R"("position": [0, -0.5, 0])", R"({"type": "BoxCollider", "size": [20, 1, 20]})",
                                  R"(, "enabled": false)"),
                     {0, 0, 0}, 1.0f, false, 0},
        GeometryCase{"InactiveObjectMarksNothing",
                     sourceObject(R"("position": [0, -0.5, 0], "active": false)",
                                  R"({"type": "BoxCollider", "size": [20, 1, 20]})"),
                     {0, 0, 0}, 1.0f, false, 0}),
    ByName());

// Each case after the first changes one setting and expects one of the two answers to flip while
// the other holds.
TEST(NavigationMesh, SettingsShapeTheMesh) {
    // A wider agent keeps further from edges; a lower climb turns a step into a wall.
    const std::string step = R"({"name": "Step", "position": [5, 0.15, 0], "components": [
        {"type": "BoxCollider", "size": [10, 0.3, 20]}, {"type": "NavMeshSource"}]})";
    struct Case {
        const char* settings;
        bool nearEdge;      // 0.3 m inside the floor's edge is walkable
        bool stepClimbable; // the agent walks up onto the 0.3 m step
    };
    for (const Case& c : {Case{"", true, true}, Case{R"({"agentRadius": 1.0})", false, true},
                          Case{R"({"maxClimb": 0.1})", true, false}}) {
        SCOPED_TRACE(c.settings);
        TestWorld t;
        ASSERT_TRUE(t.openScene(scene({floorObject(), step, agentObject("Agent", {-5, 0, 0})}, c.settings)))
            << firstProblem(t);
        // With the default radius the mesh starts at x = -9.5 and contains the probe. With a
        // radius of 1 it starts at -9, which is 0.3 m from the probe and out of its 0.25 m reach.
        EXPECT_EQ(t.navigation.samplePosition({-9.3f, 0, 0}, 0.25f, kWalkable, nullptr), c.nearEdge);
        auto* agent = t.get<NavAgent>("Agent");
        // The result is not checked, because the goal lies on top of the step and the last case is
        // meant to make that unreachable.
        agent->setDestination({5, 0.3f, 0});
        t.step(72 * 6);
        // The step begins at x = 0, so passing x = 2 means the agent stands well onto it. Six
        // seconds are ample for the 10 m from its start.
        EXPECT_EQ(agent->node().position().x > 2.0f, c.stepClimbable) << agent->node().position().x;
    }
}

TEST(NavigationMesh, ModelMeshesComeThroughTheReaderAndAreReportedWithoutOne) {
    const std::string objects = scene({R"({"name": "Rock", "position": [0, 2, 0], "scale": [2, 1, 2],
        "components": [{"type": "MeshCollider", "mesh": "models/slab.obj"}, {"type": "NavMeshSource"}]})",
                                       floorObject(4)});
    {
        TestWorld t;
        ASSERT_TRUE(t.openScene(objects)) << firstProblem(t);
        // Exactly one report: the unread model is named once, and the floor adds nothing to it.
        ASSERT_EQ(t.problems.size(), 1u);
        EXPECT_NE(t.problems[0].find("models/slab.obj"), std::string::npos) << t.problems[0];
        EXPECT_TRUE(t.navigation.samplePosition({0, 0, 0}, 0.3f, kWalkable, nullptr)) << "the rest is still built";
        // The floor is 4 m wide and ends at x = 2, so a hit here could come from the model alone.
        EXPECT_FALSE(t.navigation.samplePosition({6, 2, 6}, 0.3f, kWalkable, nullptr));
    }
    {
        TestWorld t;
        std::vector<std::string> asked;
        // The reader fills in vertices in the model's own space and triangle indices, and returns
        // true on success. The object's position and scale are applied afterwards, which the query
        // at {6, 2, 6} below depends on.
        t.navigation.setModelReader([&](const std::string& mesh, std::vector<Vec3>& v, std::vector<uint32_t>& idx, std::string&) {
            asked.push_back(mesh);
            v = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
            // Both triangles are wound so that their normals point up by the right-hand rule, as a
            // floor's must.
            idx = {0, 3, 2, 0, 2, 1};
            return true;
        });
        ASSERT_TRUE(t.openScene(objects)) << firstProblem(t);
        EXPECT_TRUE(t.problems.empty()) << firstProblem(t);
        // Comparing the whole list also shows that the model was asked for once.
        EXPECT_EQ(asked, std::vector<std::string>{"models/slab.obj"});
        Vec3 out;
        ASSERT_TRUE(t.navigation.samplePosition({6, 2, 6}, 0.3f, kWalkable, &out)) << "the model, placed and scaled";
        EXPECT_NEAR(out.y, 2.0f, 0.15f);
    }
}

TEST(NavigationMesh, ModelsOfTheLastFourScenesStayForAReturnAndOlderOnesAreReadAgain) {
    // The physics' collision mesh of the same model is kept the same way.
    TestWorld t;
    // Counts the navigation's reads alone; the physics is watched through its own mesh count.
    int reads = 0;
    t.navigation.setModelReader([&](const std::string&, std::vector<Vec3>& v, std::vector<uint32_t>& idx, std::string&) {
        ++reads;
        v = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
        idx = {0, 3, 2, 0, 2, 1};
        return true;
    });
    const std::string rock = R"({"name": "Rock", "position": [0, 2, 0], "components": [
        {"type": "MeshCollider", "mesh": "models/slab.obj"}, {"type": "NavMeshSource"}]})";
    // The physics gets the model from this OBJ text and the navigation from the reader above, so
    // both must describe the same square. OBJ indices start at 1, so the face 1 4 3 is the
    // reader's 0, 3, 2.
    ASSERT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "Rock"}, {"name": "Plain"}]})"},
                               {"scenes/Rock.json", scene({rock, floorObject(4)})},
                               {"scenes/Plain.json", scene({floorObject(4)})},
                               {"models/slab.obj", "v -5 0 -5\nv 5 0 -5\nv 5 0 5\nv -5 0 5\nf 1 4 3\nf 1 3 2\n"}}))
        << firstProblem(t);
    t.step(3);  // the physics reads a model at its first fixed step
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(t.navigation.stats().models, 1);
    EXPECT_EQ(t.physics->stats().meshes, 1u);
    // Opening the same scene again counts as another scene. After three openings of Plain, Rock is
    // still the fourth most recent, so its model must be held.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t.world().openScene(1));
        t.step(3);
    }
    EXPECT_EQ(t.navigation.stats().models, 1);
    EXPECT_EQ(t.physics->stats().meshes, 1u);
    ASSERT_TRUE(t.world().openScene(0));
    t.step(3);
    EXPECT_EQ(reads, 1) << "a return within four scenes reads nothing";
    // One opening more than before pushes Rock out of the last four, and both counts drop to zero.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(t.world().openScene(1));
        t.step(3);
    }
    EXPECT_EQ(t.navigation.stats().models, 0);
    EXPECT_EQ(t.physics->stats().meshes, 0u);
    ASSERT_TRUE(t.world().openScene(0));
    t.step(3);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(t.physics->stats().meshes, 1u);
    Vec3 out;
    // The 4 m floor ends at x = 2 and lies 2 m lower, so this point must come from the model,
    // whose mesh reaches about 4.5.
    EXPECT_TRUE(t.navigation.samplePosition({4, 2, 4}, 0.3f, kWalkable, &out)) << "the model walked on again";
    EXPECT_TRUE(t.problems.empty()) << firstProblem(t);
}

TEST(NavigationMesh, TilesBuiltInParallelMakeTheSameMesh) {
    // 60 m of floor with pillars spans several tiles; a race between tiles would show.
    std::vector<std::string> objects{floorObject(60)};
    // Integer division and remainder lay the pillars out in 5 columns and 4 rows. For i = 7 that
    // is column 2, row 1, giving x = -25 + 25 = 0 and z = -25 + 16 = -9.
    for (int i = 0; i < 20; ++i)
        objects.push_back(R"({"name": "P)" + std::to_string(i) + R"(", "position": )" +
                          vec3({-25.0f + float(i % 5) * 12.5f, 1, -25.0f + float(i / 5) * 16.0f}) +
                          R"(, "components": [{"type": "BoxCollider", "size": [3, 2, 3]}, {"type": "NavMeshSource"}]})");
    auto samples = [&](unsigned threads) {
        TestWorld t;
        // Must come before the scene is opened, since that is when the mesh is built.
        t.navigation.setBuildThreads(threads);
        EXPECT_TRUE(t.openScene(scene(objects))) << firstProblem(t);
        // With too few tiles there would be little to build in parallel and the comparison would
        // prove nothing.
        EXPECT_GT(t.navigation.stats().tiles, 4);
        std::vector<Vec3> out;
        // The grid runs 1 m past the floor on each side, so its edges are compared as well as its
        // inside.
        for (float x = -31; x <= 31; x += 1.9f)
            for (float z = -31; z <= 31; z += 1.7f) {
                // A fixed start value keeps the comparison defined at points where nothing is
                // found.
                Vec3 p(-100);
                t.navigation.samplePosition({x, 0.5f, z}, 1.0f, kWalkable, &p);
                out.push_back(p);
            }
        return out;
    };
    // Exact equality with no tolerance: the thread count must not change even the last bit of a
    // result.
    EXPECT_EQ(samples(1), samples(6));
}

// ---------------------------------------------------------------------------
// The cache: the same geometry and settings are built once.

TEST(NavigationMesh, ReloadingTheSameSceneReusesItsMesh) {
    TestWorld t;
    const std::string test = scene({floorObject(), kWall, agentObject("Agent", {-4, 0, 0})});
    ASSERT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "Test"}, {"name": "Other"}, {"name": "Wide"}]})"},
                               {"scenes/Test.json", test},
                               {"scenes/Other.json", scene({floorObject(30)})},
                               {"scenes/Wide.json", scene({floorObject(), kWall}, R"({"agentRadius": 1.0})")}}))
        << firstProblem(t);
    EXPECT_EQ(t.navigation.stats().builds, 1);
    // The step lets the load take effect before the name is checked. An ASSERT in a lambda leaves
    // just the lambda, which must therefore return void.
    auto reload = [&](const char* name) {
        t.world().loadByName(name);
        t.step(1);
        ASSERT_EQ(t.world().activeSceneName(), name);
    };
    reload("Test");
    EXPECT_EQ(t.navigation.stats().builds, 1);
    EXPECT_EQ(t.navigation.stats().reuses, 1);
    // The reused mesh serves queries and agents as the built one did.
    EXPECT_TRUE(t.navigation.samplePosition({11, 0, 0}, 2.0f, kWalkable, nullptr));
    // Fetched after the reload, because a pointer taken earlier would belong to the previous
    // scene's object.
    auto* agent = t.get<NavAgent>("Agent");
    ASSERT_TRUE(agent && agent->setDestination({4, 0, 0}));
    t.step(72);
    EXPECT_GT(glm::distance(agent->node().position(), Vec3(-4, 0, 0)), 1.0f);

    reload("Other");
    EXPECT_EQ(t.navigation.stats().builds, 2) << "other geometry";
    // x = 14 is on the 30 m floor, whose mesh ends near 14.5, but off the 20 m one, so the answer
    // cannot come from the earlier mesh.
    EXPECT_TRUE(t.navigation.samplePosition({14, 0, 0}, 0.3f, kWalkable, nullptr));
    reload("Wide");
    EXPECT_EQ(t.navigation.stats().builds, 3) << "the same geometry with other settings";
    reload("Test");
    // Two other scenes have been built in between, so the cache must hold more than the latest
    // mesh.
    EXPECT_EQ(t.navigation.stats().builds, 3);
    EXPECT_EQ(t.navigation.stats().reuses, 2);
    EXPECT_TRUE(t.problems.empty()) << firstProblem(t);
}

// ---------------------------------------------------------------------------
// Agents

TEST(NavAgent, FollowsAMovingTargetAtItsOwnSpeedFacingItsMotion) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene({floorObject(40), agentObject("Agent", {-8, 0, -3}, R"("speed": 3, "angularSpeed": 360)")})))
        << firstProblem(t);
    auto* agent = t.get<NavAgent>("Agent");
    Node& n = agent->node();
    Vec3 target(0, 0, 5);
    Vec3 last = n.position();
    float fastest = 0;
    for (int f = 0; f < 72 * 6; ++f) {
        target.x = -10 + 2.0f * float(f) / 72.0f;  // 2 m/s along x
        // Issued again on each frame, so a new destination must be accepted while the agent is
        // still following the one before.
        ASSERT_TRUE(agent->setDestination(target));
        t.step(1);
        // Measured from the node's movement per step and not from the reported velocity, so a jump
        // in position would show up as excess speed.
        fastest = std::max(fastest, glm::distance(n.position(), last) / float(t.dt));
        last = n.position();
        if (f == 72 * 3) {
            const Vec3 v = t.navigation.velocity(*agent);
            // Must precede the normalisation below, which would give NaN for a zero vector.
            ASSERT_GT(glm::length(v), 1.0f);
            // Height is dropped so that the heading alone is compared. A dot product of 0.95
            // allows about 18 degrees of lag in turning.
            EXPECT_GT(glm::dot(glm::normalize(Vec3(v.x, 0, v.z)), n.forward()), 0.95f) << "it faces where it goes";
        }
    }
    EXPECT_LT(flatDistance(n.position(), target), 1.5f) << "it keeps up with the target";
    EXPECT_LE(fastest, 3.0f * 1.05f);
    EXPECT_NEAR(n.position().y, 0.0f, 0.15f) << "it stays on the floor";
    // Once the target stands still the agent comes to rest at it.
    t.step(72 * 2);
    EXPECT_LT(flatDistance(n.position(), target), 0.5f);
    const Vec3 rest = n.position();
    // Reaching the goal is not enough: ten more steps must not show the agent jittering around it.
    t.step(10);
    EXPECT_LT(glm::distance(n.position(), rest), 0.02f);
}

TEST(NavAgent, StopsAtItsStoppingDistanceWhileTheDestinationIsReissued) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene({floorObject(30), agentObject("Agent", {-10, 0, 0}, R"("stoppingDistance": 3)")})))
        << firstProblem(t);
    auto* agent = t.get<NavAgent>("Agent");
    const Vec3 goal(8, 0, 0);
    // Repeating the same destination on each frame must not restart the approach or wear away the
    // stopping distance. The 15 m to cover take about 4.3 of the 8 seconds at 3.5 m/s.
    for (int f = 0; f < 72 * 8; ++f) {
        agent->setDestination(goal);
        t.step(1);
    }
    const float d = flatDistance(agent->node().position(), goal);
    // The lower bound catches an agent that creeps on towards the goal, the upper one an agent
    // that gives up too early.
    EXPECT_GT(d, 2.6f);
    EXPECT_LT(d, 3.1f);
    EXPECT_LT(glm::length(t.navigation.velocity(*agent)), 0.05f);
}

TEST(NavAgent, SwitchedOffStopsAndLeavesTheCrowdAndComesBackAtItsNode) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene({floorObject(30), agentObject("Agent", {-10, 0, 0})}))) << firstProblem(t);
    auto* agent = t.get<NavAgent>("Agent");
    Node& n = agent->node();
    const Vec3 goal(10, 0, 0);
    ASSERT_TRUE(agent->setDestination(goal));
    t.step(36);
    agent->setEnabled(false);
    // Leaving takes effect at once, without a step, and so does joining again further down.
    EXPECT_FALSE(t.navigation.inCrowd(*agent));
    const Vec3 stopped = n.position();
    EXPECT_GT(stopped.x, -9.0f) << "it was moving";
    EXPECT_FALSE(agent->setDestination(goal));
    t.step(36);
    EXPECT_EQ(n.position(), stopped) << "it stays where it stopped";

    // Moved while outside the crowd, so that rejoining from a remembered position would be told
    // apart from rejoining at the node.
    n.setPosition({0, 0, 8});
    agent->setEnabled(true);
    EXPECT_TRUE(t.navigation.inCrowd(*agent));
    t.step(1);
    EXPECT_LT(glm::distance(n.position(), Vec3(0, 0, 8)), 0.05f) << "back at its node, without a destination";
    ASSERT_TRUE(agent->setDestination(goal));
    t.step(72 * 6);
    EXPECT_LT(flatDistance(n.position(), goal), 0.3f);

    // Moved by something else while it walks, it carries on from there.
    ASSERT_TRUE(agent->setDestination({-10, 0, 0}));
    t.step(10);
    // The node's new position must win over the crowd's own idea of where the agent is. The
    // destination survives the move: the agent still arrives at {-10, 0, 0} without being sent
    // again.
    n.setPosition({0, 0, -8});
    t.step(1);
    EXPECT_LT(flatDistance(n.position(), Vec3(0, 0, -8)), 0.2f);
    t.step(72 * 6);
    EXPECT_LT(flatDistance(n.position(), Vec3(-10, 0, 0)), 0.3f);
    EXPECT_TRUE(t.problems.empty()) << firstProblem(t);
}

// The two start 12 m apart on one line and swap places, so without avoidance they would meet head
// on at x = 0.
TEST(NavAgent, AgentsAvoidEachOther) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene({floorObject(30), agentObject("A", {-6, 0, 0}), agentObject("B", {6, 0, 0})})))
        << firstProblem(t);
    auto* a = t.get<NavAgent>("A");
    auto* b = t.get<NavAgent>("B");
    ASSERT_TRUE(a->setDestination({6, 0, 0}));
    ASSERT_TRUE(b->setDestination({-6, 0, 0}));
    float closest = 100;
    for (int f = 0; f < 72 * 8; ++f) {
        t.step(1);
        closest = std::min(closest, flatDistance(a->node().position(), b->node().position()));
    }
    // Contact is at 1 m between centres; the bound leaves 0.2 m for a slight squeeze as they pass.
    EXPECT_GT(closest, 0.8f) << "radii 0.5 + 0.5: they pass, not through each other";
    EXPECT_LT(flatDistance(a->node().position(), Vec3(6, 0, 0)), 0.5f);
    EXPECT_LT(flatDistance(b->node().position(), Vec3(-6, 0, 0)), 0.5f);
}

TEST(NavAgent, TheLastDestinationWinsWhileALongPathIsStillBeingPlanned) {
    // A field of pillars makes paths of many polygons, searched over several frames.
    std::vector<std::string> objects{floorObject(60)};
    // 144 pillars stand 4 m apart, with every second column shifted by 1 m. Between neighbours in
    // a column 4 - 1.5 = 2.5 m remain, enough for an agent 1 m wide.
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j)
            objects.push_back(R"({"name": "P)" + std::to_string(i * 12 + j) + R"(", "position": )" +
                              vec3({-22.0f + float(i) * 4, 1, -22.0f + float(j) * 4 + float(i % 2)}) +
                              R"(, "components": [{"type": "BoxCollider", "size": [1.5, 2, 1.5]}, {"type": "NavMeshSource"}]})");
    objects.push_back(agentObject("Agent", {-27, 0, -27}));
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene(objects))) << firstProblem(t);
    auto* agent = t.get<NavAgent>("Agent");
    ASSERT_TRUE(agent->setDestination({27, 0, 27}));
    // A single step starts work on the first path before the second destination replaces it.
    t.step(1);
    // A different corner from the first goal, 54 m away from it, so the final position tells which
    // request won.
    const Vec3 second(-27, 0, 27);
    ASSERT_TRUE(agent->setDestination(second));
    t.step(72 * 18);  // 54 m at 3.5 m/s
    EXPECT_LT(flatDistance(agent->node().position(), second), 0.3f);
}

TEST(NavAgent, OffTheMeshItWaitsUntilItsNodeIsOnIt) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene({floorObject(), agentObject("Agent", {50, 0, 50})}))) << firstProblem(t);
    auto* agent = t.get<NavAgent>("Agent");
    EXPECT_FALSE(t.navigation.inCrowd(*agent));
    EXPECT_FALSE(agent->setDestination({0, 0, 0}));
    t.step(5);
    EXPECT_EQ(agent->node().position(), Vec3(50, 0, 50));
    // Moving the node onto the mesh is noticed at the next step, whereas adding or enabling an
    // agent that already stands on it takes effect at once.
    agent->node().setPosition({3, 0, 3});
    t.step(1);
    EXPECT_TRUE(t.navigation.inCrowd(*agent));
    EXPECT_TRUE(agent->setDestination({-3, 0, -3}));

    // An agent added while the scene runs joins at once.
    GameObject& late = t.world().createObject("Late");
    late.node().setPosition({-5, 0, 5});
    auto* lateAgent = late.addComponent<NavAgent>();
    ASSERT_TRUE(lateAgent);
    EXPECT_TRUE(t.navigation.inCrowd(*lateAgent));
    EXPECT_TRUE(lateAgent->setDestination({5, 0, 5}));
    t.step(72 * 4);
    EXPECT_LT(flatDistance(agent->node().position(), Vec3(-3, 0, -3)), 0.3f);
    EXPECT_LT(flatDistance(late.node().position(), Vec3(5, 0, 5)), 0.3f);
}

TEST(NavAgent, ManyAgentsAllJoinAndMove) {
    // More agents than the crowd first holds: it grows and keeps everyone.
    std::vector<std::string> objects{floorObject(60)};
    const int count = 150;
    // Rows of 15 with 2.5 m between neighbours, so agents 1 m wide start without touching and none
    // has to be pushed aside.
    for (int i = 0; i < count; ++i)
        objects.push_back(agentObject("A" + std::to_string(i), {-25.0f + float(i % 15) * 2.5f, 0, -25.0f + float(i / 15) * 2.5f}));
    TestWorld t;
    ASSERT_TRUE(t.openScene(scene(objects))) << firstProblem(t);
    EXPECT_EQ(t.navigation.stats().agentsInCrowd, count);
    // They share one goal and would crowd around it, so the test asks that each one sets off, not
    // that each arrives.
    for (int i = 0; i < count; ++i) ASSERT_TRUE(t.get<NavAgent>("A" + std::to_string(i))->setDestination({0, 0, 25}));
    // Joins after the others are in and have destinations, so any growth at this point must not
    // lose them.
    GameObject& extra = t.world().createObject("Extra");
    extra.node().setPosition({28, 0, -28});
    auto* extraAgent = extra.addComponent<NavAgent>();
    ASSERT_TRUE(extraAgent->setDestination({0, 0, 25}));
    t.step(72);
    int moved = 0;
    for (int i = 0; i < count; ++i) {
        const Vec3 p = t.get<NavAgent>("A" + std::to_string(i))->node().position();
        // The start position is worked out again from the index, using the same formula as above.
        // The comparison adds 1 for an agent that has moved more than a metre and 0 otherwise.
        moved += glm::distance(p, Vec3(-25.0f + float(i % 15) * 2.5f, 0, -25.0f + float(i / 15) * 2.5f)) > 1.0f;
    }
    EXPECT_EQ(moved, count);
    EXPECT_GT(glm::distance(extra.node().position(), Vec3(28, 0, -28)), 1.0f);
    EXPECT_EQ(t.navigation.stats().agentsInCrowd, count + 1);
}

}  // namespace
}  // namespace sendero::testing
