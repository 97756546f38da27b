// Ray casts for aiming and sight lines: each collider's layer, trigger and inside rules
// are applied as Bullet reports its hits, so the closest acceptable hit wins.
#include "host/physics/internal.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>

namespace sendero::host::physics {

namespace {

// Casts one ray through the collision world and reports the nearest collider that passes the
// rules. raycast brings placement up to date, then hands Bullet a callback that judges in two
// stages: needsCollision screens objects before the exact test, and addSingleResult decides once
// the collider behind a hit is known. The callback keeps the winning fraction, collider and
// normal, from which raycast fills the caller's result.
constexpr float kMaxRay = 1e5f;

/// Closest hit of a ray, with the layer, trigger and inside rules applied per collider.
struct RayCallback final : btCollisionWorld::RayResultCallback {
    RayCallback(const Impl& impl, const btVector3& from, uint32_t mask, bool triggers)
        : impl_(impl), from_(from), mask_(mask), triggers_(triggers) {}

    bool accepts(const ColliderRec* c) const {
        if (!c || !c->placed || (c->trigger && !triggers_)) return false;
        const Collider* col = c->comp.get();  // gone untold: not there to hit
        if (!col) return false;
        int layer = col->gameObject().layer();
        // Layer 3 needs bit 3, so a mask of 8 accepts it; the range test keeps the shift defined.
        return layer >= 0 && layer < 32 && ((mask_ >> layer) & 1u);
    }
    bool needsCollision(btBroadphaseProxy* p) const override {
        auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        if (o->getUserIndex() == kUserCollider) return accepts(static_cast<const ColliderRec*>(o->getUserPointer()));
        // A body may hold several solids on different layers, so the choice waits for the hit.
        return o->getUserIndex() == kUserBody;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRec* c = Impl::colliderOf(r.m_collisionObject, child);
        // Returning the old fraction lets the cast go on: after a refused hit at 0.3, a wall at
        // 0.6 can still win.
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

}  // namespace

bool Impl::raycast(Vec3 origin, Vec3 dir, float maxDistance, RaycastHit* hit, uint32_t mask, TriggerQuery triggers) {
    prepare();
    float len = glm::length(dir);
    // Written as negated comparisons so that NaN is refused too.
    if (!(len > 1e-12f) || !(maxDistance > 0)) return false;
    // An infinite maxDistance becomes the cap, which keeps the end point finite.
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
        // The fraction is of the capped length: 0.25 of a 40 unit ray is 10.
        hit->distance = f * dist;
        hit->collider = cb.hit->comp.get();
    }
    return true;
}

}  // namespace sendero::host::physics
