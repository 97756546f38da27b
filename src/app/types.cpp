/*
 * Fills one registry by passing it to the registerTypes function of six modules in turn, host
 * first; another module needs its own call here.
 */
#include "app/types.h"

#include "combat/register.h"
#include "environment/register.h"
#include "events/register.h"
#include "flow/register.h"
#include "host/register.h"
#include "locomotion/register.h"

namespace sendero::app {

void registerAll(Registry& r) {
    host::registerTypes(r);
    flow::registerTypes(r);
    events::registerTypes(r);
    combat::registerTypes(r);
    locomotion::registerTypes(r);
    environment::registerTypes(r);
}

}  // namespace sendero::app
