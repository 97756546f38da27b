// The Bullet world's lifetime, the fixed step in its order, and the public face.
#include "host/physics/bullet_physics.h"

#include "host/physics/internal.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <iterator>

namespace sendero::host {

namespace physics {

// Predictive manifolds hold raw body pointers and outlast the step that made them, so those naming
// this body must go before the base class takes it out; otherwise a later pass would read a
// destroyed body.
void SimWorld::removeRigidBody(btRigidBody* body) {
    dropPredictive(body);
    btDiscreteDynamicsWorld::removeRigidBody(body);
}

void SimWorld::removeCollisionObject(btCollisionObject* o) {
    dropPredictive(o);
    btDiscreteDynamicsWorld::removeCollisionObject(o);
}

// Swap-and-pop removal, so order is not kept. After a removal `i` stays put because the entry
// swapped in is still untested: with three entries and a match at 0, entry 2 moves to 0, the size
// becomes 2 and index 0 is looked at again.
void SimWorld::dropPredictive(const btCollisionObject* o) {
    for (int i = 0; i < m_predictiveManifolds.size();) {
        btPersistentManifold* m = m_predictiveManifolds[i];
        if (m->getBody0() != o && m->getBody1() != o) {
            ++i;
            continue;
        }
        // The manifold goes back to the dispatcher that allocated it; the array holds only a
        // pointer.
        m_dispatcher1->releaseManifold(m);
        m_predictiveManifolds.swap(i, m_predictiveManifolds.size() - 1);
        m_predictiveManifolds.pop_back();
    }
}

// The world keeps raw pointers to the configuration, dispatcher, broadphase and solver, so all
// four are made before it.
Impl::Impl(const Content* content, BulletPhysics::Options options) : content_(content), options_(options) {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<Dispatcher>(config_.get(), *this);
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<SimWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    dispatcher_->setNearCallback(&boundedNearCallback);
    // The filter gets its cache before it is installed, so it is never asked about a pair without
    // one.
    pairBound_.cache = world_->getPairCache();
    world_->getPairCache()->setOverlapFilterCallback(&pairBound_);
    setLimits(options_.limits);
    // Scenery sleeps; only what moved needs its bounds refreshed.
    world_->setForceUpdateAllAabbs(false);
    world_->setGravity(bt(settings_.gravity));
    // Child shapes of compounds are filtered here for ignored pairs (plain function pointers).
    gCompoundChildShapePairCallback = &childPairFilter;
    // These two hooks are global to the process, not to a world. Several Impls can share them
    // because childPairFilter finds its Impl through the collider's owner.
    gCompoundCompoundChildShapePairCallback = &childPairFilter;
}

Impl::~Impl() { purgeAll(); }

// The order matters: objects leave the world while their records still exist, then the lists of
// raw pointers are emptied, and only then are the records freed.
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
    bodies_.forEach([](Id, std::unique_ptr<BodyRec>& b) { b->rb.reset(); });
    colliders_.forEach([](Id, std::unique_ptr<ColliderRec>& c) { c->object.reset(); });
    bodies_.clear();
    colliders_.clear();
    agents_.clear();
    objects_.clear();
    ids_ = nullptr;
    seenReleases_ = 0;
}

void Impl::sceneOpened(const SceneSettings& s) {
    // Everything of the last scene was destroyed; what is left belonged to objects that
    // never went live and can only be dropped.
    purgeAll();
    ++scenes_;
    // A mesh goes when the cache is its only holder and it has been idle long enough. If
    // kMeshScenes were 4, one last used in scene 3 would go as scene 7 opens.
    std::erase_if(meshes_, [&](auto& e) { return e.second.use_count() == 1 && e.second->lastScene + kMeshScenes <= scenes_; });
    settings_ = s;
    world_->setGravity(bt(s.gravity));
}

// Contacts that ended between steps come first and are delivered even when dt is zero, negative or
// NaN, where nothing is simulated.
void Impl::step(float dt, std::vector<Contact>& out) {
    takeEnded(out);
    if (!(dt > 0)) return;
    prepare();
    syncBefore();
    // Zero as the substep limit makes Bullet advance once by dt itself, with no time carried over
    // to the next call.
    world_->stepSimulation(dt, 0, dt);
    // Forced, because the plain setter ignores objects whose deactivation is disabled.
    for (btCollisionObject* o : woken_) o->forceActivationState(ISLAND_SLEEPING);
    woken_.clear();
    syncAfter();
    detect(out);
    reportBounds();
}

// Appends to `out` without clearing it; emptying `ended_` ensures each contact is handed over
// once.
void Impl::takeEnded(std::vector<Contact>& out) {
    if (ended_.empty()) return;
    out.insert(out.end(), std::make_move_iterator(ended_.begin()), std::make_move_iterator(ended_.end()));
    ended_.clear();
}

BulletPhysics::Stats Impl::stats() const {
    BulletPhysics::Stats s;
    s.collisionObjects = size_t(world_->getNumCollisionObjects());
    s.bodies = liveBodies_.size();
    s.manifolds = size_t(dispatcher_->getNumManifolds());
    // `prev_` also tracks collisions that are near but not begun: one first seen at a separation
    // of 0.005 is within kKeep (0.01) but over kTouch (0.001), so it is not counted.
    s.touchingPairs = size_t(std::count_if(prev_.begin(), prev_.end(), [](const Pair& p) { return p.begun; }));
    s.overlappingPairs = size_t(world_->getPairCache()->getNumOverlappingPairs());
    s.waitingBodies = waiting_.size();
    s.meshes = meshes_.size();
    return s;
}

}  // namespace physics

// ---------------------------------------------------------------------------
// The public face

BulletPhysics::BulletPhysics(const Content* content) : BulletPhysics(content, Options{}) {}
BulletPhysics::BulletPhysics(const Content* content, Options options)
    : impl_(std::make_unique<physics::Impl>(content, options)) {
    // Set only after Impl is built, so its constructor cannot use `owner`.
    impl_->owner = this;
}
// Defined here because unique_ptr needs the complete Impl, which the header only declares.
BulletPhysics::~BulletPhysics() = default;

void BulletPhysics::setLimits(const Limits& limits) { impl_->setLimits(limits); }
// Only the address is kept, so the link must outlive its use here.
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
// Moves the capsule at once, outside the step.
CollisionFlags BulletPhysics::moveCapsule(CharacterCapsule& c, Vec3 d) { return impl_->moveCapsule(c, d); }
Vec3 BulletPhysics::bodyVelocity(const RigidBody& b, bool angular) { return impl_->bodyVelocity(b, angular); }
void BulletPhysics::setBodyVelocity(RigidBody& b, Vec3 v, bool angular) { impl_->setBodyVelocity(b, v, angular); }
void BulletPhysics::addBodyForce(RigidBody& b, Vec3 f, bool impulse, bool torque, bool bodyAxes) {
    impl_->addBodyForce(b, f, impulse, torque, bodyAxes);
}
BulletPhysics::Stats BulletPhysics::stats() const { return impl_->stats(); }

}  // namespace sendero::host
