#pragma once
// The hub of VR locomotion on the player rig: finds the head and hands, moves the
// capsule while a movement button is held, applies its own gravity, and answers
// button queries for the other locomotion behaviours on the same object.
#include "common/behaviour.h"
#include "common/components.h"
#include "locomotion/fade.h"

namespace sendero::locomotion {

/// What a button query found: whether it holds on an active hand, which hands,
/// and the hand node the answer refers to.
struct InputData {
    bool pressed = false;
    NodeRef selectedController;
    bool isLeft = false;
    bool isRight = false;
};

class VRMovementOculus final : public Behaviour {
public:
    SENDERO_CLASS(VRMovementOculus);
    SENDERO_ENUM(eHMD, Rift, Go)
    SENDERO_ENUM(eControllerType, Left, Right, Both)
    SENDERO_ENUM(eMovementMode, Flight, Grounded, None, NoneWithGravity, Remote, Controller, Keyboard)

    eHMD oculusType = eHMD::Rift;  ///< picks the default hands: Rift two touch controllers, Go one remote
    Controller defaultLeft = Controller::LTouch;    ///< set at start from oculusType
    Controller defaultRight = Controller::RTouch;   ///< set at start from oculusType
    eControllerType ControlsOn = eControllerType::Both;  ///< the hands whose buttons count
    /// held: move along the hand's forward axis [Limit: None never moves]
    Button ForwardButton = Button::PrimaryHandTrigger;
    Button BackwardButton = Button::None;  ///< held: move backwards [Limit: None: no backwards]
    bool canMove = true;  ///< false while the start routine waits; true after every start
    /// Flight and Grounded ride the buttons; the rest are debug modes
    eMovementMode MovementMode = eMovementMode::Flight;
    bool gravityInDebug = false;  ///< debug modes: drop the vertical part and fall
    bool headIsForward = false;   ///< the head serves as both hands
    float moveSpeed = 5;          ///< [Units: m/s] [Limit: >= 0]
    float PlayerGravity = 50;     ///< scaled by moveSpeed and the frame time [Units: 1/s] [Limit: >= 0]
    /// fraction of moveSpeed gained per second [Units: 1/s] [Limit: 1..10, hint]
    float basicAcceleration = 0.8f;
    float fadeTime = 0.3f;          ///< the fade of turns and teleports [Units: s] [Limit: >= 0]
    float acc = 0.1f;               ///< moveSpeed x basicAcceleration, per movement step [Units: m/s]
    Ref<CharacterCapsule> yourRig;  ///< its node is the rig node [Limit: required]
    bool AutoAssignTheRest = true;  ///< head and hands from the camera rig at start [Limit: needs one on yourRig]
    NodeRef headRig;                ///< [Limit: required unless AutoAssignTheRest sets it]
    NodeRef leftController;         ///< [Limit: set by AutoAssignTheRest or headIsForward]
    NodeRef rightController;        ///< [Limit: as leftController]
    Ref<VRFadeScript> myFade;       ///< hides turns and teleports; the head's, added when missing, at start
    float curSpeed = 0;  ///< signed, along the moving hand's forward axis [Units: m/s]
    bool mainMovementOverRide = false;  ///< another behaviour moves the rig; set once, for good

    template <class V> void describe(V& v) {
        v.about("The hub of VR locomotion on the rig: moves the capsule while a movement button is held, applies "
                "gravity, and answers the button queries of the other movement behaviours on its object");
        v.field("oculusType", oculusType).group("-Oculus Settings-").about("picks the default hands: Rift two touch controllers, Go one remote");
        v.field("defaultLeft", defaultLeft).hidden().about("set at start from oculusType");
        v.field("defaultRight", defaultRight).hidden().about("set at start from oculusType");
        v.field("ControlsOn", ControlsOn).group("-Movement Control Settings-").about("the hands whose buttons count");
        v.field("ForwardButton", ForwardButton).about("held: move along the hand's forward axis [Limit: None never moves]");
        v.field("BackwardButton", BackwardButton).about("held: move backwards [Limit: None: no backwards]");
        v.field("canMove", canMove).group("-Movement Modes-").about("false while the start routine waits; true after every start");
        v.field("MovementMode", MovementMode).about("Flight and Grounded ride the buttons; the rest are debug modes");
        v.field("gravityInDebug", gravityInDebug).about("debug modes: drop the vertical part and fall");
        v.field("headIsForward", headIsForward).group("-General Settings-").about("the head serves as both hands");
        v.field("moveSpeed", moveSpeed).about("[Units: m/s] [Limit: >= 0]");
        v.field("PlayerGravity", PlayerGravity).about("scaled by moveSpeed and the frame time [Units: 1/s] [Limit: >= 0]");
        v.field("basicAcceleration", basicAcceleration).range(1, 10).about("fraction of moveSpeed gained per second [Units: 1/s] [Limit: 1..10, hint]");
        v.field("fadeTime", fadeTime).group("-Fade Settings-").about("the fade of turns and teleports [Units: s] [Limit: >= 0]");
        v.field("acc", acc).priv().about("moveSpeed x basicAcceleration, per movement step [Units: m/s]");
        v.field("yourRig", yourRig).group("-Hookups-").required().about("the rig's CharacterCapsule; its node is the rig node");
        v.field("AutoAssignTheRest", AutoAssignTheRest).about("head and hands from the camera rig at start [Limit: needs one on yourRig]");
        v.field("headRig", headRig).about("[Limit: required unless AutoAssignTheRest sets it]");
        v.field("leftController", leftController).about("[Limit: set by AutoAssignTheRest or headIsForward]");
        v.field("rightController", rightController).about("[Limit: as leftController]");
        v.field("myFade", myFade).about("hides turns and teleports; the head's, added when missing, at start");
        v.field("curSpeed", curSpeed).priv().about("signed, along the moving hand's forward axis [Units: m/s]");
        v.field("mainMovementOverRide", mainMovementOverRide).hidden().about("another behaviour moves the rig; set once, for good");
        v.op("GetHeight", &VRMovementOculus::GetHeight);
        v.op("ApplyGravity", &VRMovementOculus::ApplyGravity);
        v.op("GetGravity", &VRMovementOculus::GetGravity);
        v.codeOp("AdvancedMove", &VRMovementOculus::AdvancedMove);
        v.op("DebugMovement", &VRMovementOculus::DebugMovement);
        v.op("RotateByDegrees", &VRMovementOculus::RotateByDegrees);
        v.codeOp("InputReturnGet", &VRMovementOculus::InputReturnGet);
        v.codeOp("InputReturnDown", &VRMovementOculus::InputReturnDown);
        v.codeOp("InputReturnUp", &VRMovementOculus::InputReturnUp);
    }

    void onStart() override { startRoutine(Start()); }
    void onUpdate() override;

    /// The capsule's height when above its radius, else half the radius.
    float GetHeight() const;
    /// One gravity step of the capsule: none in Flight or None, or while grounded.
    void ApplyGravity();
    /// The fall rate ApplyGravity uses this frame.
    float GetGravity() const { return -(PlayerGravity * time().deltaTime * moveSpeed); }
    /// One accelerated step along the node's forward axis; speed in -1..1, 0 stops.
    void AdvancedMove(Node* thisController, float speed);
    /// The Remote, Controller and Keyboard modes: constant speed relative to the head.
    void DebugMovement();
    /// Fades, then turns the rig about the vertical axis at the next tween step.
    void RotateByDegrees(float degrees);

    /// Held, pressed-this-frame and released-this-frame queries, honouring ControlsOn.
    InputData InputReturnGet(Button myButton) const { return query(myButton, &VrRuntime::get); }
    InputData InputReturnDown(Button myButton) const { return query(myButton, &VrRuntime::getDown); }
    InputData InputReturnUp(Button myButton) const { return query(myButton, &VrRuntime::getUp); }

    /// The node every rig move acts on.
    Node& rigNode() const { return yourRig->node(); }
    /// Where the rig node stands over a point: GetHeight() above it.
    Vec3 rigAbove(Vec3 p) const { return {p.x, p.y + GetHeight(), p.z}; }
    /// Turns the rig about the vertical by degrees over duration, from its heading now,
    /// behind the fade when asked and there is one.
    void turnRig(float degrees, float duration, bool fade);
    /// Runs the left hand's step, the right's, or both (left first), as ControlsOn says.
    template <class L, class R> void forActiveHands(L&& left, R&& right) const {
        if (ControlsOn == eControllerType::Left || ControlsOn == eControllerType::Both) left();
        if (ControlsOn == eControllerType::Right || ControlsOn == eControllerType::Both) right();
    }
    /// Places the rig node on a target past the capsule's collision, as teleports do:
    /// behind the fade at once, at once, or gliding over `glide` seconds; the caller's
    /// "BumpMe" follows one frame time after the move has ended.
    void repositionRig(Behaviour& by, Vec3 target, bool fade, float glide);

private:
    using ButtonQuery = bool (VrRuntime::*)(Button, Controller) const;
    InputData query(Button b, ButtonQuery q) const;
    Routine Start();
    void MoveInputSystem();
    float handValue(Controller hand) const;
    float GetAxisFromButton(Button theButton, Controller theController, bool isPositive) const;
    void moveRig(Vec3 displacement);
};

}  // namespace sendero::locomotion
