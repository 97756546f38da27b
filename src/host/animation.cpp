#include "host/animation.h"

#include <algorithm>

namespace sendero::host {

void AnimationSystem::componentState(Component& c, bool live) {
    auto* a = dynamic_cast<AnimationPlayer*>(&c);
    if (!a) return;
    auto it = std::find(players_.begin(), players_.end(), a);
    if (live && it == players_.end()) players_.push_back(a);
    if (!live && it != players_.end()) players_.erase(it);
}

void AnimationSystem::frameUpdate(float dt) {
    for (size_t i = 0; i < players_.size(); ++i) players_[i]->advance(dt);
}

}  // namespace sendero::host
