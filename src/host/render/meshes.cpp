/*
 * Turns a built-in shape name or a glTF model into triangle lists with a normal for each vertex.
 * Shapes are computed from fixed sizes; a model goes from file to bytes to tinygltf's parsed form,
 * and its node tree is then walked with the transforms multiplied down to each primitive. One
 * budget and one output mesh are handed through that walk, so what is taken adds up over the whole
 * model and each primitive's indices start at the vertex count it finds. A failure on the way sets
 * why, ends the walk and discards what was built. Without tinygltf the loading functions remain
 * but refuse every model.
 */
#include "host/render/meshes.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#ifdef SENDERO_HAVE_TINYGLTF
#include <tiny_gltf.h>
#endif

namespace sendero::host::render {

namespace {

constexpr float kPi = 3.14159265358979f;

/// A quad with normal n = cross(u, v): counter-clockwise seen from the side n points to.
void addQuad(MeshData& m, Vec3 center, Vec3 u, Vec3 v) {
    // u and v are half edges, so the quad measures 2|u| by 2|v|. Swapping them flips the normal
    // and the winding together; parallel ones have no normal to normalize.
    const Vec3 n = glm::normalize(glm::cross(u, v));
    const auto base = uint32_t(m.vertices.size());
    m.vertices.push_back({center - u - v, n});
    m.vertices.push_back({center + u - v, n});
    m.vertices.push_back({center + u + v, n});
    m.vertices.push_back({center - u + v, n});
    // The second quad of a mesh has base 4 and so gets 4, 5, 6 and 4, 6, 7.
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

MeshData box() {
    MeshData m;
    // Faces share no corners (24 vertices for 8 positions), since each needs its own flat normal.
    // The order of u and v makes the cross product point outward: for +x, (0,h,0) x (0,0,h) =
    // (h*h,0,0).
    const float h = 0.5f;
    addQuad(m, {h, 0, 0}, {0, h, 0}, {0, 0, h});   // +x
    addQuad(m, {-h, 0, 0}, {0, 0, h}, {0, h, 0});  // -x
    addQuad(m, {0, h, 0}, {0, 0, h}, {h, 0, 0});   // +y
    addQuad(m, {0, -h, 0}, {h, 0, 0}, {0, 0, h});  // -y
    addQuad(m, {0, 0, h}, {h, 0, 0}, {0, h, 0});   // +z
    addQuad(m, {0, 0, -h}, {0, h, 0}, {h, 0, 0});  // -z
    return m;
}

/// A sphere of radius r, its upper half raised and its lower half lowered by `stretch`
/// (a capsule when stretch > 0: the rings at the equator are doubled to make the side).
MeshData roundMesh(float r, float stretch, int stacks, int slices) {
    MeshData m;
    std::vector<std::pair<float, float>> rings;  // polar angle, y offset
    // stacks has to be even for the halves to meet at the equator: ring 8 of 16 is at pi/2.
    for (int i = 0; i <= stacks / 2; ++i) rings.push_back({kPi * float(i) / float(stacks), stretch});
    for (int i = stacks / 2; i <= stacks; ++i) {
        // Without stretch a second equator ring would lie on the first. With 16 stacks the sphere
        // has 17 rings and the capsule 18, the strip between its two equators being the straight
        // side.
        if (i == stacks / 2 && stretch == 0) continue;
        rings.push_back({kPi * float(i) / float(stacks), -stretch});
    }
    for (auto [phi, dy] : rings) {
        // The last column repeats the first one's position, so b = a + 1 needs no wrap-around. 32
        // slices make 33 vertices a ring, which the row length below has to match.
        for (int j = 0; j <= slices; ++j) {
            const float theta = 2 * kPi * float(j) / float(slices);
            // The stretch moves the position but not the normal, so the capsule's side keeps
            // horizontal normals.
            const Vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
            m.vertices.push_back({n * r + Vec3(0, dy, 0), n});
        }
    }
    const auto row = uint32_t(slices + 1);
    for (uint32_t i = 0; i + 1 < rings.size(); ++i) {
        for (uint32_t j = 0; j < uint32_t(slices); ++j) {
            const uint32_t a = i * row + j, b = a + 1, c = a + row, d = c + 1;
            // Going down the rings and round towards +theta: a, b above c, d. The rings
            // at the poles are single points, so one triangle of each quad there is nothing.
            if (i > 0) m.indices.insert(m.indices.end(), {a, b, d});
            // The first strip keeps only this triangle and the last one only the other, so a
            // sphere of 16 stacks and 32 slices has 16 * 64 - 64 = 960 triangles.
            if (i + 2 < rings.size()) m.indices.insert(m.indices.end(), {a, d, c});
        }
    }
    return m;
}

}  // namespace

// The names here and in builtinMesh have to stay the same list: one added only there would not be
// reported as built in.
bool isBuiltinMesh(std::string_view name) {
    return name == "box" || name == "sphere" || name == "capsule" || name == "plane";
}

std::optional<MeshData> builtinMesh(std::string_view name) {
    if (name == "box") return box();
    if (name == "sphere") return roundMesh(0.5f, 0, 16, 32);
    // Radius 0.5 plus a stretch of 0.5 reaches from y = -1 to 1, so the capsule is 2 high and 1
    // wide.
    if (name == "capsule") return roundMesh(0.5f, 0.5f, 16, 32);
    if (name == "plane") {
        MeshData m;
        // Half edges of 5 make a 10 by 10 plane, and z cross x gives it a normal of +y.
        addQuad(m, {0, 0, 0}, {0, 0, 5}, {5, 0, 0});
        return m;
    }
    return std::nullopt;
}

#ifdef SENDERO_HAVE_TINYGLTF

bool readsModels() { return true; }

namespace {

/// The bytes of an accessor's elements, checked against its view and buffer.
struct AccessorView {
    // Points into the model's own buffer, so it holds only while the model lives unchanged.
    const unsigned char* data = nullptr;
    // The stride is in bytes from one element's start to the next; the count is in elements.
    size_t stride = 0, count = 0;
};

// Checks the whole chain from accessor to view to buffer before forming a pointer. Once it
// succeeds, callers may index model.accessors with the same number unchecked, as appendPrimitive
// does for component types.
std::optional<AccessorView> viewOf(const tinygltf::Model& model, int index, int type, size_t elemSize,
                                   const ModelLimits& limits, std::string& why) {
    if (index < 0 || size_t(index) >= model.accessors.size()) {
        why = "accessor " + std::to_string(index) + " does not exist";
        return std::nullopt;
    }
    const auto& acc = model.accessors[size_t(index)];
    if (acc.sparse.isSparse) {
        why = "sparse accessors are not supported";
        return std::nullopt;
    }
    if (acc.type != type) {
        why = "accessor " + std::to_string(index) + " has an unexpected type";
        return std::nullopt;
    }
    if (acc.bufferView < 0 || size_t(acc.bufferView) >= model.bufferViews.size()) {
        why = "accessor " + std::to_string(index) + " has no buffer view";
        return std::nullopt;
    }
    const auto& view = model.bufferViews[size_t(acc.bufferView)];
    if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size()) {
        why = "buffer view " + std::to_string(acc.bufferView) + " names no buffer";
        return std::nullopt;
    }
    const auto& buf = model.buffers[size_t(view.buffer)].data;
    AccessorView out;
    out.count = acc.count;
    // A byteStride of 0 means the elements are tightly packed.
    out.stride = view.byteStride ? view.byteStride : elemSize;
    // Offsets are compared before they are added: the file's numbers go up to 2^64.
    const bool fits = view.byteOffset <= buf.size() && view.byteLength <= buf.size() - view.byteOffset &&
                      acc.byteOffset <= view.byteLength && out.count <= std::max(limits.maxVertices, limits.maxIndices) &&
                      out.stride >= elemSize && out.stride <= 256 &&
                      (out.count == 0 || out.stride * (out.count - 1) + elemSize <= view.byteLength - acc.byteOffset);
    // The last element needs its own size but no padding: 3 positions of 12 bytes at stride 16
    // need 16 * 2 + 12 = 44 bytes. The caps on count and stride are tested before that product is
    // formed, and a count of 0 skips it because count - 1 would wrap.
    if (!fits) {
        why = "accessor " + std::to_string(index) + " reaches past its buffer";
        return std::nullopt;
    }
    out.data = buf.data() + view.byteOffset + acc.byteOffset;
    return out;
}

Vec3 readVec3(const AccessorView& v, size_t i) {
    float f[3];
    // Copied rather than cast, because the file's offsets need not be aligned for a float. i has
    // to be below the view's count.
    std::memcpy(f, v.data + v.stride * i, sizeof f);
    return {f[0], f[1], f[2]};
}

// Adds one primitive's triangles under the transform xf. It returns true with nothing added when
// there is nothing to draw, and false when the model is to be refused; out may then hold some of
// the vertices, which loadModelBytes drops.
bool appendPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& prim, const glm::mat4& xf,
                     MeshData& out, ModelBudget& budget, std::string& why) {
    // Comes before the early returns, so primitives that draw nothing go through the budget too.
    if (!budget.place(why)) return false;
    // A mode of -1 is tinygltf's unset value and is taken as triangles.
    if (prim.mode != -1 && prim.mode != TINYGLTF_MODE_TRIANGLES) return true;  // points and lines draw nothing
    auto pos = prim.attributes.find("POSITION");
    if (pos == prim.attributes.end()) return true;
    const ModelLimits& limits = budget.limits();
    auto p = viewOf(model, pos->second, TINYGLTF_TYPE_VEC3, 12, limits, why);
    if (!p) return false;
    // viewOf checks the shape and byte range but not the component type, and readVec3 reads three
    // raw floats.
    if (model.accessors[size_t(pos->second)].componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
        why = "positions are not floats";
        return false;
    }
    std::optional<AccessorView> n;
    if (auto it = prim.attributes.find("NORMAL"); it != prim.attributes.end()) {
        n = viewOf(model, it->second, TINYGLTF_TYPE_VEC3, 12, limits, why);
        if (!n || n->count != p->count ||
            model.accessors[size_t(it->second)].componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
            // Replaces viewOf's own message, so a broken normal accessor is reported this way too.
            why = "normals do not match the positions";
            return false;
        }
    }
    Vec3 color(1, 1, 1);
    // A material number out of range is no error: the primitive stays white.
    if (prim.material >= 0 && size_t(prim.material) < model.materials.size()) {
        const auto& f = model.materials[size_t(prim.material)].pbrMetallicRoughness.baseColorFactor;
        // A factor is 0 to 1; one past that, or no number, draws as full white.
        auto factor = [](double x) { return std::isfinite(x) ? float(std::clamp(x, 0.0, 1.0)) : 1.0f; };
        if (f.size() >= 3) color = Vec3(factor(f[0]), factor(f[1]), factor(f[2]));
    }
    std::vector<uint32_t> idx;
    if (prim.indices >= 0) {
        if (size_t(prim.indices) >= model.accessors.size()) {
            why = "index accessor does not exist";
            return false;
        }
        const int ct = model.accessors[size_t(prim.indices)].componentType;
        // 0 marks a component type that cannot be an index, such as a float or a signed integer.
        const size_t size = ct == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? 1
                            : ct == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                            : ct == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT   ? 4
                                                                           : 0;
        if (!size) {
            why = "indices of an unknown type";
            return false;
        }
        auto iv = viewOf(model, prim.indices, TINYGLTF_TYPE_SCALAR, size, limits, why);
        if (!iv) return false;
        // Paid for before anything is made: this placement's share of the model's budget.
        if (!budget.take(p->count, iv->count - iv->count % 3, why)) return false;
        idx.reserve(iv->count);
        for (size_t i = 0; i < iv->count; ++i) {
            const unsigned char* e = iv->data + iv->stride * i;
            uint32_t k = 0;
            if (size == 1) k = e[0];
            else if (size == 2) {
                uint16_t s;
                std::memcpy(&s, e, 2);
                k = s;
            } else std::memcpy(&k, e, 4);
            // Indices count from the primitive's own first vertex; base is added later. One past
            // the end would make the face normal code read outside out.vertices.
            if (k >= p->count) {
                why = "an index points past the vertices";
                return false;
            }
            idx.push_back(k);
        }
    } else {
        if (!budget.take(p->count, p->count - p->count % 3, why)) return false;
        // Without indices the vertices are used in order, three to a triangle.
        for (size_t i = 0; i < p->count; ++i) idx.push_back(uint32_t(i));
    }
    idx.resize(idx.size() - idx.size() % 3);

    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling,
    // where xf itself would tilt them.
    const glm::mat3 nxf = glm::transpose(glm::inverse(glm::mat3(xf)));
    // The x mirror in toWorld makes this true for a plain node (determinant -1); a node with a
    // mirroring scale of its own turns it back to false.
    const bool mirrored = glm::determinant(glm::mat3(xf)) < 0;
    const auto base = uint32_t(out.vertices.size());
    for (size_t i = 0; i < p->count; ++i) {
        Vertex v;
        v.position = Vec3(xf * glm::vec4(readVec3(*p, i), 1));
        // Tested after the transform, which catches bad numbers in the file as well as products
        // that overflow a float.
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z)) {
            why = unplacedVertex(size_t(pos->second), i);
            return false;
        }
        v.normal = n ? nxf * readVec3(*n, i) : Vec3(0);
        v.color = color;
        out.vertices.push_back(v);
    }
    for (size_t t = 0; t < idx.size(); t += 3) {
        uint32_t a = base + idx[t], b = base + idx[t + 1], c = base + idx[t + 2];
        // Has to come before the face normal is computed: the cross product follows the corner
        // order, and the unswapped one would point inward.
        if (mirrored) std::swap(b, c);
        out.indices.insert(out.indices.end(), {a, b, c});
        if (!n) {
            // Flat normals for a model without any: each corner takes its face's.
            const Vec3 fn = glm::cross(out.vertices[b].position - out.vertices[a].position,
                                       out.vertices[c].position - out.vertices[a].position);
            // Corners shared by several faces sum their normals. The cross product's length is
            // twice the face's area, so larger faces weigh more: areas 1 and 3 add vectors of
            // length 2 and 6.
            for (uint32_t k : {a, b, c}) out.vertices[k].normal += fn;
        }
    }
    // Starts at base, since earlier primitives' normals are finished.
    for (size_t i = base; i < out.vertices.size(); ++i) {
        Vec3& nn = out.vertices[i].normal;
        const float len = glm::length(nn);
        // A vertex that no face uses, or whose normals cancel out, has no direction and gets up
        // instead of a division by zero.
        nn = len > 1e-12f ? nn / len : Vec3(0, 1, 0);
    }
    return true;
}

/// The node's own transform; false with why when one of its numbers cannot place vertices.
bool localOf(const tinygltf::Node& node, size_t index, glm::mat4& m, std::string& why) {
    for (const auto& [name, numbers] : {std::pair<const char*, const std::vector<double>*>{"matrix", &node.matrix},
                                        {"translation", &node.translation},
                                        {"rotation", &node.rotation},
                                        {"scale", &node.scale}})
        for (double x : *numbers)
            if (!placeable(x)) {
                why = transformNumberProblem(index, name, x);
                return false;
            }
    // A full matrix wins over the separate parts. glTF and glm both store columns first, so the 16
    // numbers are copied in order.
    if (node.matrix.size() == 16) {
        for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = float(node.matrix[size_t(i)]);
        return true;
    }
    // Built as translation * rotation * scale, so a vertex is scaled first and moved last: with
    // scale 2 and translation (1,0,0), the point (1,0,0) lands at (3,0,0).
    m = glm::mat4(1.0f);
    if (node.translation.size() == 3)
        m = glm::translate(m, Vec3(float(node.translation[0]), float(node.translation[1]), float(node.translation[2])));
    // glTF stores x, y, z, w while the constructor takes w first: (0,0,0,1) becomes Quat(1,0,0,0),
    // no rotation.
    if (node.rotation.size() == 4)
        m *= glm::mat4_cast(Quat(float(node.rotation[3]), float(node.rotation[0]), float(node.rotation[1]),
                                 float(node.rotation[2])));
    if (node.scale.size() == 3) m = glm::scale(m, Vec3(float(node.scale[0]), float(node.scale[1]), float(node.scale[2])));
    return true;
}

bool appendNode(const tinygltf::Model& model, int index, const glm::mat4& parent, int depth, MeshData& out,
                ModelBudget& budget, std::string& why) {
    // The depth limit also ends a cycle: a node that lists itself as a child would otherwise
    // recurse without end.
    if (index < 0 || size_t(index) >= model.nodes.size() || depth > budget.limits().maxNodeDepth) {
        why = "the node hierarchy is broken";
        return false;
    }
    // Asked on each visit rather than once per node, since a node listed under two parents is
    // walked and drawn twice.
    if (!budget.place(why)) return false;
    const auto& node = model.nodes[size_t(index)];
    glm::mat4 local;
    if (!localOf(node, size_t(index), local, why)) return false;
    const glm::mat4 xf = parent * local;
    if (node.mesh >= 0) {
        if (size_t(node.mesh) >= model.meshes.size()) {
            why = "a node names a missing mesh";
            return false;
        }
        for (const auto& prim : model.meshes[size_t(node.mesh)].primitives)
            if (!appendPrimitive(model, prim, xf, out, budget, why)) return false;
    }
    for (int c : node.children)
        if (!appendNode(model, c, xf, depth + 1, out, budget, why)) return false;
    return true;
}

// Textures are not drawn: decoding them would only cost time.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    return true;
}


/// Side-by-side buffers come from the model's own folder, within the size limit.
struct Folder {
    std::filesystem::path dir;
    size_t maxBytes;
};

// tinygltf calls this for a model's separate buffer files; user is the Folder given to
// SetFsCallbacks. Errors are appended to err, which may be null.
bool readBeside(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    const auto& folder = *static_cast<const Folder*>(user);
    std::error_code ec;
    const auto full = std::filesystem::weakly_canonical(path, ec);
    const auto base = std::filesystem::weakly_canonical(folder.dir, ec);
    // Compares whole path components after links and ".." are resolved. With the folder /m/a, the
    // file /m/ab/x.bin differs at the third component, though its text begins the same.
    const auto mis = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (ec || mis.first != base.end()) {
        if (err) *err += "buffer \"" + path + "\" is outside the model's folder";
        return false;
    }
    const auto size = std::filesystem::file_size(full, ec);
    // Checked before the resize, so a file that is too large allocates nothing.
    if (ec || size > folder.maxBytes) {
        if (err) *err += ec ? "cannot read " + full.filename().string() : full.filename().string() + " is too large";
        return false;
    }
    std::ifstream in(full, std::ios::binary);
    out->resize(size_t(size));
    if (!in.read(reinterpret_cast<char*>(out->data()), std::streamsize(size))) {
        if (err) *err += "cannot read " + full.filename().string();
        return false;
    }
    return true;
}

}  // namespace

std::optional<MeshData> loadModelBytes(std::string_view bytes, std::string_view extension,
                                       const std::filesystem::path& dir, std::string& why, const ModelLimits& limits) {
    std::string ext(extension);
    // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can be.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".gltf" && ext != ".glb") {
        why = "unknown model format \"" + ext + "\" (glTF and GLB are drawn)";
        return std::nullopt;
    }
    // The second bound is there because tinygltf takes the length as an unsigned int, and the cast
    // below would cut a larger one short.
    if (bytes.size() > limits.maxFileBytes || bytes.size() > std::numeric_limits<unsigned int>::max()) {
        why = "it is larger than " + std::to_string(limits.maxFileBytes >> 20) + " MiB";
        return std::nullopt;
    }
    // Refused before the parser builds it: nesting that deep is no model.
    std::string_view json, bin;
    if (!gltfJsonText(bytes, json, bin, why)) return std::nullopt;
    if (jsonNestingDepth(json) > limits.maxJsonDepth) {
        why = "its JSON nests deeper than " + std::to_string(limits.maxJsonDepth) + " levels";
        return std::nullopt;
    }

    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&skipImage, nullptr);
    Folder folder{dir, limits.maxFileBytes};
    // Reading is the one file callback replaced. The folder is passed by address, so it has to
    // outlive the load.
    loader.SetFsCallbacks({&tinygltf::FileExists, &tinygltf::ExpandFilePath, &readBeside, &tinygltf::WriteWholeFile,
                           &folder});
    tinygltf::Model model;
    std::string err, warn;
    const std::string base = dir.string();
    bool ok = false;
    try {
        ok = ext == ".glb" ? loader.LoadBinaryFromMemory(&model, &err, &warn,
                                                         reinterpret_cast<const unsigned char*>(bytes.data()),
                                                         unsigned(bytes.size()), base)
                           : loader.LoadASCIIFromString(&model, &err, &warn, bytes.data(), unsigned(bytes.size()), base);
    } catch (const std::exception& e) {
        // The glTF library indexes some lists unchecked (vector::at) on hostile files.
        err = std::string("cannot read the model (") + e.what() + ")";
        ok = false;
    }
    // The loader can fail without a message, so a general one stands in.
    if (!ok) {
        why = err.empty() ? "cannot read the model" : err;
        oneLine(why);
        return std::nullopt;
    }
    MeshData out;
    std::vector<int> roots;
    if (!model.scenes.empty()) {
        // A default scene that is unset or out of range falls back to the first: number 5 of 2
        // scenes gives 0.
        const size_t s = model.defaultScene >= 0 && size_t(model.defaultScene) < model.scenes.size()
                             ? size_t(model.defaultScene)
                             : 0;
        roots = model.scenes[s].nodes;
    } else {
        for (size_t i = 0; i < model.nodes.size(); ++i) roots.push_back(int(i));
    }
    // glTF is right-handed with +x to the left of a model facing +z; this world has +x
    // to the right, so the model is mirrored in x (appendPrimitive keeps the winding).
    const glm::mat4 toWorld = glm::scale(glm::mat4(1.0f), Vec3(-1, 1, 1));
    // Shared by all roots, so splitting a model into many nodes or primitives gains it no extra
    // room.
    ModelBudget budget(limits);
    for (int r : roots)
        if (!appendNode(model, r, toWorld, 0, out, budget, why)) return std::nullopt;
    // A model without triangles succeeds with an empty mesh, so callers cannot take a result to
    // mean there is something to draw.
    return out;
}

// Reads the whole file, then leaves the rest to loadModelBytes, with the file's own folder as the
// place for its buffers.
std::optional<MeshData> loadModel(const std::filesystem::path& file, std::string& why, const ModelLimits& limits) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        why = "cannot read " + file.filename().string();
        return std::nullopt;
    }
    // Comes before the string is made, so the limit bounds the memory used. loadModelBytes tests
    // again because it can be called directly.
    if (size > limits.maxFileBytes) {
        why = "it is larger than " + std::to_string(limits.maxFileBytes >> 20) + " MiB";
        return std::nullopt;
    }
    std::string bytes(size_t(size), '\0');
    std::ifstream in(file, std::ios::binary);
    if (!in.read(bytes.data(), std::streamsize(bytes.size()))) {
        why = "cannot read " + file.filename().string();
        return std::nullopt;
    }
    return loadModelBytes(bytes, file.extension().string(), file.parent_path(), why, limits);
}

#else

bool readsModels() { return false; }

// Keeps the same signature as the tinygltf version, so callers compile unchanged and get a reason
// in why.
std::optional<MeshData> loadModelBytes(std::string_view, std::string_view, const std::filesystem::path&,
                                       std::string& why, const ModelLimits&) {
    why = "this build reads no model files";
    return std::nullopt;
}

std::optional<MeshData> loadModel(const std::filesystem::path&, std::string& why, const ModelLimits&) {
    why = "this build reads no model files";
    return std::nullopt;
}

#endif

}  // namespace sendero::host::render
