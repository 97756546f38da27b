#pragma once
#include "common/registry.h"

namespace sendero::locomotion {
/// Registers the locomotion behaviours.
void registerTypes(Registry& r);
}
