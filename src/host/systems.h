#pragma once
// Host systems that keep their own state for host components (physics, audio,
// navigation, animation): the world tells them what becomes live and what goes.
#include "common/behaviour.h"
#include "common/components.h"
#include "common/host.h"
#include "common/render.h"
#include "host/component_access.h"

#include <memory>
#include <vector>

namespace sendero::host {

class HostSystem {
public:
    virtual ~HostSystem() = default;
    /// A scene opened (before its objects go live).
    virtual void sceneOpened(const SceneSettings&) {}
    /// The scene's objects are live (after their create and enable hooks, before its first frame).
    virtual void sceneLive() {}
    /// A host component became live (enabled, on an object active in the hierarchy) or stopped being.
    virtual void componentState(Component&, bool /*live*/) {}
    /// A host component is about to be freed.
    virtual void componentDestroyed(Component&) {}
    /// An object changed parent; compound bodies may change.
    virtual void hierarchyChanged(GameObject&) {}
    /// Once per frame, with the tweens (after delayed calls, before the after-update hooks).
    virtual void frameUpdate(float /*dt*/) {}
    /// Once per frame: draw (the after-render hooks follow).
    virtual void renderFrame() {}
    /// After the after-render hooks: their screen quads go over the frame, which is then shown.
    virtual void renderOverlays(const std::vector<ScreenQuad>& /*quads*/) {}
};

/// One contact for a behaviour hook, collected during a step and delivered after it.
struct Contact {
    enum Kind { TriggerEnter, TriggerExit, CollisionEnter } kind = TriggerEnter;
    GameObject* receiver = nullptr;  ///< the object whose behaviours get the hook
    Collider* other = nullptr;       ///< the collider that touched, on the other object
    Id receiverId, otherId;          ///< the receiver and the other collider's object, to test before use
    Collision collision;             ///< for collisions
};

/// What physics calls back into the world for, during a capsule move.
class PhysicsLink {
public:
    virtual ~PhysicsLink() = default;
    virtual void capsuleHit(GameObject& mover, const CapsuleHit& hit) = 0;
};

class PhysicsSystem : public Physics, public HostSystem {
public:
    virtual void link(PhysicsLink&) {}
    /// One fixed step: bodies take their nodes' placements, simulate, write back;
    /// the contacts that began or ended are appended to `out`.
    virtual void step(float dt, std::vector<Contact>& out) = 0;
    /// Contacts ended outside a step (a collider switched off, its object switched off
    /// or destroyed) and not yet reported; the world delivers them before anything
    /// they name is freed.
    virtual void takeEndedContacts(std::vector<Contact>& out) { (void)out; }
};

class NavigationSystem : public Navigation, public HostSystem {};

class AudioSystem : public Audio, public HostSystem {};

}  // namespace sendero::host
