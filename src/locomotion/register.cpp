#include "locomotion/register.h"

#include "locomotion/gaze_walk.h"

namespace sendero::locomotion {

void registerTypes(Registry& r) { r.add<GVRPlayerMovement>(); }

}  // namespace sendero::locomotion
