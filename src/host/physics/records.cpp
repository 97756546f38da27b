// Records kept per collider, body, agent and object, and what the world reports about
// their components; placement work is queued here and done at the next prepare.
#include "host/physics/internal.h"

#include <algorithm>
#include <iterator>

namespace sendero::host::physics {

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

bool Impl::inSubtree(const ColliderRec* c, const GameObject* root) {
    for (const Node* n = &c->comp->node(); n; n = n->parent())
        if (&n->gameObject() == root) return true;
    return false;
}

ObjRec& Impl::objRec(GameObject& o) {
    if (auto it = objects_.find(&o); it != objects_.end() && stale(it->second.get(), o)) forgetObject(it->second.get());
    auto& slot = objects_[&o];
    if (!slot) {
        slot = std::make_unique<ObjRec>();
        slot->go = &o;
        slot->id = o.id();
        slot->serial = ++serials_;
    }
    return *slot;
}

// Records of an object that was destroyed without ever going live (so the world never
// reported its components gone) are found again only when its address comes back.
bool Impl::stale(const ObjRec* o, const GameObject& g) { return o->go != &g || o->id != g.id() || !g.alive(); }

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

}  // namespace sendero::host::physics
