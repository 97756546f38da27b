#include "locomotion/fade.h"

#include <algorithm>

namespace sendero::locomotion {

void VRFadeScript::onCreate() {
    Render& r = host().render();
    fadeMaterial = r.makeMaterial(r.findShader(kShaderName));
}

void VRFadeScript::onRenderObject() {
    if (isFading) host().render().drawScreenQuad(fadeMaterial, fadeMaterial.color());
}

Routine VRFadeScript::FadeIn(float duration) {
    float elapsed = 0;
    Rgba c = fadeColor;
    fadeMaterial.setColor(c);
    isFading = true;
    while (elapsed < duration) {
        co_await endOfFrame();
        elapsed += time().deltaTime;
        c.a = 1.0f - std::clamp(elapsed / duration, 0.0f, 1.0f);
        fadeMaterial.setColor(c);
    }
    isFading = false;
}

Routine VRFadeScript::FadeOut(float duration) {
    float elapsed = 0;
    Rgba c{fadeColor.r, fadeColor.g, fadeColor.b, 0};
    fadeMaterial.setColor(c);
    isFading = true;
    while (elapsed < duration) {
        co_await endOfFrame();
        elapsed += time().deltaTime;
        c.a = std::clamp(elapsed / duration, 0.0f, 1.0f);
        log().info(formatFloat(c.a));
        fadeMaterial.setColor(c);
    }
    isFading = false;
}

}  // namespace sendero::locomotion
