#pragma once
#include "common/registry.h"

namespace sendero::app {
/// Every class scene data may name: host components and behaviours.
void registerAll(Registry& r);
}
