// Contacts: pairs tracked from the narrowphase manifolds after each step, their enter,
// stay and leave dispatch in a fixed order, and ignored collider pairs.
#include "host/physics/internal.h"

#include <algorithm>
#include <limits>

namespace sendero::host::physics {

namespace {

// A collision begins at this separation or closer, and lasts while a point stays within
// kKeep; the gap keeps a resting body from beginning it again on every bounce of the solver.
constexpr float kTouch = 0.001f;
constexpr float kKeep = 0.01f;

}  // namespace

bool childPairFilter(const btCollisionShape* a, const btCollisionShape* b) {
    ColliderRec* ca = Impl::colliderOfShape(a);
    ColliderRec* cb = Impl::colliderOfShape(b);
    if (!ca || !cb || ca->owner != cb->owner) return true;
    return !ca->owner->ignored(ca, cb);
}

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

bool Impl::ignored(const ColliderRec* a, const ColliderRec* b) const {
    if (a->ignores.empty() || b->ignores.empty()) return false;
    return ignored_.count(pairId(a->serial, b->serial)) != 0;
}

btVector3 Impl::velocityOf(const ObjRec* o) const {
    if (o->body && o->body->inWorld) return o->body->preVel;
    for (const ColliderRec* c : o->colliders)
        if (c->kind == Kind::Character)
            if (const Collider* cc = c->comp.get()) return bt(static_cast<const CharacterCapsule*>(cc)->lastVelocity);
    return {0, 0, 0};
}

void Impl::emit(const Pair& p, bool enter, std::vector<Contact>& out) const {
    ObjRec* pa = participant(p.ca);
    ObjRec* pb = participant(p.cb);
    bool trigger = p.key.kind == 0;
    Contact::Kind kind = trigger ? (enter ? Contact::TriggerEnter : Contact::TriggerExit) : Contact::CollisionEnter;
    // A side whose object went without the physics being told has no one to hear it.
    auto one = [&](GameObject* receiver, ColliderRec* other, btVector3 normal, btVector3 relVel) {
        Collider* oc = other->comp.get();
        if (!receiver || !oc) return;
        Contact c;
        c.kind = kind;
        c.receiver = HeldRef<GameObject>(receiver);
        c.other = HeldRef<Collider>(oc);
        if (!trigger) {
            c.collision.collider = oc;
            c.collision.point = vec(p.point);
            c.collision.normal = vec(normal);
            c.collision.relativeVelocity = vec(relVel);
        }
        out.push_back(std::move(c));
    };
    // The body's object hears about every collider of its compound; a collider on a child
    // object (a trigger volume below a body, say) is heard by that object's behaviours too.
    GameObject* ga = pa->go.get();
    GameObject* gb = pb->go.get();
    one(ga, p.cb, p.normal, p.relVel);
    if (const Collider* ca = p.ca->comp.get(); ca && &ca->gameObject() != ga) one(&ca->gameObject(), p.cb, p.normal, p.relVel);
    one(gb, p.ca, -p.normal, -p.relVel);
    if (const Collider* cb = p.cb->comp.get(); cb && &cb->gameObject() != gb) one(&cb->gameObject(), p.ca, -p.normal, -p.relVel);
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

void Impl::ignore(Collider& a, Collider& b, bool on) {
    // A collider whose object was destroyed this frame is past caring, and a record made
    // for it now would never be dropped.
    if (!a.gameObject().alive() || !b.gameObject().alive()) return;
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

}  // namespace sendero::host::physics
