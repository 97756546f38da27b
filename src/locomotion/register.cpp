#include "locomotion/register.h"

#include "locomotion/arc_line.h"
#include "locomotion/fade.h"
#include "locomotion/gaze_walk.h"

namespace sendero::locomotion {

void registerTypes(Registry& r) {
    r.add<GVRPlayerMovement>();
    r.add<VRFadeScript>();
    r.add<LineArcSystem>();
}

}  // namespace sendero::locomotion
