/*
 * A press drops a marker at the hand, and until release the offset from marker to hand sets the
 * direction and speed of the rig. One routine serves both hands through a small bundle of
 * references, so its writes land in the component's own left and right flags. Movement and release
 * are handled in the update, and the late update draws bands only for hands whose flag is still
 * set.
 */
#include "locomotion/rubber_band.h"

#include <algorithm>

namespace sendero::locomotion {

using Mode = VRMovementOculus::eMovementMode;

void VROculusRubberBand::onStart() {
    refSystem = getComponent<VRMovementOculus>();
    // Checked before the core or the scene is touched, so a component missing a hookup disables
    // itself without claiming the movement override.
    if (!DragPointL || !DragPointR || !RubberBandLineL || !RubberBandLineR) {
        log().error("Required Hookups for Rubber Band Assigned - Please Assign!");
        log().error("Rubber Band has been Disabled!");
        setEnabled(false);
        return;
    }
    VRMovementOculus& core = *refSystem;
    core.mainMovementOverRide = true;
    // The offset then measures the hand against the rig, not against the world.
    Node& rig = core.rigNode();
    for (Node* n : {DragPointL.get(), DragPointR.get(), &RubberBandLineL->node(), &RubberBandLineR->node()})
        n->setParent(&rig, true);
    DragPointL->gameObject().setActive(false);
    DragPointR->gameObject().setActive(false);
}

void VROculusRubberBand::onUpdate() {
    VRMovementOculus& core = *refSystem;
    if (core.canMove) core.forActiveHands([&] { RubberBandMoveL(); }, [&] { RubberBandMoveR(); });
    // Gravity sits outside the canMove test, so it is applied even while pulling is not allowed.
    core.ApplyGravity();
}

void VROculusRubberBand::pull(const Hand& h) {
    VRMovementOculus& core = *refSystem;
    const InputData down = core.InputReturnDown(core.ForwardButton);
    const InputData up = core.InputReturnUp(core.ForwardButton);
    if (down.pressed && down.*h.side) {
        h.dragPoint->gameObject().setActive(true);
        h.dragPoint->setPosition(h.controller->position());
        h.on = true;
    } else if (!h.on) {
        return;
    }
    const Vec3 offset = h.controller->position() - h.dragPoint->position();
    const float len = glm::length(offset);
    // On the press frame the marker sits exactly at the hand; the length test gives a zero
    // direction instead of a division by zero.
    const Vec3 dir = len > 0.00001f ? offset / len : Vec3(0);
    // With maxRadius 0.2, half is 0.1: a hand 0.05 away pulls at strength 0.5, and one 0.3 away is
    // capped at 1.
    const float half = maxRadius / 2;
    // A radius of 0 or less would divide by nothing and send the rig to NaN: any offset
    // then pulls at full strength, as the smallest radius would.
    const float strength = half > 0 ? ConvertRange(0, half, 0, 1, std::min(len, half)) : 1.0f;
    const float factor = core.moveSpeed * (invertDirection ? -0.5f : 0.5f);
    Vec3 d = dir * strength * factor * time().deltaTime;
    // The vertical part is dropped without rescaling the rest, so a steep pull moves a grounded
    // rig more slowly.
    if (core.MovementMode == Mode::Grounded) d.y = 0;
    core.yourRig->move(d);
    if (up.pressed && up.*h.side) {
        // Cleared along with hiding the line, otherwise the late update would draw the band again
        // this frame.
        h.on = false;
        h.line->HideLine();
        h.dragPoint->gameObject().setActive(false);
    }
}

void VROculusRubberBand::onLateUpdate() {
    if (!showLines) return;
    draw(left());
    draw(right());
}

void VROculusRubberBand::draw(const Hand& h) {
    if (!h.on || !h.line) return;
    h.line->CreateLine(h.dragPoint->position(), h.controller->position(), {0, 0, 1, 1});
}

}  // namespace sendero::locomotion
