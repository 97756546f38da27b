#pragma once
#include "common/registry.h"

namespace sendero::environment {
/// Registers the environment behaviours (ambient effects, weather, day and night).
void registerTypes(Registry& r);
}
