// Model files as the collider and the renderer read them: what one file may make once
// its nodes are placed is bounded the same way for both, however the file shares its
// meshes and nodes, and a model past a limit is one located line at load.
#include "support/model_files.h"
#include "support/test_world.h"

#include "host/physics/model.h"
#include "host/render/meshes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace sendero::testing {
namespace {

namespace fs = std::filesystem;

const std::string kIndicesPast =
    "makes more than 12582912 triangle indices once its nodes are placed (the most one model may make)";

/// Node k has node k + 1 as both its children, down to a node placing mesh 0: 2^levels
/// placements from levels + 1 nodes.
std::string doublingNodes(int levels, std::string& roots) {
    std::string nodes = "[";
    for (int k = 0; k < levels; ++k) nodes += R"({"children": [)" + std::to_string(k + 1) + "," + std::to_string(k + 1) + "]},";
    roots = "[0]";
    return nodes + R"({"mesh": 0}])";
}

struct Read {
    bool ok;
    std::string why;
    size_t vertices = 0, indices = 0;
};

Read collider(const fs::path& file, const host::ModelLimits& limits = {}) {
    std::vector<Vec3> v;
    std::vector<uint32_t> idx;
    Read r{false, ""};
    r.ok = host::readModelTriangles(file, v, idx, r.why, limits);
    r.vertices = v.size();
    r.indices = idx.size();
    return r;
}

/// The renderer's reading; nullopt in a build without a glTF reader.
std::optional<Read> renderer(const fs::path& file, const host::ModelLimits& limits = {}) {
    if (!host::render::readsModels()) return std::nullopt;
    Read r{false, ""};
    auto m = host::render::loadModel(file, r.why, limits);
    r.ok = m.has_value();
    if (m) {
        r.vertices = m->vertices.size();
        r.indices = m->indices.size();
    }
    return r;
}

struct BudgetCase {
    const char* name;
    std::function<Gltf()> make;
    std::string why;  ///< empty: read in full
    size_t vertices = 0, indices = 0;
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

host::ModelLimits small() {
    host::ModelLimits l;
    l.maxVertices = 100;
    l.maxIndices = 300;
    l.maxPlacements = 50;
    return l;
}

std::vector<BudgetCase> budgetCases() {
    return {
        {"TenInstancesWithinTheLimits",
         [] {
             std::string r;
             const std::string n = flatNodes(10, r);
             return Gltf("m", 4, 6, n, r);
         },
         "", 40, 60},
        {"IndicesPastTheLimitOnlyOnceInstanced",
         [] {
             std::string r;
             const std::string n = flatNodes(6, r);
             return Gltf("m", 3, 60, n, r);  // 60 fit, 360 do not
         },
         "makes more than 300 triangle indices once its nodes are placed (the most one model may make)"},
        {"VerticesPastTheLimitOnlyOnceInstanced",
         [] {
             std::string r;
             const std::string n = flatNodes(4, r);
             return Gltf("m", 30, 30, n, r);
         },
         "makes more than 100 vertices once its nodes are placed (the most one model may make)"},
        {"ASharedNodeDoublingAtEachLevel",
         [] {
             std::string r;
             const std::string n = doublingNodes(40, r);  // 2^40 placements of an empty-looking mesh
             return Gltf("m", 1, 0, n, r);
         },
         "places more than 50 nodes and primitives once shared ones are counted each time (the most one model may "
         "place)"},
        {"PrimitivesThatDrawNothingStillCount",
         [] {
             std::string r;
             const std::string n = flatNodes(3, r);
             std::string points;
             for (int i = 0; i < 20; ++i) points += R"(, {"attributes": {"POSITION": 0}, "mode": 0})";
             return Gltf("m", 3, 3, n, r, points);
         },
         "places more than 50 nodes and primitives once shared ones are counted each time (the most one model may "
         "place)"},
    };
}

class ModelBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

// Both readers meet the limits at the same point and say so in the same words.
TEST_P(ModelBudgetTest, BothReadersSpendTheSameBudget) {
    const BudgetCase& c = GetParam();
    TempDir d;
    c.make().write(d, "m");
    const fs::path file = d.path() / "m.gltf";
    std::vector<Read> reads = {collider(file, small())};
    if (auto r = renderer(file, small())) reads.push_back(*r);
    for (const Read& r : reads) {
        SCOPED_TRACE(&r == &reads[0] ? "collider" : "renderer");
        EXPECT_EQ(r.why, c.why);
        EXPECT_EQ(r.ok, c.why.empty());
        if (r.ok) {
            EXPECT_EQ(r.vertices, c.vertices);
            EXPECT_EQ(r.indices, c.indices);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ModelBudgetTest, ::testing::ValuesIn(budgetCases()), ByName());

TEST(ModelBudget, ObjFilesSpendItToo) {
    struct Case {
        const char* name;
        std::string text, why;
    };
    std::string manyVertices, bigFace = "v 0 0 0\nv 1 0 0\nv 0 0 1\nf";
    for (int i = 0; i < 101; ++i) manyVertices += "v 0 0 0\n";
    for (int i = 0; i < 200; ++i) bigFace += " " + std::to_string(1 + i % 3);
    const Case cases[] = {
        {"ManyVertices", manyVertices,
         "makes more than 100 vertices once its nodes are placed (the most one model may make)"},
        {"OneFaceOfManyCorners", bigFace + "\n",
         "makes more than 300 triangle indices once its nodes are placed (the most one model may make)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        d.write("m.obj", c.text);
        const Read r = collider(d.path() / "m.obj", small());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.why, c.why);
    }
}

TEST(ModelBudget, ASmallFileThatInstancesAFloodOfIndicesIsRefusedByBothReaders) {
    TempDir d;
    const Gltf g = instancedFlood();
    g.write(d, "flood");
    EXPECT_LT(g.json.size() + g.bin.size(), size_t(5) << 20);
    const fs::path file = d.path() / "flood.gltf";
    const Read c = collider(file);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.why, kIndicesPast);
    if (auto r = renderer(file)) {
        EXPECT_FALSE(r->ok);
        EXPECT_EQ(r->why, kIndicesPast);
    }
}

TEST(ModelBudget, ABoundedModelIsOneLocatedLineAtLoadAndCollidesWithNothing) {
    TestWorld t;
    const Gltf g = instancedFlood();
    ASSERT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "Test"}]})"},
                               {"scenes/Test.json", R"({"objects": [{"name": "A", "components": [{"type": "MeshCollider",
                                   "mesh": "models/flood.gltf"}]}, {"name": "B", "position": [5, 0, 0], "components": [
                                   {"type": "MeshCollider", "mesh": "models/flood.gltf"}]}]})"},
                               {"models/flood.gltf", g.json},
                               {"models/flood.bin", g.bin}}));
    t.step(2);
    EXPECT_EQ(t.problems, std::vector<std::string>{"sendero: " + t.content->label("models/flood.gltf") +
                                                   ": cannot use it as a collision mesh: " + kIndicesPast});
    EXPECT_EQ(t.physics->stats().collisionObjects, 0u);
}

// The entry points a fuzzer feeds: bytes in, an answer out, for any bytes.
TEST(ModelBytes, AnyBytesGiveTrianglesOrAReason) {
    const std::string quad = Gltf("q", 4, 6, R"([{"mesh": 0}])", "[0]").json;
    const std::string cases[] = {"", "glTF", std::string("glTF\x02\0\0\0\xff\xff\xff\xff", 12), "{", "[]", "null",
                                 quad, quad.substr(0, quad.size() / 2), "v 1 2\nf 1 2 3\n", "f -1 -2 -3\n"};
    for (const std::string& bytes : cases)
        for (const char* ext : {".gltf", ".glb", ".obj"}) {
            SCOPED_TRACE(std::string(ext) + ": " + bytes.substr(0, 20));
            std::vector<Vec3> v;
            std::vector<uint32_t> idx;
            std::string why;
            const bool ok = host::readModelBytes(bytes, ext, fs::path("/nonexistent"), v, idx, why);
            EXPECT_TRUE(ok || !why.empty());
            for (uint32_t i : idx) EXPECT_LT(i, v.size());
            why.clear();
            auto m = host::render::loadModelBytes(bytes, ext, fs::path("/nonexistent"), why);
            EXPECT_TRUE(m || !why.empty());
            if (m) {
                for (uint32_t i : m->indices) EXPECT_LT(i, m->vertices.size());
            }
        }
}

}  // namespace
}  // namespace sendero::testing
