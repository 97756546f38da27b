// The model readers behind mesh colliders, then the collision shape built from what
// they return, as a collider builds it. Built once per format: SENDERO_FUZZ_OBJ picks OBJ,
// otherwise glTF (a GLB when the input starts with its magic).
#include "fuzz_support.h"

#include "host/physics/internal.h"

#include <cmath>
#include <cstring>

namespace fs = std::filesystem;
using namespace sendero;

namespace {

fs::path modelFile(const uint8_t* data, size_t size) {
#ifdef SENDERO_FUZZ_OBJ
    (void)data;
    (void)size;
    return fuzz::scratch() / "model.obj";
#else
    static const bool once = [] {
        // A side-by-side buffer the input may name: one triangle and its indices.
        const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
        const uint16_t ind[4] = {0, 1, 2, 0};
        std::string bin(sizeof pos + sizeof ind, '\0');
        std::memcpy(bin.data(), pos, sizeof pos);
        std::memcpy(bin.data() + sizeof pos, ind, sizeof ind);
        fuzz::writeFile(fuzz::scratch() / "tri.bin", bin);
        return true;
    }();
    (void)once;
    const bool glb = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    return fuzz::scratch() / (glb ? "model.glb" : "model.gltf");
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path file = modelFile(data, size);
    fuzz::writeFile(file, fuzz::text(data, size));
    std::vector<btVector3> vertices;
    std::vector<int> indices;
    std::string why;
    if (!host::physics::readModel(file.string(), vertices, indices, why)) {
        if (why.empty()) fuzz::broken("a model was refused without a reason");
        return 0;
    }
    // Physics cannot work with points at infinity or NaN: a reader must refuse them.
    for (const btVector3& v : vertices)
        if (!std::isfinite(v.x()) || !std::isfinite(v.y()) || !std::isfinite(v.z()))
            fuzz::broken("a model was read with a vertex that is not a finite point");
    if (indices.size() % 3 != 0) fuzz::broken("a model was read with a partial triangle");
    for (int i : indices)
        if (i < 0 || size_t(i) >= vertices.size()) fuzz::broken("a model was read with an index past its vertices");
    if (indices.size() < 3) return 0;  // the collider refuses it as "no triangles"
    btTriangleIndexVertexArray array(int(indices.size() / 3), indices.data(), int(3 * sizeof(int)), int(vertices.size()),
                                     &vertices[0][0], int(sizeof(btVector3)));
    btBvhTriangleMeshShape shape(&array, true);
    return 0;
}
