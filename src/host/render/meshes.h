#pragma once
// Triangle meshes on the CPU side: the built-in primitives and models read from files.
// No GL here, so the geometry can be checked without a context.
#include "common/math.h"
#include "host/model_budget.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sendero::host::render {

struct Vertex {
    Vec3 position;
    Vec3 normal;
    Vec3 color{1, 1, 1};  ///< multiplied by the renderer's colour (a model's material colour)
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;  ///< triangles, counter-clockwise seen from outside
};

/// box (1 m cube), sphere (radius 0.5), capsule (radius 0.5, height 2, along y) or
/// plane (10 x 10 m in x and z, facing +y), centred on the origin; nullopt for other names.
std::optional<MeshData> builtinMesh(std::string_view name);

/// True for the names builtinMesh knows.
bool isBuiltinMesh(std::string_view name);

/// False in a build without a glTF reader: every model then draws nothing.
bool readsModels();

/// The triangles of a glTF or GLB file's default scene, placed by its node transforms,
/// coloured by each material's base colour; nullopt with why (without the path) when it
/// cannot be read or makes more than the limits allow.
std::optional<MeshData> loadModel(const std::filesystem::path& file, std::string& why, const ModelLimits& limits = {});

/// The same over a file's bytes; `extension` (".gltf", ".glb") says how to read them, and
/// side-by-side buffers are looked for in `dir` only.
std::optional<MeshData> loadModelBytes(std::string_view bytes, std::string_view extension,
                                       const std::filesystem::path& dir, std::string& why,
                                       const ModelLimits& limits = {});

}  // namespace sendero::host::render
