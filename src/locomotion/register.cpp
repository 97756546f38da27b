/*
 * Hands the locomotion behaviour types to the registry it is given, one add call per class.
 */
#include "locomotion/register.h"

#include "locomotion/arc_line.h"
#include "locomotion/blink.h"
#include "locomotion/drag_movement.h"
#include "locomotion/fade.h"
#include "locomotion/fps_controller.h"
#include "locomotion/gaze_walk.h"
#include "locomotion/movement.h"
#include "locomotion/rotate.h"
#include "locomotion/rubber_band.h"
#include "locomotion/teleport.h"
#include "locomotion/throw_teleport.h"
#include "locomotion/thrusters.h"

namespace sendero::locomotion {

// A new behaviour needs both its include above and a line here. No name or instance is passed:
// each class reaches the registry as a template argument alone.
void registerTypes(Registry& r) {
    r.add<GVRPlayerMovement>();
    r.add<VRFadeScript>();
    r.add<LineArcSystem>();
    r.add<VRMovementOculus>();
    r.add<VROculusRotate>();
    r.add<VROculusTeleport>();
    r.add<VROculusBlink>();
    r.add<VROculusThrowTeleporter>();
    r.add<TeleportThrower>();
    r.add<VROculusRubberBand>();
    r.add<VROculusThrusters>();
    r.add<VROculusDragMovement>();
    r.add<FPSController2>();
}

}  // namespace sendero::locomotion
