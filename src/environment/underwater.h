#pragma once
// The scene's fog switched to an underwater look while this node is below the water
// surface, and back to the scene's own fog above it, decided afresh every frame.
#include "common/behaviour.h"

namespace sendero::environment {

class Underwater final : public Behaviour {
public:
    SENDERO_CLASS(Underwater);

    NodeRef waterPlane;  ///< the surface: its local y = 0 plane is the water level [Limit: null changes nothing]
    bool defaultFog = false;
    Rgba defaultFogColor{0, 0, 0, 1};
    float defaultFogDensity = 0;
    Rgba fogColor{0, 0, 1, 1};  ///< fog colour under water [Units: linear RGBA 0..1]
    float density = 0.075f;     ///< exponential fog density under water [Units: 1/m] [Limit: >= 0]

    template <class V> void describe(V& v) {
        v.about(
            "Switches the scene's fog to an underwater look while this object is below the water plane, and back above "
            "it");
        v.field("waterPlane", waterPlane)
            .about("the surface: its local y = 0 plane is the water level [Limit: null changes nothing]");
        v.field("defaultFog", defaultFog).priv().about("the scene's own fog switch, taken at start");
        v.field("defaultFogColor", defaultFogColor).priv().about("the scene's own fog colour, taken at start");
        v.field("defaultFogDensity", defaultFogDensity)
            .priv()
            .about("the scene's own fog density, taken at start [Units: 1/m]");
        v.field("fogColor", fogColor).about("fog colour under water [Units: linear RGBA 0..1]");
        v.field("density", density).about("exponential fog density under water [Units: 1/m] [Limit: >= 0]");
        v.privOp("SetFog", &Underwater::SetFog);
    }

    void onStart() override;
    void onUpdate() override;
    /// Writes the underwater fog, or the scene's own as saved at start.
    void SetFog(bool underwater);
};

}  // namespace sendero::environment
