#pragma once
// The host's services as behaviours reach them.
#include "common/assets.h"
#include "common/input.h"
#include "common/log.h"
#include "common/math.h"
#include "common/object.h"
#include "common/render.h"
#include "common/routine.h"
#include "common/store.h"
#include "common/vr.h"

#include <memory>
#include <string>
#include <string_view>

namespace sendero {

class Collider;
class CharacterCapsule;
class RigidBody;
class AudioSource;
class NavAgent;
struct CollisionFlags;

/// Frame timing, read by behaviours every frame: plain data, no calls.
struct Clock {
    float deltaTime = 0;          // scaled frame time; the step time inside physics steps
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float time = 0;               // scaled game time, seconds
    double timeExact = 0;
    float timeScale = 1;
    int frameCount = 0;
    bool inFixedStep = false;
};

/// An asynchronous scene load: progress from 0 to 1, then done.
class AsyncLoad {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    /// The catalogue lacked the scene; the load never completes.
    bool failed() const { return failed_; }

    // Host side.
    void setProgress(float p) { progress_ = p; }
    void finish() { progress_ = 1.0f; done_ = true; }
    void fail() { failed_ = true; }

private:
    float progress_ = 0;
    bool done_ = false;
    bool failed_ = false;
};

class Scenes {
public:
    virtual ~Scenes() = default;
    /// Replaces every loaded scene with the named one at the end of this frame.
    virtual void loadByName(std::string_view name) = 0;
    virtual void loadByIndex(int buildIndex) = 0;
    virtual std::shared_ptr<AsyncLoad> loadAsyncByName(std::string_view name) = 0;
    virtual std::shared_ptr<AsyncLoad> loadAsyncByIndex(int buildIndex) = 0;
    virtual int activeSceneIndex() const = 0;
    virtual const std::string& activeSceneName() const = 0;
    virtual int sceneCount() const = 0;
    virtual void quit() = 0;
};

/// The objects of the running scene.
class World {
public:
    virtual ~World() = default;
    /// The first active object with the tag, in hierarchy order; nullptr if none.
    virtual GameObject* findWithTag(std::string_view tag) = 0;
    /// The object at a `/`-joined path of names from a root; nullptr if none.
    virtual GameObject* find(std::string_view path) = 0;
    /// A copy of the template at a world position and rotation, a root object unless
    /// parent is given. Throws MissingReference for an empty template. Empty when the
    /// world already holds its scene's `maxLiveObjects`: the game goes on without the copy.
    virtual ObjectRef spawn(const TemplateRef& t, Vec3 position, Quat rotation, Node* parent = nullptr) = 0;
    /// The rotation the template's own object is given in its scene data (identity when
    /// none is given, or the template is empty).
    virtual Quat templateRotation(const TemplateRef& t) const = 0;
    virtual GameObject& createObject(std::string name) = 0;
    /// Destroys at the end of this frame, or after delay seconds of game time.
    virtual void destroy(GameObject& o, float delay = 0) = 0;
};

struct Fog {
    bool enabled = false;
    Rgba color{0.5f, 0.5f, 0.5f, 1};
    float density = 0.01f;
};

struct NavigationSettings {
    float agentRadius = 0.5f;  ///< metres
    float agentHeight = 2.0f;  ///< metres
    float maxClimb = 0.4f;     ///< metres
    float maxSlope = 45;       ///< degrees
};

struct SceneSettings {
    Vec3 gravity{0, -9.81f, 0};
    float fixedTimestep = 0.02f;
    Fog fog;
    Rgba ambient{0.2f, 0.2f, 0.2f, 1};
    NavigationSettings navigation;
    /// Objects the world may hold at once; spawns past it are refused.
    uint32_t maxLiveObjects = 1000000;
};

class Random {
public:
    virtual ~Random() = default;
    /// Uniform in [lo, hi].
    virtual float range(float lo, float hi) = 0;
    /// Uniform integer in [lo, hi); lo when hi <= lo.
    virtual int range(int lo, int hi) = 0;
    virtual Vec3 insideUnitSphere() = 0;
    /// Smooth 2D gradient noise with values in about 0..1.
    virtual float perlin(float x, float y) = 0;
};

struct RaycastHit {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};
    float distance = 0;
    Collider* collider = nullptr;
};

enum class TriggerQuery { Ignore, Collide };
inline constexpr uint32_t kDefaultRaycastLayers = ~(1u << 2);

class Physics {
public:
    virtual ~Physics() = default;
    /// Closest hit along a normalised direction within maxDistance.
    virtual bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit,
                         uint32_t layerMask = kDefaultRaycastLayers,
                         TriggerQuery triggers = TriggerQuery::Ignore) = 0;
    virtual void ignoreCollision(Collider& a, Collider& b, bool ignore = true) = 0;
    /// Moves a character capsule by a displacement with collision (collide and slide).
    virtual CollisionFlags moveCapsule(CharacterCapsule& c, Vec3 displacement) = 0;

    // What RigidBody's own calls reach.
    /// The body's linear (m/s) or angular (rad/s) velocity as the simulation has it now.
    virtual Vec3 bodyVelocity(const RigidBody& b, bool angular) = 0;
    virtual void setBodyVelocity(RigidBody& b, Vec3 v, bool angular) = 0;
    /// A force (or torque) over the next step, or an impulse at once; torque about the
    /// world axes, or the body's own with bodyAxes.
    virtual void addBodyForce(RigidBody& b, Vec3 f, bool impulse, bool torque, bool bodyAxes) = 0;
};

class Navigation {
public:
    virtual ~Navigation() = default;
    /// Area index for a name; -1 when the mesh has no such area.
    virtual int areaFromName(std::string_view name) const = 0;
    /// Nearest point on the mesh to p within maxDistance for the areas in mask.
    virtual bool samplePosition(Vec3 p, float maxDistance, uint32_t areaMask, Vec3* out) const = 0;
    /// Gives an agent a destination; false when the agent is off the mesh or switched off.
    virtual bool setDestination(NavAgent& agent, Vec3 target) = 0;
};

/// Sound from audio sources, positional at their objects; the listener is the active camera.
class Audio {
public:
    virtual ~Audio() = default;
    virtual void playOneShot(AudioSource& s, const ClipRef& clip, float volumeScale) = 0;
    virtual void play(AudioSource& s) = 0;
    virtual void stop(AudioSource& s) = 0;
    virtual bool isPlaying(const AudioSource& s) const = 0;
};

class Tweens {
public:
    virtual ~Tweens() = default;
    virtual void moveTo(Node& n, Vec3 target, float duration) = 0;
    virtual void rotateTo(Node& n, Vec3 eulerDegrees, float duration) = 0;
    /// Turns about the vertical axis to face a point.
    virtual void lookAtY(Node& n, Vec3 point, float duration) = 0;
};

/// Delayed and repeated calls of a behaviour's operations by name.
class Invoker {
public:
    virtual ~Invoker() = default;
    virtual void invoke(class Behaviour& b, std::string_view op, float delay, float period) = 0;
    virtual void cancel(class Behaviour& b, std::string_view op) = 0;
    virtual void cancelAll(class Behaviour& b) = 0;
    virtual bool pending(const class Behaviour& b, std::string_view op) const = 0;
    virtual RoutineHandle start(class Behaviour& b, class Routine r) = 0;
    virtual void stop(class Behaviour& b, RoutineHandle h) = 0;
    virtual void stopAll(class Behaviour& b) = 0;
};

/// Every service, reached from a behaviour through its host().
class Host {
public:
    virtual ~Host() = default;
    virtual const Clock& clock() const = 0;
    virtual void setTimeScale(float s) = 0;
    virtual Scenes& scenes() = 0;
    virtual World& world() = 0;
    virtual Log& log() = 0;
    virtual ProgressStore& store() = 0;
    virtual Input& input() = 0;
    virtual VrRuntime& vr() = 0;
    virtual Random& random() = 0;
    virtual Physics& physics() = 0;
    virtual Navigation& navigation() = 0;
    virtual Audio& audio() = 0;
    virtual Tweens& tweens() = 0;
    virtual Invoker& invoker() = 0;
    virtual SceneSettings& settings() = 0;
    virtual Render& render() = 0;
};

}  // namespace sendero
