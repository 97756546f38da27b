#include "host/tweens.h"

#include <algorithm>
#include <cmath>

namespace sendero::host {

void TweenSystem::moveTo(Node& n, Vec3 target, float duration) {
    Tween t;
    t.node = &n;
    t.fromPos = n.position();
    t.toPos = target;
    t.duration = std::max(duration, 0.0f);
    begin(t);
}

void TweenSystem::rotateTo(Node& n, Vec3 euler, float duration) {
    Tween t;
    t.node = &n;
    t.rotation = true;
    t.fromRot = n.rotation();
    t.toRot = eulerToQuat(euler);
    // The shortest way round.
    if (glm::dot(t.fromRot, t.toRot) < 0) t.toRot = -t.toRot;
    t.duration = std::max(duration, 0.0f);
    begin(t);
}

void TweenSystem::lookAtY(Node& n, Vec3 point, float duration) {
    Vec3 d = point - n.position();
    Vec3 e = n.eulerAngles();
    if (d.x == 0 && d.z == 0) return rotateTo(n, e, duration);
    e.y = float(std::atan2(double(d.x), double(d.z)) * 180.0 / 3.14159265358979323846);
    rotateTo(n, e, duration);
}

void TweenSystem::begin(Tween t) {
    t.start = now();
    tweens_.push_back(t);
}

void TweenSystem::frameUpdate(float dt) {
    if (!clock_) ownTime_ += dt;
    const double t0 = now();
    // A tween takes its starting value when it first moves, from the node as this step
    // finds it: one restarted every frame then moves on from where the last frame left
    // the node, instead of from where it stood before that frame's move.
    for (Tween& t : tweens_) {
        if (t.begun || t0 - t.start <= 0) continue;
        Node* n = t.node.get();
        if (!n) continue;
        t.begun = true;
        if (t.rotation) {
            t.fromRot = n->rotation();
            if (glm::dot(t.fromRot, t.toRot) < 0) t.toRot = -t.toRot;  // still the shortest way
        } else {
            t.fromPos = n->position();
        }
    }
    size_t w = 0;
    for (size_t i = 0; i < tweens_.size(); ++i) {
        Tween& t = tweens_[i];
        Node* n = t.node.get();
        if (!n) continue;
        // Time since the start, so a tween begun during a frame first moves in the next
        // one and one of D seconds lands on its target D seconds after it began.
        const double elapsed = t0 - t.start;
        const bool done = elapsed + 1e-6 >= double(t.duration);
        if (!done && !t.begun) {
            tweens_[w++] = t;  // not writing its start over what older tweens did this frame
            continue;
        }
        const float u = done ? 1.0f : float(elapsed / double(t.duration));
        if (t.rotation) n->setRotation(done ? t.toRot : glm::slerp(t.fromRot, t.toRot, u));
        else n->setPosition(done ? t.toPos : glm::mix(t.fromPos, t.toPos, u));
        if (!done) tweens_[w++] = t;
    }
    tweens_.resize(w);
}

}  // namespace sendero::host
