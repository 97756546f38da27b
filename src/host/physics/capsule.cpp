// The character capsule: collide and slide over Bullet's convex sweeps, in three passes
// (up by the step offset, across, down with a step-down), so stairs, slopes and the
// flags come out of our own rules rather than the solver's.
#include "host/physics/internal.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace sendero::host::physics {

namespace {

// Separation kept from what the capsule stops against; sweeps start clear of it.
constexpr float kGap = 0.002f;
// Overlap tolerated before a move pushes the capsule out first.
constexpr float kPenetration = 0.0005f;

struct SweepHit {
    bool hit = false;
    float fraction = 1;
    btVector3 normal{0, 1, 0};
    btVector3 point{0, 0, 0};
    ColliderRec* collider = nullptr;
};

/// What the capsule collides with: solid colliders that are not its own object's
/// (or its descendants'), nor ignored with it.
struct Filter {
    const Impl& impl;
    const ColliderRec* self;
    const GameObject* selfObj;
    bool accepts(const ColliderRec* c) const {
        return c && c != self && c->placed && !c->trigger && !impl.ignored(self, c) && !Impl::inSubtree(c, selfObj);
    }
    bool acceptsProxy(const btBroadphaseProxy* p) const {
        auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        if (o == self->object.get()) return false;
        if (o->getUserIndex() == kUserCollider) return accepts(static_cast<const ColliderRec*>(o->getUserPointer()));
        return o->getUserIndex() == kUserBody;
    }
};

struct SweepCallback final : btCollisionWorld::ConvexResultCallback {
    explicit SweepCallback(const Filter& f) : filter(f) {}
    bool needsCollision(btBroadphaseProxy* p) const override { return filter.acceptsProxy(p); }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRec* c = Impl::colliderOf(r.m_hitCollisionObject, child);
        if (!filter.accepts(c)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        hit.hit = true;
        hit.fraction = r.m_hitFraction;
        hit.collider = c;
        hit.point = r.m_hitPointLocal;  // world space for convex casts
        hit.normal = normalInWorld ? r.m_hitNormalLocal : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
    const Filter& filter;
    SweepHit hit;
};

struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
    explicit OverlapCallback(const Filter& f) : filter(f) {}
    bool needsCollision(btBroadphaseProxy* p) const override { return filter.acceptsProxy(p); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        bool selfFirst = w0->getCollisionObject() == filter.self->object.get();
        const btCollisionObjectWrapper* other = selfFirst ? w1 : w0;
        ColliderRec* c = Impl::colliderOfShape(other->getCollisionShape());
        if (!c) c = Impl::colliderOf(other->getCollisionObject(), selfFirst ? i1 : i0);
        if (!filter.accepts(c)) return 0;
        float d = cp.getDistance();
        if (d >= -kPenetration) return 0;
        // The normal on the second object points at the first.
        btVector3 n = selfFirst ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        push += n * (-d + kGap);
        ++count;
        return 0;
    }
    const Filter& filter;
    btVector3 push{0, 0, 0};
    int count = 0;
};

/// A short ray under an edge the capsule rests on, to find the face beyond it.
struct GroundRay final : btCollisionWorld::RayResultCallback {
    explicit GroundRay(const Filter& f) : filter(f) {
        m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest | btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    bool needsCollision(btBroadphaseProxy* p) const override { return filter.acceptsProxy(p); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        if (!filter.accepts(Impl::colliderOf(r.m_collisionObject, child))) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorld ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
    const Filter& filter;
    btVector3 normal{0, 1, 0};
};

struct Hit {
    ColliderRec* collider;
    btVector3 point, normal, direction;
    float length;
};

/// One try at a move: its end, flags and contacts.
struct Attempt {
    btVector3 pos;
    CollisionFlags flags;
    std::array<Hit, 8> hits{};
    int hitCount = 0;
    bool ground = false;
    float groundY = 0;  ///< height of the contact it stands on
    void note(const SweepHit& s, const btVector3& dir, float length) {
        for (int i = 0; i < hitCount; ++i)
            if (hits[size_t(i)].collider == s.collider) return;  // one hook per collider and move
        if (hitCount < int(hits.size())) hits[size_t(hitCount++)] = {s.collider, s.point, s.normal, dir, length};
    }
};

class Mover {
public:
    Mover(Impl& impl, ColliderRec& rec, const CharacterCapsule& cc)
        : impl_(impl), rec_(rec), shape_(static_cast<btConvexShape*>(rec.shape.get())),
          filter_{impl, &rec, &cc.gameObject()} {
        float limit = std::clamp(cc.slopeLimit, 0.0f, 90.0f);
        cosLimit_ = std::cos(limit * 3.14159265f / 180.0f) - 1e-4f;
        radius_ = float(rec.half.x());
        halfCyl_ = float(rec.half.y());
        step_ = std::clamp(cc.stepOffset, 0.0f, 2 * (radius_ + halfCyl_));
        probe_ = std::max(cc.skinWidth, 2 * kGap);
    }

    /// Pushes the capsule out of what it overlaps (moved into by something else).
    void recover(btVector3& pos) {
        for (int i = 0; i < 4; ++i) {
            place(pos);
            OverlapCallback cb(filter_);
            impl_.world().contactTest(rec_.object.get(), cb);
            if (!cb.count) return;
            pos += cb.push;
        }
    }

    Attempt attempt(const btVector3& start, const btVector3& d, float lift, bool wasGrounded) {
        Attempt a;
        a.pos = start;
        // Up: the upward part of the move and the lift that lets it climb a step.
        float up = std::max(float(d.y()), 0.0f) + lift;
        float upDone = 0;
        if (up > 0) {
            btVector3 dir(0, 1, 0);
            SweepHit s = sweep(a.pos, a.pos + dir * up);
            upDone = s.hit ? travel(s, dir, up) : up;
            a.pos += dir * upDone;
            if (s.hit && d.y() > 0) {
                a.flags.above = true;
                a.note(s, dir, upDone);
            }
        }
        float liftDone = std::clamp(upDone - std::max(float(d.y()), 0.0f), 0.0f, lift);
        // Across, sliding along what it meets; it climbs only slopes it may walk on.
        btVector3 across(d.x(), 0, d.z());
        slide(a, across);
        // Down: the downward part and the lift; then a step-down that keeps it on the ground.
        float down = std::max(-float(d.y()), 0.0f) + liftDone;
        if (down > 0) fall(a, down);
        // A move with a rise (a jump) leaves the ground: no step-down, no probe for it.
        if (!a.ground && d.y() <= 0) {
            float extra = (wasGrounded ? step_ : 0) + probe_;
            btVector3 dir(0, -1, 0);
            SweepHit s = sweep(a.pos, a.pos + dir * extra);
            if (s.hit) {
                float t = travel(s, dir, extra);
                btVector3 at = a.pos + dir * t;
                if (standsOn(s, at)) {
                    a.pos = at;
                    a.ground = true;
                    a.groundY = float(s.point.y());
                    a.note(s, dir, t);
                }
            }
        }
        a.flags.below = a.ground;
        return a;
    }

    void place(const btVector3& pos) {
        btCollisionObject* o = rec_.object.get();
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), pos));
        impl_.world().updateSingleAabb(o);
    }

private:
    SweepHit sweep(const btVector3& from, const btVector3& to) {
        SweepCallback cb(filter_);
        if ((to - from).length2() < 1e-12f) return {};
        impl_.world().convexSweepTest(shape_, btTransform(btQuaternion::getIdentity(), from),
                                      btTransform(btQuaternion::getIdentity(), to), cb, 0);
        SweepHit h = cb.hit;
        if (!h.hit) return h;
        // Whatever sign the cast gives, the normal points from the surface to the capsule.
        btVector3 centre = from.lerp(to, h.fraction);
        if (h.normal.fuzzyZero()) h.normal = (from - to).normalized();
        else h.normal.normalize();
        if (h.normal.dot(centre - h.point) < 0) h.normal = -h.normal;
        return h;
    }

    /// Whether a contact under the capsule holds it up: a face within the slope limit, or
    /// the edge of one (a step's rim) that the lower hemisphere rests on.
    bool standsOn(const SweepHit& s, const btVector3& centre) {
        if (s.normal.y() >= cosLimit_) return true;
        if (s.point.y() > centre.y() - halfCyl_ - 0.1f * radius_) return false;  // met on its side
        btVector3 away(s.point.x() - centre.x(), 0, s.point.z() - centre.z());
        if (away.length2() < 1e-12f) return false;
        away.normalize();
        btVector3 from = s.point + away * 0.01f + btVector3(0, 0.02f, 0);
        btVector3 to = from - btVector3(0, 0.06f, 0);
        GroundRay ray(filter_);
        impl_.world().rayTest(from, to, ray);
        return ray.hasHit() && ray.normal.normalized().y() >= cosLimit_;
    }

    /// How far to go towards a hit so that the gap to the surface stays.
    static float travel(const SweepHit& s, const btVector3& dir, float length) {
        float along = std::max(float(-dir.dot(s.normal)), 0.2f);
        return std::max(0.0f, s.fraction * length - kGap / along);
    }

    /// One sweep of a move: the whole way when clear, else up to the gap before the hit.
    struct Leg {
        SweepHit hit;
        btVector3 dir;
        float length = 0, travelled = 0;
        /// What is left of the move past the hit.
        btVector3 rest() const { return dir * (length - travelled); }
    };
    Leg advance(Attempt& a, const btVector3& rem) {
        Leg l;
        l.length = rem.length();
        l.dir = rem / l.length;
        l.hit = sweep(a.pos, a.pos + rem);
        if (!l.hit.hit) {
            a.pos += rem;
            l.travelled = l.length;
            return l;
        }
        l.travelled = travel(l.hit, l.dir, l.length);
        a.pos += l.dir * l.travelled;
        a.note(l.hit, l.dir, l.travelled);
        return l;
    }

    void slide(Attempt& a, btVector3 rem) {
        const btVector3 wanted = rem;
        for (int i = 0; i < 4 && rem.length2() > 1e-12f; ++i) {
            const Leg l = advance(a, rem);
            if (!l.hit.hit) return;
            const btVector3& n = l.hit.normal;
            rem = l.rest();
            if (n.y() >= cosLimit_) {
                rem -= n * rem.dot(n);  // up the slope
            } else {
                if (n.y() < -0.5f) a.flags.above = true;
                else a.flags.sides = true;
                // A wall or a slope too steep: slide along it, never up it.
                btVector3 nh(n.x(), 0, n.z());
                if (nh.length2() > 1e-8f) {
                    nh.normalize();
                    rem -= nh * rem.dot(nh);
                } else {
                    rem -= n * rem.dot(n);
                }
            }
            if (rem.dot(wanted) <= 0) return;
        }
    }

    void fall(Attempt& a, float down) {
        btVector3 rem(0, -down, 0);
        for (int i = 0; i < 3 && rem.length2() > 1e-12f; ++i) {
            const Leg l = advance(a, rem);
            if (!l.hit.hit) return;
            if (standsOn(l.hit, a.pos)) {
                a.ground = true;
                a.groundY = float(l.hit.point.y());
                return;
            }
            // Too steep to stand on: it slides down along it.
            a.flags.sides = true;
            rem = l.rest();
            rem -= l.hit.normal * rem.dot(l.hit.normal);
            if (rem.y() >= 0) return;
        }
    }

    Impl& impl_;
    ColliderRec& rec_;
    btConvexShape* shape_;
    Filter filter_;
    float cosLimit_ = 0.7f, step_ = 0.3f, probe_ = 0.08f, radius_ = 0.5f, halfCyl_ = 0.5f;
};

}  // namespace

CollisionFlags Impl::moveCapsule(CharacterCapsule& cc, Vec3 d) {
    prepare();
    Node& node = cc.node();
    const Clock* clock = ComponentAccess::clock(cc);
    const float dt = clock ? clock->deltaTime : 0;
    auto* found = colliders_.find(cc.id());
    ColliderRec* rec = found ? found->get() : nullptr;
    if (rec && rec->placed && (fieldsDiffer(rec) || absScale(cc.node()) != rec->key.scale)) {
        queue(rec);
        prepare();
    }
    if (!rec || !rec->placed || !rec->object) {
        // A capsule switched off moves without collision and touches nothing.
        node.setPosition(node.position() + d);
        cc.lastVelocity = dt > 0 ? d / dt : Vec3(0);
        return {};
    }
    const Vec3 startNode = node.position();
    const btVector3 start = colliderWorld(rec).getOrigin();
    const btVector3 disp = bt(d);
    Mover mover(*this, *rec, cc);
    btVector3 from = start;
    mover.recover(from);
    bool wasGrounded = cc.grounded;
    bool across = btVector3(disp.x(), 0, disp.z()).length2() > 1e-12f;
    float lift = wasGrounded && across && disp.y() <= 0 ? std::clamp(cc.stepOffset, 0.0f, 10.0f) : 0.0f;
    Attempt a = mover.attempt(from, disp, lift, wasGrounded);
    // A step is taken only onto ground it may stand on, no higher than the step offset
    // above its feet; otherwise the move goes without it.
    const float feet = float(from.y() - rec->half.y() - rec->half.x());
    if (lift > 0 && (!a.ground || a.groundY > feet + lift + 1e-3f)) a = mover.attempt(from, disp, 0, wasGrounded);
    mover.place(a.pos);

    const btVector3 moved = a.pos - start;
    node.setPosition(startNode + vec(moved));
    (void)node.position();
    rec->version = node.placementVersion();
    cc.lastVelocity = dt > 0 ? vec(moved) / dt : Vec3(0);

    // Hooks after the move, when the capsule is where it ended.
    if (link) {
        std::array<CapsuleHit, 8> hits;
        int n = a.hitCount;
        for (int i = 0; i < n; ++i) {
            const Hit& h = a.hits[size_t(i)];
            hits[size_t(i)] = CapsuleHit{h.collider->comp, vec(h.point), vec(h.normal), vec(h.direction), h.length};
        }
        GameObject& self = cc.gameObject();
        for (int i = 0; i < n; ++i) link->capsuleHit(self, hits[size_t(i)]);
    }
    return a.flags;
}

}  // namespace sendero::host::physics
