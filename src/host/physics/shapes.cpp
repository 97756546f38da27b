// Collider shapes: what they are built from, primitives, model meshes (shared between
// colliders), convex hulls for bodies, and the solids a ray may start inside.
#include "host/content.h"
#include "host/physics/internal.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <LinearMath/btGeometryUtil.h>

#include <algorithm>
#include <cmath>

namespace sendero::host::physics {

namespace {

// Floor for a box's half extents and for the radius of a sphere or capsule, so that a zero size or
// scale still gives Bullet a shape with some thickness.
constexpr float kMinDim = 1e-4f;

float maxOf(Vec3 v) { return std::max(v.x, std::max(v.y, v.z)); }

}  // namespace

// Works from the form that was built, not from the collider's kind, so a mesh collider naming the
// built-in sphere is measured as a sphere. The sizes in half are already scaled. 4.18879 is four
// thirds of pi. A capsule is one sphere plus a cylinder of length twice half.y: radius 0.5 and
// half.y 0.5 give about 0.524 + 0.785 = 1.309. A model mesh falls to the default and counts as its
// bounding box.
float volumeOf(const ColliderRec* c) {
    switch (c->form) {
    case Kind::Box: return 8 * c->half.x() * c->half.y() * c->half.z();
    case Kind::Sphere: return 4.18879f * c->half.x() * c->half.x() * c->half.x();
    case Kind::Capsule:
    case Kind::Character: {
        float r = c->half.x();
        return 4.18879f * r * r * r + 3.14159f * r * r * 2 * c->half.y();
    }
    default: {
        btVector3 lo, hi;
        c->shape->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 e = hi - lo;
        return e.x() * e.y() * e.z();
    }
    }
}

// Compares the component's present fields with the key its shape was built from; true means the
// shape is out of date. Scale is not looked at here, so syncBefore compares that itself.
bool Impl::fieldsDiffer(const ColliderRec* c) {
    const ShapeKey& k = c->key;
    const Collider& col = *c->comp;
    // A character capsule's trigger flag is ignored, as keyOf stores it as false whatever the
    // field says.
    if (c->kind != Kind::Character && col.isTrigger != k.trigger) return true;
    switch (c->kind) {
    case Kind::Box: {
        auto& b = static_cast<const BoxCollider&>(col);
        return b.center != k.center || b.size != k.size;
    }
    case Kind::Sphere: {
        auto& s = static_cast<const SphereCollider&>(col);
        return s.center != k.center || s.radius != k.radius;
    }
    case Kind::Capsule: {
        auto& s = static_cast<const CapsuleCollider&>(col);
        return s.center != k.center || s.radius != k.radius || s.height != k.height;
    }
    case Kind::Character: {
        auto& s = static_cast<const CharacterCapsule&>(col);
        return s.center != k.center || s.radius != k.radius || s.height != k.height;
    }
    case Kind::Mesh: return static_cast<const MeshCollider&>(col).mesh != k.mesh;
    }
    return false;
}

// Fills in only the measures the collider's kind has; the others keep their defaults. fieldsDiffer
// casts by kind in the same way, so a new kind needs a case in both.
ShapeKey Impl::keyOf(const ColliderRec* c, Vec3 scale) const {
    ShapeKey k;
    const Collider& col = *c->comp;
    k.scale = scale;
    k.center = col.center;
    k.trigger = c->kind != Kind::Character && col.isTrigger;
    switch (c->kind) {
    case Kind::Box: k.size = static_cast<const BoxCollider&>(col).size; break;
    case Kind::Sphere: k.radius = static_cast<const SphereCollider&>(col).radius; break;
    case Kind::Capsule:
        k.radius = static_cast<const CapsuleCollider&>(col).radius;
        k.height = static_cast<const CapsuleCollider&>(col).height;
        break;
    case Kind::Character:
        k.radius = static_cast<const CharacterCapsule&>(col).radius;
        k.height = static_cast<const CharacterCapsule&>(col).height;
        break;
    case Kind::Mesh: k.mesh = static_cast<const MeshCollider&>(col).mesh; break;
    }
    return k;
}

btTransform Impl::colliderWorld(const ColliderRec* c) const {
    const Node& n = c->comp->node();
    // The centre goes through the node's whole placement, while the returned pose carries no
    // scale: buildShape has already put that into the shape's dimensions.
    Vec3 p = n.transformPoint(c->comp->center);
    // The character capsule stands upright whatever its object's rotation.
    Quat r = c->kind == Kind::Character ? Quat(1, 0, 0, 0) : n.rotation();
    return btTransform(bt(r), bt(p));
}

btTransform Impl::shapeWorld(const ColliderRec* c) const {
    // The body's world pose is its node's pose times frame. Undoing frame gives the node's pose,
    // and inNode then leads on to this collider.
    if (c->member) return c->body->rb->getWorldTransform() * c->body->frame.inverse() * c->inNode;
    return c->object->getWorldTransform();
}

// Tests the point in the shape's own space with strict comparisons, so a point on the surface
// counts as outside. A single-sided mesh answers false at once.
bool Impl::inside(const ColliderRec* c, const btVector3& p) const {
    if (!c->solidInside) return false;
    btVector3 l = shapeWorld(c).invXform(p);
    switch (c->form) {
    case Kind::Box:
        return std::fabs(l.x()) < c->half.x() && std::fabs(l.y()) < c->half.y() && std::fabs(l.z()) < c->half.z();
    case Kind::Sphere: return l.length2() < c->half.x() * c->half.x();
    case Kind::Capsule:
    case Kind::Character: {
        // Clamping y finds the nearest point of the capsule's middle segment. With half.y 0.5 and
        // radius 0.5, a point at y 0.9 clamps to 0.5, lies 0.4 away and is inside.
        float y = std::clamp(float(l.y()), -float(c->half.y()), float(c->half.y()));
        return (l - btVector3(0, y, 0)).length2() < c->half.x() * c->half.x();
    }
    case Kind::Mesh:
        // The hull's planes face outwards, so an inside point is behind every one of them. An
        // empty list would let any point through, hence the check after the loop.
        for (const btVector4& pl : c->planes)
            if (pl.x() * l.x() + pl.y() * l.y() + pl.z() * l.z() + pl.w() >= 0) return false;
        return !c->planes.empty();
    }
    return false;
}

// Loads a mesh once and shares it by name. Only successes enter meshes_, so a failed name is tried
// again at the next request, while meshErrors_ limits its message to one report.
std::shared_ptr<MeshData> Impl::meshFor(const std::string& name) {
    if (auto it = meshes_.find(name); it != meshes_.end()) {
        it->second->lastScene = scenes_;
        return it->second;
    }
    auto m = std::make_shared<MeshData>();
    m->lastScene = scenes_;
    std::string why;
    bool ok = true;
    if (name == "plane") {
        // The built-in plane: 10 m square in x and z, facing up.
        m->vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
        m->indices = {0, 3, 2, 0, 2, 1};
    } else if (!content_) {
        ok = false;
        why = "no content folder to read it from";
    } else if (auto path = content_->resolve(name, why)) {
        ok = readModel(path->string(), m->vertices, m->indices, why);
    } else {
        ok = false;
    }
    if (ok && m->indices.size() < 3) {
        ok = false;
        why = "it has no triangles";
    }
    if (!ok) {
        if (meshErrors_.insert(name).second) {
            std::string label = content_ ? content_->label(name) : name;
            owner->events().hostError("sendero: " + label + ": cannot use it as a collision mesh: " + why);
        }
        return nullptr;
    }
    // Bullet's vertex array points into these vectors rather than copying them, so they must not
    // be changed or resized from here on, and the MeshData has to outlive the shapes that use its
    // bvh.
    m->array = std::make_unique<btTriangleIndexVertexArray>(int(m->indices.size() / 3), m->indices.data(), int(3 * sizeof(int)),
                                                            int(m->vertices.size()), &m->vertices[0][0], int(sizeof(btVector3)));
    m->bvh = std::make_unique<btBvhTriangleMeshShape>(m->array.get(), true);
    meshes_[name] = m;
    return m;
}

// Builds the shape for c->key and sets form and half, which volumeOf and inside rely on. The one
// failure is a mesh that meshFor cannot supply, and it returns before c->shape is replaced.
// convexOnly matters to model meshes alone.
bool Impl::buildShape(ColliderRec* c, bool convexOnly) {
    const ShapeKey& k = c->key;
    const Vec3 s = k.scale;
    c->planes.clear();
    c->solidInside = true;
    auto box = [&](Vec3 size) {
        btVector3 half = bt(glm::max(glm::abs(size) * s * 0.5f, Vec3(kMinDim)));
        auto shape = std::make_unique<btBoxShape>(half);
        // Bullet keeps a box's faces where they are and rounds its edges by the margin,
        // which may not exceed the thinnest half extent.
        shape->setMargin(std::min(0.04f, float(std::min({half.x(), half.y(), half.z()})) * 0.5f));
        c->form = Kind::Box;
        c->half = half;
        c->shape = std::move(shape);
    };
    auto sphere = [&](float radius) {
        // A Bullet sphere cannot be stretched, so the largest axis of the scale counts: radius 0.5
        // under scale (1, 2, 1) becomes 1.
        float r = std::max(std::fabs(radius) * maxOf(s), kMinDim);
        c->shape = std::make_unique<btSphereShape>(r);
        c->form = Kind::Sphere;
        c->half = btVector3(r, 0, 0);
    };
    auto capsule = [&](float radius, float height, Kind form) {
        float r = std::max(std::fabs(radius) * std::max(s.x, s.z), kMinDim);
        // The height includes both caps, while Bullet wants the length between them. Radius 0.5
        // and height 2 at scale 1 leave 1; a height below the diameter leaves 0, which is a
        // sphere.
        float cyl = std::max(std::fabs(height) * s.y - 2 * r, 0.0f);
        c->shape = std::make_unique<btCapsuleShape>(r, cyl);
        c->form = form;
        c->half = btVector3(r, cyl * 0.5f, 0);
    };
    switch (c->kind) {
    case Kind::Box: box(k.size); break;
    case Kind::Sphere: sphere(k.radius); break;
    case Kind::Capsule: capsule(k.radius, k.height, Kind::Capsule); break;
    case Kind::Character: capsule(k.radius, k.height, Kind::Character); break;
    case Kind::Mesh:
        if (k.mesh == "box") box(Vec3(1));
        else if (k.mesh == "sphere") sphere(0.5f);
        else if (k.mesh == "capsule") capsule(0.5f, 2, Kind::Capsule);
        else {
            auto mesh = meshFor(k.mesh);
            if (!mesh) return false;
            c->form = Kind::Mesh;
            if (convexOnly) {
                // A body cannot carry a triangle mesh: it gets the mesh's convex hull.
                btConvexHullShape raw;
                // Passing false puts off the bounds update, which is done once after the last
                // point.
                for (const btVector3& v : mesh->vertices) raw.addPoint(v * bt(s), false);
                raw.recalcLocalAabb();
                btShapeHull reduce(&raw);
                const btVector3* pts = &raw.getPoints()[0];
                int count = raw.getNumPoints();
                // Fewer points keep contact tests and the plane search below cheap. pts leads into
                // raw or reduce, so both must live until the hull and verts have copied the
                // points.
                if (count > 64 && reduce.buildHull(raw.getMargin())) {
                    pts = reduce.getVertexPointer();
                    count = reduce.numVertices();
                }
                auto hull = std::make_unique<btConvexHullShape>(&pts[0][0], count, int(sizeof(btVector3)));
                hull->setMargin(0.01f);
                btAlignedObjectArray<btVector3> verts, planes;
                for (int i = 0; i < count; ++i) verts.push_back(pts[i]);
                btGeometryUtil::getPlaneEquationsFromVertices(verts, planes);
                for (int i = 0; i < planes.size(); ++i) c->planes.emplace_back(planes[i].x(), planes[i].y(), planes[i].z(), planes[i][3]);
                c->shape = std::move(hull);
            } else {
                // The triangle tree is shared and only the scale belongs to this collider. The
                // shape does not own the tree; c->mesh keeps it alive.
                c->shape = std::make_unique<btScaledBvhTriangleMeshShape>(mesh->bvh.get(), bt(s));
                c->solidInside = false;  // single-sided: a ray from inside sees only back faces
            }
            c->mesh = std::move(mesh);
        }
        break;
    }
    c->shape->setUserPointer(c);
    return true;
}

}  // namespace sendero::host::physics
