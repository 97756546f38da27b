/*
 * Turns colliders into the world-space triangles a navigation mesh is built from, and hashes the
 * result. appendCollider picks a shape by the collider's class or mesh name; boxes, planes and
 * models are mapped through the node point by point, while spheres and capsules are generated
 * directly in world space from a scaled radius. Every shape ends in addOriented, which appends
 * three fresh vertices per triangle and settles the winding. digest then reduces the finished soup
 * and the build settings to one number.
 */
#include "host/navigation/geometry.h"

#include "host/component_access.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace sendero::host::nav {

namespace {

constexpr int kSegments = 16;  // around a sphere's or capsule's axis
constexpr int kRings = 8;      // pole to pole
constexpr float kPi = 3.14159265358979f;

float maxAbs(Vec3 v) { return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z))); }

/// Sign of the determinant of the map local -> world at `at`: a mirrored placement
/// turns triangles inside out, so their winding has to be reversed.
bool mirrored(const Node& n, Vec3 at, Vec3 axesScale) {
    // Subtracting the mapped origin removes the node's translation, so only its rotation and scale
    // decide the sign.
    const Vec3 o = n.transformPoint(at);
    const Vec3 ex = n.transformPoint(at + Vec3(axesScale.x, 0, 0)) - o;
    const Vec3 ey = n.transformPoint(at + Vec3(0, axesScale.y, 0)) - o;
    const Vec3 ez = n.transformPoint(at + Vec3(0, 0, axesScale.z)) - o;
    return glm::dot(ex, glm::cross(ey, ez)) < 0;
}

// Swapping the last two corners turns the face over without moving it.
void addOriented(Soup& s, Vec3 a, Vec3 b, Vec3 c, bool flip) {
    const int ia = s.addVertex(a), ib = s.addVertex(b), ic = s.addVertex(c);
    if (flip) s.addTriangle(ia, ic, ib);
    else s.addTriangle(ia, ib, ic);
}

/// The unit box's twelve triangles, wound outward in its own space.
const std::array<std::array<Vec3, 3>, 12>& unitBox() {
    static const auto tris = [] {
        std::array<std::array<Vec3, 3>, 12> out{};
        int k = 0;
        for (int axis = 0; axis < 3; ++axis)
            for (int sign = -1; sign <= 1; sign += 2) {
                // The two axes across the face, taken cyclically: for axis 1 they are 2 and 0.
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                Vec3 q[4];
                const float du[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, dv[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
                for (int i = 0; i < 4; ++i) {
                    q[i][axis] = 0.5f * float(sign);
                    q[i][u] = du[i];
                    q[i][v] = dv[i];
                }
                Vec3 normal(0);
                normal[axis] = float(sign);
                for (auto [i1, i2] : {std::pair{1, 2}, std::pair{2, 3}}) {
                    std::array<Vec3, 3> t{q[0], q[i1], q[i2]};
                    // The quad runs the same way round on both faces of an axis, so one of the two
                    // starts out facing inward. For axis 0 the cross product points to +x: the
                    // face with sign 1 stays as it is, the one with sign -1 has its last corners
                    // swapped.
                    if (glm::dot(glm::cross(t[1] - t[0], t[2] - t[0]), normal) < 0) std::swap(t[1], t[2]);
                    out[size_t(k++)] = t;
                }
            }
        return out;
    }();
    return tris;
}

void addBox(const Node& n, Vec3 center, Vec3 size, Soup& s) {
    const bool flip = mirrored(n, center, Vec3(1));
    const float sx = size.x, sy = size.y, sz = size.z;
    // A flat box has a zero determinant; its top keeps the unit box's winding.
    const bool negative = ((sx < 0) != (sy < 0)) != (sz < 0);
    for (const auto& t : unitBox()) {
        Vec3 w[3];
        for (int i = 0; i < 3; ++i) w[i] = n.transformPoint(center + t[size_t(i)] * size);
        // Two reversals cancel: a size of (-1, 1, 1) under a mirroring node keeps the unit box's
        // winding, while either one alone flips it.
        addOriented(s, w[0], w[1], w[2], flip != negative);
    }
}

/// A sphere (halfLength 0) or a capsule about `axis`, wound outward.
void addRound(Vec3 center, Vec3 axis, float radius, float halfLength, Soup& s) {
    axis = glm::length(axis) > 1e-6f ? glm::normalize(axis) : Vec3(0, 1, 0);
    // The helper must not be nearly parallel to the axis, or the cross product below would shrink
    // to nothing and could not be normalised.
    const Vec3 helper = std::fabs(axis.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    const Vec3 a = glm::normalize(glm::cross(axis, helper));
    const Vec3 b = glm::cross(axis, a);
    // Profile from the lower pole to the upper one; a capsule repeats its equator
    // at both ends of the cylinder.
    std::vector<std::pair<float, float>> profile;  // (distance from axis, height)
    // Steps of 22.5 degrees from -90 to 90, with the equator at i = 4. A sphere gets 9 rings; a
    // capsule gets 10, the extra band being its cylinder wall.
    for (int i = 0; i <= kRings; ++i) {
        const float theta = -kPi / 2 + kPi * float(i) / float(kRings);
        const float h = std::sin(theta) * radius;
        const float rho = std::cos(theta) * radius;
        if (i < kRings / 2) profile.emplace_back(rho, h - halfLength);
        else if (i > kRings / 2) profile.emplace_back(rho, h + halfLength);
        else {
            profile.emplace_back(rho, -halfLength);
            if (halfLength > 0) profile.emplace_back(rho, halfLength);
        }
    }
    auto at = [&](size_t ring, int seg) {
        // The modulo makes segment 16 the very same point as segment 0, so the seam closes
        // exactly.
        const float phi = 2 * kPi * float(seg % kSegments) / float(kSegments);
        const auto [rho, h] = profile[ring];
        return center + axis * h + (a * std::cos(phi) + b * std::sin(phi)) * rho;
    };
    auto add = [&](Vec3 p, Vec3 q, Vec3 r) {
        const Vec3 nrm = glm::cross(q - p, r - p);
        if (glm::dot(nrm, nrm) < 1e-12f) return;  // at a pole
        const Vec3 mid = (p + q + r) / 3.0f;
        // Outward is judged from the nearest point of the inner axis segment. With halfLength 1, a
        // triangle centred at height 0.3 is judged from 0.3 and one at 1.4 from the cap's centre
        // at 1; for a sphere it is the centre itself.
        const float along = std::clamp(glm::dot(mid - center, axis), -halfLength, halfLength);
        addOriented(s, p, q, r, glm::dot(nrm, mid - (center + axis * along)) < 0);
    };
    for (size_t i = 0; i + 1 < profile.size(); ++i)
        for (int j = 0; j < kSegments; ++j) {
            add(at(i, j), at(i + 1, j), at(i, j + 1));
            add(at(i, j + 1), at(i + 1, j), at(i + 1, j + 1));
        }
}

void addSphere(const Node& n, Vec3 center, float radius, Soup& s) {
    // A sphere stays round under uneven scale by taking the largest factor: radius 0.5 under (1,
    // 2, -3) becomes 1.5. A zero radius adds nothing.
    const float r = std::fabs(radius) * maxAbs(n.lossyScale());
    if (r > 0) addRound(n.transformPoint(center), Vec3(0, 1, 0), r, 0, s);
}

void addCapsule(const Node& n, Vec3 center, float radius, float height, Soup& s) {
    const Vec3 sc = n.lossyScale();
    const float r = std::fabs(radius) * std::max(std::fabs(sc.x), std::fabs(sc.z));
    // The height includes both caps, so radius 0.5 and height 2 leave a half cylinder of 0.5. A
    // capsule squashed shorter than its caps clamps to 0 and becomes a sphere.
    const float half = std::max(std::fabs(height) * std::fabs(sc.y) * 0.5f - r, 0.0f);
    if (r > 0) addRound(n.transformPoint(center), n.transformDirection(Vec3(0, 1, 0)), r, half, s);
}

void addModel(const Node& n, Vec3 center, const std::vector<Vec3>& v, const std::vector<uint32_t>& idx, Soup& s) {
    const bool flip = mirrored(n, center, Vec3(1));
    // Indices left over after the last full triple are ignored, and a triangle that names a vertex
    // the model lacks is skipped on its own.
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        if (idx[i] >= v.size() || idx[i + 1] >= v.size() || idx[i + 2] >= v.size()) continue;
        addOriented(s, n.transformPoint(center + v[idx[i]]), n.transformPoint(center + v[idx[i + 1]]),
                    n.transformPoint(center + v[idx[i + 2]]), flip);
    }
}

}  // namespace

int Soup::addVertex(Vec3 v) {
    verts.insert(verts.end(), {v.x, v.y, v.z});
    return vertexCount() - 1;
}

bool isPrimitiveMesh(std::string_view mesh) {
    // These names have to match the branches in appendCollider: a name listed here is not loaded
    // as a model, so without a branch it would be reported as unreadable.
    return mesh == "box" || mesh == "sphere" || mesh == "capsule" || mesh == "plane";
}

bool appendCollider(Collider& c, const std::map<std::string, Model, std::less<>>& models, Soup& out, std::string& why) {
    const Node& n = c.node();
    if (auto* box = host::classCast<BoxCollider>(c)) {
        addBox(n, c.center, box->size, out);
    } else if (auto* sphere = host::classCast<SphereCollider>(c)) {
        addSphere(n, c.center, sphere->radius, out);
    } else if (auto* capsule = host::classCast<CapsuleCollider>(c)) {
        addCapsule(n, c.center, capsule->radius, capsule->height, out);
    } else if (auto* mesh = host::classCast<MeshCollider>(c)) {
        const std::string& m = mesh->mesh;
        if (m == "box") addBox(n, c.center, Vec3(1), out);
        else if (m == "sphere") addSphere(n, c.center, 0.5f, out);
        else if (m == "capsule") addCapsule(n, c.center, 0.5f, 2.0f, out);
        else if (m == "plane") {
            // The built-in plane: 10 m square in x and z, facing up.
            static const std::vector<Vec3> v{{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
            // Wound for +y: the edges from corner 0 to 3 and from 0 to 2 are (0, 0, 10) and (10,
            // 0, 10), whose cross product is (0, 100, 0).
            static const std::vector<uint32_t> idx{0, 3, 2, 0, 2, 1};
            addModel(n, c.center, v, idx, out);
        } else if (auto it = models.find(m); it != models.end()) {
            addModel(n, c.center, it->second.vertices, it->second.indices, out);
        } else {
            why = "mesh \"" + m + "\" cannot be read";
            return false;
        }
    }
    // A collider of another class adds nothing and still counts as success.
    return true;
}

uint64_t digest(const Soup& soup, const NavigationSettings& s) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* data, size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        // Each byte is xored in before the multiplication, as in FNV-1a, so the order of the data
        // matters as well as its content.
        for (size_t i = 0; i < bytes; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    };
    const float settings[4] = {s.agentRadius, s.agentHeight, s.maxClimb, s.maxSlope};
    mix(settings, sizeof settings);
    // The lengths go in ahead of the arrays, so the boundary between vertices and indices is part
    // of the digest.
    const uint64_t counts[2] = {soup.verts.size(), soup.tris.size()};
    mix(counts, sizeof counts);
    mix(soup.verts.data(), soup.verts.size() * sizeof(float));
    mix(soup.tris.data(), soup.tris.size() * sizeof(int));
    return h;
}

}  // namespace sendero::host::nav
