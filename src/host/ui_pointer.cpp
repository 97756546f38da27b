#include "host/ui_pointer.h"

#include "host/object_impl.h"
#include "host/world.h"

#include <algorithm>
#include <cmath>

namespace sendero::host {

namespace {

glm::mat4 worldMatrixOf(const Node& n) { return static_cast<const NodeImpl&>(n).worldMatrix(); }

/// The hand the controller is held in; none for a gamepad or the handheld remote.
enum class Hand { None, Left, Right };
Hand handOf(Controller c) {
    switch (c) {
    case Controller::LTouch:
    case Controller::LTrackedRemote: return Hand::Left;
    case Controller::RTouch:
    case Controller::RTrackedRemote: return Hand::Right;
    default: return Hand::None;
    }
}

}  // namespace

void UiPointer::setScreen(int width, int height) {
    if (width > 0 && height > 0) {
        width_ = width;
        height_ = height;
    }
}

void UiPointer::componentState(Component& c, bool live) {
    if (!live) {
        componentDestroyed(c);
        return;
    }
    switch (hostClassOf(c)) {
    case HostClass::UiPanel: panels_.keep(static_cast<UiPanel&>(c)); break;
    case HostClass::VrCameraRig: rigs_.keep(static_cast<VrCameraRig&>(c)); break;
    case HostClass::Camera: cameras_.keep(static_cast<Camera&>(c)); break;
    default: break;
    }
}

void UiPointer::componentDestroyed(Component& c) {
    switch (hostClassOf(c)) {
    case HostClass::UiPanel:
        // Switched off, it is under no ray.
        static_cast<UiPanel&>(c).hovered = false;
        panels_.drop(c);
        break;
    case HostClass::VrCameraRig: rigs_.drop(c); break;
    case HostClass::Camera: cameras_.drop(c); break;
    default: break;
    }
}

void UiPointer::worldClosed() {
    panels_.clear();
    rigs_.clear();
    cameras_.clear();
    view_ = {};
}

bool UiPointer::handRay(GameWorld& world, Ray& r) const {
    // Without a headset (desktop play with none) there are no hands to point with.
    if (world.vr().headsetModel() == HeadsetModel::None) return false;
    const Controller c = world.vr().activeController();
    const Hand hand = handOf(c);
    if (hand == Hand::None) return false;
    for (VrCameraRig* rig : rigs_.live()) {
        Node* anchor = hand == Hand::Left ? rig->leftHand() : rig->rightHand();
        if (!anchor) continue;
        r.origin = anchor->position();
        r.dir = anchor->forward();
        r.pressed = world.vr().getDown(Button::PrimaryIndexTrigger, c);
        return true;
    }
    return false;
}

bool UiPointer::screenRay(GameWorld& world, Ray& r) const {
    // The view the renderer draws: the first rig's eye, else the first camera.
    const Node* eye = nullptr;
    const Camera* cam = nullptr;
    for (VrCameraRig* rig : rigs_.live())
        if (Node* head = rig->centerEye()) {
            eye = head;
            cam = head->gameObject().getComponent<Camera>();
            if (!cam) cam = rig->gameObject().getComponent<Camera>();
            break;
        }
    if (!eye && !cameras_.live().empty()) {
        cam = cameras_.live().front();
        eye = &cam->node();
    }
    if (!eye) return false;
    static const Camera kDefault;
    if (!cam) cam = &kDefault;
    Vec2 p(float(width_) * 0.5f, float(height_) * 0.5f);
    if (!captured_) {
        p = world.input().pointerPosition();
        if (!(p.x >= 0 && p.y >= 0 && p.x <= float(width_) && p.y <= float(height_))) return false;
    }
    const float tanHalf = std::tan(glm::radians(std::clamp(cam->fieldOfView, 1.0f, 179.0f)) * 0.5f);
    const float aspect = float(width_) / float(height_);
    const float x = (p.x / float(width_) * 2 - 1) * tanHalf * aspect;
    const float y = (p.y / float(height_) * 2 - 1) * tanHalf;
    const Quat rot = eye->rotation();
    r.origin = eye->position();
    r.dir = glm::normalize(forwardOf(rot) + rightOf(rot) * x + upOf(rot) * y);
    r.pressed = world.input().pointerDown(0);
    return true;
}

UiPointer::Hit UiPointer::cast(GameWorld& world, const Ray& r) const {
    Hit best;
    for (UiPanel* panel : panels_.live()) {
        const glm::mat4 m = worldMatrixOf(panel->node());
        if (std::abs(glm::determinant(glm::mat3(m))) < 1e-12f) continue;  // scaled flat to nothing
        const glm::mat4 inv = glm::inverse(m);
        const Vec3 o = Vec3(inv * glm::vec4(r.origin, 1.0f));
        const Vec3 d = Vec3(inv * glm::vec4(r.dir, 0.0f));
        // Only from the front (-z) side, towards +z.
        if (!(d.z > 1e-9f) || !(o.z < 0)) continue;
        const float t = -o.z / d.z;  // the same parameter in world units: the ray's direction is unit length
        const Vec3 p = o + d * t;
        if (std::abs(p.x) > panel->size.x * 0.5f || std::abs(p.y) > panel->size.y * 0.5f) continue;
        // Later panels are drawn over earlier ones: on a tie the later wins.
        if (!best.panel || t <= best.distance + kTie) best = {panel, t, r.origin + r.dir * t};
    }
    if (best.panel) {
        // A wall nearer than the panel hides it.
        RaycastHit wall;
        if (world.physics().raycast(r.origin, r.dir, best.distance, &wall) && wall.distance < best.distance - kWallSlack)
            return {};
    }
    return best;
}

void UiPointer::update(GameWorld& world) {
    view_ = {};
    view_.crosshair = captured_;
    const std::vector<UiPanel*>& live = panels_.live();
    for (UiPanel* p : live) p->hovered = false;
    if (live.empty()) return;

    Ray hand, screen;
    const bool haveHand = handRay(world, hand);
    const bool haveScreen = screenRay(world, screen);
    const Hit handHit = haveHand ? cast(world, hand) : Hit{};
    const Hit screenHit = haveScreen ? cast(world, screen) : Hit{};
    if (haveHand) {
        view_.laser = true;
        view_.hit = handHit.panel != nullptr;
        view_.from = hand.origin;
        view_.to = handHit.panel ? handHit.point : hand.origin + hand.dir * kLaserMiss;
    }
    if (handHit.panel) handHit.panel->hovered = true;
    if (screenHit.panel) screenHit.panel->hovered = true;

    // One click a frame: the desktop's left button is the desktop headset's index trigger
    // too. The ray the player sees first: the mouse pointer while it is free, the hand's
    // laser while the mouse turns the view.
    const Hit* order[2] = {&screenHit, &handHit};
    const bool pressed[2] = {screen.pressed && haveScreen, hand.pressed && haveHand};
    const int first = captured_ ? 1 : 0;
    UiPanel* target = nullptr;
    for (int k = 0; k < 2 && !target; ++k) {
        const int i = (first + k) % 2;
        if (pressed[i] && order[i]->panel) target = order[i]->panel;
    }
    if (!target) return;
    UiButton* button = target->gameObject().getComponent<UiButton>();
    if (!button || !button->isActiveAndEnabled()) return;
    // Its calls may destroy the panel's object (at the end of the frame), add panels or
    // change the scene; nothing held above is read after this.
    const std::string where = "UiButton on " + target->gameObject().path() + ": ";
    for (const std::string& line : button->click()) world.error(where + line);
}

}  // namespace sendero::host
