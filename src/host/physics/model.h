#pragma once
// The collider's model reader without Bullet types: for `sendero check` and for feeding
// it arbitrary bytes. Wavefront OBJ and glTF 2.0 (.gltf, .glb).
#include "common/math.h"
#include "host/model_budget.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sendero::host {

/// The triangles of a model file as the collider reads them; false with why (what is
/// wrong, without the path).
bool readModelTriangles(const std::filesystem::path& file, std::vector<Vec3>& vertices, std::vector<uint32_t>& indices,
                        std::string& why, const ModelLimits& limits = {});

/// The same over a file's bytes; `extension` (".obj", ".gltf", ".glb") says how to read
/// them, and a glTF's side-by-side buffers are looked for in `dir` only.
bool readModelBytes(std::string_view bytes, std::string_view extension, const std::filesystem::path& dir,
                    std::vector<Vec3>& vertices, std::vector<uint32_t>& indices, std::string& why,
                    const ModelLimits& limits = {});

}  // namespace sendero::host
