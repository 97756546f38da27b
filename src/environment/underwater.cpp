#include "environment/underwater.h"

namespace sendero::environment {

void Underwater::onStart() {
    const Fog& f = host().settings().fog;
    defaultFog = f.enabled;
    defaultFogColor = f.color;
    defaultFogDensity = f.density;
}

void Underwater::onUpdate() {
    Node* water = waterPlane.get();
    if (!water) return;
    // The water node's rotation and scale count: a flipped surface swaps the sides.
    SetFog(water->inverseTransformPoint(node().position()).y < 0);
}

void Underwater::SetFog(bool underwater) {
    Fog& f = host().settings().fog;
    if (underwater) {
        f.enabled = true;
        f.color = fogColor;
        f.density = density;
    } else {
        f.enabled = defaultFog;
        f.color = defaultFogColor;
        f.density = defaultFogDensity;
    }
}

}  // namespace sendero::environment
