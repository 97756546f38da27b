#pragma once
// Model files built in code for the tests: a glTF of one mesh with its buffer beside it.
#include "support/test_world.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sendero::testing {

/// A glTF whose one mesh has `vertices` points (all at the origin but the first three) and
/// `indices` byte indices cycling through them, with its buffer beside it in `<name>.bin`.
/// `nodes` and `roots` are the JSON of its node list and its scene's root list.
struct Gltf {
    std::string json, bin;

    Gltf(const std::string& name, size_t vertices, size_t indices, const std::string& nodes, const std::string& roots,
         const std::string& extraPrimitives = "") {
        std::vector<float> pos(vertices * 3, 0.0f);
        for (size_t i = 0; i < std::min<size_t>(vertices, 3); ++i) pos[i * 3 + i] = 1.0f;
        bin.assign(reinterpret_cast<const char*>(pos.data()), pos.size() * sizeof(float));
        for (size_t i = 0; i < indices; ++i) bin.push_back(char(i % std::max<size_t>(vertices, 1)));
        const std::string posBytes = std::to_string(vertices * 12);
        json = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": )" + roots + R"(}], "nodes": )" + nodes +
               R"(, "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1})" + extraPrimitives +
               R"(]}], "buffers": [{"byteLength": )" + std::to_string(bin.size()) + R"(, "uri": ")" + name +
               R"(.bin"}], "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" + posBytes +
               R"(}, {"buffer": 0, "byteOffset": )" + posBytes + R"(, "byteLength": )" + std::to_string(indices) +
               R"(}], "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" + std::to_string(vertices) +
               R"(, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 1]}, {"bufferView": 1, "componentType": 5121, "count": )" +
               std::to_string(indices) + R"(, "type": "SCALAR"}]})";
    }
    void write(const TempDir& d, const std::string& name) const {
        d.write(name + ".gltf", json);
        d.write(name + ".bin", bin);
    }
};

/// A root whose `n` children each place mesh 0.
inline std::string flatNodes(int n, std::string& roots) {
    std::string nodes = R"([{"children": [)";
    for (int i = 1; i <= n; ++i) nodes += (i > 1 ? "," : "") + std::to_string(i);
    nodes += "]}";
    for (int i = 1; i <= n; ++i) nodes += R"(, {"mesh": 0})";
    roots = "[0]";
    return nodes + "]";
}

/// One vertex, 3,000,000 indices, placed by 100,000 nodes: 4.3 MB on disk, 3e11 indices
/// once placed.
inline Gltf instancedFlood() {
    std::string roots;
    const std::string nodes = flatNodes(99999, roots);
    return Gltf("flood", 1, 3000000, nodes, roots);
}

}  // namespace sendero::testing
