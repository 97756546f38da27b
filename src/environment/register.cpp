#include "environment/register.h"

namespace sendero::environment {

// None yet: the subsystem's behaviours register here as they land, so adding one
// touches this folder only.
void registerTypes(Registry&) {}

}  // namespace sendero::environment
