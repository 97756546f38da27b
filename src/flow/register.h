#pragma once
#include "common/registry.h"

namespace sendero::flow {
/// Registers the game-flow behaviours.
void registerTypes(Registry& r);
}
