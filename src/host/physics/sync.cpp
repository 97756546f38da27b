// Around each step: what behaviours, tweens and teleports wrote into nodes and fields
// goes to Bullet before it, and what Bullet moved comes back after it.
#include "host/physics/internal.h"

namespace sendero::host::physics {

// Standalone colliders are placed first, then live bodies. Whatever needs a new shape is only
// queued during these walks, and prepare deals with the queues at the end, before the step.
// Comparing version numbers makes an untouched collider cheap.
void Impl::syncBefore() {
    for (size_t i = 0; i < standalone_.size(); ++i) {
        ColliderRec* c = standalone_[i];
        if (fieldsDiffer(c)) {
            queue(c);
            continue;
        }
        const Node& n = c->comp->node();
        if (n.placementVersion() == c->version) continue;
        // Scale is built into the shape's dimensions, so a change to it cannot be handled by
        // moving the object.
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
        // The old bounds have to be taken before the transform is overwritten. Joined with the new
        // ones they cover both places, so a body resting on scenery that has just left is woken as
        // well.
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
                // The collider's pose relative to the body's node. When the whole body moved this
                // comes out as before and the tolerance skips it; 1e-10 is a squared length, so
                // shifts under 0.00001 m count as rounding.
                btTransform in = nodeInv * colliderWorld(m);
                m->version = m->comp->node().placementVersion();
                if ((in.getOrigin() - m->inNode.getOrigin()).length2() < 1e-10f &&
                    (in.getRotation() - m->inNode.getRotation()).length2() < 1e-10f)
                    continue;
                m->inNode = in;
                changed = true;
                // With direct set, the body's frame is the collider's own pose, so the frame
                // moves. In a compound the child moves instead, and child k has to be the shape of
                // solids[k].
                if (b->direct) b->frame = in;
                else b->compound->updateChildTransform(int(k), b->frame.inverse() * in, false);
            }
            if (changed && b->compound) b->compound->recalculateLocalAabb();
            btTransform t = nodeT * b->frame;
            rb.setWorldTransform(t);
            // A kinematic body keeps its old interpolation pose, because Bullet works out its
            // velocity from the difference to the new one.
            if (!b->kinematic) {
                rb.setInterpolationWorldTransform(t);
                rb.activate(true);
            }
            world_->updateSingleAabb(&rb);
            b->version = n.placementVersion();
        }
        if (!b->kinematic) {
            // lastVel is the value last exchanged with Bullet, so a difference means that other
            // code set the field. Without this test each step would wake a sleeping body.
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
        // Read after the writes above, so it includes a velocity that a behaviour has just set.
        b->preVel = rb.getLinearVelocity();
    }
    if (!queuedColliders_.empty() || !queuedBodies_.empty()) prepare();
}

void Impl::syncAfter() {
    for (BodyRec* b : liveBodies_) {
        btRigidBody& rb = *b->rb;
        RigidBody& rc = *b->comp;
        // A kinematic body is placed by its node and a sleeping one has not moved, so the nodes
        // are left alone. Changed velocities are still copied, such as those of a body that has
        // just fallen asleep.
        if (b->kinematic || !rb.isActive()) {
            Vec3 v = vec(rb.getLinearVelocity()), w = vec(rb.getAngularVelocity());
            if (v != b->lastVel) rc.velocity = b->lastVel = v;
            if (w != b->lastAng) rc.angularVelocity = b->lastAng = w;
            continue;
        }
        // Reverses the nodeT * frame of syncBefore, leading from the body's pose back to its
        // node's.
        const btTransform t = rb.getWorldTransform() * b->frame.inverse();
        Node& n = b->obj->go->node();
        n.setPosition(vec(t.getOrigin()));
        n.setRotation(quat(t.getRotation()));
        (void)n.position();
        // Storing the versions that these writes produced, here and for the members below, keeps
        // the next syncBefore from taking them for a move made by a behaviour.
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

}  // namespace sendero::host::physics
