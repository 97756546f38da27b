/*
 * Gives game logic its base class, with empty hooks to override and short protected calls into the
 * host, and generates the loops that run the per-frame hooks. Routines and delayed calls are
 * passed to the host's invoker together with the behaviour itself, so stopping and cancelling act
 * on that behaviour's own. The loops are typed: overridden tells whether a class has a hook at
 * all, and the matching runner then calls it on a list of that class.
 */
#pragma once
// Behaviours: the game's logic, one small class per kind, attached to scene objects.
// Hooks are virtual with empty defaults; the host calls per-frame hooks only for
// classes that override them.
#include "common/describe.h"
#include "common/host.h"
#include "common/routine.h"

namespace sendero {

class Collider;

struct Collision {
    Collider* collider = nullptr;  // the other object's collider that touched
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};
    Vec3 relativeVelocity{0, 0, 0};
};

struct CapsuleHit {
    Collider* collider = nullptr;
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};
    Vec3 moveDirection{0, 0, 0};
    float moveLength = 0;
};

/// Names the class as scene data does; `addComponent<T>()` and typed references use it.
#define SENDERO_CLASS(Name) static constexpr const char* kClassName = #Name

// The hooks are public because the runners below call them from outside the class; an override in
// a private section would not compile there.
class Behaviour : public Component {
public:
    // Lifecycle hooks.
    virtual void onCreate() {}
    virtual void onStart() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    // Per-frame hooks.
    virtual void onUpdate() {}
    virtual void onFixedUpdate() {}
    virtual void onLateUpdate() {}
    virtual void onRenderObject() {}
    virtual void onGui() {}
    // Contacts.
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onCapsuleHit(const CapsuleHit&) {}

protected:
    // Dereferences the bound host without a test, so neither this nor the helpers built on it may
    // be used before binding, for instance in a constructor.
    Host& host() const { return *boundHost(); }
    const Clock& time() const { return *boundClock(); }
    Scenes& scenes() const { return host().scenes(); }
    World& world() const { return host().world(); }
    Log& log() const { return host().log(); }
    VrRuntime& vr() const { return host().vr(); }
    Input& input() const { return host().input(); }
    ProgressStore& store() const { return host().store(); }

    RoutineHandle startRoutine(Routine r) { return host().invoker().start(*this, std::move(r)); }
    /// Starts a routine operation by its described name; false if there is none.
    bool startRoutine(std::string_view op);
    void stopRoutine(RoutineHandle h) { host().invoker().stop(*this, h); }
    void stopAllRoutines() { host().invoker().stopAll(*this); }

    // Ends in the same host call as invokeRepeating; only the last argument differs, -1 here and
    // the period there.
    void invoke(std::string_view op, float delay) { host().invoker().invoke(*this, op, delay, -1.0f); }
    void invokeRepeating(std::string_view op, float delay, float period) {
        host().invoker().invoke(*this, op, delay, period);
    }
    void cancelInvoke(std::string_view op) { host().invoker().cancel(*this, op); }
    void cancelInvoke() { host().invoker().cancelAll(*this); }
    bool isInvoking(std::string_view op) const { return host().invoker().pending(*this, op); }
};

inline bool Behaviour::startRoutine(std::string_view op) {
    const OpInfo* o = classInfo().op(op);
    // An operation that exists but is not a routine also gives false, and it is not run.
    if (!o || !o->routine) return false;
    startRoutine(o->makeRoutine(*this));
    return true;
}

// Calls T::fn without virtual dispatch, so items must hold objects of exactly T; an override in a
// subclass would be passed over. Null entries are skipped, and entries appended during the pass
// wait, as n is fixed. The try encloses the loop and is entered again only after a failure: with
// three items and the second throwing, the sink gets the second and the third still runs.
#define SENDERO_HOOK_RUNNER(fn)                                                              \
    template <class T> void run_##fn(std::vector<Behaviour*>& items, size_t n, HookFailureSink& sink) { \
        size_t i = 0;                                                                        \
        while (i < n) {                                                                      \
            Behaviour* cur = nullptr;                                                        \
            try {                                                                            \
                for (; i < n; ++i) {                                                         \
                    cur = items[i];                                                          \
                    if (cur) static_cast<T*>(cur)->T::fn();                                  \
                }                                                                            \
            } catch (...) {                                                                  \
                sink.hookFailed(cur, #fn, std::current_exception());                         \
                ++i;                                                                         \
            }                                                                                \
        }                                                                                    \
    }
namespace hooks {
SENDERO_HOOK_RUNNER(onUpdate)
SENDERO_HOOK_RUNNER(onFixedUpdate)
SENDERO_HOOK_RUNNER(onLateUpdate)
SENDERO_HOOK_RUNNER(onRenderObject)
SENDERO_HOOK_RUNNER(onGui)

template <class T, class M> constexpr bool overridden(M Behaviour::*) { return false; }
// Chosen when the class that declares the hook is not Behaviour itself. The type of a member
// pointer names the declaring class, so a hook inherited from a base in between counts as
// overridden too.
template <class T, class M, class C> constexpr bool overridden(M C::*) { return true; }
}  // namespace hooks
#undef SENDERO_HOOK_RUNNER

}  // namespace sendero
