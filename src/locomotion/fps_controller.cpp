/*
 * Turns input into one capsule displacement per frame. onUpdate shapes the axes, accelerates,
 * damps and caps velocity in the heading frame, then rotates it into the world and moves the
 * capsule. The collision flags of that move decide grounded on the next update, so the ground
 * state used there is one frame old. onCapsuleHit records the surface landed on, and the Float
 * triggers switch a steady rise and hold auto-walk still.
 */
#include "locomotion/fps_controller.h"

#include <algorithm>
#include <cmath>

namespace sendero::locomotion {

void FPSController2::onCreate() {
    controller = getComponent<CharacterCapsule>();
    log().info("Controller Slopelimit" + formatFloat(controller->slopeLimit));
}

Vec3 FPSController2::shapedInput() const {
    Vec3 d{input().axis("Horizontal"), 0, input().axis("Vertical")};
    // Replaces the stick rather than adding to it; inside a Float volume the factor is 0, so the
    // zero vector leaves through the test below.
    if (autowalk == 1) d = Vec3(0, 0, float(inhibit_autowalk));
    // The host's vector equality tolerance: anything shorter counts as no input.
    if (glm::dot(d, d) < 1e-10f) return d;
    const float len = glm::length(d);
    const float kept = std::min(1.0f, len);
    // A half-deflected stick gives a quarter; a long diagonal is cut to length 1.
    return d / len * (kept * kept);
}

Quat FPSController2::heading() const {
    const Node& steer = cameraObject ? cameraObject->node() : node();
    return eulerToQuat({0, steer.eulerAngles().y, 0});
}

void FPSController2::onUpdate() {
    const float dt = time().deltaTime;
    const Vec3 at = node().position();
    host().render().drawDebugLine(at, at + groundNormal, {1, 0, 0, 1});

    const Vec3 d = shapedInput();
    inputMoveDirection = d;
    inputJump = input().button("Jump");
    // Consumed even in the air, so a JumpUp made while airborne is dropped, not saved for the
    // landing.
    if (jumpcommand == 1) {
        inputJump = true;
        jumpcommand = 0;
    }
    grounded = collisionFlags.below;
    if (floating) velocity.y = 0.1f;
    if (inputJump && grounded) {
        velocity.y += jumpspeed;
        velocity.z *= 1.5f;
        // Without this the grounded branch below would zero the rise just added and apply the
        // ground cap.
        grounded = false;
    }
    const float a = float(grounded && !inputJump ? acceleration : acceleration_air);
    velocity += d * a * dt;

    Vec3 h{velocity.x, 0, velocity.z};
    h *= std::clamp(friction, 0.0f, 1.0f);
    velocity.x = h.x;
    velocity.z = h.z;
    velocity.y += gravity * dt;
    if (grounded) {
        // A float volume lifts a player standing in it too: its rise is not cut here.
        if (!floating) velocity.y = 0;
        max_speed = max_speed_ground;
    } else {
        max_speed = max_speed_air;
    }
    if (glm::length(h) > max_speed) h = glm::normalize(h) * max_speed;
    velocity.x = h.x;
    velocity.z = h.z;

    Vec3 carry{0, 0, 0};
    // The platform's shift since the last update is a world vector, so it joins after the heading
    // rotation; last_ground_pos is refreshed at the end for this difference.
    if (GameObject* g = ground_gameobject.get()) carry = g->node().position() - last_ground_pos;
    collisionFlags = controller->move(heading() * velocity + carry);

    // stopmovingup lets this cut happen once; the next landing in onCapsuleHit rearms it.
    if (collisionFlags.above && !stopmovingup) {
        log().info("ControllerColliderHit");
        velocity.y = 0;
        stopmovingup = true;
    }
    if (ground_gameobject && !grounded) ground_gameobject.reset();
    if (GameObject* g = ground_gameobject.get()) last_ground_pos = g->node().position();
}

void FPSController2::onCapsuleHit(const CapsuleHit& hit) {
    // Landing: moving down onto a surface that faces up.
    if (!(hit.normal.y > 0 && hit.moveDirection.y < 0) || !hit.collider) return;
    groundNormal = hit.normal;
    grounded = true;
    ground_gameobject = &hit.collider->gameObject();
    stopmovingup = false;
}

void FPSController2::onTriggerEnter(Collider& other) {
    if (other.gameObject().name() != "Float") return;
    floating = true;
    inhibit_autowalk = 0;
}

void FPSController2::onTriggerExit(Collider& other) {
    if (other.gameObject().name() != "Float") return;
    floating = false;
    inhibit_autowalk = 1;
}

void FPSController2::onGui() {
    Render& r = host().render();
    const GuiEvent& e = r.guiEvent();
    if (!e.isKey()) return;
    log().info("Detected key code: " + e.key);
    r.guiLabel({10, 10, 400, 20}, "Keycode =" + e.key);
}

}  // namespace sendero::locomotion
