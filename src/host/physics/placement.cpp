// Placement: which collision object a collider is part of (its own, as scenery, a
// mover or a trigger, or a body's shape), decided for queued colliders before a step
// or a query.
#include "host/physics/internal.h"

#include <algorithm>

namespace sendero::host::physics {

// Drains the two queues that the records fill. For a queued collider, prepare works out its body,
// trigger, mover and shape key; if it is unplaced or one of these differs, it is taken out with
// unplace and put back with place. A solid under a live body joins that body's list and marks it
// for rebuild, while the rest get a collision object of their own. Colliders run before bodies,
// because placing them is what queues bodies.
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
    // The slot number lets removeStandalone take the record out of the list without a search.
    c->standIndex = int(standalone_.size());
    standalone_.push_back(c);
    c->object = std::move(o);
}

void Impl::removeStandalone(ColliderRec* c) {
    // A body's member has no object of its own, so unplace can call this for either kind.
    if (!c->object) return;
    world_->removeCollisionObject(c->object.get());
    woken_.erase(std::remove(woken_.begin(), woken_.end(), c->object.get()), woken_.end());
    size_t i = size_t(c->standIndex);
    // The last record fills the gap: removing slot 1 of 4 moves slot 3 to 1 and rewrites its
    // index. If c is itself the last, its index is cleared below.
    standalone_[i] = standalone_.back();
    standalone_[i]->standIndex = int(i);
    standalone_.pop_back();
    c->standIndex = -1;
    c->object.reset();
}

void Impl::place(ColliderRec* c) {
    BodyRec* b = c->body;
    bool member = b && !c->trigger;
    // Without a shape the record stays unplaced and lets go of the body, so queueing it again
    // makes a fresh attempt.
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
    // The collision object points at the shape, so it must go before the shape is reset.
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
    dropStale();
    for (size_t i = 0; i < queuedColliders_.size(); ++i) {
        ColliderRec* c = queuedColliders_[i];
        c->queued = false;
        if (!c->live) continue;
        BodyRec* b = c->kind == Kind::Character ? nullptr : nearestBody(*c->obj->go);
        bool trig = c->kind != Kind::Character && c->comp->isTrigger;
        bool mover = b || c->kind == Kind::Character || c->obj->agents > 0;
        ShapeKey k = keyOf(c, absScale(c->comp->node()));
        // Being queued does not mean being changed: a placed collider with the same answers is
        // left alone.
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
        // The flag gathers work: two solids that join one body cost a single rebuild.
        if (b->live && b->rebuild) rebuildBody(b);
    }
    queuedBodies_.clear();
    admitWaiting();
    preparing_ = false;
}

}  // namespace sendero::host::physics
