// Records kept per collider, body, agent and object, and what the world reports about
// their components; placement work is queued here and done at the next prepare.
#include "host/physics/internal.h"

#include <algorithm>
#include <iterator>

namespace sendero::host::physics {

// Keeps a record for each collider, body, agent and owning object, looked up by id, and turns
// reports about components into queued work. componentState finds or makes the record and queues a
// collider that goes live; one that goes off is unplaced at once. The forget methods undo this:
// they unlink a record from the lists that name it, erase it, then give back its reference on the
// object record, which goes with the last one. colliderOf leads from Bullet's objects back to
// these records.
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

// A collider under a body counts as part of the object that carries the body, not the one that
// holds the collider.
ObjRec* Impl::participant(const ColliderRec* c) { return c->body ? c->body->obj : c->obj; }

bool Impl::inSubtree(const ColliderRec* c, const GameObject* root) {
    const Collider* col = c->comp.get();
    if (!col) return false;
    for (const Node* n = &col->node(); n; n = n->parent())
        if (&n->gameObject() == root) return true;
    return false;
}

ObjRec& Impl::objRec(GameObject& o) {
    if (!ids_) ids_ = o.idTable();
    const Id id = o.id();
    // Id indexes are reused, so the record held at this index may belong to an object that is
    // gone; it is dropped before the new one takes the slot.
    if (Id held = objects_.heldAt(id.index); held && stale(objects_.find(held)->get(), o))
        forgetObject(objects_.find(held)->get());
    auto* found = objects_.find(id);
    auto& slot = found ? *found : objects_.make(id);
    if (!slot) {
        slot = std::make_unique<ObjRec>();
        slot->go = HeldRef<GameObject>(&o);
        slot->id = o.id();
        slot->serial = ++serials_;
    }
    return *slot;
}

// Records of an object that was destroyed without ever going live (so the world never
// reported its components gone) are found again only when its id's index comes back.
bool Impl::stale(const ObjRec* o, const GameObject& g) { return o->go.get() != &g || o->id != g.id() || !g.alive(); }

void Impl::forgetObject(ObjRec* o) {
    // The releases below may free o before the last line, so its key is copied first.
    const Id key = o->id;
    std::vector<ColliderRec*> cs = o->colliders;
    for (ColliderRec* c : cs) forgetCollider(c);
    // Gathered first and forgotten after, so the table is not changed while it is walked.
    std::vector<BodyRec*> bs;
    bodies_.forEach([&](Id, std::unique_ptr<BodyRec>& b) {
        if (b->obj == o) bs.push_back(b.get());
    });
    for (BodyRec* b : bs) forgetBody(b);
    std::vector<Id> as;
    agents_.forEach([&](Id id, std::pair<ObjRec*, bool>& a) {
        if (a.first == o) as.push_back(id);
    });
    for (Id a : as) forgetAgent(a);
    objects_.erase(key);
}

void Impl::release(ObjRec* o) {
    // Collider, body and agent records each took one reference: an object with two colliders and a
    // body is erased at the third release.
    if (--o->refs > 0) return;
    objects_.erase(o->id);
}

ColliderRec& Impl::colliderRec(Collider& c) {
    const Id id = c.id();
    if (Id held = colliders_.heldAt(id.index);
        held && (held != id || stale((*colliders_.find(held))->obj, c.gameObject())))
        forgetCollider(colliders_.find(held)->get());
    auto* found = colliders_.find(id);
    auto& slot = found ? *found : colliders_.make(id);
    if (!slot) {
        slot = std::make_unique<ColliderRec>();
        ColliderRec& r = *slot;
        r.owner = this;
        r.comp = HeldRef<Collider>(&c);
        r.compId = id;
        r.serial = ++serials_;
        switch (hostClassOf(c)) {
        case HostClass::BoxCollider: r.kind = Kind::Box; break;
        case HostClass::SphereCollider: r.kind = Kind::Sphere; break;
        case HostClass::CapsuleCollider: r.kind = Kind::Capsule; break;
        case HostClass::CharacterCapsule: r.kind = Kind::Character; break;
        default: r.kind = Kind::Mesh; break;
        }
        r.obj = &objRec(c.gameObject());
        r.obj->refs++;
        r.obj->colliders.push_back(&r);
    }
    return *slot;
}

BodyRec& Impl::bodyRec(RigidBody& b) {
    const Id id = b.id();
    if (Id held = bodies_.heldAt(id.index); held && (held != id || stale((*bodies_.find(held))->obj, b.gameObject())))
        forgetBody(bodies_.find(held)->get());
    auto* found = bodies_.find(id);
    auto& slot = found ? *found : bodies_.make(id);
    if (!slot) {
        slot = std::make_unique<BodyRec>();
        slot->comp = HeldRef<RigidBody>(&b);
        slot->compId = id;
        slot->obj = &objRec(b.gameObject());
        slot->obj->refs++;
        // The first body recorded on an object is the one nearestBody sees; a second leaves it in
        // place.
        if (!slot->obj->body) slot->obj->body = slot.get();
    }
    return *slot;
}

void Impl::queue(ColliderRec* c) {
    // The flag keeps a record in the list once, however many reports come before the next prepare.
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
        if (auto* o = objects_.find(n->gameObject().id())) queueObject(o->get());
        for (int i = 0, k = n->childCount(); i < k; ++i) stack.push_back(&n->child(i));
    }
}

BodyRec* Impl::nearestBody(GameObject& o) const {
    for (Node* n = &o.node(); n; n = n->parent()) {
        // A body that is not live is passed over: the collider goes to the nearest live body
        // above, or stands alone if there is none.
        if (auto* rec = objects_.find(n->gameObject().id()); rec && (*rec)->body && (*rec)->body->live) return (*rec)->body;
    }
    return nullptr;
}

void Impl::componentState(Component& c, bool live) {
    const HostClass k = hostClassOf(c);
    if (isCollider(k)) {
        ColliderRec& r = colliderRec(static_cast<Collider&>(c));
        if (r.live == live) return;
        r.live = live;
        if (live) queue(&r);
        else if (r.placed) unplace(&r);
    } else if (k == HostClass::RigidBody) {
        BodyRec& b = bodyRec(static_cast<RigidBody&>(c));
        if (b.live != live) bodyLive(&b, live);
    } else if (k == HostClass::NavAgent) {
        const Id id = c.id();
        if (Id held = agents_.heldAt(id.index); held && (held != id || stale(agents_.find(held)->first, c.gameObject())))
            forgetAgent(held);
        if (!agents_.find(id)) objRec(c.gameObject());  // before the slot: may sweep stale ones
        auto* found = agents_.find(id);
        auto& [obj, on] = found ? *found : agents_.make(id);
        if (!obj) {
            obj = &objRec(c.gameObject());
            obj->refs++;
        }
        if (on == live) return;
        on = live;
        // prepare treats colliders of an object with live agents as movers. Going from 0 to 1
        // changes that; from 1 to 2 the queued colliders compare equal and stay as they are.
        obj->agents += live ? 1 : -1;
        queueObject(obj);
    }
}

void Impl::componentDestroyed(Component& c) {
    const HostClass k = hostClassOf(c);
    if (isCollider(k)) {
        if (auto* r = colliders_.find(c.id())) forgetCollider(r->get());
    } else if (k == HostClass::RigidBody) {
        if (auto* b = bodies_.find(c.id())) forgetBody(b->get());
    } else if (k == HostClass::NavAgent) {
        if (agents_.find(c.id())) forgetAgent(c.id());
    }
}

void Impl::forgetCollider(ColliderRec* r) {
    r->live = false;
    if (r->placed) unplace(r);
    // The queue holds bare pointers, so the record must leave it before it is erased.
    if (r->queued) queuedColliders_.erase(std::find(queuedColliders_.begin(), queuedColliders_.end(), r));
    // Ignoring is kept on both sides and in the pair table; a partner left with this pointer would
    // name a freed record.
    for (ColliderRec* p : r->ignores) {
        ignored_.erase(pairId(r->serial, p->serial));
        p->ignores.erase(std::remove(p->ignores.begin(), p->ignores.end(), r), p->ignores.end());
    }
    auto& list = r->obj->colliders;
    list.erase(std::remove(list.begin(), list.end(), r), list.end());
    // Kept aside because the erase below destroys r, and release still needs the object.
    ObjRec* o = r->obj;
    colliders_.erase(r->compId);
    release(o);
}

void Impl::forgetBody(BodyRec* b) {
    if (b->live) bodyLive(b, false);
    if (b->queued) queuedBodies_.erase(std::find(queuedBodies_.begin(), queuedBodies_.end(), b));
    ObjRec* o = b->obj;
    if (o->body == b) o->body = nullptr;
    bodies_.erase(b->compId);
    release(o);
}

void Impl::forgetAgent(Id agent) {
    // Copies both values, since the entry is erased before release uses the object.
    auto [o, on] = *agents_.find(agent);
    if (on) {
        o->agents--;
        queueObject(o);
    }
    agents_.erase(agent);
    release(o);
}

void Impl::hierarchyChanged(GameObject& o) { queueSubtree(o); }

void Impl::dropStale() {
    // The sweep runs only when the id table's release count has moved since the last one;
    // otherwise prepare pays for one comparison.
    if (!ids_ || ids_->releases() == seenReleases_) return;
    seenReleases_ = ids_->releases();
    // Records are normally forgotten when the world reports their components gone; one
    // it did not report is found here, before anything reads its component, and
    // forgotten as if reported (its survivors hear no leave: there is no one to name).
    // Every call that reads components unchecked (a step, a query, a capsule move)
    // comes through prepare(), which sweeps first.
    std::vector<ColliderRec*> cs;
    std::vector<BodyRec*> bs;
    auto collider = [&](ColliderRec* c) {
        // A collider can be in both the standalone list and the queue, and forgetting it twice
        // would use a freed record.
        if (!c->comp && std::find(cs.begin(), cs.end(), c) == cs.end()) cs.push_back(c);
    };
    auto body = [&](BodyRec* b) {
        if (!b->comp && std::find(bs.begin(), bs.end(), b) == bs.end()) bs.push_back(b);
    };
    for (ColliderRec* c : standalone_) collider(c);
    for (ColliderRec* c : queuedColliders_) collider(c);
    for (BodyRec* b : liveBodies_) {
        body(b);
        for (ColliderRec* c : b->solids) collider(c);
        for (ColliderRec* c : b->triggers) collider(c);
    }
    for (BodyRec* b : queuedBodies_) body(b);
    for (BodyRec* b : waiting_) body(b);
    // Forgetting changes the lists walked above, so it waits until here. Colliders go first,
    // because unplace edits the lists of their body, which must still exist.
    for (ColliderRec* c : cs) forgetCollider(c);
    for (BodyRec* b : bs) forgetBody(b);
}

}  // namespace sendero::host::physics
