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

Routine VRFadeScript::Fade(float duration, bool out) {
    float elapsed = 0;
    Rgba c = fadeColor;
    if (out) c.a = 0;  // a fade-in starts at the colour's own alpha
    fadeMaterial.setColor(c);
    isFading = true;
    // At least one step, so a fade of no time still shows its first frame.
    do {
        co_await endOfFrame();
        elapsed += time().deltaTime;
        const float p = progress(elapsed, duration);
        c.a = out ? p : 1.0f - p;
        if (out) log().info(formatFloat(c.a));
        fadeMaterial.setColor(c);
    } while (elapsed < duration);
    isFading = false;
}

}  // namespace sendero::locomotion
