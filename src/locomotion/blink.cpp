#include "locomotion/blink.h"

#include <algorithm>

namespace sendero::locomotion {

void VROculusBlink::onStart() {
    refSystem = getComponent<VRMovementOculus>();
    if (!refSystem) {
        log().info("VRTouchRotate is not on VRMove object disabling");
        setEnabled(false);
    }
}

Vec3 VROculusBlink::aimPoint(Node& hand) {
    const Vec3 origin = hand.position();
    const Vec3 dir = glm::normalize(hand.forward());
    RaycastHit hit;
    float d = blinkDistance;
    // The ray starts level with the rig along it: a hand held ahead can be inside the wall
    // the last blink stopped at, and a ray from inside a collider does not see it.
    const float back = std::max(0.0f, glm::dot(origin - refSystem->rigNode().position(), dir));
    // Two radii short of the obstacle; a very near one puts the point behind the hand.
    if (host().physics().raycast(origin - dir * back, dir, blinkDistance + back, &hit))
        d = hit.distance - back - 2 * refSystem->yourRig->radius;
    return origin + dir * d;
}

void VROculusBlink::glideTo(Vec3 p) {
    VRMovementOculus& core = *refSystem;
    host().tweens().moveTo(core.rigNode(), core.rigAbove(p), blinkMoveTime);
    invoke("BumpMe", blinkMoveTime + time().deltaTime);
}

void VROculusBlink::FowardBlinkNormal() {
    const InputData d = refSystem->InputReturnDown(BlinkButton);
    if (!d.pressed) return;
    glideTo(aimPoint(*d.selectedController));
}

void VROculusBlink::FowardBlinkHold() {
    const InputData down = refSystem->InputReturnDown(BlinkButton);
    const InputData up = refSystem->InputReturnUp(BlinkButton);
    if (down.pressed && !inBlink) {
        inBlink = true;
        storedTransformBlink = down.selectedController;
    }
    if (down.pressed || inBlink) {
        host().tweens().moveTo(*blinkPoint, aimPoint(*storedTransformBlink), 0.05f);
        blinkPoint->gameObject().setActive(true);
    }
    if (up.pressed) {
        inBlink = false;
        blinkPoint->gameObject().setActive(false);
        glideTo(blinkPoint->position());
    }
}

}  // namespace sendero::locomotion
