#pragma once
// Clean-up triggers: a single contact with the right tag destroys an object or
// switches a collider off. The tag is that of the entering collider's own object.
#include "common/behaviour.h"
#include "common/components.h"
#include "common/fixed_string.h"

namespace sendero::combat {

/// Destroys `objectToDestroy` when a collider tagged Tag enters.
template <FixedString Tag> class DestroyOnTag : public Behaviour {
public:
    ObjectRef objectToDestroy;  ///< [Limit: null: nothing is destroyed]
    template <class V> void describe(V& v) {
        v.about("Destroys objectToDestroy when a collider tagged \"" + std::string(Tag.view()) + "\" enters its trigger");
        v.field("objectToDestroy", objectToDestroy).about("the object destroyed; none destroys nothing");
        v.template needs<Collider>("Collider (the trigger volume)");
    }
    void onTriggerEnter(Collider& other) override {
        if (!other.gameObject().compareTag(Tag.view())) return;
        // Already destroyed: destroying it again changes nothing.
        if (GameObject* o = objectToDestroy.get()) world().destroy(*o);
    }
};

class DestroyOnTagPlayer final : public DestroyOnTag<"Player"> {
public:
    SENDERO_CLASS(DestroyOnTagPlayer);
};

class DestroyOnTagRuido final : public DestroyOnTag<"ruido"> {
public:
    SENDERO_CLASS(DestroyOnTagRuido);
};

/// Switches off the first sphere collider of its own object when Tag enters.
template <FixedString Tag> class SphereOffOnTag : public Behaviour {
public:
    template <class V> void describe(V& v) {
        v.about("Switches its own SphereCollider off when a collider tagged \"" + std::string(Tag.view()) + "\" enters");
        v.template needs<SphereCollider>();
    }
    void onTriggerEnter(Collider& other) override {
        if (!other.gameObject().compareTag(Tag.view())) return;
        if (auto* s = getComponent<SphereCollider>()) s->setEnabled(false);
        else throw MissingReference("no SphereCollider on this object");
    }
};

class DispESKE final : public SphereOffOnTag<"Enemigo"> {
public:
    SENDERO_CLASS(DispESKE);
};

class DispESKE2 final : public SphereOffOnTag<"ruido"> {
public:
    SENDERO_CLASS(DispESKE2);
};

/// Destroys whatever enters tagged "ruido" (the entering object, not its own).
class Destroy final : public Behaviour {
public:
    SENDERO_CLASS(Destroy);
    template <class V> void describe(V& v) {
        v.about("Destroys whatever tagged \"ruido\" enters its trigger");
        v.template needs<Collider>("Collider (the trigger volume)");
    }
    void onTriggerEnter(Collider& other) override {
        if (other.gameObject().compareTag("ruido")) world().destroy(other.gameObject());
    }
};

}  // namespace sendero::combat
