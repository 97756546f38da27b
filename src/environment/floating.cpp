#include "environment/floating.h"

#include <cmath>

namespace sendero::environment {

RigidBody& FloatingBody::body() {
    if (!body_) body_ = getComponent<RigidBody>();
    return *body_;
}

void FloatingBody::kick() { body().addRelativeTorque(Vec3(xtorque, ytorque, ztorque), ForceMode::Force); }

void FloatingBody::onStart() {
    Random& r = host().random();
    xMovement = r.range(-0.5f, 0.5f) * horizontalSpeed;
    xtorque = r.range(-5.0f, 5.0f) * spinSpeed;
    ytorque = r.range(-5.0f, 5.0f) * spinSpeed;
    ztorque = r.range(-5.0f, 5.0f) * spinSpeed;
    kick();
}

void FloatingBody::onFixedUpdate() {
    const float dt = time().deltaTime;
    if (sine < kPi && sw == 0) sine += dt;
    // Tested in this order on the value after the advance: the wrap step and the hold
    // step after it both have zero vertical speed.
    if (sine >= kPi) sw = 1;
    if (sine <= 0) sw = 0;
    if (sine >= 0 && sw == 1) sine = 0;
    body().setVelocity(Vec3(xMovement, std::sin(2 * sine * verticalSpeed) * verticalDistance, 0));
    if (timer < kKickPeriod) timer += dt;
    if (timer >= kKickPeriod) {
        timer = 0;
        kick();
    }
}

}  // namespace sendero::environment
