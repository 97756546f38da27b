#pragma once
// The state dump: every object of the scene with every field of every component.
#include "host/world.h"

namespace sendero::app {

Json stateDump(const host::GameWorld& w);

}  // namespace sendero::app
