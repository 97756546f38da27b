/*
 * Adds the environment behaviours to the caller's registry; FloatingBody stays out, as only its
 * two final subclasses carry SENDERO_CLASS.
 */
#include "environment/register.h"

#include "environment/floating.h"
#include "environment/light_flicker.h"
#include "environment/typewriter.h"
#include "environment/underwater.h"

namespace sendero::environment {

void registerTypes(Registry& r) {
    r.add<Underwater>();
    r.add<FloatingPhysicsCSharp>();
    r.add<floating_object_js>();
    r.add<Lightflicker>();
    r.add<TextTypewriterEffect>();
}

}  // namespace sendero::environment
