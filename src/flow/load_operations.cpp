/*
 * Fades an overlay to opaque black, loads a scene behind it and fades back. FadeOut sets a flag
 * that onUpdate acts on each frame; near full alpha it starts LoadALevel, whose handle onUpdate
 * polls until progress reaches 1. LevelToLoad must be set before then, as LoadALevel reads it when
 * it runs.
 */
#include "flow/load_operations.h"

#include <algorithm>

namespace sendero::flow {

std::string AsyncHandle::dumpValue() const {
    if (!load) return "none";
    return load->isDone() ? "done" : "progress " + formatFloat(load->progress());
}

void LoadOperations::FadeOut() {
    fadeout = true;
    fadein = false;
    log().info("Fading Out");
}

void LoadOperations::FadeIn() {
    fadeout = false;
    fadein = true;
    log().info("Fading In");
}

void LoadOperations::LoadLevel(int32_t index) {
    if (!UseAsync) {
        scenes().loadByIndex(index);
        return;
    }
    LevelToLoad = index;
}

Routine LoadOperations::LoadALevel() {
    async.load = scenes().loadAsyncByIndex(LevelToLoad);
    co_await waitFor(async.load);
}

void LoadOperations::onStart() {
    // Losing the overlay must not strand the player in the level: the load still runs.
    if (!myImage) log().info("myImage was not assigned, loading without a fade");
}

float LoadOperations::stepTowards(Rgba target) {
    UiImage* img = myImage.get();
    if (!img) return target.a;
    // Clamped so a long frame lands on the target without overshooting: at speed 1.5, 0.02 s
    // closes 0.03 of the gap, 1 s all of it.
    const float t = std::clamp(fadeSpeed * time().deltaTime, 0.0f, 1.0f);
    Rgba c = img->color;
    c.r += (target.r - c.r) * t;
    c.g += (target.g - c.g) * t;
    c.b += (target.b - c.b) * t;
    c.a += (target.a - c.a) * t;
    img->color = c;
    return img->color.a;
}

void LoadOperations::onUpdate() {
    if (async) {
        const float p = async.load->progress();
        log().info(formatFloat(p));
        if (p >= 1.0f) {
            // Dropping the handle ends the polling, so FadeIn is called once per load.
            async.load.reset();
            FadeIn();
        }
    }
    // The thresholds are double constants compared with the float alpha.
    if (fadeout && double(stepTowards({0, 0, 0, 1})) >= 0.999) {
        // Eased steps only approach alpha 1, hence the threshold.
        startRoutine("LoadALevel");
        fadeout = false;
    }
    if (fadein && double(stepTowards({0, 0, 0, 0})) <= 0.01) fadein = false;
}

}  // namespace sendero::flow
