#pragma once
// Value tweens of node placement: move, rotate to Euler angles (the shortest way),
// turn about the vertical axis to face a point. Linear in scaled game time, so each
// ends exactly at its target after its duration.
#include "host/systems.h"

#include <vector>

namespace sendero::host {

class TweenSystem final : public Tweens, public HostSystem {
public:
    void moveTo(Node& n, Vec3 target, float duration) override;
    void rotateTo(Node& n, Vec3 eulerDegrees, float duration) override;
    void lookAtY(Node& n, Vec3 point, float duration) override;

    /// Advances every running tween by dt; a tween of duration 0 completes here.
    void frameUpdate(float dt) override;
    size_t running() const { return tweens_.size(); }

private:
    struct Tween {
        NodeRef node;
        bool rotation = false;
        Vec3 fromPos{0}, toPos{0};
        Quat fromRot{1, 0, 0, 0}, toRot{1, 0, 0, 0};
        float duration = 0, elapsed = 0;
    };
    std::vector<Tween> tweens_, started_;
};

}  // namespace sendero::host
