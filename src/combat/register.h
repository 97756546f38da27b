#pragma once
#include "common/registry.h"

namespace sendero::combat {
/// Registers the combat behaviours.
void registerTypes(Registry& r);
}
