/*
 * Once per frame the selected mode picks one input reader, which converts hand-controller input
 * into a rotation of the rig. Snap readers request a fixed step over the tween time, while the
 * slow stick requests a small step with no duration; both end in the movement core's turnRig.
 * Pointing takes its own path: it computes a yaw and starts a tween on the rig node directly. The
 * core must have been fetched at start before any reader runs.
 */
#include "locomotion/rotate.h"

#include <algorithm>
#include <cmath>

namespace sendero::locomotion {

using Hands = VRMovementOculus::eControllerType;

void VROculusRotate::onUpdate() {
    if (!canRotate) return;
    switch (RotationMode) {
    case eRotationMode::ButtonPointAndShoot: PointShootPressed(); break;
    // Swiping shares the stick reader, so both modes depend on Left and Right button presses being
    // reported for the hand.
    case eRotationMode::QuickStick:
    case eRotationMode::TouchPadSwipe: QuickStickRotate(); break;
    case eRotationMode::SlowStick: SlowStickRotate(); break;
    case eRotationMode::ButtonRotateLR: ButtonRotateLR(); break;
    case eRotationMode::TouchPadClick: TouchPadMove(); break;
    case eRotationMode::None: break;
    }
}

void VROculusRotate::QuickStickRotate() {
    const VRMovementOculus& core = *refSystem;
    auto snap = [&](Controller c) {
        if (vr().getDown(Button::Left, c)) RotateByDegrees2(-rotateDegrees);
        if (vr().getDown(Button::Right, c)) RotateByDegrees2(rotateDegrees);
    };
    // With Both, each hand is tested separately, so opposite presses in one frame request two
    // turns, one each way.
    if (core.ControlsOn == Hands::Left || core.ControlsOn == Hands::Both) snap(core.defaultLeft);
    if (core.ControlsOn == Hands::Right || core.ControlsOn == Hands::Both) snap(core.defaultRight);
}

void VROculusRotate::SlowStickRotate() {
    const VRMovementOculus& core = *refSystem;
    auto stickX = [&](Controller c) { return vr().axis2D(Axis2D::PrimaryThumbstick, c).x; };
    float x = 0;
    switch (core.ControlsOn) {
    // Two sticks add up without exceeding one at full tilt: 0.8 + 0.7 is clamped to 1, which at a
    // slowRotateSpeed of 0.7 turns 0.7 degrees this frame. Opposite tilts cancel.
    case Hands::Both: x = std::clamp(stickX(core.defaultLeft) + stickX(core.defaultRight), -1.0f, 1.0f); break;
    case Hands::Left: x = stickX(core.defaultLeft); break;
    case Hands::Right: x = stickX(core.defaultRight); break;
    }
    // Each frame's step is taken at once: a fresh rotateTime tween every frame would have
    // only the newest one moving, at a small fraction of the intended rate per frame.
    if (std::fabs(x) > 0.1f) turn(x * slowRotateSpeed, 0);
}

void VROculusRotate::ButtonRotateLR() {
    const VRMovementOculus& core = *refSystem;
    if (vr().getDown(RotateButton, core.defaultLeft)) RotateByDegrees2(-rotateDegrees);
    if (vr().getDown(RotateButton, core.defaultRight)) RotateByDegrees2(rotateDegrees);
}

void VROculusRotate::TouchPadMove() {
    const VRMovementOculus& core = *refSystem;
    for (Controller c : {core.defaultLeft, core.defaultRight}) {
        const float x = vr().axis2D(Axis2D::PrimaryTouchpad, c).x;
        if (!vr().getDown(Button::PrimaryTouchpad, c)) continue;
        // A click on the right half turns left, on the left half right.
        if (x >= 0.2f) RotateByDegrees2(-rotateDegrees);
        // Between -0.2 and 0.2 neither test holds, so a click near the middle turns nothing.
        if (x <= -0.2f) RotateByDegrees2(rotateDegrees);
    }
}

void VROculusRotate::PointShootPressed() {
    VRMovementOculus& core = *refSystem;
    const InputData d = core.InputReturnDown(RotateButton);
    if (d.isRight) PointAndShootRotation(*core.rightController);
    if (d.isLeft) PointAndShootRotation(*core.leftController);
}

void VROculusRotate::PointAndShootRotation(Node& selectedController) {
    VRMovementOculus& core = *refSystem;
    if (fadeRotate) core.myFade->StartFadeIn(core.fadeTime);
    // The aim point lies one unit ahead of the hand but is measured from the head, so the hand's
    // own offset counts: 0.5 along x while pointing along z gives a yaw of about 27 degrees.
    const Vec3 p = selectedController.position() + glm::normalize(selectedController.forward()) * 1.0f;
    const Vec3 v = p - core.headRig->position();
    const float a = quatToEuler(lookRotation({v.x, 0, v.z})).y;
    const float b = core.node().localEulerAngles().y;
    // A heading of 90 with a local yaw of 30 hands the tween 60.
    host().tweens().rotateTo(core.rigNode(), {0, a - b, 0}, rotateTime);
}

}  // namespace sendero::locomotion
