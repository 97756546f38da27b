/*
 * Carries out the component work that needs more than plain fields: capsule moves and body forces
 * go to physics, the rig builds its anchor nodes, keyframes place a node, and a button runs its
 * wired calls. Body velocities fall back to the fields while no host is bound; the capsule has no
 * such fallback. Fall speed is carried from one simpleMove to the next.
 */
#include "common/components.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace sendero {

const Clock* clockOf(Host* h) { return h ? &h->clock() : nullptr; }

CollisionFlags CharacterCapsule::move(Vec3 d) {
    CollisionFlags f = services().physics().moveCapsule(*this, d);
    grounded = f.below;
    // Without this reset, gravity would pile up while standing and the next drop would start at
    // full speed.
    if (f.below) fallSpeed_ = 0;
    return f;
}

bool CharacterCapsule::simpleMove(Vec3 v) {
    float dt = services().clock().deltaTime;
    // The y of v is ignored. Gravity enters the speed first, then the distance: from rest, with
    // gravity.y -10 and dt 0.1, the speed becomes -1 and the step down -0.1.
    fallSpeed_ += services().settings().gravity.y * dt;
    move(Vec3(v.x * dt, fallSpeed_ * dt, v.z * dt));
    return grounded;
}

Physics* RigidBody::physics() const {
    Host* h = boundHost();
    return h ? &h->physics() : nullptr;
}

Vec3 RigidBody::getVelocity() const {
    Physics* p = physics();
    return p ? p->bodyVelocity(*this, false) : velocity;
}

void RigidBody::setVelocity(Vec3 v) {
    if (Physics* p = physics()) p->setBodyVelocity(*this, v, false);
    else velocity = v;
}

Vec3 RigidBody::getAngularVelocity() const {
    Physics* p = physics();
    return p ? p->bodyVelocity(*this, true) : angularVelocity;
}

void RigidBody::setAngularVelocity(Vec3 w) {
    if (Physics* p = physics()) p->setBodyVelocity(*this, w, true);
    else angularVelocity = w;
}

void RigidBody::addForce(Vec3 f, ForceMode mode) {
    // Without a host the force is dropped, as no field could hold it. The last two flags mean
    // torque and the body's own axes.
    if (Physics* p = physics()) p->addBodyForce(*this, f, mode == ForceMode::Impulse, false, false);
}

void RigidBody::addTorque(Vec3 t, ForceMode mode) {
    if (Physics* p = physics()) p->addBodyForce(*this, t, mode == ForceMode::Impulse, true, false);
}

void RigidBody::addRelativeTorque(Vec3 t, ForceMode mode) {
    if (Physics* p = physics()) p->addBodyForce(*this, t, mode == ForceMode::Impulse, true, true);
}

void VrCameraRig::onHostAwake() {
    World& w = services().world();
    // A child that exists keeps its placement; only a new one is put at the parent's origin.
    auto child = [&](Node& parent, const char* name) -> Node& {
        if (Node* n = parent.find(name)) return *n;
        GameObject& o = w.createObject(name);
        o.node().setParent(&parent, false);
        o.node().setLocalPosition({0, 0, 0});
        o.node().setLocalRotation(Quat(1, 0, 0, 0));
        return o.node();
    };
    Node& ts = child(node(), "TrackingSpace");
    tracking_ = &ts;
    head_ = &child(ts, "CenterEyeAnchor");
    left_ = &child(ts, "LeftHandAnchor");
    right_ = &child(ts, "RightHandAnchor");
}

void AnimationPlayer::advance(float dt) {
    if (clip.empty()) return;
    const float length = clip.back().time;
    time += dt;
    float t = time;
    // Only t wraps, while time keeps growing. With keys at 0, 2 and 4 s and time 5, a loop gives t
    // = 1, halfway between the first two keys; without loop t stays at 4 and the last key holds.
    if (loop && length > 0) t = std::fmod(t, length);
    if (t >= length) t = length;
    size_t i = 0;
    while (i + 1 < clip.size() && clip[i + 1].time <= t) ++i;
    const Keyframe& a = clip[i];
    const Keyframe& b = clip[std::min(i + 1, clip.size() - 1)];
    float span = b.time - a.time;
    float u = span > 0 ? std::clamp((t - a.time) / span, 0.0f, 1.0f) : 0.0f;
    node().setLocalPosition(glm::mix(a.position, b.position, u));
    node().setLocalRotation(glm::slerp(eulerToQuat(a.rotation), eulerToQuat(b.rotation), u));
}

std::vector<std::string> UiButton::click() {
    std::vector<std::string> problems;
    for (auto& c : onClick) {
        GameObject* o = c.object.get();
        if (!o) {
            problems.push_back("the object of a click call is gone");
            continue;
        }
        // A call that throws is one problem; the calls after it still run.
        std::string e;
        // Bad calls come back as text, but what the operation itself throws can come out as an
        // exception; both end in the same list.
        try {
            e = invokeWiring(*o, c.component, c.method, c.args);
        } catch (const std::exception& x) {
            e = c.component + "." + c.method + " failed: " + x.what();
        } catch (...) {
            e = c.component + "." + c.method + " failed";
        }
        if (!e.empty()) problems.push_back(std::move(e));
    }
    return problems;
}

}  // namespace sendero
