#pragma once
// Clean-up: objects that destroy themselves after a lifetime.
#include "common/behaviour.h"

namespace sendero::combat {

/// Counts its timer down in scaled game time, then destroys its own object.
class DestroyTimer final : public Behaviour {
public:
    SENDERO_CLASS(DestroyTimer);
    float timer = 10.0f;  ///< the remaining lifetime [Units: s] [Limit: any; 0 or less goes at the first update]

    template <class V> void describe(V& v) {
        v.about("Counts timer down in game time, then destroys its own object");
        v.field("timer", timer).about("the remaining lifetime [Units: s] [Limit: any; 0 or less goes at the first update]");
    }
    void onUpdate() override {
        timer -= time().deltaTime;
        if (timer > 0) return;
        world().destroy(gameObject());
    }
};

}  // namespace sendero::combat
