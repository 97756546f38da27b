#pragma once
// Rigid bodies, colliders, contacts, ray casts and character capsules over Bullet.
// This header names no Bullet type; the simulation lives behind a private Impl.
#include "host/systems.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sendero::host {

class Content;

namespace physics {
class Impl;
}

class BulletPhysics final : public PhysicsSystem {
public:
    /// What a level may hold (docs/physics.md). Past a bound what is new is left out:
    /// overlaps beyond `pairs` are not tracked, touching pairs beyond `manifolds` get no
    /// contacts, bodies beyond `bodies` wait, unsimulated, for a place.
    struct Limits {
        int pairs = 1 << 18;
        int manifolds = 1 << 16;
        int bodies = 1 << 14;
    };
    struct Options {
        /// Ray tests by GJK convex cast: exact for segments that start within a few
        /// millimetres of a convex surface, which the default test misses.
        bool gjkRays = true;
        Limits limits;
    };
    // Problems (a model that cannot be read, a bound reached) go to the world's events.

    /// Model files of mesh colliders are read through `content` (may be null: primitives only).
    explicit BulletPhysics(const Content* content = nullptr);
    BulletPhysics(const Content* content, Options options);
    ~BulletPhysics() override;
    BulletPhysics(const BulletPhysics&) = delete;
    BulletPhysics& operator=(const BulletPhysics&) = delete;

    /// Takes effect from the next step; what is over a lowered bound stays until it goes.
    void setLimits(const Limits& limits);

    // PhysicsSystem
    void link(PhysicsLink& l) override;
    void step(float dt, std::vector<Contact>& out) override;
    void takeEndedContacts(std::vector<Contact>& out) override;
    void sceneOpened(const SceneSettings& s) override;
    void componentState(Component& c, bool live) override;
    void componentDestroyed(Component& c) override;
    void hierarchyChanged(GameObject& o) override;

    // Physics
    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit,
                 uint32_t layerMask = kDefaultRaycastLayers, TriggerQuery triggers = TriggerQuery::Ignore) override;
    void ignoreCollision(Collider& a, Collider& b, bool ignore = true) override;
    CollisionFlags moveCapsule(CharacterCapsule& c, Vec3 displacement) override;
    Vec3 bodyVelocity(const RigidBody& b, bool angular) override;
    void setBodyVelocity(RigidBody& b, Vec3 v, bool angular) override;
    void addBodyForce(RigidBody& b, Vec3 f, bool impulse, bool torque, bool bodyAxes) override;

    /// What the Bullet world holds (tests, benchmarks).
    struct Stats {
        size_t collisionObjects = 0;
        size_t bodies = 0;
        size_t manifolds = 0;
        size_t touchingPairs = 0;  ///< trigger overlaps and collision contacts being tracked
        size_t overlappingPairs = 0;  ///< broadphase pairs
        size_t waitingBodies = 0;     ///< live bodies left out over `maxBodies`
        size_t meshes = 0;            ///< triangle meshes kept (those of the last four scenes)
    };
    Stats stats() const;

private:
    std::unique_ptr<physics::Impl> impl_;
};

}  // namespace sendero::host
