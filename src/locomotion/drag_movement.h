#pragma once
// Grab the world and pull: while the core's forward button is held, the rig moves
// against the grabbing hand's movement (with it when inverted), scaled; the core's
// gravity keeps acting.
#include "locomotion/movement.h"

namespace sendero::locomotion {

class VROculusDragMovement final : public Behaviour {
public:
    SENDERO_CLASS(VROculusDragMovement);

    NodeRef DragVisual;           ///< shown where the grab began [Limit: null: nothing shown]
    float multipler = 1;          ///< gain of the drag [Limit: 0.1..50, hint]
    bool invertControls = false;  ///< move with the hand instead of against it
    Vec3 lastPos{0, 0, 0};        ///< the grabbing hand at the end of the last drag step [Units: m]
    bool isOn = false;            ///< a drag is in progress
    Ref<VRMovementOculus> refSystem;
    NodeRef storedTransform;  ///< the hand that grabbed

    template <class V> void describe(V& v) {
        v.about(
            "Grab the world and pull it: while the forward button is held the rig moves against the hand's motion, "
            "scaled");
        v.field("DragVisual", DragVisual)
            .group("-Drag Visual-")
            .about("shown where the grab began [Limit: null: nothing shown]");
        v.field("multipler", multipler)
            .range(0.1f, 50)
            .group("-Settings-")
            .about("gain of the drag [Limit: 0.1..50, hint]");
        v.field("invertControls", invertControls).about("move with the hand instead of against it");
        v.field("lastPos", lastPos).priv().about("the grabbing hand at the end of the last drag step [Units: m]");
        v.field("isOn", isOn).priv().about("thrust is on");
        v.field("refSystem", refSystem).priv();
        v.field("storedTransform", storedTransform).priv().about("the hand the thrust follows");
        v.op("DraggingMove", &VROculusDragMovement::DraggingMove);
        v.requireComponent(VRMovementOculus::kClassName);
    }

    void onStart() override;
    void onUpdate() override {
        VRMovementOculus& core = *refSystem;
        if (core.canMove) DraggingMove();
        core.ApplyGravity();
    }
    /// The drag step of this frame.
    void DraggingMove();

private:
    void showVisual(bool on) {
        if (DragVisual) DragVisual->gameObject().setActive(on);
    }
};

}  // namespace sendero::locomotion
