#pragma once
// The keyboard and gamepad walker: moves its own character capsule along the camera's
// heading by per-frame displacements, jumps, falls, rides what it stands on, floats up
// inside volumes named "Float" and can walk forward by itself.
#include "common/behaviour.h"
#include "common/components.h"

namespace sendero::locomotion {

class FPSController2 final : public Behaviour {
public:
    SENDERO_CLASS(FPSController2);

    Vec3 inputMoveDirection{0, 0, 0};  ///< this frame's shaped input, heading frame (x right, z forward)
    bool inputJump = false;            ///< this frame's jump input
    bool grounded = false;             ///< stands on ground
    Vec3 velocity{0, 0, 0};            ///< heading frame, y up [Units: m per frame]
    float max_speed = 0.1f;            ///< the horizontal cap in force; set every frame [Units: m per frame]
    float max_speed_air = 0.13f;       ///< horizontal cap airborne [Units: m per frame] [Limit: >= 0]
    float max_speed_ground = 0.1f;     ///< horizontal cap grounded [Units: m per frame] [Limit: >= 0]
    int32_t acceleration = 10;         ///< input gain on the ground [Units: 1/s]
    int32_t acceleration_air = 10;     ///< input gain airborne or jumping [Units: 1/s]
    float gravity = -0.18f;            ///< change of the vertical displacement [Units: m per frame per s]
    float friction = 0.8f;             ///< share of the horizontal velocity kept a frame [Limit: used clamped to 0..1]
    ObjectRef cameraObject;            ///< whose heading steers [Limit: unset: the own heading]
    Ref<CharacterCapsule> controller;  ///< the own capsule, found when created
    Vec3 groundNormal{0, 0, 0};        ///< of the last ground contact; drawn as a debug line
    float jumpspeed = 0.16f;           ///< upward displacement a jump adds [Units: m per frame]
    bool stopmovingup = false;         ///< a touch above has cut the rise since the last landing
    CollisionFlags collisionFlags;     ///< what the last move touched
    ObjectRef ground_gameobject;       ///< what it stands on
    Vec3 last_ground_pos{0, 0, 0};     ///< that object's position at the end of the last frame [Units: m]
    int32_t jumpcommand = 0;           ///< 1: a JumpUp waits for the next frame
    bool floating = false;             ///< inside a "Float" volume
    int32_t autowalk = 0;              ///< 1 walks forward by itself; any other value does not
    int32_t inhibit_autowalk = 1;      ///< forward input of auto-walk: 1, or 0 inside "Float" volumes

    template <class V> void describe(V& v) {
        v.field("inputMoveDirection", inputMoveDirection);
        v.field("inputJump", inputJump);
        v.field("grounded", grounded);
        v.field("velocity", velocity);
        v.field("max_speed", max_speed);
        v.field("max_speed_air", max_speed_air);
        v.field("max_speed_ground", max_speed_ground);
        v.field("acceleration", acceleration);
        v.field("acceleration_air", acceleration_air);
        v.field("gravity", gravity);
        v.field("friction", friction);
        v.field("cameraObject", cameraObject);
        v.field("controller", controller).priv();
        v.field("groundNormal", groundNormal);
        v.field("jumpspeed", jumpspeed);
        v.field("stopmovingup", stopmovingup);
        v.field("collisionFlags", collisionFlags);
        v.field("ground_gameobject", ground_gameobject);
        v.field("last_ground_pos", last_ground_pos);
        v.field("jumpcommand", jumpcommand).priv();
        v.field("floating", floating);
        v.field("autowalk", autowalk);
        v.field("inhibit_autowalk", inhibit_autowalk);
        v.op("toggle_autowalk", &FPSController2::toggle_autowalk);
        v.op("JumpUp", &FPSController2::JumpUp);
        v.requireComponent(CharacterCapsule::kClassName);
    }

    void onCreate() override;
    void onUpdate() override;
    void onCapsuleHit(const CapsuleHit& hit) override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;
    void onGui() override;

    /// Auto-walk on when it is 0, off for any other value.
    void toggle_autowalk() { autowalk = autowalk == 0 ? 1 : 0; }
    /// The next frame jumps as if "Jump" were held.
    void JumpUp() { jumpcommand = 1; }

private:
    Vec3 shapedInput() const;
    Quat heading() const;
};

}  // namespace sendero::locomotion
