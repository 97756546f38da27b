#include "locomotion/register.h"

#include "locomotion/arc_line.h"
#include "locomotion/blink.h"
#include "locomotion/fade.h"
#include "locomotion/gaze_walk.h"
#include "locomotion/movement.h"
#include "locomotion/rotate.h"
#include "locomotion/teleport.h"

namespace sendero::locomotion {

void registerTypes(Registry& r) {
    r.add<GVRPlayerMovement>();
    r.add<VRFadeScript>();
    r.add<LineArcSystem>();
    r.add<VRMovementOculus>();
    r.add<VROculusRotate>();
    r.add<VROculusTeleport>();
    r.add<VROculusBlink>();
}

}  // namespace sendero::locomotion
