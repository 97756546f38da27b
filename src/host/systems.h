#pragma once
// Host systems that keep their own state for host components (physics, audio,
// navigation, animation, input, VR, rendering): the world tells them what becomes live
// and what goes, and runs each at its place in the frame.
#include "common/behaviour.h"
#include "common/components.h"
#include "common/host.h"
#include "common/input.h"
#include "common/render.h"
#include "common/vr.h"
#include "host/component_access.h"
#include "host/held.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace sendero::host {

class GameWorld;
struct PointerView;

/// Which systems serve a host class: a bit per system, set on the class at registration
/// (ClassInfo::systems), so the world tells a system only of the classes it keeps.
enum class SystemTag : uint32_t {
    Physics = 1u << 0,
    Navigation = 1u << 1,
    Audio = 1u << 2,
    Animation = 1u << 3,
    Vr = 1u << 4,
    Render = 1u << 5,
    Input = 1u << 6,
    Pointer = 1u << 7,
};
constexpr uint32_t operator|(SystemTag a, SystemTag b) { return uint32_t(a) | uint32_t(b); }
constexpr uint32_t operator|(uint32_t a, SystemTag b) { return a | uint32_t(b); }

/// What a system reports while it runs: the one channel to the trace and standard error,
/// handed over by the world that runs it.
class SystemEvents {
public:
    virtual ~SystemEvents() = default;
    /// A host problem, already formatted "sendero: ...".
    virtual void hostError(std::string_view text) = 0;
    /// A headset setting was set (display frequency, eye texture scale), repeats included.
    virtual void setting(const char* /*name*/, float /*value*/) {}
    /// An audio source started a sound: a one-shot, or its own clip (looping or not).
    virtual void sound(const std::string& /*objectPath*/, const std::string& /*clip*/, bool /*oneShot*/, bool /*loop*/) {}
};

class HostSystem {
public:
    explicit HostSystem(uint32_t serves = 0) : serves_(serves) {}
    virtual ~HostSystem() = default;
    /// The classes it is told about: those whose ClassInfo::systems share a bit with this.
    uint32_t serves() const { return serves_; }
    /// The world that runs it hands over its events; a system reports nothing before.
    void attach(SystemEvents& events) { events_ = &events; }
    /// Where it reports: its world's events, or nowhere while it has none.
    SystemEvents& events() const;

    /// A scene opened (before its objects go live).
    virtual void sceneOpened(const SceneSettings&) {}
    /// The scene's objects are live (after their create and enable hooks, before its first frame).
    virtual void sceneLive() {}
    /// A host component woke with its object (or was added to an awake one): once, first.
    virtual void componentAwake(Component&) {}
    /// A host component became live (enabled, on an object active in the hierarchy) or stopped being.
    virtual void componentState(Component&, bool /*live*/) {}
    /// A host component is about to be freed.
    virtual void componentDestroyed(Component&) {}
    /// An object changed parent; compound bodies may change.
    virtual void hierarchyChanged(GameObject&) {}
    /// Once per frame, with the tweens (after delayed calls, before the after-update hooks).
    virtual void frameUpdate(float /*dt*/) {}
    /// The world is going without telling of each component (a system may serve the next one).
    virtual void worldClosed() {}

private:
    uint32_t serves_;
    SystemEvents* events_ = nullptr;
};

/// Something that feeds raw input before a frame's edges are published: a window's
/// events, an input script.
class InputFeed {
public:
    virtual ~InputFeed() = default;
    /// Before the frame's input is published (world.frame() is the frame): set what changed.
    virtual void sample(GameWorld& world) = 0;
    /// Once the frame's clock has moved on, before the start hooks: work that must see
    /// the frame's own input and time (a script's calls).
    virtual void clockStarted(GameWorld&) {}
};

/// The frame's first step: what the feeds set becomes this frame's input.
class InputSystem : public Input, public HostSystem {
public:
    InputSystem() : HostSystem(uint32_t(SystemTag::Input)) {}
    /// Publishes what was set since the last call as this frame's state.
    virtual void beginFrame() = 0;
    /// This frame's key presses and releases in the order they came: the GUI passes' events.
    virtual const std::vector<GuiEvent>& keyEvents() const {
        static const std::vector<GuiEvent> none;
        return none;
    }
};

/// The headset: button edges published at the start of a frame, and its tracked poses
/// written into the anchors of every camera rig it serves.
class VrSystem : public VrRuntime, public HostSystem {
public:
    VrSystem() : HostSystem(uint32_t(SystemTag::Vr)) {}
    /// Publishes button changes since the last call as this frame's state.
    virtual void beginFrame() = 0;
    /// The frame's poses into the rigs' anchors (after beginFrame).
    void placeRigs();

    // A rig is served from the time it wakes until it is freed.
    void componentAwake(Component& c) override;
    void componentDestroyed(Component& c) override;
    void worldClosed() override { rigs_.clear(); }

private:
    Held<VrCameraRig> rigs_;
};

/// What behaviours drew over a frame: the after-render hooks' screen quads, the GUI
/// passes' labels, and the frame's debug lines.
struct Overlays {
    const std::vector<ScreenQuad>& quads;
    const std::vector<GuiLabel>& labels;
    const std::vector<DebugLine>& lines;
};

/// Draws the frame; the world's render recorder holds what behaviours drew over it.
class RenderSystem : public HostSystem {
public:
    RenderSystem() : HostSystem(uint32_t(SystemTag::Render)) {}
    /// The settings to draw with (the world's live ones, which behaviours may change).
    virtual void watchSettings(const SceneSettings*) {}
    /// The UI pointer's laser to draw (the world's, kept as long as it lives).
    virtual void watchPointer(const PointerView*) {}
    /// Once per frame: draw (the after-render hooks follow).
    virtual void renderFrame() = 0;
    /// After the after-render hooks and the GUI pass: what they drew goes over the frame,
    /// which is then shown.
    virtual void renderOverlays(const Overlays& /*drawn*/) {}
};

/// One contact for a behaviour hook, collected during a step and delivered after it.
struct Contact {
    enum Kind { TriggerEnter, TriggerExit, CollisionEnter } kind = TriggerEnter;
    HeldRef<GameObject> receiver;  ///< the object whose behaviours get the hook
    HeldRef<Collider> other;       ///< the collider that touched, on the other object
    Collision collision;             ///< for collisions
};

/// What physics calls back into the world for, during a capsule move.
class PhysicsLink {
public:
    virtual ~PhysicsLink() = default;
    virtual void capsuleHit(GameObject& mover, const CapsuleHit& hit) = 0;
};

class PhysicsSystem : public Physics, public HostSystem {
public:
    PhysicsSystem() : HostSystem(uint32_t(SystemTag::Physics)) {}
    virtual void link(PhysicsLink&) {}
    /// One fixed step: bodies take their nodes' placements, simulate, write back;
    /// the contacts that began or ended are appended to `out`.
    virtual void step(float dt, std::vector<Contact>& out) = 0;
    /// Contacts ended outside a step (a collider switched off, its object switched off
    /// or destroyed) and not yet reported; the world delivers them before anything
    /// they name is freed.
    virtual void takeEndedContacts(std::vector<Contact>& out) { (void)out; }
};

class NavigationSystem : public Navigation, public HostSystem {
public:
    NavigationSystem() : HostSystem(uint32_t(SystemTag::Navigation)) {}
};

class AudioSystem : public Audio, public HostSystem {
public:
    AudioSystem() : HostSystem(uint32_t(SystemTag::Audio)) {}
};

}  // namespace sendero::host
