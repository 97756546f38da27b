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
    started_.push_back(t);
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
    started_.push_back(t);
}

void TweenSystem::lookAtY(Node& n, Vec3 point, float duration) {
    Vec3 d = point - n.position();
    Vec3 e = n.eulerAngles();
    if (d.x == 0 && d.z == 0) return rotateTo(n, e, duration);
    e.y = float(std::atan2(double(d.x), double(d.z)) * 180.0 / 3.14159265358979323846);
    rotateTo(n, e, duration);
}

void TweenSystem::frameUpdate(float dt) {
    // Tweens started since the last update join now; they begin from where their node
    // stood when they were started.
    tweens_.insert(tweens_.end(), started_.begin(), started_.end());
    started_.clear();
    size_t w = 0;
    for (size_t i = 0; i < tweens_.size(); ++i) {
        Tween& t = tweens_[i];
        Node* n = t.node.get();
        if (!n) continue;
        t.elapsed += dt;
        float u = t.duration > 0 ? std::min(t.elapsed / t.duration, 1.0f) : 1.0f;
        if (t.rotation) n->setRotation(u >= 1 ? t.toRot : glm::slerp(t.fromRot, t.toRot, u));
        else n->setPosition(u >= 1 ? t.toPos : glm::mix(t.fromPos, t.toPos, u));
        if (u < 1) tweens_[w++] = t;
    }
    tweens_.resize(w);
}

}  // namespace sendero::host
