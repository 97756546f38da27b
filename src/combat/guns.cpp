/*
 * Turns button presses into spawned projectiles and looks after their flight. Dispara only spawns
 * its template, while the launchers' shared fire also sets the copy's velocity and collision rule.
 */
#include "combat/guns.h"

namespace sendero::combat {

namespace {
template <class T> T& required(T* p, const char* what) {
    if (!p) throw MissingReference(what);
    return *p;
}
}  // namespace

void Dispara::onUpdate() {
    if (!vr().getDown(Button::PrimaryIndexTrigger, vr().activeController())) return;
    float now = time().time;
    if (!(now > nextFire)) return;  // the press is spent; no shot is queued
    // With fireRate 0.5, a shot at 10.0 sets this to 10.5; a press at exactly 10.5 is still
    // refused, as the test is strict.
    nextFire = now + fireRate;
    world().spawn(bullet, node().position(), node().rotation());
}

void Bullet::onStart() {
    rb = getComponent<RigidBody>();
    world().destroy(gameObject(), 4.0f);
}

void Bullet::onUpdate() { rb->addForce(speed * node().forward(), ForceMode::Force); }

void Bullet::onCollisionEnter(const Collision&) { world().destroy(gameObject()); }

void LauncherBase::fire() {
    ObjectRef copy = world().spawn(projectile, node().position(), node().rotation());
    if (!copy) return;  // the world is full; the host has said so
    RigidBody& body = required(copy->getComponent<RigidBody>(), "the projectile template has no RigidBody");
    // The speed lies on the muzzle's local z axis and is turned into world space, so the shot
    // follows the node's rotation.
    body.setVelocity(node().transformDirection(Vec3(0, 0, float(speed))));
    Collider& shot = required(copy->getComponent<Collider>(), "the projectile template has no collider");
    Collider& shooter = required(node().root().gameObject().getComponent<Collider>(),
                                 "the shooter's root object has no collider");
    // Only this pair is exempted, so the shot still collides with other objects.
    host().physics().ignoreCollision(shot, shooter, true);
}

void disparador::onUpdate() {
    if (input().buttonDown("Fire1")) fire();
}

}  // namespace sendero::combat
