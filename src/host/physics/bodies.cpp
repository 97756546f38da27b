// Rigid bodies: built from their solid colliders (one shape, or a compound about the
// volume-weighted centre), their fields applied, and the calls behaviours make on them.
#include "host/physics/internal.h"

#include <algorithm>
#include <cmath>

namespace sendero::host::physics {

namespace {

// Wakes simulated bodies whose broadphase box meets the tested one. The upcast gives null for
// collision objects that are not rigid bodies, and static or kinematic bodies are passed over.
struct Waker final : btBroadphaseAabbCallback {
    bool process(const btBroadphaseProxy* p) override {
        if (auto* rb = btRigidBody::upcast(static_cast<btCollisionObject*>(p->m_clientObject)))
            if (!rb->isStaticOrKinematicObject()) rb->activate(true);
        return true;
    }
};

}  // namespace

// The loop ends because rebuildBody, finding room under the limit, takes the body off waiting_ and
// adds it to liveBodies_. With a limit of 10 and 8 live, at most two get in.
void Impl::admitWaiting() {
    // The longest waiting first; each that gets in leaves the list.
    while (!waiting_.empty() && int(liveBodies_.size()) < options_.limits.bodies) rebuildBody(waiting_.front());
}

void Impl::bodyLive(BodyRec* b, bool live) {
    b->live = live;
    if (live) {
        b->rebuild = true;
        queueBody(b);
        // Colliders below may now belong to this body, so they are queued along with it.
        queueSubtree(*b->obj->go);
        return;
    }
    if (b->waiting) {
        b->waiting = false;
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), b));
    }
    // A copy, so changes to the body's own lists during unplace cannot upset these loops. Every
    // member is flagged before the first one is unplaced, and the flags drop only after the last.
    std::vector<ColliderRec*> members = b->solids;
    members.insert(members.end(), b->triggers.begin(), b->triggers.end());
    for (ColliderRec* m : members) m->leaving = true;
    for (ColliderRec* m : members) unplace(m);
    for (ColliderRec* m : members) m->leaving = false;
    // The order matters: the world lets go of the body before it is freed, and the body goes
    // before the compound shape it points to.
    removeBodyFromWorld(b);
    b->rb.reset();
    b->compound.reset();
    // Its colliders become scenery, or join a body further up.
    queueSubtree(*b->obj->go);
}

// Removes in constant time by moving the last body into the gap: taking A from A, B, C leaves C, B
// with C at index 0. The -1 is written last because b may itself be the last body.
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
    // Leaving the world first also frees the body's own slot, so a rebuild at the limit does not
    // count the body against itself.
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
    // Rotation and position only; a btTransform carries no scale.
    const btTransform nodeT(bt(n.rotation()), bt(n.position()));
    const btTransform nodeInv = nodeT.inverse();
    for (ColliderRec* m : b->solids) {
        // The collider's pose as seen from the node: with the node at x 10 and the collider at x
        // 12, unrotated, this is x 2.
        m->inNode = nodeInv * colliderWorld(m);
        m->version = m->comp->node().placementVersion();
    }
    // Bullet treats zero mass as immovable, and the inertia is divided by this value below.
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
        // The first argument turns on a tree over the children, used here only above eight of
        // them; the second reserves space.
        b->compound = std::make_unique<btCompoundShape>(b->solids.size() > 8, int(b->solids.size()));
        if (b->solids.empty()) {
            b->frame = btTransform::getIdentity();
            // With no solid colliders there is no shape to derive inertia from, so a small one in
            // proportion to mass lets torques still turn the body.
            inertia = btVector3(0.1f, 0.1f, 0.1f) * mass;
        } else {
            std::vector<btScalar> masses;
            float total = 0;
            for (ColliderRec* m : b->solids) {
                b->compound->addChildShape(m->inNode, m->shape.get());
                // The floor keeps the total above zero. Volumes of 1 and 3 with a mass of 8 give
                // shares of 2 and 6.
                masses.push_back(std::max(volumeOf(m), 1e-9f));
                total += masses.back();
            }
            for (btScalar& m : masses) m = mass * m / total;
            btTransform principal;
            // Bullet wants the body's origin at the centre of mass with its axes along the
            // principal ones. The children are then moved into that frame, and the bounds are
            // recomputed once after the last child.
            b->compound->calculatePrincipalAxisTransform(masses.data(), principal, inertia);
            b->frame = principal;
            const btTransform inv = principal.inverse();
            for (size_t i = 0; i < b->solids.size(); ++i)
                b->compound->updateChildTransform(int(i), inv * b->solids[i]->inNode, false);
            b->compound->recalculateLocalAabb();
        }
        shape = b->compound.get();
    }
    // Inertia grows linearly with mass, so applyBodyParams can change the mass by scaling this,
    // without visiting the shapes.
    b->unitInertia = inertia / mass;
    b->kinematic = rc.isKinematic;
    const btTransform world = nodeT * b->frame;
    // The component's velocities seed only a newly made body; a rebuilt one keeps the motion
    // Bullet already holds.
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
        // Otherwise the interpolated pose would remain the one from before the rebuild.
        b->rb->setInterpolationWorldTransform(world);
    }
    btRigidBody& rb = *b->rb;
    // Bullet marks a zero-mass body static, so both bits are cleared for one that turns from
    // kinematic to simulated.
    int flags = rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    rb.setCollisionFlags(b->kinematic ? flags | btCollisionObject::CF_KINEMATIC_OBJECT : flags);
    // Without this flag, addRigidBody would overwrite the gravity chosen per body in
    // applyBodyParams.
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b->mass = -1;  // applies every field below
    applyBodyParams(b);
    if (!b->solids.empty()) {
        // Fast small bodies sweep a sphere between steps instead of tunnelling.
        btVector3 lo, hi;
        shape->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 e = (hi - lo) * 0.5f;
        float minHalf = std::min(e.x(), std::min(e.y(), e.z()));
        // A smallest half extent of 0.1 starts sweeping once a step moves the body more than 0.05,
        // with a sphere of radius 0.04.
        rb.setCcdMotionThreshold(minHalf * 0.5f);
        rb.setCcdSweptSphereRadius(minHalf * 0.4f);
    }
    world_->addRigidBody(&rb, kBodyGroup, kAllGroups);
    b->inWorld = true;
    b->liveIndex = int(liveBodies_.size());
    liveBodies_.push_back(b);
    if (b->kinematic) rb.forceActivationState(DISABLE_DEACTIVATION);
    else {
        // An ordinary activation cannot leave DISABLE_DEACTIVATION, so a body that was kinematic
        // needs the forced change before it can sleep again.
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
        rb.activate(true);
    }
    (void)n.position();
    // The position read above clears the dirty flags up the chain; otherwise a later ancestor move
    // could stop early in markDirty and leave this version unchanged.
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
    // Bullet keeps (1 - damping) of the speed per second, so this yields decay by exp(-drag * t):
    // a drag of 1 gives about 0.632. Negative drag counts as zero.
    auto damping = [](float d) { return std::clamp(1.0f - std::exp(-std::max(d, 0.0f)), 0.0f, 1.0f); };
    rb.setDamping(damping(rc.drag), damping(rc.angularDrag));
    // Follows the mass change because Bullet turns this acceleration into a force with the current
    // mass.
    rb.setGravity(rc.useGravity ? bt(settings_.gravity) : btVector3(0, 0, 0));
    b->mass = rc.mass;
    b->drag = rc.drag;
    b->angularDrag = rc.angularDrag;
    b->useGravity = rc.useGravity;
}

// The test is on bounding boxes, so bodies that are near but not touching may wake too.
void Impl::wakeAround(const btVector3& lo, const btVector3& hi) {
    Waker w;
    broadphase_->aabbTest(lo, hi, w);
}

// ---------------------------------------------------------------------------
// Rigid body calls

Vec3 Impl::bodyVelocity(const RigidBody& b, bool angular) {
    prepare();
    auto* found = bodies_.find(b.id());
    // A body that is waiting for room or not live answers with its component's field.
    if (!found || !(*found)->inWorld) return angular ? b.angularVelocity : b.velocity;
    const btRigidBody& rb = *(*found)->rb;
    return vec(angular ? rb.getAngularVelocity() : rb.getLinearVelocity());
}

void Impl::setBodyVelocity(RigidBody& b, Vec3 v, bool angular) {
    prepare();
    (angular ? b.angularVelocity : b.velocity) = v;
    // The field is already written, so a body not yet built starts with this velocity; a kinematic
    // one is not pushed.
    auto* found = bodies_.find(b.id());
    if (!found || !(*found)->inWorld || (*found)->kinematic) return;
    BodyRec& r = **found;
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
    auto* found = bodies_.find(b.id());
    // Made simulated since the last step (a held object let go): it is rebuilt now, so
    // a push in the same frame is not lost on the kinematic body it was.
    if (found && (*found)->live && (*found)->kinematic && !b.isKinematic) {
        BodyRec* r = found->get();
        for (ColliderRec* m : r->solids) queue(m);
        r->rebuild = true;
        queueBody(r);
        prepare();
        // Looked up again because prepare may have changed the table.
        found = bodies_.find(b.id());
    }
    if (!found || !(*found)->inWorld || (*found)->kinematic) return;
    BodyRec& r = **found;
    btRigidBody& rb = *r.rb;
    btVector3 w = bt(f);
    // The Bullet body is turned to its principal axes, so its frame is undone first to get the
    // node's axes, which the caller means.
    if (bodyAxes) w = quatRotate((rb.getWorldTransform() * r.frame.inverse()).getRotation(), w);
    if (torque) {
        if (impulse) rb.applyTorqueImpulse(w);
        else rb.applyTorque(w);
    } else {
        if (impulse) rb.applyCentralImpulse(w);
        else rb.applyCentralForce(w);
    }
    rb.activate(true);
    // Impulses change velocity at once, so the fields are brought level here; forces only act in
    // the next step.
    if (impulse) {
        b.velocity = r.lastVel = vec(rb.getLinearVelocity());
        b.angularVelocity = r.lastAng = vec(rb.getAngularVelocity());
    }
}

}  // namespace sendero::host::physics
