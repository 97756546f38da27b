#pragma once
// The walkable geometry of a scene: the world-space triangles of the colliders on
// NavMeshSource objects, and the key the built meshes are cached under.
#include "common/components.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sendero::host::nav {

/// Triangles in world space, wound so that their front faces point out of the solid.
struct Soup {
    std::vector<float> verts;  ///< x, y, z per vertex
    std::vector<int> tris;     ///< three vertex indices per triangle
    int vertexCount() const { return int(verts.size() / 3); }
    int triangleCount() const { return int(tris.size() / 3); }
    int addVertex(Vec3 v);
    void addTriangle(int a, int b, int c) { tris.insert(tris.end(), {a, b, c}); }
};

/// A model's triangles in its own space.
struct Model {
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;
};

/// Appends a collider's triangles (box, sphere, capsule, or a mesh collider's primitive
/// or model); `models` supplies model files by mesh name (null: none known).
/// False with why when its model is missing.
bool appendCollider(Collider& c, const std::map<std::string, Model, std::less<>>& models, Soup& out,
                    std::string& why);

/// Whether a mesh collider names one of the built-in primitives.
bool isPrimitiveMesh(std::string_view mesh);

/// A digest of the geometry and the settings a mesh is built with.
uint64_t digest(const Soup& soup, const NavigationSettings& s);

}  // namespace sendero::host::nav
