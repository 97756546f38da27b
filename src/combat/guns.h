#pragma once
// Guns on muzzle nodes and the projectiles they fire.
#include "common/behaviour.h"
#include "common/components.h"

namespace sendero::combat {

/// Fires a copy of `bullet` on each new press of the active controller's index
/// trigger, at most once per `fireRate` seconds.
class Dispara final : public Behaviour {
public:
    SENDERO_CLASS(Dispara);
    TemplateRef bullet;  ///< spawned per shot [Limit: null: nothing fires]
    float fireRate = 0;  ///< minimum time between shots [Units: s] [Limit: >= 0; 0: every press]
    float nextFire = 0;  ///< earliest game time of the next shot [Units: s]

    template <class V> void describe(V& v) {
        v.about("Spawns a copy of bullet at its own node when the active controller's index trigger is pressed");
        v.field("bullet", bullet).required().about("the template spawned per shot");
        v.field("fireRate", fireRate).about("seconds at least between shots; 0 fires on every press");
        v.field("nextFire", nextFire).priv().about("game time of the earliest next shot, in seconds");
    }
    void onUpdate() override;
};

/// A projectile that pushes itself forward each frame and dies on its first
/// collision, or after 4 seconds.
class Bullet final : public Behaviour {
public:
    SENDERO_CLASS(Bullet);
    float speed = 20.0f;  ///< force along its forward axis, each frame [Units: N] [Limit: any]
    Ref<RigidBody> rb;

    template <class V> void describe(V& v) {
        v.about("Pushes its rigid body along its forward axis every frame and goes on its first collision");
        v.field("speed", speed).about("force along its forward axis each frame, in newtons");
        v.field("rb", rb).priv().about("its own RigidBody, taken at start");
        v.template needs<RigidBody>();
    }
    void onStart() override;
    void onUpdate() override;
    void onCollisionEnter(const Collision&) override;
};

/// Shared by both launchers: spawn, set the velocity, keep it off the shooter.
class LauncherBase : public Behaviour {
public:
    TemplateRef projectile;  ///< its root carries a rigid body and a collider [Limit: null: nothing fires]
    int32_t speed = 20;      ///< launch speed [Units: m/s] [Limit: any; negative fires backwards]

    template <class V> void describe(V& v) {
        v.field("projectile", projectile).required().about("the template launched; its root carries a rigid body and a collider");
        v.field("speed", speed).about("launch speed in metres per second; negative fires backwards");
    }

protected:
    void fire();
};

/// Fires when the virtual button "Fire1" is pressed.
class disparador final : public LauncherBase {
public:
    SENDERO_CLASS(disparador);
    template <class V> void describe(V& v) {
        v.about("Launches a copy of projectile from its node when the button \"Fire1\" is pressed");
        LauncherBase::describe(v);
    }
    void onUpdate() override;
};

/// Fires one projectile every frame.
class disparador2 final : public LauncherBase {
public:
    SENDERO_CLASS(disparador2);
    template <class V> void describe(V& v) {
        v.about("Launches a copy of projectile from its node every frame");
        LauncherBase::describe(v);
    }
    void onUpdate() override { fire(); }
};

/// Switches an object when the active controller's index trigger is pressed.
template <bool SwitchOn> class TriggerSwitch : public Behaviour {
public:
    ObjectRef objectToActivate;  ///< [Limit: required; null fails the frame's hook]
    template <class V> void describe(V& v) {
        v.about(std::string(SwitchOn ? "Switches objectToActivate on" : "Switches objectToActivate off") +
                " when the active controller's index trigger is pressed");
        v.field("objectToActivate", objectToActivate).required().about("the object switched");
    }
    void onUpdate() override {
        if (vr().getDown(Button::PrimaryIndexTrigger, vr().activeController())) objectToActivate->setActive(SwitchOn);
    }
};

class ActivarBullet final : public TriggerSwitch<true> {
public:
    SENDERO_CLASS(ActivarBullet);
};

class DeactivBullet final : public TriggerSwitch<false> {
public:
    SENDERO_CLASS(DeactivBullet);
};

}  // namespace sendero::combat
