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
    Vec3 center{0, 0, 0};    ///< local centre of the shape [Units: m]
    bool isTrigger = false;  ///< reports overlaps instead of colliding
};

class BoxCollider final : public Collider {
public:
    SENDERO_HOST_CLASS(BoxCollider);
    Vec3 size{1, 1, 1};  ///< full edge lengths, local [Units: m] [Limit: > 0 each]
    template <class V> void describe(V& v) {
        v.field("center", center);
        v.field("size", size);
        v.field("isTrigger", isTrigger);
    }
};

class SphereCollider final : public Collider {
public:
    SENDERO_HOST_CLASS(SphereCollider);
    float radius = 0.5f;  ///< [Units: m] [Limit: > 0]
    template <class V> void describe(V& v) {
        v.field("center", center);
        v.field("radius", radius);
        v.field("isTrigger", isTrigger);
    }
};

class CapsuleCollider final : public Collider {
public:
    SENDERO_HOST_CLASS(CapsuleCollider);
    float radius = 0.5f;  ///< [Units: m] [Limit: > 0]
    float height = 2.0f;  ///< end to end, caps included [Units: m] [Limit: > 0]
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
    float mass = 1;             ///< [Units: kg] [Limit: > 0]
    float drag = 0;             ///< linear damping [Units: 1/s] [Limit: >= 0]
    float angularDrag = 0.05f;  ///< angular damping [Units: 1/s] [Limit: >= 0]
    bool useGravity = true;
    bool isKinematic = false;       ///< moved by code only, never by forces
    Vec3 velocity{0, 0, 0};         ///< [Units: m/s]
    Vec3 angularVelocity{0, 0, 0};  ///< [Units: rad/s]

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
    float height = 2;            ///< [Units: m] [Limit: > 0]
    float radius = 0.5f;         ///< [Units: m] [Limit: > 0]
    float slopeLimit = 45;       ///< steepest walkable slope [Units: degrees] [Limit: 0..90]
    float stepOffset = 0.3f;     ///< highest step climbed [Units: m] [Limit: >= 0]
    float skinWidth = 0.08f;     ///< contact margin [Units: m] [Limit: > 0]
    bool grounded = false;       ///< as of the last move
    Vec3 lastVelocity{0, 0, 0};  ///< of the last move [Units: m/s]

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
    float fieldOfView = 60;                 ///< vertical [Units: degrees] [Limit: 1..179, clamped]
    float nearClip = 0.05f;                 ///< [Units: m] [Limit: > 0; 0.0001 at least]
    float farClip = 1000;                   ///< [Units: m] [Limit: 2 x nearClip at least]
    Rgba background{0.1f, 0.1f, 0.12f, 1};  ///< clear colour [Units: linear RGBA 0..1]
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
    Rgba color{1, 1, 1, 1};    ///< [Units: linear RGBA 0..1]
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
    Rgba color{1, 1, 1, 1};  ///< [Units: linear RGB 0..1; alpha unused]
    float intensity = 1;     ///< [Units: factor] [Limit: >= 0]
    float range = 10;        ///< point and spot reach [Units: m] [Limit: > 0]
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
    ClipRef clip;      ///< [Limit: null plays nothing]
    float volume = 1;  ///< [Units: gain] [Limit: 0..1]
    bool loop = false;
    bool playOnAwake = false;  ///< starts playing when enabled
    float spatialBlend = 1;    ///< 0 flat, 1 fully positional [Units: fraction] [Limit: 0..1]
    float minDistance = 1;     ///< gain is minDistance / distance beyond it [Units: m] [Limit: > 0; 0.01 at least]
    float maxDistance = 500;   ///< the gain holds beyond it [Units: m] [Limit: >= minDistance, raised to it]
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
    float width = 0.02f;          ///< [Units: m] [Limit: >= 0]
    Rgba color{1, 1, 1, 1};       ///< [Units: linear RGBA 0..1]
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
    float speed = 3.5f;          ///< [Units: m/s] [Limit: >= 0]
    float acceleration = 8;      ///< [Units: m/s^2] [Limit: >= 0]
    float angularSpeed = 120;    ///< [Units: degrees/s] [Limit: >= 0]
    float stoppingDistance = 0;  ///< [Units: m] [Limit: >= 0]
    float radius = 0.5f;         ///< [Units: m] [Limit: > 0]
    float height = 2;            ///< [Units: m] [Limit: > 0]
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
    std::vector<Keyframe> clip;  ///< keys in time order [Limit: checked at load]
    bool loop = false;
    float time = 0;  ///< playback position [Units: s] [Limit: >= 0]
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
    Rgba color{1, 1, 1, 1};  ///< [Units: linear RGBA 0..1]
    template <class V> void describe(V& v) { v.field("color", color); }
};

class UiText final : public Component {
public:
    SENDERO_HOST_CLASS(UiText);
    std::string text;
    int32_t fontSize = 14;   ///< [Units: px] [Limit: 1..512; 0 or less draws nothing]
    Rgba color{1, 1, 1, 1};  ///< [Units: linear RGBA 0..1]
    template <class V> void describe(V& v) {
        v.field("text", text);
        v.field("fontSize", fontSize);
        v.field("color", color);
    }
};

class UiButton final : public Component {
public:
    SENDERO_HOST_CLASS(UiButton);
    std::vector<WiringCall>
        onClick;  ///< called in order on a click [Limit: scene-callable public operations only, checked at load]
    template <class V> void describe(V& v) { v.field("onClick", onClick); }
    /// Runs every call of onClick, in order, also after one that fails or throws; returns
    /// what went wrong, one line each.
    std::vector<std::string> click();
};

/// A rectangle in the world for the UI of its object: `size` in the node's local XY plane,
/// centred on the node (times its scale), seen and pointed at from its -z side, so an
/// unrotated panel faces a viewer who looks along +z. The object's UiImage colour is its
/// background and its UiText is written on it (1 px of fontSize = 1/400 m, centred, shrunk
/// to fit) instead of over the view. A ray from the active hand with the index trigger, or
/// the mouse's left button, clicks the UiButton on the panel's object.
class UiPanel final : public Component {
public:
    SENDERO_HOST_CLASS(UiPanel);
    static constexpr float kMetresPerPixel = 1.0f / 400;  ///< what 1 px of a UiText's fontSize is on a panel
    Vec2 size{1, 0.5f};    ///< width and height [Units: m] [Limit: > 0 each, checked at load]
    bool hovered = false;  ///< a pointer's ray is on it this frame (set by the host)
    template <class V> void describe(V& v) {
        v.field("size", size);
        v.field("hovered", hovered).priv();
    }
};

/// On a root object: the object and its children stay when a scene change replaces the
/// scene (a loading overlay that fades back in, music across levels). Loading the scene
/// that holds it again makes a second copy.
class KeepOnLoad final : public Component {
public:
    SENDERO_HOST_CLASS(KeepOnLoad);
    template <class V> void describe(V&) {}
};

}  // namespace sendero
