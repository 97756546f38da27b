#pragma once
// Stand-ins for backends a world runs without: memory store, no physics, no
// navigation mesh, immediate tweens, a quiet VR runtime and input.
#include "common/components.h"
#include "common/host.h"
#include "host/host_class.h"
#include "host/id_map.h"
#include "host/systems.h"

#include <functional>
#include <map>
#include <random>

namespace sendero::host {

class MemoryStore final : public ProgressStore {
public:
    int32_t getInt(std::string_view key, int32_t def) const override {
        auto it = values_.find(std::string(key));
        return it == values_.end() ? def : it->second;
    }
    void setInt(std::string_view key, int32_t v) override { values_[std::string(key)] = v; }
    bool hasKey(std::string_view key) const override { return values_.count(std::string(key)) != 0; }
    bool flush() override { return true; }
    std::map<std::string, int32_t> entries() const override { return values_; }

private:
    std::map<std::string, int32_t> values_;
};

/// No simulation: nothing is hit, capsules move freely and never touch ground.
class NoPhysics final : public PhysicsSystem {
public:
    bool raycast(Vec3, Vec3, float, RaycastHit*, uint32_t, TriggerQuery) override { return false; }
    void ignoreCollision(Collider&, Collider&, bool) override {}
    CollisionFlags moveCapsule(CharacterCapsule& c, Vec3 d) override {
        c.node().setPosition(c.node().position() + d);
        float dt = clockDt(c);
        c.lastVelocity = dt > 0 ? d / dt : Vec3(0);
        return {};
    }
    void step(float, std::vector<Contact>&) override {}
    // Bodies keep the velocity they are given; impulses change it, forces do nothing.
    Vec3 bodyVelocity(const RigidBody& b, bool angular) override { return angular ? b.angularVelocity : b.velocity; }
    void setBodyVelocity(RigidBody& b, Vec3 v, bool angular) override { (angular ? b.angularVelocity : b.velocity) = v; }
    void addBodyForce(RigidBody& b, Vec3 f, bool impulse, bool torque, bool) override {
        if (impulse && !torque && !b.isKinematic && b.mass > 0) b.velocity += f / b.mass;
    }

private:
    static float clockDt(CharacterCapsule& c) {
        const Clock* k = ComponentAccess::clock(c);
        return k ? k->deltaTime : 0;
    }
};

/// No navigation mesh: nothing is found and agents stay where they are.
class NoNavigation final : public NavigationSystem {
public:
    int areaFromName(std::string_view) const override { return -1; }
    bool samplePosition(Vec3, float, uint32_t, Vec3*) const override { return false; }
    bool setDestination(NavAgent&, Vec3) override { return false; }
};

/// Plays nothing; every start is reported (the trace's sound events).
class SilentAudio final : public AudioSystem {
public:
    using Report = std::function<void(const AudioSource&, const ClipRef&, bool oneShot)>;
    /// Without a report, the world's events hear each start.
    explicit SilentAudio(Report r = {}) : report_(std::move(r)) {}
    void playOneShot(AudioSource& s, const ClipRef& c, float) override {
        if (c) started(s, c, true);
    }
    void play(AudioSource& s) override {
        if (s.clip) started(s, s.clip, false);
    }
    void stop(AudioSource&) override {}
    bool isPlaying(const AudioSource&) const override { return false; }
    void componentState(Component& c, bool live) override {
        auto* s = classCast<AudioSource>(c);
        if (!s || !live || !s->playOnAwake || woken_.find(s->id())) return;
        // One that went untold left its index behind: a new source may take it.
        if (Id old = woken_.heldAt(s->id().index)) woken_.erase(old);
        woken_.make(s->id());
        play(*s);
    }
    void componentDestroyed(Component& c) override {
        if (hostClassOf(c) == HostClass::AudioSource) woken_.erase(c.id());
    }

private:
    void started(const AudioSource& s, const ClipRef& c, bool oneShot) {
        if (report_) report_(s, c, oneShot);
        else events().sound(s.gameObject().path(), c.path, oneShot, !oneShot && s.loop);
    }
    Report report_;
    IdMap<bool> woken_;  ///< sources that played on awake, by id
};

class QuietVr final : public VrSystem {
public:
    void beginFrame() override {}
    bool get(Button, Controller) const override { return false; }
    bool getDown(Button, Controller) const override { return false; }
    bool getUp(Button, Controller) const override { return false; }
    float axis1D(Axis1D, Controller) const override { return 0; }
    Vec2 axis2D(Axis2D, Controller) const override { return {0, 0}; }
    Controller activeController() const override { return Controller::RTouch; }
    HeadsetModel headsetModel() const override { return HeadsetModel::Rift; }
    void setDisplayFrequency(float hz) override { hz_ = hz; }
    float displayFrequency() const override { return hz_; }
    void setEyeTextureScale(float s) override { scale_ = s; }
    float eyeTextureScale() const override { return scale_; }
    Pose trackedPose(TrackedDevice) const override { return {}; }

private:
    float hz_ = 90, scale_ = 1;
};

class QuietInput final : public InputSystem {
public:
    void beginFrame() override {}
    float axis(std::string_view) const override { return 0; }
    bool button(std::string_view) const override { return false; }
    bool buttonDown(std::string_view) const override { return false; }
    bool buttonUp(std::string_view) const override { return false; }
    bool key(std::string_view) const override { return false; }
    bool keyDown(std::string_view) const override { return false; }
    bool keyUp(std::string_view) const override { return false; }
    bool pointer(int) const override { return false; }
    bool pointerDown(int) const override { return false; }
    bool pointerUp(int) const override { return false; }
    Vec2 pointerPosition() const override { return {0, 0}; }
};

/// Seeded random numbers and gradient noise; the same seed gives the same game.
class SeededRandom final : public Random {
public:
    explicit SeededRandom(uint64_t seed);
    float range(float lo, float hi) override;
    int range(int lo, int hi) override;
    Vec3 insideUnitSphere() override;
    float perlin(float x, float y) override;

private:
    std::mt19937_64 rng_;
    uint8_t perm_[512];
};

}  // namespace sendero::host
