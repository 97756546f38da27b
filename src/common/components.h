#pragma once
// Host components: the platform parts that scene data attaches beside behaviours.
// Their fields are plain members, described like a behaviour's.
#include "common/describe.h"
#include "common/host.h"

#include <string>
#include <vector>

namespace sendero {

#define SENDERO_HOST_CLASS(Name) static constexpr const char* kClassName = #Name

class Collider : public Component {
public:
    SENDERO_HOST_CLASS(Collider);
    Vec3 center{0, 0, 0};
    bool isTrigger = false;
};

class BoxCollider final : public Collider {
public:
    SENDERO_HOST_CLASS(BoxCollider);
    Vec3 size{1, 1, 1};
    template <class V> void describe(V& v) {
        v.field("center", center);
        v.field("size", size);
        v.field("isTrigger", isTrigger);
    }
};

class SphereCollider final : public Collider {
public:
    SENDERO_HOST_CLASS(SphereCollider);
    float radius = 0.5f;
    template <class V> void describe(V& v) {
        v.field("center", center);
        v.field("radius", radius);
        v.field("isTrigger", isTrigger);
    }
};

class CapsuleCollider final : public Collider {
public:
    SENDERO_HOST_CLASS(CapsuleCollider);
    float radius = 0.5f;
    float height = 2.0f;
    template <class V> void describe(V& v) {
        v.field("center", center);
        v.field("radius", radius);
        v.field("height", height);
        v.field("isTrigger", isTrigger);
    }
};

class MeshCollider final : public Collider {
public:
    SENDERO_HOST_CLASS(MeshCollider);
    std::string mesh = "box";  ///< a built-in primitive or a model path
    template <class V> void describe(V& v) {
        v.field("mesh", mesh);
        v.field("isTrigger", isTrigger);
    }
};

SENDERO_ENUM_NS(ForceMode, Force, Impulse)

/// A simulated body: its colliders and those of descendants without a body of their
/// own move as one. `velocity` and `angularVelocity` hold the body's state after each
/// step; writing them (or calling the setters) changes it.
class RigidBody final : public Component {
public:
    SENDERO_HOST_CLASS(RigidBody);
    float mass = 1;
    float drag = 0;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    Vec3 velocity{0, 0, 0};         ///< m/s
    Vec3 angularVelocity{0, 0, 0};  ///< rad/s

    template <class V> void describe(V& v) {
        v.field("mass", mass);
        v.field("drag", drag);
        v.field("angularDrag", angularDrag);
        v.field("useGravity", useGravity);
        v.field("isKinematic", isKinematic);
        v.field("velocity", velocity);
        v.field("angularVelocity", angularVelocity);
    }
    Vec3 getVelocity() const;
    void setVelocity(Vec3 v);
    Vec3 getAngularVelocity() const;
    void setAngularVelocity(Vec3 w);
    /// A force acts over the next physics step; an impulse changes the velocity at once.
    void addForce(Vec3 f, ForceMode mode = ForceMode::Force);
    /// Torque about the world axes.
    void addTorque(Vec3 t, ForceMode mode = ForceMode::Force);
    /// Torque about the body's own axes.
    void addRelativeTorque(Vec3 t, ForceMode mode = ForceMode::Force);

private:
    Physics* physics() const;
};

struct CollisionFlags {
    bool sides = false, above = false, below = false;
    bool none() const { return !sides && !above && !below; }
};

/// A character's upright capsule, moved by `move` with collision (collide and slide).
/// It is a collider of its own object: trigger volumes and ray casts see it.
class CharacterCapsule final : public Collider {
public:
    SENDERO_HOST_CLASS(CharacterCapsule);
    float height = 2;
    float radius = 0.5f;
    float slopeLimit = 45;    ///< degrees
    float stepOffset = 0.3f;  ///< metres
    float skinWidth = 0.08f;  ///< metres
    bool grounded = false;    ///< as of the last move
    Vec3 lastVelocity{0, 0, 0};

    template <class V> void describe(V& v) {
        v.field("center", center);
        v.field("height", height);
        v.field("radius", radius);
        v.field("slopeLimit", slopeLimit);
        v.field("stepOffset", stepOffset);
        v.field("skinWidth", skinWidth);
        v.field("isGrounded", grounded).priv();
        v.field("velocity", lastVelocity).priv();
    }
    /// Moves by a displacement with collision; sets grounded and the velocity.
    CollisionFlags move(Vec3 displacement);
    /// Moves by a horizontal velocity for one frame, with gravity; true when grounded.
    bool simpleMove(Vec3 velocity);
    bool isGrounded() const { return grounded; }
    Vec3 velocity() const { return lastVelocity; }

protected:
    float fallSpeed_ = 0;
};

class VrCameraRig final : public Component {
public:
    SENDERO_HOST_CLASS(VrCameraRig);
    template <class V> void describe(V&) {}
    void onHostAwake() override;

    Node* trackingSpace() const { return tracking_.get(); }
    Node* centerEye() const { return head_.get(); }
    Node* leftHand() const { return left_.get(); }
    Node* rightHand() const { return right_.get(); }

private:
    NodeRef tracking_, head_, left_, right_;
};

class Camera final : public Component {
public:
    SENDERO_HOST_CLASS(Camera);
    float fieldOfView = 60;  ///< vertical, degrees
    float nearClip = 0.05f;
    float farClip = 1000;
    Rgba background{0.1f, 0.1f, 0.12f, 1};
    template <class V> void describe(V& v) {
        v.field("fieldOfView", fieldOfView);
        v.field("near", nearClip);
        v.field("far", farClip);
        v.field("background", background);
    }
};

class MeshRenderer final : public Component {
public:
    SENDERO_HOST_CLASS(MeshRenderer);
    std::string mesh = "box";  ///< box, sphere, capsule, plane or a model path
    Rgba color{1, 1, 1, 1};
    template <class V> void describe(V& v) {
        v.field("mesh", mesh);
        v.field("color", color);
    }
};

SENDERO_ENUM_NS(LightKind, point, directional, spot)

class Light final : public Component {
public:
    SENDERO_HOST_CLASS(Light);
    LightKind kind = LightKind::point;
    Rgba color{1, 1, 1, 1};
    float intensity = 1;
    float range = 10;
    template <class V> void describe(V& v) {
        v.field("kind", kind);
        v.field("color", color);
        v.field("intensity", intensity);
        v.field("range", range);
    }
};

class AudioSource final : public Component {
public:
    SENDERO_HOST_CLASS(AudioSource);
    ClipRef clip;
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;
    float spatialBlend = 1;  ///< 0 flat, 1 fully positional
    float minDistance = 1;   ///< [Units: m]
    float maxDistance = 500; ///< [Units: m]
    template <class V> void describe(V& v) {
        v.field("clip", clip);
        v.field("volume", volume);
        v.field("loop", loop);
        v.field("playOnAwake", playOnAwake);
        v.field("spatialBlend", spatialBlend);
        v.field("minDistance", minDistance);
        v.field("maxDistance", maxDistance);
    }
    /// Plays a clip once over whatever is playing (several one-shots overlap).
    void playOneShot(const ClipRef& c, float volumeScale = 1) { services().audio().playOneShot(*this, c, volumeScale); }
    /// Plays the own clip from the beginning (a playing clip restarts).
    void play() { services().audio().play(*this); }
    void stop() { services().audio().stop(*this); }
    bool isPlaying() const { return services().audio().isPlaying(*this); }
};

class LineRenderer final : public Component {
public:
    SENDERO_HOST_CLASS(LineRenderer);
    float width = 0.02f;
    Rgba color{1, 1, 1, 1};
    std::vector<Vec3> positions;  ///< world space
    template <class V> void describe(V& v) {
        v.field("width", width);
        v.field("color", color);
        v.field("positions", positions);
    }
};

class NavAgent final : public Component {
public:
    SENDERO_HOST_CLASS(NavAgent);
    float speed = 3.5f;          ///< [Units: m/s]
    float acceleration = 8;      ///< [Units: m/s^2]
    float angularSpeed = 120;    ///< [Units: degrees/s]
    float stoppingDistance = 0;  ///< [Units: m]
    float radius = 0.5f;         ///< [Units: m]
    float height = 2;            ///< [Units: m]
    template <class V> void describe(V& v) {
        v.field("speed", speed);
        v.field("acceleration", acceleration);
        v.field("angularSpeed", angularSpeed);
        v.field("stoppingDistance", stoppingDistance);
        v.field("radius", radius);
        v.field("height", height);
    }
    /// Plans a path to p and moves the object along it; false when no path starts here.
    bool setDestination(Vec3 p) { return services().navigation().setDestination(*this, p); }
};

class NavMeshSource final : public Component {
public:
    SENDERO_HOST_CLASS(NavMeshSource);
    template <class V> void describe(V&) {}
};

/// Plays keyframes of its node's local position and rotation while enabled; it starts
/// disabled unless the scene data enables it.
class AnimationPlayer final : public Component {
public:
    SENDERO_HOST_CLASS(AnimationPlayer);
    AnimationPlayer() { startDisabled(); }
    std::vector<Keyframe> clip;
    bool loop = false;
    float time = 0;  ///< playback position [Units: s]
    template <class V> void describe(V& v) {
        v.field("clip", clip);
        v.field("loop", loop);
        v.field("time", time).priv();
    }
    /// Advances by dt and places the node.
    void advance(float dt);
};

class UiImage final : public Component {
public:
    SENDERO_HOST_CLASS(UiImage);
    Rgba color{1, 1, 1, 1};
    template <class V> void describe(V& v) { v.field("color", color); }
};

class UiText final : public Component {
public:
    SENDERO_HOST_CLASS(UiText);
    std::string text;
    int32_t fontSize = 14;
    Rgba color{1, 1, 1, 1};
    template <class V> void describe(V& v) {
        v.field("text", text);
        v.field("fontSize", fontSize);
        v.field("color", color);
    }
};

class UiButton final : public Component {
public:
    SENDERO_HOST_CLASS(UiButton);
    std::vector<WiringCall> onClick;
    template <class V> void describe(V& v) { v.field("onClick", onClick); }
    /// Runs every call of onClick; returns what went wrong, one line each.
    std::vector<std::string> click();
};

}  // namespace sendero
