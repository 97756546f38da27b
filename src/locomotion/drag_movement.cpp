/*
 * Moves the rig by the grabbing hand's displacement since the last step. A press stores the hand
 * and its position, later frames turn the difference into a rig move, and that hand's release ends
 * the drag after a last step.
 */
#include "locomotion/drag_movement.h"

namespace sendero::locomotion {

using Mode = VRMovementOculus::eMovementMode;

void VROculusDragMovement::onStart() {
    refSystem = getComponent<VRMovementOculus>();
    refSystem->mainMovementOverRide = true;
    showVisual(false);
}

void VROculusDragMovement::DraggingMove() {
    VRMovementOculus& core = *refSystem;
    const InputData down = core.InputReturnDown(core.ForwardButton);
    const InputData up = core.InputReturnUp(core.ForwardButton);
    if (down.pressed) {
        // Every press grabs anew, also during a drag.
        storedTransform = down.selectedController;
        lastPos = storedTransform->position();
        isOn = true;
        showVisual(true);
        if (DragVisual) DragVisual->setPosition(lastPos);
    }
    if (!isOn) return;
    const Vec3 delta = storedTransform->position() - lastPos;
    const float gain = multipler * (invertControls ? 100.0f : -100.0f);
    // With multipler 1 and a 0.02 s frame, a hand moving 0.01 m right shifts the rig 0.02 m left.
    Vec3 d = delta * gain * time().deltaTime;
    if (core.MovementMode == Mode::Grounded) d.y = 0;
    core.yourRig->move(d);
    // The hand belongs to the rig and has moved with it.
    lastPos = storedTransform->position();
    // Releasing the other hand's button leaves the drag running.
    if (up.pressed && up.selectedController == storedTransform) {
        isOn = false;
        showVisual(false);
    }
}

}  // namespace sendero::locomotion
