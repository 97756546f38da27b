// Model files as the collider and the renderer read them: what one file may make once
// its nodes are placed is bounded the same way for both, however the file shares its
// meshes and nodes, and a model past a limit is one located line at load.
#include "support/model_files.h"
#include "support/test_world.h"

#include "app/runner.h"
#include "host/physics/model.h"
#include "host/render/meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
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

/// An input the glTF fuzzer found, kept with its regressions.
std::string fuzzFind(const char* name) {
    std::ifstream in(fs::path(SENDERO_SOURCE_DIR) / "tests" / "fuzz" / "regressions" / "model_gltf" / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A one-quad model whose node and first vertex are given, its buffer embedded.
std::string quadWith(const std::string& node, float firstX = 0, const std::string& positionsExtra = "") {
    const float pos[12] = {firstX, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1};
    const uint16_t ind[6] = {0, 1, 2, 1, 3, 2};
    std::string bin(reinterpret_cast<const char*>(pos), sizeof pos);
    bin.append(reinterpret_cast<const char*>(ind), sizeof ind);
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (size_t i = 0; i < bin.size(); i += 3) {  // 60 bytes: no padding
        const uint32_t x = uint32_t(uint8_t(bin[i])) << 16 | uint32_t(uint8_t(bin[i + 1])) << 8 | uint8_t(bin[i + 2]);
        for (int s = 18; s >= 0; s -= 6) b64 += k[(x >> s) & 63];
    }
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [)" + node +
           R"(], "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
 "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3")" + positionsExtra + R"(},
               {"bufferView": 1, "componentType": 5123, "count": 6, "type": "SCALAR"}],
 "bufferViews": [{"buffer": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
 "buffers": [{"byteLength": 60, "uri": "data:application/octet-stream;base64,)" + b64 + R"("}]})";
}

/// The quad whose embedded buffer claims far more bytes than it holds.
std::string longerBuffer(std::string gltf) {
    const std::string from = R"("byteLength": 60, "uri")";
    gltf.replace(gltf.find(from), from.size(), R"("byteLength": 6000, "uri")");
    return gltf;
}

struct HostileModel {
    const char* name;
    std::string file, bytes;
    std::string collider, renderer;  ///< what each reader says; empty: the same as the collider, "-": nothing
};

void PrintTo(const HostileModel& c, std::ostream* os) { *os << c.name; }

std::vector<HostileModel> hostileModels() {
    const std::string hugeScale = "node 0 \"scale\" holds 1e+39, not a finite number within the range of a float";
    return {
        // What the fuzzer found: numbers the collider's reader converted without a check ...
        {"ComponentTypeBeyondInt", "m.gltf", fuzzFind("component-type-beyond-int.gltf"),
         "accessor 0 \"componentType\" is not a whole number", "'componentType' property is not a positive integer."},
        {"NodeIndexBeyondInt", "m.gltf", fuzzFind("node-index-beyond-int.gltf"), "scene 0 \"nodes\" is not an array",
         "\"asset\" object not found in .gltf or not an object type"},
        // A reason that quotes the file's own text stays one line, and the glTF library's
        // out-of-range throw on a hostile binary file is a reason, not an abort.
        {"BufferNameWithLineBreaks", "m.gltf", fuzzFind("buffer-name-with-line-breaks.gltf"),
         "buffer \"d~ta:application/octet-stream;base64,AAAAAAAAAAAAAAnnnnnnnnn nnnh27nznnnnnnnn 1n.5nnn___^___________AABAAIAAQADAAIA\" is outside the model's folder", "File not found : d~ta:application/octet-stream;base64,AAAAAAAAAAAAAAnnnnnnnnn nnnh27nznnnnnnnn 1n.5nnn___^___________AABAAIAAQADAAIA"},
        {"LibraryThrowsOutOfRange", "m.glb", fuzzFind("library-throws-out-of-range.glb"),
         "malformed glTF: [json.exception.out_of_range.403] key 'count' not found",
         "cannot read the model (vector::_M_range_check: __n (which is 0) >= this->size() (which is 0))"},
        // ... and points at infinity or NaN handed on to physics and drawing.
        {"InfiniteScale", "m.gltf", fuzzFind("infinite-scale.gltf"),
         "node 1 \"scale\" holds 1e+39, not a finite number within the range of a float", ""},
        {"NanInAnEmbeddedBuffer", "m.gltf", fuzzFind("nan-in-embedded-buffer.gltf"),
         "vertex 3 of accessor 0 is not a finite point once placed", ""},
        {"NanInTheBinaryChunk", "m.glb", fuzzFind("nan-in-binary-chunk.glb"),
         "vertex 1 of accessor 0 is not a finite point once placed", ""},
        {"ScaleBeyondAFloat", "m.gltf", quadWith(R"({"mesh": 0, "scale": [1e39, 1, 1]})"), hugeScale, ""},
        {"MatrixBeyondAFloat", "m.gltf",
         quadWith(R"({"mesh": 0, "matrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, -1e300,0,0,1]})"),
         "node 0 \"matrix\" holds -1e+300, not a finite number within the range of a float", ""},
        {"FinitePointsPlacedPastAFloat", "m.gltf", quadWith(R"({"mesh": 0, "scale": [1e30, 1, 1]})", 1e10f),
         "vertex 0 of accessor 0 is not a finite point once placed", ""},
        {"InfinityInTheBuffer", "m.gltf", quadWith(R"({"mesh": 0})", std::numeric_limits<float>::infinity()),
         "vertex 0 of accessor 0 is not a finite point once placed", ""},
        // An offset that wraps round to just before the buffer when added to the view's.
        {"AccessorOffsetNearTwoToThe64", "m.gltf", quadWith(R"({"mesh": 0})", 0, R"(, "byteOffset": 18446744073709551608)"),
         "accessor 0 \"byteOffset\" is too large", "accessor 0 reaches past its buffer"},
        // The glTF library quotes a buffer it cannot decode whole: its base64 is cut short.
        {"EmbeddedBufferShorterThanItsLength", "m.gltf", longerBuffer(quadWith(R"({"mesh": 0})")),
         "a buffer is shorter than its byteLength",
         "Failed to decode 'uri' : data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAA... (80 characters) in Buffer"},
        // The renderer's reader takes a mesh index that is no whole number for none: it draws nothing.
        {"FractionalIndex", "m.gltf", quadWith(R"({"mesh": 0.5})"), "node 0 \"mesh\" is not a whole number", "-"},
    };
}

class HostileModelTest : public ::testing::TestWithParam<HostileModel> {};

// Each is one located line at `sendero check`, for the collider and for the renderer,
// and nothing of it reaches physics or drawing.
TEST_P(HostileModelTest, IsRefusedByBothReadersAsOneLocatedLine) {
    const HostileModel& c = GetParam();
    TempDir d;
    d.write("models/" + c.file, c.bytes);
    d.write("catalogue.json", R"({"scenes": [{"name": "Hall"}]})");
    d.write("scenes/Hall.json", R"({"objects": [{"name": "Rock", "components": [
        {"type": "MeshCollider", "mesh": "models/)" + c.file + R"("}, {"type": "MeshRenderer", "mesh": "models/)" +
                                    c.file + R"("}]}]})");
    const std::string label = (d.path() / "models" / c.file).lexically_normal().string();
    std::vector<std::string> expected = {"sendero: " + label + ": cannot use it as a collision mesh: " + c.collider};
    if (host::render::readsModels() && c.renderer != "-")
        expected.push_back("sendero: " + label + ": cannot draw it: " + (c.renderer.empty() ? c.collider : c.renderer));
    EXPECT_EQ(app::checkContent(d.path().string()).problems, expected);

    // The entry points the fuzzer feeds give the same reasons from the bytes alone.
    std::vector<Vec3> v;
    std::vector<uint32_t> idx;
    std::string why;
    EXPECT_FALSE(host::readModelBytes(c.bytes, fs::path(c.file).extension().string(), d.path(), v, idx, why));
    EXPECT_EQ(why, c.collider);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileModelTest, ::testing::ValuesIn(hostileModels()), ByName());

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
