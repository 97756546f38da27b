/*
 * Turns controller input into a drifting velocity: the update step keeps button presses as the
 * isOn and breaksHit states and changes moveDirection from them, and the late update moves the rig
 * by that velocity before contact and drag shrink it. The movement core must sit on the same
 * object, or the component disables itself at start.
 */
#include "locomotion/thrusters.h"

namespace sendero::locomotion {

void VROculusThrusters::onStart() {
    refSystem = getComponent<VRMovementOculus>();
    if (!refSystem) {
        log().info("VRAltMove is not on VRMove object disabling");
        setEnabled(false);
        return;
    }
    refSystem->mainMovementOverRide = true;
}

void VROculusThrusters::ThrusterMove() {
    VRMovementOculus& core = *refSystem;
    const InputData down = core.InputReturnDown(core.ForwardButton);
    const InputData up = core.InputReturnUp(core.ForwardButton);
    if (down.pressed) {
        isOn = true;
        storedTransform = down.selectedController;
    }
    if (down.pressed || isOn) {
        const Vec3 f = storedTransform->forward() * (inverted ? -1.0f : 1.0f);
        moveDirection += f * speedAdd * time().deltaTime;
        const float top = core.moveSpeed * maxSpeedMulti;
        const float len = glm::length(moveDirection);
        // Scaling keeps the direction and cuts only the length. With moveSpeed 3 and the default
        // multiplier 2 the top is 6, so a length of 8 is multiplied by 0.75.
        if (len > top) moveDirection *= top / len;
    }
    // Only the hand the thrust follows lets go of it.
    if (up.pressed && up.selectedController == storedTransform) isOn = false;

    const InputData brakeDown = core.InputReturnDown(brakeButton);
    const InputData brakeUp = core.InputReturnUp(brakeButton);
    if (brakeDown.pressed) {
        breaksHit = true;
        Brakes(brakePower);
    } else if (breaksHit) {
        Brakes(brakePower);
    }
    if (brakeUp.pressed) breaksHit = false;
}

void VROculusThrusters::onLateUpdate() {
    const CollisionFlags touched = refSystem->yourRig->move(moveDirection * time().deltaTime);
    if (!touched.none() && reduceVelocityOnContact) Brakes(0.95f);
    if (drag != 0) Brakes(drag);
}

}  // namespace sendero::locomotion
