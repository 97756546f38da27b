/*
 * Drives the player rig's capsule from VR input. Start picks the hand devices, finds the head and
 * hand nodes and the fade, and holds updates off through canMove while it waits. onUpdate then
 * dispatches on MovementMode: button modes go through MoveInputSystem to AdvancedMove, debug modes
 * through DebugMovement, and both end in moveRig, with gravity as a separate capsule move. Turns
 * and teleports bypass moveRig and act on the rig node itself, while query answers button checks
 * by the same ControlsOn rule.
 */
#include "locomotion/movement.h"

#include <algorithm>
#include <cmath>

namespace sendero::locomotion {

using Mode = VRMovementOculus::eMovementMode;

Routine VRMovementOculus::Start() {
    if (oculusType == eHMD::Go) {
        defaultLeft = Controller::LTrackedRemote;
        defaultRight = Controller::RTrackedRemote;
        // Overrides the configured choice: both remotes are asked, so one held in either hand
        // counts.
        ControlsOn = eControllerType::Both;
    } else if (oculusType == eHMD::Rift) {
        defaultLeft = Controller::LTouch;
        defaultRight = Controller::RTouch;
    }
    if (AutoAssignTheRest) {
        // onUpdate returns early while this is false, so no update steers by nodes not yet
        // assigned. If the rig lookup throws, it stays false and updates stay off.
        canMove = false;
        // About a frame, for the camera rig to have its anchors.
        co_await wait(time().deltaTime);
        auto* rig = yourRig->getComponent<VrCameraRig>();
        if (!rig) throw MissingReference("no VrCameraRig on the object of yourRig");
        leftController = rig->leftHand();
        rightController = rig->rightHand();
        headRig = rig->centerEye();
    }
    // Has to follow the lookup, which would otherwise overwrite it. Only the direction nodes
    // change; buttons are still read from defaultLeft and defaultRight.
    if (headIsForward) leftController = rightController = headRig;
    GameObject& head = headRig->gameObject();
    myFade = head.getComponent<VRFadeScript>();
    if (!myFade) myFade = head.addComponent<VRFadeScript>();
    canMove = true;
}

void VRMovementOculus::onUpdate() {
    if (!canMove) return;
    if (MovementMode == Mode::Remote || MovementMode == Mode::Controller || MovementMode == Mode::Keyboard)
        DebugMovement();
    // Tested after the debug modes, so those keep moving the rig even when another behaviour has
    // taken over.
    if (mainMovementOverRide) return;
    if (MovementMode == Mode::NoneWithGravity) ApplyGravity();
    if (MovementMode != Mode::Flight && MovementMode != Mode::Grounded) return;
    MoveInputSystem();
    if (MovementMode == Mode::Grounded) ApplyGravity();
}

float VRMovementOculus::GetHeight() const {
    const CharacterCapsule& c = *yourRig;
    return c.height > c.radius ? c.height : c.radius / 2;
}

void VRMovementOculus::ApplyGravity() {
    if (MovementMode == Mode::Flight || MovementMode == Mode::None || yourRig->isGrounded()) return;
    const float dt = time().deltaTime;
    // The frame time enters twice: once in the fall rate, as in GetGravity, and once to turn that
    // rate into a distance. Nothing accumulates, so with the defaults and a 0.02 s frame each step
    // drops 50 * 5 * 0.02 * 0.02 = 0.1 m.
    moveRig({0, -PlayerGravity * moveSpeed * dt * dt, 0});
}

// Buttons not listed in the switch count as a full 1, and a backward button flips the sign: a
// trigger at 0.6 yields -0.6.
float VRMovementOculus::GetAxisFromButton(Button theButton, Controller theController, bool isPositive) const {
    float x = 1;
    switch (theButton) {
    case Button::PrimaryIndexTrigger: x = vr().axis1D(Axis1D::PrimaryIndexTrigger, theController); break;
    case Button::PrimaryHandTrigger: x = vr().axis1D(Axis1D::PrimaryHandTrigger, theController); break;
    // The stick's horizontal component, as the game always read it for these two.
    case Button::SecondaryThumbstickUp:
    case Button::Down: x = vr().axis2D(Axis2D::PrimaryThumbstick, theController).x; break;
    default: break;
    }
    return isPositive ? x : -x;
}

float VRMovementOculus::handValue(Controller hand) const {
    float v = 0;
    if (vr().get(ForwardButton, hand)) v = GetAxisFromButton(ForwardButton, hand, true);
    // Read second, so backward wins when both buttons are held.
    if (vr().get(BackwardButton, hand)) v = GetAxisFromButton(BackwardButton, hand, false);
    return v;
}

void VRMovementOculus::MoveInputSystem() {
    switch (ControlsOn) {
    case eControllerType::Left: AdvancedMove(leftController.get(), handValue(defaultLeft)); break;
    case eControllerType::Right: AdvancedMove(rightController.get(), handValue(defaultRight)); break;
    case eControllerType::Both: {
        // A hand at rest is skipped, so letting go keeps curSpeed for the next press.
        if (float l = handValue(defaultLeft); l != 0) AdvancedMove(leftController.get(), l);
        // Runs after the left hand on the same curSpeed, so with both held the capsule accelerates
        // and moves twice in one frame.
        if (float r = handValue(defaultRight); r != 0) AdvancedMove(rightController.get(), r);
        break;
    }
    }
}

void VRMovementOculus::AdvancedMove(Node* thisController, float speed) {
    if (!thisController) throw MissingReference("AdvancedMove: no hand node");
    const float dt = time().deltaTime;
    acc = moveSpeed * basicAcceleration;
    if (speed == 0) {
        curSpeed = 0;
    } else {
        const float v = std::clamp(curSpeed + acc * speed * dt, -moveSpeed, moveSpeed);
        // The sign comes from speed alone, so reversing keeps the pace: at 3 m/s with acc 4, speed
        // -1 and a 0.02 s frame, v is 2.92 and curSpeed becomes -2.92. A partial press weighs in
        // twice, in the gain and in this scale.
        curSpeed = std::fabs(v) * speed;
    }
    Vec3 d = thisController->forward();
    if (MovementMode == Mode::Grounded) d.y = 0;  // not renormalised: pointing down walks slower
    moveRig(d * curSpeed * dt);
}

void VRMovementOculus::DebugMovement() {
    const float dt = time().deltaTime;
    Vec3 move{0, 0, 0};
    switch (MovementMode) {
    case Mode::Remote: {
        float v = 0;
        if (vr().get(Button::Up, Controller::Remote)) v = 1;
        if (vr().get(Button::Down, Controller::Remote)) v = -1;
        if (vr().getDown(Button::Left, Controller::Remote)) RotateByDegrees(-45);
        if (vr().getDown(Button::Right, Controller::Remote)) RotateByDegrees(45);
        move = headRig->forward() * v * moveSpeed * dt;
        break;
    }
    case Mode::Controller: {
        const Vec2 s = vr().axis2D(Axis2D::PrimaryThumbstick, Controller::Gamepad);
        if (vr().getDown(Button::PrimaryShoulder, Controller::Gamepad)) RotateByDegrees(-45);
        if (vr().getDown(Button::SecondaryShoulder, Controller::Gamepad)) RotateByDegrees(45);
        move = headRig->transformDirection({s.x, 0, s.y}) * moveSpeed * dt;
        break;
    }
    case Mode::Keyboard: {
        const float vertical = input().axis("Vertical");
        const float horizontal = input().axis("Horizontal");
        if (input().keyDown("q")) RotateByDegrees(-45);
        if (input().keyDown("e")) RotateByDegrees(45);
        move = headRig->transformDirection({horizontal, 0, vertical}) * moveSpeed * dt;
        break;
    }
    default: return;
    }
    // The head's pitch is still in move here; dropping it before the capsule moves leaves the
    // vertical part to ApplyGravity alone.
    if (gravityInDebug) move.y = 0;
    moveRig(move);
    if (gravityInDebug) ApplyGravity();
}

void VRMovementOculus::RotateByDegrees(float degrees) { turnRig(degrees, 0, true); }

void VRMovementOculus::turnRig(float degrees, float duration, bool fade) {
    if (fade && myFade) myFade->StartFadeIn(fadeTime);
    // The target is taken now, so two turns in one frame aim at the same heading.
    Node& rig = rigNode();
    const Vec3 e = rig.eulerAngles();
    host().tweens().rotateTo(rig, {e.x, e.y + degrees, e.z}, duration);
}

void VRMovementOculus::repositionRig(Behaviour& by, Vec3 target, bool fade, float glide) {
    const float dt = time().deltaTime;
    // A faded move needs myFade, which Start sets, and ignores glide: the target is taken at once.
    if (fade) myFade->StartFadeIn(fadeTime);
    if (fade || glide == 0) {
        rigNode().setPosition(target);
        host().invoker().invoke(by, "BumpMe", dt, -1.0f);
    } else {
        host().tweens().moveTo(rigNode(), target, glide);
        host().invoker().invoke(by, "BumpMe", glide + dt, -1.0f);
    }
}

InputData VRMovementOculus::query(Button b, ButtonQuery q) const {
    InputData d;
    const VrRuntime& rt = vr();
    // A hand whose node the start has not found yet (its first frame) answers nothing,
    // so no caller is handed a press without a hand to act from.
    auto holds = [&](const NodeRef& hand, Controller c) { return hand && (rt.*q)(b, c); };
    switch (ControlsOn) {
    case eControllerType::Both: {
        const bool l = holds(leftController, defaultLeft);
        const bool r = holds(rightController, defaultRight);
        d.pressed = l || r;
        d.isLeft = l;
        d.isRight = r;
        // The right hand wins the node when both report.
        if (r) d.selectedController = rightController;
        else if (l) d.selectedController = leftController;
        break;
    }
    // A single-hand setting names its node even when nothing is pressed, unlike Both, so pressed
    // has to be tested before the node is taken as an answer.
    case eControllerType::Left:
        d.selectedController = leftController;
        d.pressed = d.isLeft = holds(leftController, defaultLeft);
        break;
    case eControllerType::Right:
        d.selectedController = rightController;
        d.pressed = d.isRight = holds(rightController, defaultRight);
        break;
    }
    return d;
}

void VRMovementOculus::moveRig(Vec3 displacement) { yourRig->move(displacement); }

}  // namespace sendero::locomotion
