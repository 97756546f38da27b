#pragma once
// Value tweens of node placement: move, rotate to Euler angles (the shortest way),
// turn about the vertical axis to face a point. Linear in scaled game time, so each
// ends exactly at its target after its duration; each starts from where its node
// stands when it first moves.
#include "host/systems.h"

#include <vector>

namespace sendero::host {

class TweenSystem final : public Tweens, public HostSystem {
public:
    void moveTo(Node& n, Vec3 target, float duration) override;
    void rotateTo(Node& n, Vec3 eulerDegrees, float duration) override;
    void lookAtY(Node& n, Vec3 point, float duration) override;

    /// The game clock tweens measure their time on.
    void setClock(const Clock* c) { clock_ = c; }
    /// Moves every running tween to where its elapsed time puts it; a tween of duration 0
    /// completes here.
    void frameUpdate(float dt) override;
    size_t running() const { return tweens_.size(); }

private:
    struct Tween {
        NodeRef node;
        bool rotation = false;
        Vec3 fromPos{0}, toPos{0};
        Quat fromRot{1, 0, 0, 0}, toRot{1, 0, 0, 0};
        float duration = 0;
        double start = 0;  // game time when it was started
        bool begun = false;  // has taken its starting value (at its first move)
    };
    void begin(Tween t);
    double now() const { return clock_ ? clock_->timeExact : ownTime_; }
    std::vector<Tween> tweens_;
    const Clock* clock_ = nullptr;
    double ownTime_ = 0;  // without a clock: the sum of the updates' dt
};

}  // namespace sendero::host
