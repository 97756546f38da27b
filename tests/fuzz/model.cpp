// The model readers from a model file's bytes: the collider's, then the collision shape
// built from what it returns, as a collider builds it; for glTF the renderer's reader too.
// Built once per format: SENDERO_FUZZ_OBJ picks OBJ, otherwise glTF (a GLB when the input
// starts with its magic). A model either reader accepts is finite points and whole triangles.
#include "fuzz_support.h"

#include "host/physics/internal.h"
#include "host/physics/model.h"
#include "host/render/meshes.h"

#include <cmath>
#include <cstring>

namespace fs = std::filesystem;
using namespace sendero;

namespace {

/// The folder a glTF's side-by-side buffers are looked for in: one triangle and its indices.
const fs::path& folder() {
    static const fs::path dir = [] {
        const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
        const uint16_t ind[4] = {0, 1, 2, 0};
        std::string bin(sizeof pos + sizeof ind, '\0');
        std::memcpy(bin.data(), pos, sizeof pos);
        std::memcpy(bin.data() + sizeof pos, ind, sizeof ind);
        fuzz::writeFile(fuzz::scratch() / "tri.bin", bin);
        return fuzz::scratch();
    }();
    return dir;
}

void expectSound(const char* reader, const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices) {
    const std::string who = std::string("the ") + reader + " read a model";
    for (const Vec3& v : vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            fuzz::broken(who + " with a vertex that is not a finite point");
    if (indices.size() % 3 != 0) fuzz::broken(who + " with a partial triangle");
    for (uint32_t i : indices)
        if (i >= vertices.size()) fuzz::broken(who + " with an index past its vertices");
}

void expectReason(const char* reader, const std::string& why) {
    if (why.empty()) fuzz::broken(std::string("the ") + reader + " refused a model without a reason");
    if (why.find('\n') != std::string::npos) fuzz::broken(std::string("the ") + reader + "'s reason is not one line: " + why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::text(data, size);
#ifdef SENDERO_FUZZ_OBJ
    const char* ext = ".obj";
#else
    const char* ext = size >= 4 && std::memcmp(data, "glTF", 4) == 0 ? ".glb" : ".gltf";
    {
        std::string why;
        auto mesh = host::render::loadModelBytes(bytes, ext, folder(), why);
        if (!mesh) {
            if (host::render::readsModels()) expectReason("renderer", why);
        } else {
            std::vector<Vec3> points;
            for (const auto& v : mesh->vertices) points.push_back(v.position);
            expectSound("renderer", points, mesh->indices);
        }
    }
#endif
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;
    std::string why;
    if (!host::readModelBytes(bytes, ext, folder(), vertices, indices, why)) {
        expectReason("collider", why);
        return 0;
    }
    expectSound("collider", vertices, indices);
    if (indices.size() < 3) return 0;  // the collider refuses it as "no triangles"
    std::vector<btVector3> points;
    points.reserve(vertices.size());
    for (const Vec3& v : vertices) points.emplace_back(v.x, v.y, v.z);
    std::vector<int> triangles(indices.begin(), indices.end());
    btTriangleIndexVertexArray array(int(triangles.size() / 3), triangles.data(), int(3 * sizeof(int)), int(points.size()),
                                     &points[0][0], int(sizeof(btVector3)));
    btBvhTriangleMeshShape shape(&array, true);
    return 0;
}
