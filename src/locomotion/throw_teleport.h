#pragma once
// Throw teleport: the teleporter on the rig spawns a thrower into the hand that presses,
// releases it with the push of the hand's recorded motion, and moves the rig to it on
// the next press; a thrower can teleport on contact or stick to what it touches.
#include "locomotion/movement.h"

#include <vector>

namespace sendero::locomotion {

class TeleportThrower;

class VROculusThrowTeleporter final : public Behaviour {
public:
    SENDERO_CLASS(VROculusThrowTeleporter);

    /// press: spawn the hand's thrower, or teleport to it; release: throw it
    Button TeleportButton = Button::PrimaryHandTrigger;
    Button CancelButton = Button::One;  ///< press: destroy the hand's thrower
    bool fadeTeleport = true;           ///< jump at once behind the core's fade
    float teleportTime = 0;             ///< without fade: the glide; 0 jumps [Units: s] [Limit: >= 0]
    Ref<TeleportThrower> leftPorter;    ///< the left hand's thrower
    Ref<TeleportThrower> rightPorter;   ///< the right hand's thrower
    /// copied per hand; carries a TeleportThrower, a collider and a rigid body [Limit: required]
    TemplateRef throwerTemplate;
    Ref<VRMovementOculus> refSystem;

    template <class V> void describe(V& v) {
        v.about(
            "Spawns a thrower into the pressing hand, throws it with the hand's motion and teleports the rig to it, "
            "through the movement core beside it");
        v.field("TeleportButton", TeleportButton)
            .group("-Teleport Button Controls-")
            .about("press: spawn the hand's thrower, or teleport to it; release: throw it");
        v.field("CancelButton", CancelButton).about("press: destroy the hand's thrower");
        v.field("fadeTeleport", fadeTeleport).group("-Settings").about("jump at once behind the core's fade");
        v.field("teleportTime", teleportTime).about("without fade: the glide; 0 jumps [Units: s] [Limit: >= 0]");
        v.field("leftPorter", leftPorter).priv().about("the left hand's thrower");
        v.field("rightPorter", rightPorter).priv().about("the right hand's thrower");
        v.field("TeleportThrower", throwerTemplate)
            .group("-Required Hookups-")
            .about("copied per hand; carries a TeleportThrower, a collider and a rigid body [Limit: required]");
        v.field("refSystem", refSystem).priv();
        v.codeOp("TeleportMe", &VROculusThrowTeleporter::TeleportMe);
        v.privOp("BumpMe", &VROculusThrowTeleporter::BumpMe);
    }

    void onStart() override;
    void onUpdate() override;

    /// Moves the rig over the node's position, as the settings say.
    void TeleportMe(Node& teleportPoint);

private:
    struct Hand {
        Ref<TeleportThrower>& porter;
        NodeRef& controller;
        bool InputData::*side;
    };
    void LeftThrower() { handStep({leftPorter, refSystem->leftController, &InputData::isLeft}); }
    void RightThrower() { handStep({rightPorter, refSystem->rightController, &InputData::isRight}); }
    void handStep(const Hand& h);
    void spawnInto(const Hand& h);
    void BumpMe() { refSystem->yourRig->move({0, -0.01f, 0}); }
};

class TeleportThrower final : public Behaviour {
public:
    SENDERO_CLASS(TeleportThrower);

    bool isSelected = false;  ///< held: positions are recorded each physics step
    /// multiplies the recorded velocity; 0 leaves it as it is [Limit: 0.5..2.5, hint]
    float addedThrowForce = 1;
    bool stayKinematic = false;                 ///< on release the body stays out of the simulation
    bool TeleportOnContact = false;             ///< a contact teleports the player there and destroys it
    bool sticksToObjects = false;               ///< a contact attaches it to what it touched
    int32_t MAX_COUNT = 10;                     ///< bound of the position record (it holds one fewer)
    Ref<RigidBody> yourBody;                    ///< the own rigid body, found at start; may be absent
    Ref<VROculusThrowTeleporter> myTeleporter;  ///< the teleporter that spawned it
    std::vector<Vec3> positions;                ///< recorded world positions, oldest first [Units: m]
    bool hasHelper = false;                     ///< hangs under a "TeleportHelper" object

    template <class V> void describe(V& v) {
        v.about(
            "The thrown teleport target: records its held positions each physics step, takes the throw, and teleports "
            "or sticks on contact");
        v.field("isSelected", isSelected).hidden().about("held: positions are recorded each physics step");
        v.field("addedThrowForce", addedThrowForce)
            .range(0.5f, 2.5f)
            .group("-Throw Settings Settings-")
            .about("multiplies the recorded velocity; 0 leaves it as it is [Limit: 0.5..2.5, hint]");
        v.field("stayKinematic", stayKinematic).about("on release the body stays out of the simulation");
        v.field("TeleportOnContact", TeleportOnContact).about("a contact teleports the player there and destroys it");
        v.field("sticksToObjects", sticksToObjects).about("a contact attaches it to what it touched");
        v.field("MAX_COUNT", MAX_COUNT).priv().about("bound of the position record (it holds one fewer)");
        v.field("yourBody", yourBody).priv().about("the own rigid body, found at start; may be absent");
        v.field("myTeleporter", myTeleporter).hidden().about("the teleporter that spawned it");
        v.field("positions", positions).priv().about("recorded world positions, oldest first [Units: m]");
        v.field("hasHelper", hasHelper).priv().about("hangs under a \"TeleportHelper\" object");
        v.op("PickUp", &TeleportThrower::PickUp);
        v.op("Throw", &TeleportThrower::Throw);
        v.op("AddForce", &TeleportThrower::AddForce);
        v.op("Drop", &TeleportThrower::Drop);
        v.op("DeleteThrower", &TeleportThrower::DeleteThrower);
        v.op("UnlockObject", &TeleportThrower::UnlockObject);
        v.op("GetWorldVelocity", &TeleportThrower::GetWorldVelocity);
        v.privOp("TrackVelocity", &TeleportThrower::TrackVelocity);
    }

    void onStart() override;
    void onFixedUpdate() override {
        if (isSelected) TrackVelocity();
    }
    void onTriggerEnter(Collider& other) override { contact(other.node()); }
    void onCollisionEnter(const Collision& c) override {
        if (c.collider) contact(c.collider->node());
    }

    /// Held: recording, and kinematic when it has a body.
    void PickUp();
    void Throw() { AddForce(); }
    /// The recorded velocity (x addedThrowForce) as an impulse on the body.
    void AddForce();
    /// Out of the hand: unparented, recording stopped, pushed now and again a frame later.
    void Drop(bool isImpulse);
    /// Destroys it, with its helper when it has stuck to something.
    void DeleteThrower();
    void UnlockObject();
    /// Newest minus oldest recorded position over MAX_COUNT - 1: a displacement per physics step.
    Vec3 GetWorldVelocity() const;

private:
    void TrackVelocity();
    void contact(Node& other);
    void DoBehavior(Node& theParent);
};

}  // namespace sendero::locomotion
