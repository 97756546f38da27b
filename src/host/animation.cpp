#include "host/animation.h"

#include <algorithm>

namespace sendero::host {

void AnimationSystem::componentState(Component& c, bool live) {
    auto* a = classCast<AnimationPlayer>(c);
    if (!a) return;
    if (live) players_.keep(*a);
    else players_.drop(*a);
}

void AnimationSystem::frameUpdate(float dt) {
    // Advancing moves nodes only: no hook runs, so the list cannot change meanwhile.
    for (AnimationPlayer* p : players_.live()) p->advance(dt);
}

}  // namespace sendero::host
