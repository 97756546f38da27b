#pragma once
// Turns the rig about the vertical axis from hand-controller input, in one of six ways,
// through the rotation tween, optionally behind the core's fade.
#include "locomotion/movement.h"

namespace sendero::locomotion {

class VROculusRotate final : public Behaviour {
public:
    SENDERO_CLASS(VROculusRotate);
    SENDERO_ENUM(eRotationMode, ButtonPointAndShoot, QuickStick, SlowStick, ButtonRotateLR, TouchPadClick,
                 TouchPadSwipe, None)

    bool canRotate = true;                                   ///< off ignores every turn input
    eRotationMode RotationMode = eRotationMode::QuickStick;  ///< which input turns the rig; None: no turning
    /// button modes: held or pressed on the active hand [Limit: None never turns]
    Button RotateButton = Button::None;
    bool fadeRotate = false;       ///< snap turns hide behind the rig's fade
    float rotateDegrees = 45;      ///< snap-turn step [Units: degrees] [Limit: 0..180, editor hint]
    float rotateTime = 0.2f;       ///< each turning tween [Units: s] [Limit: >= 0; 0 turns at once]
    float slowRotateSpeed = 0.7f;  ///< smooth turn at full tilt [Units: degrees per frame] [Limit: any]
    Ref<VRMovementOculus> refSystem;

    template <class V> void describe(V& v) {
        v.about("Turns the rig by snaps, smoothly or towards where a hand points, through the movement core beside it");
        v.field("canRotate", canRotate).about("off ignores every turn input");
        v.field("RotationMode", RotationMode).group("-Rotate Modes-").about("which input turns the rig; None: no turning");
        v.field("RotateButton", RotateButton).group("-Rotate Controls-").about("button modes: held or pressed on the active hand [Limit: None never turns]");
        v.field("fadeRotate", fadeRotate).group("-Rotate Settings-").about("snap turns hide behind the rig's fade");
        v.field("rotateDegrees", rotateDegrees).range(0, 180).about("snap-turn step [Units: degrees] [Limit: 0..180, editor hint]");
        v.field("rotateTime", rotateTime).about("each turning tween [Units: s] [Limit: >= 0; 0 turns at once]");
        v.field("slowRotateSpeed", slowRotateSpeed).about("smooth turn at full tilt [Units: degrees per frame] [Limit: any]");
        v.field("refSystem", refSystem).priv().about("the VRMovementOculus on its own object, taken at start");
        v.template needs<VRMovementOculus>("VRMovementOculus (the movement core)");
        v.op("RotateByDegrees", &VROculusRotate::RotateByDegrees);
    }

    void onStart() override { refSystem = getComponent<VRMovementOculus>(); }
    void onUpdate() override;
    /// The turn step, for scene wiring.
    void RotateByDegrees(float degrees) { RotateByDegrees2(degrees); }

private:
    void PointShootPressed();
    void PointAndShootRotation(Node& selectedController);
    void QuickStickRotate();
    void SlowStickRotate();
    void ButtonRotateLR();
    void TouchPadMove();
    void RotateByDegrees2(float degrees) { turn(degrees, rotateTime); }
    void turn(float degrees, float duration) { refSystem->turnRig(degrees, duration, fadeRotate); }
};

}  // namespace sendero::locomotion
