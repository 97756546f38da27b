#include "combat/register.h"

#include "combat/cleanup.h"

namespace sendero::combat {

void registerTypes(Registry& r) { r.add<DestroyTimer>(); }

}  // namespace sendero::combat
