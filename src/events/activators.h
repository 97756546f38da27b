#pragma once
// Timed activators: switch one object on or off after a fixed delay, once from the
// start hook or afresh every frame (the LOOP members). The constants are the class.
#include "common/behaviour.h"

namespace sendero::events {

/// The shared routine: wait the delay in scaled game time, then switch the object.
template <float Delay, bool SwitchOn> class ActivatorBase : public Behaviour {
public:
    ObjectRef objectToActivate;  ///< the object switched on (or off) [Limit: required; null fails the hook]

    Routine ActivationRoutine() {
        co_await wait(Delay);
        objectToActivate->setActive(SwitchOn);
    }

protected:
    template <class Self, class V> static void describeBase(V& v, Self& self) {
        v.field("objectToActivate", self.objectToActivate);
        v.privOp("ActivationRoutine", &ActivatorBase::ActivationRoutine);
    }
};

/// Starts one routine at start.
template <float Delay, bool SwitchOn> class OnceActivator : public ActivatorBase<Delay, SwitchOn> {
public:
    template <class V> void describe(V& v) { this->describeBase(v, *this); }
    void onStart() override { this->startRoutine(this->ActivationRoutine()); }
};

/// Starts a new routine every frame, with no check for those already waiting.
template <float Delay, bool SwitchOn> class LoopActivator : public ActivatorBase<Delay, SwitchOn> {
public:
    template <class V> void describe(V& v) { this->describeBase(v, *this); }
    void onUpdate() override { this->startRoutine(this->ActivationRoutine()); }
};

#define SENDERO_ACTIVATOR(Name, Kind, Delay, On)          \
    class Name final : public Kind<Delay##f, On> {        \
    public:                                               \
        SENDERO_CLASS(Name);                              \
    };

SENDERO_ACTIVATOR(ActivatorObject, OnceActivator, 2.0, true)
SENDERO_ACTIVATOR(ActivatorObject1SEC, OnceActivator, 1.0, true)
SENDERO_ACTIVATOR(ActivatorObject4sec, OnceActivator, 4.0, true)
SENDERO_ACTIVATOR(ActivatorObject7sec, OnceActivator, 7.0, true)
SENDERO_ACTIVATOR(DeactivatorObject, OnceActivator, 2.0, false)
SENDERO_ACTIVATOR(DeactivatorObject4, OnceActivator, 4.0, false)
SENDERO_ACTIVATOR(ActivatorObject1SECLOOP, LoopActivator, 1.0, true)
SENDERO_ACTIVATOR(ActivatorObject4secLOOP, LoopActivator, 4.0, true)
SENDERO_ACTIVATOR(ActivatorObject6secLOOP, LoopActivator, 6.0, true)
SENDERO_ACTIVATOR(DcObject1secLOOP, LoopActivator, 1.0, false)
SENDERO_ACTIVATOR(DcObject2secLOOP, LoopActivator, 2.0, false)
SENDERO_ACTIVATOR(DcObject4secLOOP, LoopActivator, 4.0, false)
#undef SENDERO_ACTIVATOR

}  // namespace sendero::events
