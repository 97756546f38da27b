/*
 * Finds model files that a run could not use. A recursive walk over the objects' JSON gathers
 * pairs of component type and model path in a set, so a model named by a hundred colliders is read
 * once. Each pair then goes to the physics reader or the render loader, and a failure becomes one
 * line with the reader's reason.
 */
#include "app/model_check.h"

#include "host/physics/model.h"
#include "host/render/meshes.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <utility>

namespace sendero::app {

namespace {

using Uses = std::set<std::pair<std::string, std::string>>;  // component type, model path

// JSON of an unexpected shape is passed over without a word here. The depth bounds the recursion:
// roots start at 0, objects down to 1000 are looked at and deeper ones are skipped.
void collect(const Json& object, Uses& uses, int depth) {
    if (!object.is_object() || depth > 1000) return;
    if (auto cs = object.find("components"); cs != object.end() && cs->is_array())
        for (const Json& c : *cs) {
            if (!c.is_object()) continue;
            auto type = c.find("type"), mesh = c.find("mesh");
            if (type == c.end() || mesh == c.end() || !type->is_string() || !mesh->is_string()) continue;
            const std::string t = type->get<std::string>(), m = mesh->get<std::string>();
            if ((t == "MeshCollider" || t == "MeshRenderer") && !host::render::isBuiltinMesh(m)) uses.emplace(t, m);
        }
    if (auto ch = object.find("children"); ch != object.end() && ch->is_array())
        for (const Json& c : *ch) collect(c, uses, depth + 1);
}

}  // namespace

void checkModels(const host::Content& content, const std::vector<const Json*>& objects,
                 std::vector<std::string>& problems) {
    Uses uses;
    for (const Json* o : objects)
        if (o) collect(*o, uses, 0);
    for (const auto& [type, mesh] : uses) {
        const bool collider = type == "MeshCollider";
        // When the renderer reads no models, its uses go unchecked; collider uses are still read.
        if (!collider && !host::render::readsModels()) continue;
        std::string why;
        bool ok = false;
        auto path = content.resolve(mesh, why);
        // The scene check names the object whose path leaves the folder or finds nothing.
        std::error_code ec;
        if (!path || !std::filesystem::is_regular_file(*path, ec)) continue;
        if (collider) {
            std::vector<Vec3> vertices;
            std::vector<uint32_t> indices;
            ok = host::readModelTriangles(*path, vertices, indices, why);
            // Three indices make a triangle, so a file read without error but yielding 0, 1 or 2
            // of them is refused too.
            if (ok && indices.size() < 3) {
                ok = false;
                why = "it has no triangles";
            }
        } else {
            ok = host::render::loadModel(*path, why).has_value();
        }
        if (!ok)
            problems.push_back("sendero: " + content.label(mesh) +
                               (collider ? ": cannot use it as a collision mesh: " : ": cannot draw it: ") + why);
    }
}

}  // namespace sendero::app
