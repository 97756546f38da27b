#pragma once
// Plays the animation players that are live, once per frame with the tweens.
#include "host/held.h"
#include "host/systems.h"

#include <vector>

namespace sendero::host {

class AnimationSystem final : public HostSystem {
public:
    AnimationSystem() : HostSystem(uint32_t(SystemTag::Animation)) {}
    void componentState(Component& c, bool live) override;
    void componentDestroyed(Component& c) override { componentState(c, false); }
    void frameUpdate(float dt) override;
    size_t playing() const { return players_.live().size(); }

private:
    Held<AnimationPlayer> players_;
};

}  // namespace sendero::host
