#include "host/physics/bullet_physics.h"

#include "host/content.h"
#include "host/physics/internal.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btGeometryUtil.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace sendero::host {

namespace physics {

namespace {

// A collision begins at this separation or closer, and lasts while a point stays within
// kKeep; the gap keeps a resting body from beginning it again on every bounce of the solver.
constexpr float kTouch = 0.001f;
constexpr float kKeep = 0.01f;
constexpr float kMaxRay = 1e5f;
constexpr float kMinDim = 1e-4f;

uint64_t pairId(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (uint64_t(a) << 32) | b;
}

float maxOf(Vec3 v) { return std::max(v.x, std::max(v.y, v.z)); }

bool childPairFilter(const btCollisionShape* a, const btCollisionShape* b) {
    ColliderRec* ca = Impl::colliderOfShape(a);
    ColliderRec* cb = Impl::colliderOfShape(b);
    if (!ca || !cb || ca->owner != cb->owner) return true;
    return !ca->owner->ignored(ca, cb);
}

struct Waker final : btBroadphaseAabbCallback {
    bool process(const btBroadphaseProxy* p) override {
        if (auto* rb = btRigidBody::upcast(static_cast<btCollisionObject*>(p->m_clientObject)))
            if (!rb->isStaticOrKinematicObject()) rb->activate(true);
        return true;
    }
};

/// Closest hit of a ray, with the layer, trigger and inside rules applied per collider.
struct RayCallback final : btCollisionWorld::RayResultCallback {
    RayCallback(const Impl& impl, const btVector3& from, uint32_t mask, bool triggers)
        : impl_(impl), from_(from), mask_(mask), triggers_(triggers) {}

    bool accepts(const ColliderRec* c) const {
        if (!c || !c->placed || (c->trigger && !triggers_)) return false;
        int layer = c->comp->gameObject().layer();
        return layer >= 0 && layer < 32 && ((mask_ >> layer) & 1u);
    }
    bool needsCollision(btBroadphaseProxy* p) const override {
        auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        if (o->getUserIndex() == kUserCollider) return accepts(static_cast<const ColliderRec*>(o->getUserPointer()));
        return o->getUserIndex() == kUserBody;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRec* c = Impl::colliderOf(r.m_collisionObject, child);
        if (!accepts(c) || impl_.inside(c, from_)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        hit = c;
        normal = normalInWorld ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }

    const Impl& impl_;
    btVector3 from_;
    uint32_t mask_;
    bool triggers_;
    ColliderRec* hit = nullptr;
    btVector3 normal{0, 1, 0};
};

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

/// Touching pairs get their first contacts only while the manifold bound allows.
void boundedNearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    if (!pair.m_algorithm && !static_cast<Dispatcher&>(d).admitsManifold()) return;
    btCollisionDispatcher::defaultNearCallback(pair, d, info);
}

}  // namespace

bool PairBound::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) || !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
        return false;
    if (cache->getNumOverlappingPairs() < max) return true;
    // Bullet asks about pairs it already holds too: refusing one leaves it as it is.
    refused = true;
    return false;
}

bool Dispatcher::admitsManifold() { return impl_.admitsManifold(); }

bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    if (!btCollisionDispatcher::needsCollision(a, b)) return false;
    // A body's own trigger colliders overlap it all the time and count for nothing.
    auto owner = [](const btCollisionObject* o) -> const ObjRec* {
        if (o->getUserIndex() == kUserBody) return static_cast<const BodyRec*>(o->getUserPointer())->obj;
        if (o->getUserIndex() == kUserCollider) return Impl::participant(static_cast<const ColliderRec*>(o->getUserPointer()));
        return nullptr;
    };
    const ObjRec* oa = owner(a);
    if (oa && oa == owner(b)) return false;
    ColliderRec* ca = Impl::colliderOf(a, -1);
    ColliderRec* cb = Impl::colliderOf(b, -1);
    return !(ca && cb && impl_.ignored(ca, cb));
}

// ---------------------------------------------------------------------------
// The world

void SimWorld::removeRigidBody(btRigidBody* body) {
    dropPredictive(body);
    btDiscreteDynamicsWorld::removeRigidBody(body);
}

void SimWorld::removeCollisionObject(btCollisionObject* o) {
    dropPredictive(o);
    btDiscreteDynamicsWorld::removeCollisionObject(o);
}

void SimWorld::dropPredictive(const btCollisionObject* o) {
    for (int i = 0; i < m_predictiveManifolds.size();) {
        btPersistentManifold* m = m_predictiveManifolds[i];
        if (m->getBody0() != o && m->getBody1() != o) {
            ++i;
            continue;
        }
        m_dispatcher1->releaseManifold(m);
        m_predictiveManifolds.swap(i, m_predictiveManifolds.size() - 1);
        m_predictiveManifolds.pop_back();
    }
}

Impl::Impl(const Content* content, BulletPhysics::Options options) : content_(content), options_(options) {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<Dispatcher>(config_.get(), *this);
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<SimWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    dispatcher_->setNearCallback(&boundedNearCallback);
    pairBound_.cache = world_->getPairCache();
    world_->getPairCache()->setOverlapFilterCallback(&pairBound_);
    setLimits(options_.limits);
    // Scenery sleeps; only what moved needs its bounds refreshed.
    world_->setForceUpdateAllAabbs(false);
    world_->setGravity(bt(settings_.gravity));
    // Child shapes of compounds are filtered here for ignored pairs (plain function pointers).
    gCompoundChildShapePairCallback = &childPairFilter;
    gCompoundCompoundChildShapePairCallback = &childPairFilter;
}

Impl::~Impl() { purgeAll(); }

void Impl::purgeAll() {
    for (ColliderRec* c : standalone_) world_->removeCollisionObject(c->object.get());
    for (BodyRec* b : liveBodies_) world_->removeRigidBody(b->rb.get());
    standalone_.clear();
    liveBodies_.clear();
    queuedColliders_.clear();
    queuedBodies_.clear();
    waiting_.clear();
    woken_.clear();
    prev_.clear();
    ended_.clear();
    ignored_.clear();
    // Objects first (they hold the shapes), then the shapes.
    for (auto& [k, b] : bodies_) b->rb.reset();
    for (auto& [k, c] : colliders_) c->object.reset();
    bodies_.clear();
    colliders_.clear();
    agents_.clear();
    objects_.clear();
}

ColliderRec* Impl::colliderOf(const btCollisionObject* o, int childIndex) {
    if (!o) return nullptr;
    switch (o->getUserIndex()) {
    case kUserCollider: return static_cast<ColliderRec*>(o->getUserPointer());
    case kUserBody: {
        auto* b = static_cast<BodyRec*>(o->getUserPointer());
        if (b->direct) return b->solids.empty() ? nullptr : b->solids.front();
        if (childIndex >= 0 && size_t(childIndex) < b->solids.size()) return b->solids[size_t(childIndex)];
        return nullptr;
    }
    default: return nullptr;
    }
}

ColliderRec* Impl::colliderOfShape(const btCollisionShape* s) {
    return s ? static_cast<ColliderRec*>(s->getUserPointer()) : nullptr;
}

ObjRec* Impl::participant(const ColliderRec* c) { return c->body ? c->body->obj : c->obj; }

bool Impl::ignored(const ColliderRec* a, const ColliderRec* b) const {
    if (a->ignores.empty() || b->ignores.empty()) return false;
    return ignored_.count(pairId(a->serial, b->serial)) != 0;
}

bool Impl::inSubtree(const ColliderRec* c, const GameObject* root) {
    for (const Node* n = &c->comp->node(); n; n = n->parent())
        if (&n->gameObject() == root) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Records

ObjRec& Impl::objRec(GameObject& o) {
    if (auto it = objects_.find(&o); it != objects_.end() && it->second->alive.expired()) forgetObject(it->second.get());
    auto& slot = objects_[&o];
    if (!slot) {
        slot = std::make_unique<ObjRec>();
        slot->go = &o;
        slot->alive = o.liveToken();
        slot->serial = ++serials_;
    }
    return *slot;
}

// Records of an object that was destroyed without ever going live (so the world never
// reported its components gone) are found again only when its address comes back.
bool Impl::stale(const ObjRec* o, const GameObject& g) { return o->go != &g || o->alive.expired(); }

void Impl::forgetObject(ObjRec* o) {
    const GameObject* key = o->go;
    std::vector<ColliderRec*> cs = o->colliders;
    for (ColliderRec* c : cs) forgetCollider(colliders_.find(c->comp));
    for (auto it = bodies_.begin(); it != bodies_.end();) {
        auto next = std::next(it);
        if (it->second->obj == o) forgetBody(it);
        it = next;
    }
    for (auto it = agents_.begin(); it != agents_.end();) {
        auto next = std::next(it);
        if (it->second.first == o) forgetAgent(it);
        it = next;
    }
    objects_.erase(key);
}

void Impl::release(ObjRec* o) {
    if (--o->refs > 0) return;
    objects_.erase(o->go);
}

ColliderRec& Impl::colliderRec(Collider& c) {
    if (auto it = colliders_.find(&c); it != colliders_.end() && stale(it->second->obj, c.gameObject())) forgetCollider(it);
    auto& slot = colliders_[&c];
    if (!slot) {
        slot = std::make_unique<ColliderRec>();
        ColliderRec& r = *slot;
        r.owner = this;
        r.comp = &c;
        r.serial = ++serials_;
        if (dynamic_cast<BoxCollider*>(&c)) r.kind = Kind::Box;
        else if (dynamic_cast<SphereCollider*>(&c)) r.kind = Kind::Sphere;
        else if (dynamic_cast<CapsuleCollider*>(&c)) r.kind = Kind::Capsule;
        else if (dynamic_cast<CharacterCapsule*>(&c)) r.kind = Kind::Character;
        else r.kind = Kind::Mesh;
        r.obj = &objRec(c.gameObject());
        r.obj->refs++;
        r.obj->colliders.push_back(&r);
    }
    return *slot;
}

BodyRec& Impl::bodyRec(RigidBody& b) {
    if (auto it = bodies_.find(&b); it != bodies_.end() && stale(it->second->obj, b.gameObject())) forgetBody(it);
    auto& slot = bodies_[&b];
    if (!slot) {
        slot = std::make_unique<BodyRec>();
        slot->comp = &b;
        slot->obj = &objRec(b.gameObject());
        slot->obj->refs++;
        if (!slot->obj->body) slot->obj->body = slot.get();
    }
    return *slot;
}

void Impl::queue(ColliderRec* c) {
    if (c->queued) return;
    c->queued = true;
    queuedColliders_.push_back(c);
}

void Impl::queueBody(BodyRec* b) {
    if (b->queued) return;
    b->queued = true;
    queuedBodies_.push_back(b);
}

void Impl::queueObject(ObjRec* o) {
    for (ColliderRec* c : o->colliders) queue(c);
}

void Impl::queueSubtree(GameObject& root) {
    std::vector<Node*> stack{&root.node()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        auto it = objects_.find(&n->gameObject());
        if (it != objects_.end()) queueObject(it->second.get());
        for (int i = 0, k = n->childCount(); i < k; ++i) stack.push_back(&n->child(i));
    }
}

BodyRec* Impl::nearestBody(GameObject& o) const {
    for (Node* n = &o.node(); n; n = n->parent()) {
        auto it = objects_.find(&n->gameObject());
        if (it != objects_.end() && it->second->body && it->second->body->live) return it->second->body;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// What the world reports

void Impl::sceneOpened(const SceneSettings& s) {
    // Everything of the last scene was destroyed; what is left belonged to objects that
    // never went live and can only be dropped.
    purgeAll();
    settings_ = s;
    world_->setGravity(bt(s.gravity));
}

void Impl::componentState(Component& c, bool live) {
    if (auto* col = dynamic_cast<Collider*>(&c)) {
        ColliderRec& r = colliderRec(*col);
        if (r.live == live) return;
        r.live = live;
        if (live) queue(&r);
        else if (r.placed) unplace(&r);
    } else if (auto* rb = dynamic_cast<RigidBody*>(&c)) {
        BodyRec& b = bodyRec(*rb);
        if (b.live != live) bodyLive(&b, live);
    } else if (dynamic_cast<NavAgent*>(&c)) {
        if (auto it = agents_.find(&c); it != agents_.end() && stale(it->second.first, c.gameObject())) forgetAgent(it);
        if (!agents_.count(&c)) objRec(c.gameObject());  // before the slot: may sweep stale ones
        auto& [obj, on] = agents_[&c];
        if (!obj) {
            obj = &objRec(c.gameObject());
            obj->refs++;
        }
        if (on == live) return;
        on = live;
        obj->agents += live ? 1 : -1;
        queueObject(obj);
    }
}

void Impl::componentDestroyed(Component& c) {
    if (auto it = colliders_.find(&c); it != colliders_.end()) forgetCollider(it);
    else if (auto bt = bodies_.find(&c); bt != bodies_.end()) forgetBody(bt);
    else if (auto at = agents_.find(&c); at != agents_.end()) forgetAgent(at);
}

void Impl::forgetCollider(ColliderMap::iterator it) {
    ColliderRec* r = it->second.get();
    r->live = false;
    if (r->placed) unplace(r);
    if (r->queued) queuedColliders_.erase(std::find(queuedColliders_.begin(), queuedColliders_.end(), r));
    for (ColliderRec* p : r->ignores) {
        ignored_.erase(pairId(r->serial, p->serial));
        p->ignores.erase(std::remove(p->ignores.begin(), p->ignores.end(), r), p->ignores.end());
    }
    auto& list = r->obj->colliders;
    list.erase(std::remove(list.begin(), list.end(), r), list.end());
    ObjRec* o = r->obj;
    colliders_.erase(it);
    release(o);
}

void Impl::forgetBody(BodyMap::iterator it) {
    BodyRec* b = it->second.get();
    if (b->live) bodyLive(b, false);
    if (b->queued) queuedBodies_.erase(std::find(queuedBodies_.begin(), queuedBodies_.end(), b));
    ObjRec* o = b->obj;
    if (o->body == b) o->body = nullptr;
    bodies_.erase(it);
    release(o);
}

void Impl::forgetAgent(AgentMap::iterator it) {
    ObjRec* o = it->second.first;
    if (it->second.second) {
        o->agents--;
        queueObject(o);
    }
    agents_.erase(it);
    release(o);
}

void Impl::hierarchyChanged(GameObject& o) { queueSubtree(o); }

// ---------------------------------------------------------------------------
// Placement: which collision object a collider is part of

bool Impl::fieldsDiffer(const ColliderRec* c) {
    const ShapeKey& k = c->key;
    const Collider& col = *c->comp;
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
    Vec3 p = n.transformPoint(c->comp->center);
    // The character capsule stands upright whatever its object's rotation.
    Quat r = c->kind == Kind::Character ? Quat(1, 0, 0, 0) : n.rotation();
    return btTransform(bt(r), bt(p));
}

btTransform Impl::shapeWorld(const ColliderRec* c) const {
    if (c->member) return c->body->rb->getWorldTransform() * c->body->frame.inverse() * c->inNode;
    return c->object->getWorldTransform();
}

bool Impl::inside(const ColliderRec* c, const btVector3& p) const {
    if (!c->solidInside) return false;
    btVector3 l = shapeWorld(c).invXform(p);
    switch (c->form) {
    case Kind::Box:
        return std::fabs(l.x()) < c->half.x() && std::fabs(l.y()) < c->half.y() && std::fabs(l.z()) < c->half.z();
    case Kind::Sphere: return l.length2() < c->half.x() * c->half.x();
    case Kind::Capsule:
    case Kind::Character: {
        float y = std::clamp(float(l.y()), -float(c->half.y()), float(c->half.y()));
        return (l - btVector3(0, y, 0)).length2() < c->half.x() * c->half.x();
    }
    case Kind::Mesh:
        for (const btVector4& pl : c->planes)
            if (pl.x() * l.x() + pl.y() * l.y() + pl.z() * l.z() + pl.w() >= 0) return false;
        return !c->planes.empty();
    }
    return false;
}

std::shared_ptr<MeshData> Impl::meshFor(const std::string& name) {
    if (auto it = meshes_.find(name); it != meshes_.end()) return it->second;
    auto m = std::make_shared<MeshData>();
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
    m->array = std::make_unique<btTriangleIndexVertexArray>(int(m->indices.size() / 3), m->indices.data(), int(3 * sizeof(int)),
                                                            int(m->vertices.size()), &m->vertices[0][0], int(sizeof(btVector3)));
    m->bvh = std::make_unique<btBvhTriangleMeshShape>(m->array.get(), true);
    meshes_[name] = m;
    return m;
}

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
        float r = std::max(std::fabs(radius) * maxOf(s), kMinDim);
        c->shape = std::make_unique<btSphereShape>(r);
        c->form = Kind::Sphere;
        c->half = btVector3(r, 0, 0);
    };
    auto capsule = [&](float radius, float height, Kind form) {
        float r = std::max(std::fabs(radius) * std::max(s.x, s.z), kMinDim);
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
                for (const btVector3& v : mesh->vertices) raw.addPoint(v * bt(s), false);
                raw.recalcLocalAabb();
                btShapeHull reduce(&raw);
                const btVector3* pts = &raw.getPoints()[0];
                int count = raw.getNumPoints();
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

void Impl::addStandalone(ColliderRec* c) {
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(c->shape.get());
    o->setUserIndex(kUserCollider);
    o->setUserPointer(c);
    int flags = c->mover ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (c->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o->setCollisionFlags(flags);
    o->setWorldTransform(colliderWorld(c));
    c->version = c->comp->node().placementVersion();
    int group = c->trigger ? (c->mover ? kMoverTrigger : kSceneryTrigger) : (c->mover ? kMover : kScenery);
    world_->addCollisionObject(o.get(), group, c->mover ? kAllGroups : kSceneryMask);
    if (c->mover) o->forceActivationState(DISABLE_DEACTIVATION);
    else {
        // Scenery sleeps like a static body; a new piece wakes what rests near it.
        o->forceActivationState(ISLAND_SLEEPING);
        btVector3 lo, hi;
        o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
        wakeAround(lo, hi);
    }
    c->standIndex = int(standalone_.size());
    standalone_.push_back(c);
    c->object = std::move(o);
}

void Impl::removeStandalone(ColliderRec* c) {
    if (!c->object) return;
    world_->removeCollisionObject(c->object.get());
    woken_.erase(std::remove(woken_.begin(), woken_.end(), c->object.get()), woken_.end());
    size_t i = size_t(c->standIndex);
    standalone_[i] = standalone_.back();
    standalone_[i]->standIndex = int(i);
    standalone_.pop_back();
    c->standIndex = -1;
    c->object.reset();
}

void Impl::place(ColliderRec* c) {
    BodyRec* b = c->body;
    bool member = b && !c->trigger;
    if (!buildShape(c, b != nullptr)) {
        c->body = nullptr;
        return;
    }
    c->placed = true;
    c->member = member;
    if (member) {
        b->solids.push_back(c);
        b->rebuild = true;
        queueBody(b);
    } else {
        if (b) b->triggers.push_back(c);
        addStandalone(c);
    }
}

void Impl::unplace(ColliderRec* c) {
    endPairsOf(c);
    if (BodyRec* b = c->body) {
        if (c->member) {
            // The body's shape holds this collider's: out of the world until it is rebuilt.
            removeBodyFromWorld(b);
            b->solids.erase(std::remove(b->solids.begin(), b->solids.end(), c), b->solids.end());
            b->rebuild = true;
            if (b->live) queueBody(b);
        } else {
            b->triggers.erase(std::remove(b->triggers.begin(), b->triggers.end(), c), b->triggers.end());
        }
    }
    removeStandalone(c);
    c->placed = false;
    c->member = false;
    c->body = nullptr;
    c->shape.reset();
    c->mesh.reset();
    c->planes.clear();
}

void Impl::prepare() {
    if (preparing_) return;
    preparing_ = true;
    for (size_t i = 0; i < queuedColliders_.size(); ++i) {
        ColliderRec* c = queuedColliders_[i];
        c->queued = false;
        if (!c->live) continue;
        BodyRec* b = c->kind == Kind::Character ? nullptr : nearestBody(*c->obj->go);
        bool trig = c->kind != Kind::Character && c->comp->isTrigger;
        bool mover = b || c->kind == Kind::Character || c->obj->agents > 0;
        ShapeKey k = keyOf(c, absScale(c->comp->node()));
        if (c->placed && c->body == b && c->trigger == trig && c->mover == mover && c->key == k) continue;
        if (c->placed) unplace(c);
        c->body = b;
        c->trigger = trig;
        c->mover = mover;
        c->key = std::move(k);
        place(c);
    }
    queuedColliders_.clear();
    for (size_t i = 0; i < queuedBodies_.size(); ++i) {
        BodyRec* b = queuedBodies_[i];
        b->queued = false;
        if (b->live && b->rebuild) rebuildBody(b);
    }
    queuedBodies_.clear();
    admitWaiting();
    preparing_ = false;
}

// ---------------------------------------------------------------------------
// Bodies

void Impl::admitWaiting() {
    // The longest waiting first; each that gets in leaves the list.
    while (!waiting_.empty() && int(liveBodies_.size()) < options_.limits.bodies) rebuildBody(waiting_.front());
}

void Impl::bodyLive(BodyRec* b, bool live) {
    b->live = live;
    if (live) {
        b->rebuild = true;
        queueBody(b);
        queueSubtree(*b->obj->go);
        return;
    }
    if (b->waiting) {
        b->waiting = false;
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), b));
    }
    std::vector<ColliderRec*> members = b->solids;
    members.insert(members.end(), b->triggers.begin(), b->triggers.end());
    for (ColliderRec* m : members) m->leaving = true;
    for (ColliderRec* m : members) unplace(m);
    for (ColliderRec* m : members) m->leaving = false;
    removeBodyFromWorld(b);
    b->rb.reset();
    b->compound.reset();
    // Its colliders become scenery, or join a body further up.
    queueSubtree(*b->obj->go);
}

void Impl::removeBodyFromWorld(BodyRec* b) {
    if (!b->inWorld) return;
    world_->removeRigidBody(b->rb.get());
    b->inWorld = false;
    size_t i = size_t(b->liveIndex);
    liveBodies_[i] = liveBodies_.back();
    liveBodies_[i]->liveIndex = int(i);
    liveBodies_.pop_back();
    b->liveIndex = -1;
}

void Impl::rebuildBody(BodyRec* b) {
    b->rebuild = false;
    removeBodyFromWorld(b);
    if (int(liveBodies_.size()) >= options_.limits.bodies) {
        if (!b->waiting) {
            b->waiting = true;
            waiting_.push_back(b);
        }
        return;
    }
    if (b->waiting) {
        b->waiting = false;
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), b));
    }
    RigidBody& rc = *b->comp;
    Node& n = b->obj->go->node();
    const btTransform nodeT(bt(n.rotation()), bt(n.position()));
    const btTransform nodeInv = nodeT.inverse();
    for (ColliderRec* m : b->solids) {
        m->inNode = nodeInv * colliderWorld(m);
        m->version = m->comp->node().placementVersion();
    }
    const float mass = std::max(rc.mass, 1e-4f);
    btVector3 inertia(0, 0, 0);
    btCollisionShape* shape = nullptr;
    b->compound.reset();
    b->direct = b->solids.size() == 1;
    if (b->direct) {
        // One collider: its own shape, centred on it, no compound in between.
        b->frame = b->solids[0]->inNode;
        shape = b->solids[0]->shape.get();
        shape->calculateLocalInertia(mass, inertia);
    } else {
        b->compound = std::make_unique<btCompoundShape>(b->solids.size() > 8, int(b->solids.size()));
        if (b->solids.empty()) {
            b->frame = btTransform::getIdentity();
            inertia = btVector3(0.1f, 0.1f, 0.1f) * mass;
        } else {
            std::vector<btScalar> masses;
            float total = 0;
            for (ColliderRec* m : b->solids) {
                b->compound->addChildShape(m->inNode, m->shape.get());
                masses.push_back(std::max(volumeOf(m), 1e-9f));
                total += masses.back();
            }
            for (btScalar& m : masses) m = mass * m / total;
            btTransform principal;
            b->compound->calculatePrincipalAxisTransform(masses.data(), principal, inertia);
            b->frame = principal;
            const btTransform inv = principal.inverse();
            for (size_t i = 0; i < b->solids.size(); ++i)
                b->compound->updateChildTransform(int(i), inv * b->solids[i]->inNode, false);
            b->compound->recalculateLocalAabb();
        }
        shape = b->compound.get();
    }
    b->unitInertia = inertia / mass;
    b->kinematic = rc.isKinematic;
    const btTransform world = nodeT * b->frame;
    if (!b->rb) {
        btRigidBody::btRigidBodyConstructionInfo ci(b->kinematic ? 0 : mass, nullptr, shape, b->kinematic ? btVector3(0, 0, 0) : inertia);
        ci.m_startWorldTransform = world;
        b->rb = std::make_unique<btRigidBody>(ci);
        b->rb->setUserIndex(kUserBody);
        b->rb->setUserPointer(b);
        b->lastVel = rc.velocity;
        b->lastAng = rc.angularVelocity;
        if (!b->kinematic) {
            b->rb->setLinearVelocity(bt(rc.velocity));
            b->rb->setAngularVelocity(bt(rc.angularVelocity));
        }
    } else {
        b->rb->setCollisionShape(shape);
        b->rb->setWorldTransform(world);
        b->rb->setInterpolationWorldTransform(world);
    }
    btRigidBody& rb = *b->rb;
    int flags = rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    rb.setCollisionFlags(b->kinematic ? flags | btCollisionObject::CF_KINEMATIC_OBJECT : flags);
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b->mass = -1;  // applies every field below
    applyBodyParams(b);
    if (!b->solids.empty()) {
        // Fast small bodies sweep a sphere between steps instead of tunnelling.
        btVector3 lo, hi;
        shape->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 e = (hi - lo) * 0.5f;
        float minHalf = std::min(e.x(), std::min(e.y(), e.z()));
        rb.setCcdMotionThreshold(minHalf * 0.5f);
        rb.setCcdSweptSphereRadius(minHalf * 0.4f);
    }
    world_->addRigidBody(&rb, kBodyGroup, kAllGroups);
    b->inWorld = true;
    b->liveIndex = int(liveBodies_.size());
    liveBodies_.push_back(b);
    if (b->kinematic) rb.forceActivationState(DISABLE_DEACTIVATION);
    else {
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
        rb.activate(true);
    }
    (void)n.position();
    b->version = n.placementVersion();
}

void Impl::applyBodyParams(BodyRec* b) {
    RigidBody& rc = *b->comp;
    btRigidBody& rb = *b->rb;
    if (rc.mass != b->mass) {
        float m = b->kinematic ? 0 : std::max(rc.mass, 1e-4f);
        rb.setMassProps(m, b->unitInertia * m);
        rb.updateInertiaTensor();
    }
    auto damping = [](float d) { return std::clamp(1.0f - std::exp(-std::max(d, 0.0f)), 0.0f, 1.0f); };
    rb.setDamping(damping(rc.drag), damping(rc.angularDrag));
    rb.setGravity(rc.useGravity ? bt(settings_.gravity) : btVector3(0, 0, 0));
    b->mass = rc.mass;
    b->drag = rc.drag;
    b->angularDrag = rc.angularDrag;
    b->useGravity = rc.useGravity;
}

void Impl::wakeAround(const btVector3& lo, const btVector3& hi) {
    Waker w;
    broadphase_->aabbTest(lo, hi, w);
}

// ---------------------------------------------------------------------------
// Rigid body calls

Vec3 Impl::bodyVelocity(const RigidBody& b, bool angular) {
    prepare();
    auto it = bodies_.find(&b);
    if (it == bodies_.end() || !it->second->inWorld) return angular ? b.angularVelocity : b.velocity;
    const btRigidBody& rb = *it->second->rb;
    return vec(angular ? rb.getAngularVelocity() : rb.getLinearVelocity());
}

void Impl::setBodyVelocity(RigidBody& b, Vec3 v, bool angular) {
    prepare();
    (angular ? b.angularVelocity : b.velocity) = v;
    auto it = bodies_.find(&b);
    if (it == bodies_.end() || !it->second->inWorld || it->second->kinematic) return;
    BodyRec& r = *it->second;
    if (angular) {
        r.rb->setAngularVelocity(bt(v));
        r.lastAng = v;
    } else {
        r.rb->setLinearVelocity(bt(v));
        r.lastVel = v;
    }
    r.rb->activate(true);
}

void Impl::addBodyForce(RigidBody& b, Vec3 f, bool impulse, bool torque, bool bodyAxes) {
    prepare();
    auto it = bodies_.find(&b);
    if (it == bodies_.end() || !it->second->inWorld || it->second->kinematic) return;
    BodyRec& r = *it->second;
    btRigidBody& rb = *r.rb;
    btVector3 w = bt(f);
    if (bodyAxes) w = quatRotate((rb.getWorldTransform() * r.frame.inverse()).getRotation(), w);
    if (torque) {
        if (impulse) rb.applyTorqueImpulse(w);
        else rb.applyTorque(w);
    } else {
        if (impulse) rb.applyCentralImpulse(w);
        else rb.applyCentralForce(w);
    }
    rb.activate(true);
    if (impulse) {
        b.velocity = r.lastVel = vec(rb.getLinearVelocity());
        b.angularVelocity = r.lastAng = vec(rb.getAngularVelocity());
    }
}

// ---------------------------------------------------------------------------
// The step

void Impl::syncBefore() {
    for (size_t i = 0; i < standalone_.size(); ++i) {
        ColliderRec* c = standalone_[i];
        if (fieldsDiffer(c)) {
            queue(c);
            continue;
        }
        const Node& n = c->comp->node();
        if (n.placementVersion() == c->version) continue;
        if (absScale(n) != c->key.scale) {
            queue(c);
            continue;
        }
        btCollisionObject* o = c->object.get();
        btTransform t = colliderWorld(c);
        c->version = n.placementVersion();
        if (c->mover) {
            o->setWorldTransform(t);
            continue;
        }
        // Moved scenery: refresh its bounds, wake what it leaves or meets, and let it
        // take part in this step although it sleeps.
        btVector3 lo0, hi0, lo1, hi1;
        o->getCollisionShape()->getAabb(o->getWorldTransform(), lo0, hi0);
        o->setWorldTransform(t);
        world_->updateSingleAabb(o);
        o->getCollisionShape()->getAabb(t, lo1, hi1);
        lo0.setMin(lo1);
        hi0.setMax(hi1);
        wakeAround(lo0, hi0);
        if (o->getActivationState() == ISLAND_SLEEPING) {
            o->forceActivationState(ACTIVE_TAG);
            woken_.push_back(o);
        }
    }
    for (size_t i = 0; i < liveBodies_.size(); ++i) {
        BodyRec* b = liveBodies_[i];
        RigidBody& rc = *b->comp;
        btRigidBody& rb = *b->rb;
        bool edited = rc.isKinematic != b->kinematic;
        for (ColliderRec* m : b->solids) edited = edited || fieldsDiffer(m) || absScale(m->comp->node()) != m->key.scale;
        if (edited) {
            // A shape or the kind of body changed: rebuilt before the step (see below).
            for (ColliderRec* m : b->solids) queue(m);
            b->rebuild = true;
            queueBody(b);
            continue;
        }
        if (rc.mass != b->mass || rc.drag != b->drag || rc.angularDrag != b->angularDrag || rc.useGravity != b->useGravity)
            applyBodyParams(b);
        Node& n = b->obj->go->node();
        bool moved = n.placementVersion() != b->version;
        bool membersMoved = false;
        for (ColliderRec* m : b->solids) membersMoved = membersMoved || m->comp->node().placementVersion() != m->version;
        if (moved || membersMoved) {
            // Written by a behaviour, a tween or a teleport: placed there, velocity kept.
            // A collider may have moved within the body as well as with it.
            const btTransform nodeT(bt(n.rotation()), bt(n.position()));
            const btTransform nodeInv = nodeT.inverse();
            bool changed = false;
            for (size_t k = 0; k < b->solids.size(); ++k) {
                ColliderRec* m = b->solids[k];
                btTransform in = nodeInv * colliderWorld(m);
                m->version = m->comp->node().placementVersion();
                if ((in.getOrigin() - m->inNode.getOrigin()).length2() < 1e-10f &&
                    (in.getRotation() - m->inNode.getRotation()).length2() < 1e-10f)
                    continue;
                m->inNode = in;
                changed = true;
                if (b->direct) b->frame = in;
                else b->compound->updateChildTransform(int(k), b->frame.inverse() * in, false);
            }
            if (changed && b->compound) b->compound->recalculateLocalAabb();
            btTransform t = nodeT * b->frame;
            rb.setWorldTransform(t);
            if (!b->kinematic) {
                rb.setInterpolationWorldTransform(t);
                rb.activate(true);
            }
            world_->updateSingleAabb(&rb);
            b->version = n.placementVersion();
        }
        if (!b->kinematic) {
            if (rc.velocity != b->lastVel) {
                rb.setLinearVelocity(bt(rc.velocity));
                b->lastVel = rc.velocity;
                rb.activate(true);
            }
            if (rc.angularVelocity != b->lastAng) {
                rb.setAngularVelocity(bt(rc.angularVelocity));
                b->lastAng = rc.angularVelocity;
                rb.activate(true);
            }
        }
        b->preVel = rb.getLinearVelocity();
    }
    if (!queuedColliders_.empty() || !queuedBodies_.empty()) prepare();
}

void Impl::syncAfter() {
    for (BodyRec* b : liveBodies_) {
        btRigidBody& rb = *b->rb;
        RigidBody& rc = *b->comp;
        if (b->kinematic || !rb.isActive()) {
            Vec3 v = vec(rb.getLinearVelocity()), w = vec(rb.getAngularVelocity());
            if (v != b->lastVel) rc.velocity = b->lastVel = v;
            if (w != b->lastAng) rc.angularVelocity = b->lastAng = w;
            continue;
        }
        const btTransform t = rb.getWorldTransform() * b->frame.inverse();
        Node& n = b->obj->go->node();
        n.setPosition(vec(t.getOrigin()));
        n.setRotation(quat(t.getRotation()));
        (void)n.position();
        b->version = n.placementVersion();
        for (ColliderRec* m : b->solids) {
            const Node& mn = m->comp->node();
            (void)mn.position();
            m->version = mn.placementVersion();
        }
        rc.velocity = b->lastVel = vec(rb.getLinearVelocity());
        rc.angularVelocity = b->lastAng = vec(rb.getAngularVelocity());
    }
}

btVector3 Impl::velocityOf(const ObjRec* o) const {
    if (o->body && o->body->inWorld) return o->body->preVel;
    for (const ColliderRec* c : o->colliders)
        if (c->kind == Kind::Character) return bt(static_cast<const CharacterCapsule*>(c->comp)->lastVelocity);
    return {0, 0, 0};
}

void Impl::emit(const Pair& p, bool enter, std::vector<Contact>& out) const {
    ObjRec* pa = participant(p.ca);
    ObjRec* pb = participant(p.cb);
    bool trigger = p.key.kind == 0;
    Contact::Kind kind = trigger ? (enter ? Contact::TriggerEnter : Contact::TriggerExit) : Contact::CollisionEnter;
    auto one = [&](GameObject* receiver, ColliderRec* other, btVector3 normal, btVector3 relVel) {
        Contact c;
        c.kind = kind;
        c.receiver = receiver;
        c.other = other->comp;
        c.receiverAlive = receiver->liveToken();
        c.otherAlive = other->comp->gameObject().liveToken();
        if (!trigger) {
            c.collision.collider = other->comp;
            c.collision.point = vec(p.point);
            c.collision.normal = vec(normal);
            c.collision.relativeVelocity = vec(relVel);
        }
        out.push_back(std::move(c));
    };
    // The body's object hears about every collider of its compound; a collider on a child
    // object (a trigger volume below a body, say) is heard by that object's behaviours too.
    one(pa->go, p.cb, p.normal, p.relVel);
    if (GameObject* own = &p.ca->comp->gameObject(); own != pa->go) one(own, p.cb, p.normal, p.relVel);
    one(pb->go, p.ca, -p.normal, -p.relVel);
    if (GameObject* own = &p.cb->comp->gameObject(); own != pb->go) one(own, p.ca, -p.normal, -p.relVel);
}

void Impl::detect(std::vector<Contact>& out) {
    cur_.clear();
    for (int i = 0, n = dispatcher_->getNumManifolds(); i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        int points = m->getNumContacts();
        if (!points) continue;
        const btCollisionObject* A = m->getBody0();
        const btCollisionObject* B = m->getBody1();
        for (int j = 0; j < points; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            float d = pt.getDistance();
            if (d > kKeep) continue;
            ColliderRec* ca = colliderOf(A, pt.m_index0);
            ColliderRec* cb = colliderOf(B, pt.m_index1);
            if (!ca || !cb || !ca->placed || !cb->placed) continue;
            bool trig = ca->trigger || cb->trigger;
            if ((trig && d >= 0) || (!ca->mover && !cb->mover) || ignored(ca, cb)) continue;
            ObjRec* pa = participant(ca);
            ObjRec* pb = participant(cb);
            if (pa == pb) continue;
            Pair p;
            p.dist = d;
            p.point = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
            p.key.kind = trig ? 0 : 1;
            // The normal on B points at A.
            if (pa->serial < pb->serial) {
                p.key.a = pa->serial;
                p.key.b = pb->serial;
                p.ca = ca;
                p.cb = cb;
                p.normal = pt.m_normalWorldOnB;
            } else {
                p.key.a = pb->serial;
                p.key.b = pa->serial;
                p.ca = cb;
                p.cb = ca;
                p.normal = -pt.m_normalWorldOnB;
            }
            if (!trig) p.relVel = velocityOf(participant(p.cb)) - velocityOf(participant(p.ca));
            cur_.push_back(p);
        }
    }
    std::sort(cur_.begin(), cur_.end(), [](const Pair& x, const Pair& y) {
        return x.key != y.key ? x.key < y.key : x.dist < y.dist;
    });
    // Merge with what touched after the last step, in key order: the order of hooks
    // depends only on the order objects became known.
    next_.clear();
    size_t i = 0, j = 0;
    while (i < prev_.size() || j < cur_.size()) {
        if (j < cur_.size() && j > 0 && cur_[j].key == cur_[j - 1].key) {
            ++j;  // a further point of the same pair
            continue;
        }
        if (j == cur_.size() || (i < prev_.size() && prev_[i].key < cur_[j].key)) {
            Pair& p = prev_[i++];
            if (p.key.kind == 0 && p.begun) emit(p, false, out);
            p.ca->pairRefs--;
            p.cb->pairRefs--;
        } else if (i == prev_.size() || cur_[j].key < prev_[i].key) {
            // Near but not touching, a collision waits, keeping the velocity it came with.
            Pair& p = cur_[j++];
            p.begun = p.key.kind == 0 || p.dist <= kTouch;
            if (p.begun) emit(p, true, out);
            p.ca->pairRefs++;
            p.cb->pairRefs++;
            next_.push_back(p);
        } else {
            Pair& p = prev_[i++];
            const Pair& now = cur_[j++];
            if (!p.begun && now.dist <= kTouch) {
                p.begun = true;
                p.dist = now.dist;
                p.point = now.point;
                p.normal = now.normal;
                emit(p, true, out);
            }
            next_.push_back(p);
        }
    }
    prev_.swap(next_);
}

void Impl::endPairsOf(ColliderRec* c) {
    if (c->pairRefs == 0) return;
    ObjRec* own = participant(c);
    size_t w = 0;
    for (size_t i = 0; i < prev_.size(); ++i) {
        Pair& p = prev_[i];
        bool onA = p.ca == c, onB = p.cb == c;
        if (!onA && !onB) {
            prev_[w++] = p;
            continue;
        }
        if (!p.begun) {
            p.ca->pairRefs--;
            p.cb->pairRefs--;
            continue;
        }
        // Another collider of the same object may still hold the pair up.
        ObjRec* otherObj = participant(onA ? p.cb : p.ca);
        ColliderRec* standIn = nullptr;
        for (int k = 0, n = dispatcher_->getNumManifolds(); k < n && !standIn; ++k) {
            btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(k);
            for (int j = 0; j < m->getNumContacts() && !standIn; ++j) {
                const btManifoldPoint& pt = m->getContactPoint(j);
                ColliderRec* x = colliderOf(m->getBody0(), pt.m_index0);
                ColliderRec* y = colliderOf(m->getBody1(), pt.m_index1);
                if (!x || !y) continue;
                if (participant(x) != own) std::swap(x, y);
                if (participant(x) != own || participant(y) != otherObj) continue;
                if (x == c || x->leaving || !x->placed || !y->placed || y->leaving || ignored(x, y)) continue;
                bool trig = x->trigger || y->trigger;
                if (trig != (p.key.kind == 0)) continue;
                if (trig ? pt.getDistance() >= 0 : pt.getDistance() > kKeep) continue;
                standIn = x;
            }
        }
        if (standIn) {
            c->pairRefs--;
            standIn->pairRefs++;
            (onA ? p.ca : p.cb) = standIn;
            prev_[w++] = p;
            continue;
        }
        if (p.key.kind == 0) emit(p, false, ended_);
        p.ca->pairRefs--;
        p.cb->pairRefs--;
    }
    prev_.resize(w);
}

void Impl::step(float dt, std::vector<Contact>& out) {
    takeEnded(out);
    if (!(dt > 0)) return;
    prepare();
    syncBefore();
    world_->stepSimulation(dt, 0, dt);
    for (btCollisionObject* o : woken_) o->forceActivationState(ISLAND_SLEEPING);
    woken_.clear();
    syncAfter();
    detect(out);
    reportBounds();
}

void Impl::takeEnded(std::vector<Contact>& out) {
    if (ended_.empty()) return;
    out.insert(out.end(), std::make_move_iterator(ended_.begin()), std::make_move_iterator(ended_.end()));
    ended_.clear();
}

// ---------------------------------------------------------------------------
// Queries

bool Impl::raycast(Vec3 origin, Vec3 dir, float maxDistance, RaycastHit* hit, uint32_t mask, TriggerQuery triggers) {
    prepare();
    float len = glm::length(dir);
    if (!(len > 1e-12f) || !(maxDistance > 0)) return false;
    float dist = std::min(maxDistance, kMaxRay);
    btVector3 from = bt(origin), to = bt(origin + dir / len * dist);
    RayCallback cb(*this, from, mask, triggers == TriggerQuery::Collide);
    cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    if (options_.gjkRays) cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    world_->rayTest(from, to, cb);
    if (!cb.hit) return false;
    if (hit) {
        float f = cb.m_closestHitFraction;
        hit->point = vec(from.lerp(to, f));
        hit->normal = vec(cb.normal.fuzzyZero() ? btVector3(0, 1, 0) : cb.normal.normalized());
        hit->distance = f * dist;
        hit->collider = cb.hit->comp;
    }
    return true;
}

void Impl::ignore(Collider& a, Collider& b, bool on) {
    // A collider whose object was destroyed this frame is past caring, and a record made
    // for it now would never be dropped.
    if (a.gameObject().liveToken().expired() || b.gameObject().liveToken().expired()) return;
    ColliderRec& ra = colliderRec(a);
    ColliderRec& rb = colliderRec(b);
    if (&ra == &rb) return;
    uint64_t id = pairId(ra.serial, rb.serial);
    if (!on) {
        if (!ignored_.erase(id)) return;
        ra.ignores.erase(std::remove(ra.ignores.begin(), ra.ignores.end(), &rb), ra.ignores.end());
        rb.ignores.erase(std::remove(rb.ignores.begin(), rb.ignores.end(), &ra), rb.ignores.end());
        return;
    }
    if (!ignored_.insert(id).second) return;
    ra.ignores.push_back(&rb);
    rb.ignores.push_back(&ra);
    // Contacts already made between them would still be solved: start their pair afresh.
    auto objectOf = [](ColliderRec& c) -> btCollisionObject* {
        if (!c.placed) return nullptr;
        if (c.member) return c.body->inWorld ? c.body->rb.get() : nullptr;
        return c.object.get();
    };
    btCollisionObject* oa = objectOf(ra);
    btCollisionObject* ob = objectOf(rb);
    if (oa && ob && oa != ob) {
        const int bound = pairBound_.max;
        pairBound_.max = std::numeric_limits<int>::max();  // the lookup asks the bound too
        if (btBroadphasePair* p = world_->getPairCache()->findPair(oa->getBroadphaseHandle(), ob->getBroadphaseHandle()))
            world_->getPairCache()->cleanOverlappingPair(*p, dispatcher_.get());
        pairBound_.max = bound;
    }
}

BulletPhysics::Stats Impl::stats() const {
    BulletPhysics::Stats s;
    s.collisionObjects = size_t(world_->getNumCollisionObjects());
    s.bodies = liveBodies_.size();
    s.manifolds = size_t(dispatcher_->getNumManifolds());
    s.touchingPairs = size_t(std::count_if(prev_.begin(), prev_.end(), [](const Pair& p) { return p.begun; }));
    s.overlappingPairs = size_t(world_->getPairCache()->getNumOverlappingPairs());
    s.waitingBodies = waiting_.size();
    return s;
}

void Impl::setLimits(const BulletPhysics::Limits& l) {
    options_.limits = l;
    pairBound_.max = std::max(l.pairs, 0);
}

bool Impl::admitsManifold() {
    if (dispatcher_->getNumManifolds() < options_.limits.manifolds) return true;
    manifoldRefused_ = true;
    return false;
}

void Impl::reportBounds() {
    auto say = [&](bool& reported, bool over, bool clear, const std::string& line) {
        if (over && !reported) owner->events().hostError("sendero: physics: " + line);
        if (over) reported = true;
        else if (clear) reported = false;
    };
    const BulletPhysics::Limits& l = options_.limits;
    const int pairs = world_->getPairCache()->getNumOverlappingPairs();
    say(pairsReported_, pairBound_.refused, pairs < l.pairs / 2,
        "more than " + std::to_string(l.pairs) + " overlapping pairs; new overlaps are left out (they neither collide nor trigger) until some end");
    say(manifoldsReported_, manifoldRefused_, dispatcher_->getNumManifolds() < l.manifolds / 2,
        "more than " + std::to_string(l.manifolds) + " touching pairs; new ones are left out (they pass through each other) until some end");
    say(bodiesReported_, !waiting_.empty(), waiting_.empty(),
        "more than " + std::to_string(l.bodies) + " rigid bodies; " + std::to_string(waiting_.size()) +
            " left out (they neither move nor collide) until others go");
    pairBound_.refused = false;
    manifoldRefused_ = false;
}

}  // namespace physics

// ---------------------------------------------------------------------------
// The public face

BulletPhysics::BulletPhysics(const Content* content) : BulletPhysics(content, Options{}) {}
BulletPhysics::BulletPhysics(const Content* content, Options options)
    : impl_(std::make_unique<physics::Impl>(content, options)) {
    impl_->owner = this;
}
BulletPhysics::~BulletPhysics() = default;

void BulletPhysics::setLimits(const Limits& limits) { impl_->setLimits(limits); }
void BulletPhysics::link(PhysicsLink& l) { impl_->link = &l; }
void BulletPhysics::step(float dt, std::vector<Contact>& out) { impl_->step(dt, out); }
void BulletPhysics::takeEndedContacts(std::vector<Contact>& out) { impl_->takeEnded(out); }
void BulletPhysics::sceneOpened(const SceneSettings& s) { impl_->sceneOpened(s); }
void BulletPhysics::componentState(Component& c, bool live) { impl_->componentState(c, live); }
void BulletPhysics::componentDestroyed(Component& c) { impl_->componentDestroyed(c); }
void BulletPhysics::hierarchyChanged(GameObject& o) { impl_->hierarchyChanged(o); }

bool BulletPhysics::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit, uint32_t layerMask,
                            TriggerQuery triggers) {
    return impl_->raycast(origin, direction, maxDistance, hit, layerMask, triggers);
}
void BulletPhysics::ignoreCollision(Collider& a, Collider& b, bool ignore) { impl_->ignore(a, b, ignore); }
CollisionFlags BulletPhysics::moveCapsule(CharacterCapsule& c, Vec3 d) { return impl_->moveCapsule(c, d); }
Vec3 BulletPhysics::bodyVelocity(const RigidBody& b, bool angular) { return impl_->bodyVelocity(b, angular); }
void BulletPhysics::setBodyVelocity(RigidBody& b, Vec3 v, bool angular) { impl_->setBodyVelocity(b, v, angular); }
void BulletPhysics::addBodyForce(RigidBody& b, Vec3 f, bool impulse, bool torque, bool bodyAxes) {
    impl_->addBodyForce(b, f, impulse, torque, bodyAxes);
}
BulletPhysics::Stats BulletPhysics::stats() const { return impl_->stats(); }

}  // namespace sendero::host
