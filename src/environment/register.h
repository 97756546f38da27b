#pragma once
#include "common/registry.h"

namespace sendero::environment {
/// Registers the environment behaviours: underwater fog, buoyancy, light flicker, typewriter text.
void registerTypes(Registry& r);
}  // namespace sendero::environment
