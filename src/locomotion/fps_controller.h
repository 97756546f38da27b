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
        v.about(
            "The keyboard and gamepad walker: moves its own character capsule along a camera's heading, jumps, rides "
            "platforms, floats in \"Float\" volumes");
        v.field("inputMoveDirection", inputMoveDirection)
            .about("this frame's shaped input, heading frame (x right, z forward)");
        v.field("inputJump", inputJump).about("this frame's jump input");
        v.field("grounded", grounded).about("stands on ground");
        v.field("velocity", velocity).about("heading frame, y up [Units: m per frame]");
        v.field("max_speed", max_speed).about("the horizontal cap in force; set every frame [Units: m per frame]");
        v.field("max_speed_air", max_speed_air).about("horizontal cap airborne [Units: m per frame] [Limit: >= 0]");
        v.field("max_speed_ground", max_speed_ground)
            .about("horizontal cap grounded [Units: m per frame] [Limit: >= 0]");
        v.field("acceleration", acceleration).about("input gain on the ground [Units: 1/s]");
        v.field("acceleration_air", acceleration_air).about("input gain airborne or jumping [Units: 1/s]");
        v.field("gravity", gravity).about("change of the vertical displacement [Units: m per frame per s]");
        v.field("friction", friction)
            .about("share of the horizontal velocity kept a frame [Limit: used clamped to 0..1]");
        v.field("cameraObject", cameraObject).about("whose heading steers [Limit: unset: the own heading]");
        v.field("controller", controller).priv().about("the own capsule, found when created");
        v.field("groundNormal", groundNormal).about("of the last ground contact; drawn as a debug line");
        v.field("jumpspeed", jumpspeed).about("upward displacement a jump adds [Units: m per frame]");
        v.field("stopmovingup", stopmovingup).about("a touch above has cut the rise since the last landing");
        v.field("collisionFlags", collisionFlags).about("what the last move touched");
        v.field("ground_gameobject", ground_gameobject).about("what it stands on");
        v.field("last_ground_pos", last_ground_pos)
            .about("that object's position at the end of the last frame [Units: m]");
        v.field("jumpcommand", jumpcommand).priv().about("1: a JumpUp waits for the next frame");
        v.field("floating", floating).about("inside a \"Float\" volume");
        v.field("autowalk", autowalk).about("1 walks forward by itself; any other value does not");
        v.field("inhibit_autowalk", inhibit_autowalk)
            .about("forward input of auto-walk: 1, or 0 inside \"Float\" volumes");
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
