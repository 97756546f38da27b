#pragma once
// A hand-held joystick in free space: a press drops a drag point at the hand; while
// held, the rig moves from the drag point towards the hand, faster the farther the hand
// is from it up to a cap, and a blue band is drawn between them. One per hand.
#include "locomotion/arc_line.h"
#include "locomotion/movement.h"

namespace sendero::locomotion {

class VROculusRubberBand final : public Behaviour {
public:
    SENDERO_CLASS(VROculusRubberBand);

    NodeRef DragPointL;                  ///< the left drag-point marker [Limit: required]
    NodeRef DragPointR;                  ///< the right drag-point marker [Limit: required]
    Ref<LineArcSystem> RubberBandLineL;  ///< the left band [Limit: required]
    Ref<LineArcSystem> RubberBandLineR;  ///< the right band [Limit: required]
    /// twice the hand offset of full speed [Units: m] [Limit: > 0]
    float maxRadius = 0.2f;
    bool showLines = true;         ///< draw the bands
    bool rbLeftOn = false;         ///< the left hand is pulling
    bool rbRightOn = false;        ///< the right hand is pulling
    bool invertDirection = false;  ///< move away from the hand instead of towards it
    Ref<VRMovementOculus> refSystem;

    template <class V> void describe(V& v) {
        v.about(
            "Pulls the rig from a drag point dropped on press towards the hand, faster the farther the hand, with a "
            "band drawn between them");
        v.field("DragPointL", DragPointL).group("-Drag Points-").about("the left drag-point marker [Limit: required]");
        v.field("DragPointR", DragPointR).about("the right drag-point marker [Limit: required]");
        v.field("RubberBandLineL", RubberBandLineL)
            .group("-RubberBand Lines-")
            .about("the left band [Limit: required]");
        v.field("RubberBandLineR", RubberBandLineR).about("the right band [Limit: required]");
        v.field("maxRadius", maxRadius)
            .group("-Settings-")
            .about("twice the hand offset of full speed [Units: m] [Limit: > 0]");
        v.field("showLines", showLines).about("draw the bands");
        v.field("rbLeftOn", rbLeftOn).priv().about("the left hand is pulling");
        v.field("rbRightOn", rbRightOn).priv().about("the right hand is pulling");
        v.field("invertDirection", invertDirection).about("move away from the hand instead of towards it");
        v.field("refSystem", refSystem).priv();
        v.op("RubberBandMoveL", &VROculusRubberBand::RubberBandMoveL);
        v.op("RubberBandMoveR", &VROculusRubberBand::RubberBandMoveR);
        v.op("ConvertRange", &VROculusRubberBand::ConvertRange);
        v.requireComponent(VRMovementOculus::kClassName);
    }

    void onStart() override;
    void onUpdate() override;
    /// Draws the bands of the hands that pull, after this frame's movement.
    void onLateUpdate() override;

    void RubberBandMoveL() { pull(left()); }
    void RubberBandMoveR() { pull(right()); }
    /// (newEnd - newStart) / (originalEnd - originalStart) x value + newStart; value is
    /// not offset by originalStart.
    float ConvertRange(float originalStart, float originalEnd, float newStart, float newEnd, float value) const {
        return (newEnd - newStart) / (originalEnd - originalStart) * value + newStart;
    }

private:
    struct Hand {
        NodeRef& dragPoint;
        Ref<LineArcSystem>& line;
        bool& on;
        NodeRef& controller;
        bool InputData::*side;
    };
    Hand left() { return {DragPointL, RubberBandLineL, rbLeftOn, refSystem->leftController, &InputData::isLeft}; }
    Hand right() { return {DragPointR, RubberBandLineR, rbRightOn, refSystem->rightController, &InputData::isRight}; }
    void pull(const Hand& h);
    void draw(const Hand& h);
};

}  // namespace sendero::locomotion
