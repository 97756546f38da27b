#pragma once
#include "common/registry.h"

namespace sendero::host {
/// Registers the host components scene data may attach.
void registerTypes(Registry& r);
}
