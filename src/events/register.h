#pragma once
#include "common/registry.h"

namespace sendero::events {
/// Registers the world-event behaviours.
void registerTypes(Registry& r);
}
