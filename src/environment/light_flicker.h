#pragma once
// A light's intensity wavering along its own row of the host's 2D noise, one noise
// unit per second of game time, so lights flicker out of step and freeze with time.
#include "common/behaviour.h"
#include "common/components.h"

#include <algorithm>

namespace sendero::environment {

class Lightflicker final : public Behaviour {
public:
    SENDERO_CLASS(Lightflicker);
    static constexpr float kRows = 6;  ///< noise rows a light may draw [Units: noise units]

    float minFlickerIntensity =
        0.5f;  ///< intensity at noise 0 [Units: factor] [Limit: above the maximum inverts the flicker]
    float maxFlickerIntensity = 2.5f;  ///< intensity at noise 1 [Units: factor]
    Ref<Light> mylight;
    float randomintensity = 0;  ///< this light's noise row [Units: noise units]

    template <class V> void describe(V& v) {
        v.about(
            "Wavers the intensity of the Light beside it along its own row of the host's noise, between two limits");
        v.field("minFlickerIntensity", minFlickerIntensity)
            .about("intensity at noise 0 [Units: factor] [Limit: above the maximum inverts the flicker]");
        v.field("maxFlickerIntensity", maxFlickerIntensity).about("intensity at noise 1 [Units: factor]");
        v.field("mylight", mylight).priv().about("the Light on its own object, taken every frame");
        v.field("randomintensity", randomintensity).priv().about("this light's noise row [Units: noise units]");
    }

    void onStart() override { randomintensity = host().random().range(0.0f, kRows); }
    void onUpdate() override {
        const float n = std::clamp(host().random().perlin(randomintensity, time().time), 0.0f, 1.0f);
        mylight = getComponent<Light>();
        mylight->intensity = minFlickerIntensity + (maxFlickerIntensity - minFlickerIntensity) * n;
    }
};

}  // namespace sendero::environment
