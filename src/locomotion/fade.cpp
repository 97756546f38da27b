#include "locomotion/fade.h"

#include <algorithm>

namespace sendero::locomotion {

namespace {
float progress(float elapsed, float duration) {
    return duration > 0 ? std::clamp(elapsed / duration, 0.0f, 1.0f) : 1.0f;
}
}  // namespace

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
    // At least one step, so a fade of no time still shows its first frame.
    do {
        co_await endOfFrame();
        elapsed += time().deltaTime;
        c.a = 1.0f - progress(elapsed, duration);
        fadeMaterial.setColor(c);
    } while (elapsed < duration);
    isFading = false;
}

Routine VRFadeScript::FadeOut(float duration) {
    float elapsed = 0;
    Rgba c{fadeColor.r, fadeColor.g, fadeColor.b, 0};
    fadeMaterial.setColor(c);
    isFading = true;
    do {
        co_await endOfFrame();
        elapsed += time().deltaTime;
        c.a = progress(elapsed, duration);
        log().info(formatFloat(c.a));
        fadeMaterial.setColor(c);
    } while (elapsed < duration);
    isFading = false;
}

}  // namespace sendero::locomotion
