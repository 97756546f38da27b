#pragma once
// Free flight with inertia: thrust along the pressing hand while the core's forward
// button is held, coast after, brake on a button, lose speed on contact or to drag.
// Takes over the core's movement and gravity, so the rig floats.
#include "locomotion/movement.h"

namespace sendero::locomotion {

class VROculusThrusters final : public Behaviour {
public:
    SENDERO_CLASS(VROculusThrusters);

    Button brakeButton = Button::PrimaryIndexTrigger;  ///< brakes while held [Limit: None never brakes]
    float speedAdd = 0.5f;                ///< velocity gained per second of thrust [Units: m/s^2] [Limit: 0.1..3, hint]
    float maxSpeedMulti = 2;              ///< top speed as a multiple of the core's moveSpeed [Limit: 0.5..5, hint]
    float drag = 0;                       ///< constant slow-down; 0 none [Units: 1/s] [Limit: 0..5, hint]
    float brakePower = 0.7f;              ///< slow-down while braking [Units: 1/s] [Limit: 0..3, hint]
    bool isOn = false;                    ///< thrust is on
    bool breaksHit = false;               ///< braking is on
    bool inverted = false;                ///< thrust against the pointing direction
    bool reduceVelocityOnContact = true;  ///< slow down while the capsule touches anything
    Ref<VRMovementOculus> refSystem;
    NodeRef storedTransform;      ///< the hand the thrust follows
    Vec3 moveDirection{0, 0, 0};  ///< the rig's velocity [Units: m/s]

    template <class V> void describe(V& v) {
        v.about(
            "Free flight with inertia: the forward button accelerates the rig along the pressing hand, it coasts after "
            "release; a brake slows it");
        v.field("brakeButton", brakeButton).group("Controls").about("brakes while held [Limit: None never brakes]");
        v.field("speedAdd", speedAdd)
            .range(0.1f, 3)
            .group("-Settings-")
            .about("velocity gained per second of thrust [Units: m/s^2] [Limit: 0.1..3, hint]");
        v.field("maxSpeedMulti", maxSpeedMulti)
            .range(0.5f, 5)
            .about("top speed as a multiple of the core's moveSpeed [Limit: 0.5..5, hint]");
        v.field("drag", drag).range(0, 5).about("constant slow-down; 0 none [Units: 1/s] [Limit: 0..5, hint]");
        v.field("brakePower", brakePower).range(0, 3).about("slow-down while braking [Units: 1/s] [Limit: 0..3, hint]");
        v.field("isOn", isOn).priv().about("thrust is on");
        v.field("breaksHit", breaksHit).priv().about("braking is on");
        v.field("inverted", inverted).about("thrust against the pointing direction");
        v.field("reduceVelocityOnContact", reduceVelocityOnContact)
            .about("slow down while the capsule touches anything");
        v.field("refSystem", refSystem).priv();
        v.field("storedTransform", storedTransform).priv().about("the hand the thrust follows");
        v.field("moveDirection", moveDirection).priv().about("the rig's velocity [Units: m/s]");
        v.op("ThrusterMove", &VROculusThrusters::ThrusterMove);
    }

    void onStart() override;
    void onUpdate() override {
        if (refSystem->canMove) ThrusterMove();
    }
    /// Moves the rig by its velocity, then the slow-downs of contact and drag.
    void onLateUpdate() override;

    /// This frame's thrust and brake input.
    void ThrusterMove();

private:
    /// Takes chg x the frame time off the velocity.
    void Brakes(float chg) { moveDirection -= moveDirection * chg * time().deltaTime; }
};

}  // namespace sendero::locomotion
