#pragma once
// A one-button walk along the own node's facing while pointer button 0 is held.
#include "common/behaviour.h"
#include "common/components.h"

#include <algorithm>

namespace sendero::locomotion {

class GVRPlayerMovement final : public Behaviour {
public:
    SENDERO_CLASS(GVRPlayerMovement);
    Ref<CharacterCapsule> controller;
    float currentVelocity = 0;  ///< [Units: m/s]
    float maxVelocity = 5;      ///< the speed cap [Units: m/s] [Limit: >= 0]
    float acceleration = 0.15f;  ///< speed gained per held frame [Units: m/s per frame] [Limit: >= 0]

    template <class V> void describe(V& v) {
        v.about("Walks its own CharacterCapsule along its node's facing while pointer button 0 is held");
        v.field("controller", controller).priv().about("the CharacterCapsule on its own object, taken at start");
        v.template needs<CharacterCapsule>();
        v.field("currentVelocity", currentVelocity).priv().about("[Units: m/s]");
        v.field("maxVelocity", maxVelocity).about("the speed cap [Units: m/s] [Limit: >= 0]");
        v.field("acceleration", acceleration).about("speed gained per held frame [Units: m/s per frame] [Limit: >= 0]");
        v.op("ForwardMovement", &GVRPlayerMovement::ForwardMovement);
    }
    void onStart() override { controller = getComponent<CharacterCapsule>(); }
    void onUpdate() override { ForwardMovement(); }

    void ForwardMovement() {
        Vec3 dir = node().forward();
        if (input().pointer(0)) {
            currentVelocity = std::clamp(currentVelocity + acceleration, 0.0f, maxVelocity);
            controller->simpleMove(dir * currentVelocity);
        }
        if (input().pointerUp(0)) currentVelocity = 0;
    }
};

}  // namespace sendero::locomotion
