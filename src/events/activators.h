#pragma once
// Timed activators: switch one object on or off after a fixed delay, once from the
// start hook or afresh every frame (the LOOP members). The constants are the class.
// The delay is a whole number of milliseconds: clang 14 takes no float template
// arguments, and every delay here is exact in both forms.
#include "common/behaviour.h"

namespace sendero::events {

/// The shared routine: wait the delay in scaled game time, then switch the object.
template <int DelayMs, bool SwitchOn> class ActivatorBase : public Behaviour {
public:
    static constexpr float kDelay = float(DelayMs) / 1000.0f;  ///< [Units: s]

    ObjectRef objectToActivate;  ///< the object switched on (or off) [Limit: required; null fails the hook]

    Routine ActivationRoutine() {
        co_await wait(kDelay);
        objectToActivate->setActive(SwitchOn);
    }

protected:
    template <class Self, class V> static void describeBase(V& v, Self& self) {
        v.field("objectToActivate", self.objectToActivate).required().about("the object switched");
        v.privOp("ActivationRoutine", &ActivatorBase::ActivationRoutine);
    }
};

/// Starts one routine at start.
template <int DelayMs, bool SwitchOn> class OnceActivator : public ActivatorBase<DelayMs, SwitchOn> {
public:
    template <class V> void describe(V& v) {
        v.about(std::string(SwitchOn ? "Switches objectToActivate on " : "Switches objectToActivate off ") +
                formatFloat(this->kDelay) + " s after it starts");
        this->describeBase(v, *this);
    }
    void onStart() override { this->startRoutine(this->ActivationRoutine()); }
};

/// Starts a new routine every frame, with no check for those already waiting.
template <int DelayMs, bool SwitchOn> class LoopActivator : public ActivatorBase<DelayMs, SwitchOn> {
public:
    template <class V> void describe(V& v) {
        v.about(std::string("Every frame starts a wait of ") + formatFloat(this->kDelay) + " s that then switches objectToActivate " +
                (SwitchOn ? "on" : "off"));
        this->describeBase(v, *this);
    }
    void onUpdate() override { this->startRoutine(this->ActivationRoutine()); }
};

#define SENDERO_ACTIVATOR(Name, Kind, DelayMs, On)        \
    class Name final : public Kind<DelayMs, On> {         \
    public:                                               \
        SENDERO_CLASS(Name);                              \
    };

SENDERO_ACTIVATOR(ActivatorObject, OnceActivator, 2000, true)
SENDERO_ACTIVATOR(ActivatorObject1SEC, OnceActivator, 1000, true)
SENDERO_ACTIVATOR(ActivatorObject4sec, OnceActivator, 4000, true)
SENDERO_ACTIVATOR(ActivatorObject7sec, OnceActivator, 7000, true)
SENDERO_ACTIVATOR(DeactivatorObject, OnceActivator, 2000, false)
SENDERO_ACTIVATOR(DeactivatorObject4, OnceActivator, 4000, false)
SENDERO_ACTIVATOR(ActivatorObject1SECLOOP, LoopActivator, 1000, true)
SENDERO_ACTIVATOR(ActivatorObject4secLOOP, LoopActivator, 4000, true)
SENDERO_ACTIVATOR(ActivatorObject6secLOOP, LoopActivator, 6000, true)
SENDERO_ACTIVATOR(DcObject1secLOOP, LoopActivator, 1000, false)
SENDERO_ACTIVATOR(DcObject2secLOOP, LoopActivator, 2000, false)
SENDERO_ACTIVATOR(DcObject4secLOOP, LoopActivator, 4000, false)
#undef SENDERO_ACTIVATOR

}  // namespace sendero::events
