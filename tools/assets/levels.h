#pragma once
#include "world.h"

#include <vector>

namespace assets {

/// A scene and what the autoplay script does in it.
struct Level {
    Scene scene;
    Play play;
};

/// The visits of the autoplay run in order: the menu twice (the extras first), then the
/// chain from the intro to the outro. Every catalogue scene is among them.
std::vector<Level> allLevels();

}  // namespace assets
