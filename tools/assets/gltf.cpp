/*
 * Collects triangles into one part per material and writes them out as a single glTF file with its
 * buffer embedded as base64. The shape methods work out corners, normals and texture coordinates
 * in local space; add() places each vertex with the current transform and index() records the
 * triangle, both in the part of the current material. A material must therefore exist before a
 * shape is added, and a changed transform affects only what is added after it. write() then walks
 * the parts in material order, packs their vertices and indices into one byte buffer and describes
 * that layout in JSON, leaving the builder unchanged.
 */
#include "gltf.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <fstream>

namespace assets {

namespace {

constexpr float kPi = 3.14159265358979f;

// Turns each three bytes into four characters. A short last group is filled with zero bits and its
// missing characters become '=', so the single byte 0x4D gives "TQ==" and empty input gives an
// empty string.
std::string base64(const std::vector<unsigned char>& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    for (size_t i = 0; i < in.size(); i += 3) {
        const uint32_t b = uint32_t(in[i]) << 16 | (i + 1 < in.size() ? uint32_t(in[i + 1]) << 8 : 0u) |
                           (i + 2 < in.size() ? uint32_t(in[i + 2]) : 0u);
        out += t[b >> 18 & 63];
        out += t[b >> 12 & 63];
        out += i + 1 < in.size() ? t[b >> 6 & 63] : '=';
        out += i + 2 < in.size() ? t[b & 63] : '=';
    }
    return out;
}

// Positions are written rounded to 1/1024 mm steps so the text of a model does not depend
// on the last bit of a sine from one libm to the next.
float tidy(float x) { return std::round(x * 1048576.0f) / 1048576.0f; }

// The type of v decides how many bytes are written, so callers cast to the width they want. The
// bytes are copied in the machine's own order, while glTF buffers are read as little-endian.
template <class T> void append(std::vector<unsigned char>& buf, const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    buf.insert(buf.end(), p, p + sizeof v);
}

}  // namespace

// Grows materials_ and parts_ together, because write() pairs them by index. The new material
// becomes the current one, so shapes added next go to it without a call to use().
int MeshBuilder::material(const Material& m) {
    materials_.push_back(m);
    parts_.emplace_back();
    current_ = int(materials_.size()) - 1;
    return current_;
}

// Normals go through the inverse transpose, which keeps them at right angles to the surface under
// uneven scaling. Callers may pass any length, since the result is normalised here; one too short
// to have a direction, as from a zero-area triangle, becomes straight up. With no material yet,
// at() throws. The returned index counts within the current part only, so it must not be used
// after switching material.
uint32_t MeshBuilder::add(glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
    Part& part = parts_.at(size_t(current_));
    const glm::vec3 wp = glm::vec3(xf_ * glm::vec4(p, 1));
    glm::vec3 wn = glm::mat3(glm::transpose(glm::inverse(xf_))) * n;
    const float len = glm::length(wn);
    wn = len > 1e-8f ? wn / len : glm::vec3(0, 1, 0);
    part.vertices.push_back({wp, wn, uv});
    return uint32_t(part.vertices.size() - 1);
}

void MeshBuilder::index(uint32_t a, uint32_t b, uint32_t c) {
    auto& i = parts_.at(size_t(current_)).indices;
    // A mirroring placement turns the winding round; put it back.
    if (glm::determinant(glm::mat3(xf_)) < 0) std::swap(b, c);
    i.insert(i.end(), {a, b, c});
}

// The corners run counter-clockwise seen from outside, so the cross product points outwards. All
// three vertices share it, which gives a flat face.
void MeshBuilder::triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec2 ua, glm::vec2 ub, glm::vec2 uc) {
    const glm::vec3 n = glm::cross(b - a, c - a);
    index(add(a, n, ua), add(b, n, ub), add(c, n, uc));
}

// Split along the diagonal from a to c. The normal comes from a, b and c alone, so if d lies off
// their plane the second triangle is still shaded like the first.
void MeshBuilder::quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec2 uvMax) {
    const glm::vec3 n = glm::cross(b - a, c - a);
    const uint32_t i0 = add(a, n, {0, 0}), i1 = add(b, n, {uvMax.x, 0}), i2 = add(c, n, uvMax),
                   i3 = add(d, n, {0, uvMax.y});
    index(i0, i1, i2);
    index(i0, i2, i3);
}

// Every face gets four vertices of its own, so edges stay sharp: 24 vertices and 36 indices a box.
// Texture coordinates grow with the size; a +z face 3 wide and 2 high at uvScale 0.5 runs to (1.5,
// 1).
void MeshBuilder::box(glm::vec3 c, glm::vec3 s, float uvScale) {
    const glm::vec3 h = s * 0.5f;
    auto P = [&](float x, float y, float z) { return c + glm::vec3(x * h.x, y * h.y, z * h.z); };
    const glm::vec2 uxz{s.x * uvScale, s.z * uvScale}, uxy{s.x * uvScale, s.y * uvScale},
        uzy{s.z * uvScale, s.y * uvScale};
    quad(P(-1, 1, -1), P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), uxz);      // top
    quad(P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1), uxz);  // bottom
    quad(P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), uxy);      // +z
    quad(P(1, -1, -1), P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), uxy);  // -z
    quad(P(1, -1, 1), P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), uzy);      // +x
    quad(P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1), uzy);  // -x
}

void MeshBuilder::cylinder(glm::vec3 base, float r, float topR, float height, int seg, bool caps) {
    // Tilts the side normals up by as much as the wall leans in: radius 1 narrowing to 0 over
    // height 1 gives a slope of 1, a normal at 45 degrees. The height must not be zero.
    const float slope = (r - topR) / height;
    for (int i = 0; i < seg; ++i) {
        const float a0 = 2 * kPi * float(i) / float(seg), a1 = 2 * kPi * float(i + 1) / float(seg);
        const glm::vec3 d0(std::sin(a0), 0, std::cos(a0)), d1(std::sin(a1), 0, std::cos(a1));
        const glm::vec3 n0 = glm::normalize(d0 + glm::vec3(0, slope, 0)), n1 = glm::normalize(d1 + glm::vec3(0, slope, 0));
        const float u0 = float(i) / float(seg), u1 = float(i + 1) / float(seg);
        // Neighbouring segments do not share vertices, but they compute the same normal at their
        // common edge, so the side still looks round. The last segment needs u to reach 1 there,
        // where the first starts at 0.
        const uint32_t a = add(base + d0 * r, n0, {u0, 0}), b = add(base + d1 * r, n1, {u1, 0});
        const uint32_t c = add(base + d1 * topR + glm::vec3(0, height, 0), n1, {u1, 1});
        const uint32_t d = add(base + d0 * topR + glm::vec3(0, height, 0), n0, {u0, 1});
        index(a, b, c);
        // On a cone c and d are the same point, so this triangle would have no area. The top cap
        // is left out for the same reason.
        if (topR > 0) index(a, c, d);
        if (caps) {
            const glm::vec3 top = base + glm::vec3(0, height, 0);
            if (topR > 0) {
                index(add(top, {0, 1, 0}, {0.5f, 0.5f}), add(top + d0 * topR, {0, 1, 0}, {0, 0}),
                      add(top + d1 * topR, {0, 1, 0}, {1, 0}));
            }
            index(add(base, {0, -1, 0}, {0.5f, 0.5f}), add(base + d1 * r, {0, -1, 0}, {1, 0}),
                  add(base + d0 * r, {0, -1, 0}, {0, 0}));
        }
    }
}

void MeshBuilder::sphere(glm::vec3 c, glm::vec3 scale, int stacks, int slices, float jitter, unsigned seed) {
    // A small generator of our own so a rough rock is the same on every machine.
    unsigned state = seed * 2654435761u + 1u;
    // Uses the upper 24 bits, which a float holds exactly, so the result runs from 0 up to but not
    // including 1.
    auto rnd = [&] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    std::vector<glm::vec3> pts;
    // One factor per grid point, scaling its distance from the centre. The pole rows keep 1, so
    // all their points stay together. With jitter 0.2 the others lie between 0.9 and 1.1.
    std::vector<float> bump(size_t((stacks + 1) * (slices + 1)), 1.0f);
    for (int j = 1; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) bump[size_t(j * (slices + 1) + i)] = 1.0f + jitter * (rnd() - 0.5f);
    // The last column is the same place as the first, one full turn on; without the same factor a
    // rough sphere would split open along this seam.
    for (int j = 1; j < stacks; ++j) bump[size_t(j * (slices + 1) + slices)] = bump[size_t(j * (slices + 1))];
    for (int j = 0; j <= stacks; ++j)
        for (int i = 0; i <= slices; ++i) {
            const float phi = kPi * float(j) / float(stacks), th = 2 * kPi * float(i) / float(slices);
            const glm::vec3 d(std::sin(phi) * std::sin(th), std::cos(phi), std::sin(phi) * std::cos(th));
            pts.push_back(c + d * scale * bump[size_t(j * (slices + 1) + i)]);
        }
    const int row = slices + 1;
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            const glm::vec3 a = pts[size_t(j * row + i)], b = pts[size_t(j * row + i + 1)];
            const glm::vec3 d = pts[size_t((j + 1) * row + i)], e = pts[size_t((j + 1) * row + i + 1)];
            // Rough spheres are drawn faceted, smooth ones with normals from the centre.
            auto vtx = [&](glm::vec3 p, glm::vec2 uv, glm::vec3 flat) {
                // Dividing by the squared scale gives the true normal direction of an ellipsoid,
                // which on a stretched one differs from the line to the centre. add() brings it to
                // unit length.
                return add(p, jitter > 0 ? flat : (p - c) / (scale * scale), uv);
            };
            const glm::vec2 uva(float(i) / float(slices), float(j) / float(stacks));
            const glm::vec2 step(1.0f / float(slices), 1.0f / float(stacks));
            // In the top row a and b are both the pole, and in the bottom row d and e are, so each
            // of those rows gets one triangle a slice instead of two. With 4 stacks and 8 slices
            // that makes 8 + 16 + 16 + 8 = 48 triangles; fewer than 2 stacks give none.
            if (j > 0) {
                const glm::vec3 n = glm::cross(d - a, b - a);
                index(vtx(a, uva, n), vtx(d, uva + glm::vec2(0, step.y), n), vtx(b, uva + glm::vec2(step.x, 0), n));
            }
            if (j + 1 < stacks) {
                const glm::vec3 n = glm::cross(d - b, e - b);
                index(vtx(b, uva + glm::vec2(step.x, 0), n), vtx(d, uva + glm::vec2(0, step.y), n), vtx(e, uva + step, n));
            }
        }
}

// The low edge is a-b, the base of the back is d-e and its top is f-g. Each face lists its corners
// so that the normal points out of the solid.
void MeshBuilder::wedge(glm::vec3 c, glm::vec3 s) {
    const glm::vec3 h = s * 0.5f;
    const glm::vec3 a = c + glm::vec3(-h.x, -h.y, -h.z), b = c + glm::vec3(h.x, -h.y, -h.z);
    const glm::vec3 d = c + glm::vec3(-h.x, -h.y, h.z), e = c + glm::vec3(h.x, -h.y, h.z);
    const glm::vec3 f = c + glm::vec3(-h.x, h.y, h.z), g = c + glm::vec3(h.x, h.y, h.z);
    quad(a, f, g, b, {s.x, s.z});  // slope
    quad(a, b, e, d, {s.x, s.z});  // bottom
    quad(d, e, g, f, {s.x, s.y});  // back
    triangle(a, d, f);
    triangle(b, g, e);
}

bool MeshBuilder::write(const std::filesystem::path& file, std::string& why) const {
    using nlohmann::ordered_json;
    // Each part adds four packed runs to this one buffer: positions, normals, texture coordinates,
    // then indices.
    std::vector<unsigned char> buf;
    ordered_json accessors = ordered_json::array(), views = ordered_json::array(), prims = ordered_json::array();
    ordered_json mats = ordered_json::array(), images = ordered_json::array(), textures = ordered_json::array();
    auto view = [&](size_t offset, size_t length, int target) {
        views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}, {"target", target}});
        return int(views.size()) - 1;
    };
    for (size_t m = 0; m < materials_.size(); ++m) {
        const Part& part = parts_[m];
        const Material& mat = materials_[m];
        ordered_json pbr = {{"baseColorFactor", {mat.color.r, mat.color.g, mat.color.b, mat.color.a}},
                            {"metallicFactor", mat.metallic},
                            {"roughnessFactor", mat.roughness}};
        if (!mat.texture.empty()) {
            int image = -1;
            // Materials naming the same image share one entry. Images and textures are added in
            // pairs, so one index serves for both.
            for (size_t i = 0; i < images.size(); ++i)
                if (images[i]["uri"] == mat.texture) image = int(i);
            if (image < 0) {
                images.push_back({{"uri", mat.texture}});
                textures.push_back({{"sampler", 0}, {"source", int(images.size()) - 1}});
                image = int(images.size()) - 1;
            }
            pbr["baseColorTexture"] = {{"index", image}};
        }
        ordered_json jm = {{"name", mat.name}, {"pbrMetallicRoughness", pbr}};
        if (mat.emissive != glm::vec3(0)) jm["emissiveFactor"] = {mat.emissive.r, mat.emissive.g, mat.emissive.b};
        // Without this glTF treats the material as opaque and ignores its alpha.
        if (mat.color.a < 1) jm["alphaMode"] = "BLEND";
        mats.push_back(jm);
        // The material itself is already written, so later primitives can go on using m as their
        // material index.
        if (part.indices.empty()) continue;

        glm::vec3 lo(1e30f), hi(-1e30f);
        const size_t posOffset = buf.size();
        for (const auto& v : part.vertices) {
            // The bounds are taken from the rounded values because glTF wants min and max to match
            // the stored positions.
            const glm::vec3 p(tidy(v.p.x), tidy(v.p.y), tidy(v.p.z));
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
            append(buf, p.x), append(buf, p.y), append(buf, p.z);
        }
        const size_t nOffset = buf.size();
        for (const auto& v : part.vertices) append(buf, tidy(v.n.x)), append(buf, tidy(v.n.y)), append(buf, tidy(v.n.z));
        const size_t uvOffset = buf.size();
        for (const auto& v : part.vertices) append(buf, tidy(v.uv.x)), append(buf, tidy(v.uv.y));
        const size_t iOffset = buf.size();
        // 65535 vertices still fit short indices, as the highest is then 65534; glTF keeps the
        // value 65535 itself out of use as an index.
        const bool wide = part.vertices.size() > 65535;
        for (uint32_t i : part.indices) wide ? append(buf, i) : append(buf, uint16_t(i));
        while (buf.size() % 4) buf.push_back(0);
        // The padding before this keeps the next part's floats on a four-byte boundary. A lone
        // triangle has 6 bytes of short indices and gets 2 more, which its view's length leaves
        // out.
        const size_t count = part.vertices.size();
        // Taken before the four accessors are added, so a0 to a0 + 3 are position, normal, texture
        // coordinate and index, in the order of the pushes below.
        const int a0 = int(accessors.size());
        accessors.push_back({{"bufferView", view(posOffset, count * 12, 34962)},
                             {"componentType", 5126},
                             {"count", count},
                             {"type", "VEC3"},
                             {"min", {lo.x, lo.y, lo.z}},
                             {"max", {hi.x, hi.y, hi.z}}});
        accessors.push_back(
            {{"bufferView", view(nOffset, count * 12, 34962)}, {"componentType", 5126}, {"count", count}, {"type", "VEC3"}});
        accessors.push_back(
            {{"bufferView", view(uvOffset, count * 8, 34962)}, {"componentType", 5126}, {"count", count}, {"type", "VEC2"}});
        accessors.push_back({{"bufferView", view(iOffset, part.indices.size() * (wide ? 4 : 2), 34963)},
                             {"componentType", wide ? 5125 : 5123},
                             {"count", part.indices.size()},
                             {"type", "SCALAR"}});
        prims.push_back({{"attributes", {{"POSITION", a0}, {"NORMAL", a0 + 1}, {"TEXCOORD_0", a0 + 2}}},
                         {"indices", a0 + 3},
                         {"material", int(m)}});
    }
    ordered_json doc = {{"asset", {{"version", "2.0"}, {"generator", "sendero assets"}}},
                        {"scene", 0},
                        {"scenes", {{{"nodes", {0}}}}},
                        {"nodes", {{{"name", file.stem().string()}, {"mesh", 0}}}},
                        {"meshes", {{{"name", file.stem().string()}, {"primitives", prims}}}},
                        {"materials", mats}};
    // Every texture refers to sampler 0, so the sampler is written just when there are textures.
    if (!images.empty()) {
        doc["textures"] = textures;
        doc["images"] = images;
        doc["samplers"] = {{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}}};
    }
    doc["accessors"] = accessors;
    doc["bufferViews"] = views;
    doc["buffers"] = {{{"byteLength", buf.size()}, {"uri", "data:application/octet-stream;base64," + base64(buf)}}};
    std::ofstream out(file, std::ios::binary);
    out << doc.dump(1) << '\n';
    // A file that could not be opened is caught here too, since the stream stays failed through
    // the writes.
    if (!out) {
        why = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace assets
