#pragma once
// Floating bodies: bob on a sine of a phase clock counted in physics steps, drift at a
// constant speed along world x, and tumble from a torque kick at start and every 10 s.
// The linear velocity is written every step, so gravity and contacts last one step.
#include "common/behaviour.h"
#include "common/components.h"

namespace sendero::environment {

class FloatingBody : public Behaviour {
public:
    static constexpr float kPi = 3.14159265358979f;
    static constexpr float kKickPeriod = 10;  ///< [Units: s]

    float sine = 0;   ///< phase clock, 0 up to pi, then wraps [Units: s]
    int32_t sw = 0;   ///< 1 for the one step after a wrap, while the clock holds
    float timer = 0;  ///< since the last torque kick [Units: s]
    float xMovement = 0;
    float xtorque = 0;
    float ytorque = 0;
    float ztorque = 0;
    float verticalSpeed = 1;     ///< bobbing frequency factor [Units: factor]
    float verticalDistance = 1;  ///< amplitude of the vertical speed [Units: m/s]
    float horizontalSpeed = 1;   ///< scale of the random sideways drift [Units: factor]
    float spinSpeed = 1;         ///< scale of the random torque [Units: factor]

    template <class V> void describe(V& v) {
        v.about(
            "Bobs its rigid body on a phase clock counted in physics steps, drifts along world x and tumbles from a "
            "torque kick every 10 s");
        v.field("sine", sine).priv().about("phase clock, 0 up to pi, then wraps [Units: s]");
        v.field("sw", sw).priv().about("1 for the one step after a wrap, while the clock holds");
        v.field("timer", timer).priv().about("since the last torque kick [Units: s]");
        v.field("xMovement", xMovement).priv().about("the drift along world x, drawn at start [Units: m/s]");
        v.field("xtorque", xtorque).priv().about("the last kick's torque about x");
        v.field("ytorque", ytorque).priv().about("the last kick's torque about y");
        v.field("ztorque", ztorque).priv().about("the last kick's torque about z");
        v.field("verticalSpeed", verticalSpeed).about("bobbing frequency factor [Units: factor]");
        v.field("verticalDistance", verticalDistance).about("amplitude of the vertical speed [Units: m/s]");
        v.field("horizontalSpeed", horizontalSpeed).about("scale of the random sideways drift [Units: factor]");
        v.field("spinSpeed", spinSpeed).about("scale of the random torque [Units: factor]");
    }

    void onStart() override;
    void onFixedUpdate() override;

private:
    void kick();
    /// The body on the same object; a scene without one fails the hook.
    RigidBody& body();
    Ref<RigidBody> body_;
};

class FloatingPhysicsCSharp final : public FloatingBody {
public:
    SENDERO_CLASS(FloatingPhysicsCSharp);
};

class floating_object_js final : public FloatingBody {
public:
    SENDERO_CLASS(floating_object_js);
};

}  // namespace sendero::environment
