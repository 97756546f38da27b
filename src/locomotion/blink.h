#pragma once
// Short glides of the rig along a hand's pointing ray, stopping two capsule radii short
// of an obstacle: at once on the press, or aimed with a marker and taken on release.
#include "locomotion/movement.h"

namespace sendero::locomotion {

class VROculusBlink final : public Behaviour {
public:
    SENDERO_CLASS(VROculusBlink);
    SENDERO_ENUM(eBlinkMode, Instant, HoldRelease)

    Button BlinkButton = Button::None;  ///< held or pressed on the active hand [Limit: None never blinks]
    bool canBlink = true;               ///< off ignores the button
    /// Instant: on press; HoldRelease: aim while held, go on release
    eBlinkMode BlinkMode = eBlinkMode::Instant;
    float blinkDistance = 10;    ///< the aiming ray and the longest blink [Units: m] [Limit: > 0]
    float blinkMoveTime = 0.4f;  ///< the glide [Units: s] [Limit: >= 0; 0 jumps]
    NodeRef blinkPoint;          ///< the marker of HoldRelease [Limit: required in HoldRelease]
    Ref<VRMovementOculus> refSystem;
    bool inBlink = false;
    NodeRef storedTransformBlink;

    template <class V> void describe(V& v) {
        v.about("Jumps or glides the rig a short way along the pressing hand, through the movement core beside it");
        v.field("BlinkButton", BlinkButton).group("-Blink Controls-").about("held or pressed on the active hand [Limit: None never blinks]");
        v.field("canBlink", canBlink).about("off ignores the button");
        v.field("BlinkMode", BlinkMode).about("Instant: on press; HoldRelease: aim while held, go on release");
        v.field("blinkDistance", blinkDistance).about("the aiming ray and the longest blink [Units: m] [Limit: > 0]");
        v.field("blinkMoveTime", blinkMoveTime).about("the glide [Units: s] [Limit: >= 0; 0 jumps]");
        v.field("blinkPoint", blinkPoint).group("-Required HookUps-").about("the marker of HoldRelease [Limit: required in HoldRelease]");
        v.field("refSystem", refSystem).priv().about("the VRMovementOculus on its own object, taken at start");
        v.template needs<VRMovementOculus>("VRMovementOculus (the movement core)");
        v.field("inBlink", inBlink).priv();
        v.field("storedTransformBlink", storedTransformBlink).priv();
        v.op("BlinkInput", &VROculusBlink::BlinkInput);
        v.op("FowardBlinkNormal", &VROculusBlink::FowardBlinkNormal);
        v.op("FowardBlinkHold", &VROculusBlink::FowardBlinkHold);
        v.privOp("BumpMe", &VROculusBlink::BumpMe);
    }

    void onStart() override;
    void onUpdate() override {
        if (canBlink) BlinkInput();
    }

    void BlinkInput() {
        if (BlinkMode == eBlinkMode::Instant) FowardBlinkNormal();
        else if (BlinkMode == eBlinkMode::HoldRelease) FowardBlinkHold();
    }
    /// Instant: glide towards the aim of the hand that pressed.
    void FowardBlinkNormal();
    /// HoldRelease: the marker follows the aim while held; release glides to it.
    void FowardBlinkHold();

private:
    Vec3 aimPoint(Node& hand);
    void glideTo(Vec3 p);
    void BumpMe() { refSystem->yourRig->move({0, 0.01f, 0}); }
};

}  // namespace sendero::locomotion
