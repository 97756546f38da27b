#pragma once
// Trigger volumes that switch an object, start an animation or move what enters.
// Tags are those of the entering (or leaving) collider's own object, compared exactly.
#include "common/behaviour.h"
#include "common/components.h"
#include "common/fixed_string.h"

namespace sendero::events {

/// Switches `objectToActivate` to OnEnter when Tag enters and, when Leaves, back
/// when Tag leaves. An empty Tag matches every collider.
template <FixedString Tag, bool OnEnter, bool Leaves> class TagSwitch : public Behaviour {
public:
    ObjectRef objectToActivate;  ///< [Limit: required; null fails the trigger hook]
    template <class V> void describe(V& v) {
        const std::string who = Tag.empty() ? std::string("any collider") : "a collider tagged \"" + std::string(Tag.view()) + "\"";
        v.about(std::string(OnEnter ? "Switches objectToActivate on" : "Switches objectToActivate off") + " when " + who +
                " enters its trigger" + (Leaves ? std::string(OnEnter ? ", off" : ", on") + " when it leaves" : ""));
        v.field("objectToActivate", objectToActivate).required().about("the object switched");
        v.template needs<Collider>("Collider (the trigger volume)");
    }
    void onTriggerEnter(Collider& other) override {
        if (matches(other)) objectToActivate->setActive(OnEnter);
    }
    void onTriggerExit(Collider& other) override {
        if (Leaves && matches(other)) objectToActivate->setActive(!OnEnter);
    }

private:
    static bool matches(Collider& c) { return Tag.empty() || c.gameObject().compareTag(Tag.view()); }
};

#define SENDERO_TAG_SWITCH(Name, Tag, On, Leaves)            \
    class Name final : public TagSwitch<Tag, On, Leaves> {   \
    public:                                                  \
        SENDERO_CLASS(Name);                                 \
    };

SENDERO_TAG_SWITCH(ActiveOnTag, "Player", true, true)
SENDERO_TAG_SWITCH(ActiveOnTagPlayer, "Player", true, false)
SENDERO_TAG_SWITCH(ActiveOnTagEnemigo, "Enemigo", true, false)
SENDERO_TAG_SWITCH(ActiveOnTagruido, "ruido", true, false)
SENDERO_TAG_SWITCH(ActiveOnTagcuca, "cuca", true, false)
SENDERO_TAG_SWITCH(ActiveOnTagDispESKE, "DispESKE", true, false)
SENDERO_TAG_SWITCH(DeactiveOnTagPlayer, "Player", false, false)
SENDERO_TAG_SWITCH(DeactiveOnTagEnemigo, "Enemigo", false, false)
SENDERO_TAG_SWITCH(DeactiveOnTagruido, "ruido", false, false)
SENDERO_TAG_SWITCH(GazeActive, "", true, true)
#undef SENDERO_TAG_SWITCH

/// Starts the animation player of its own object when something tagged "Water" enters.
class WaterLV6 final : public Behaviour {
public:
    SENDERO_CLASS(WaterLV6);
    template <class V> void describe(V& v) {
        v.about("Starts its own AnimationPlayer when a collider tagged \"Water\" enters its trigger");
        v.template needs<AnimationPlayer>();
        v.template needs<Collider>("Collider (the trigger volume)");
    }
    void onTriggerEnter(Collider& other) override {
        if (!other.gameObject().compareTag("Water")) return;
        auto* anim = getComponent<AnimationPlayer>();
        if (!anim) throw MissingReference("no AnimationPlayer on this object");
        anim->setEnabled(true);
    }
};

/// Moves the node of whatever enters to `teleportTo`'s position (not its rotation).
class teleport final : public Behaviour {
public:
    SENDERO_CLASS(teleport);
    NodeRef teleportTo;  ///< where the entering rig lands [Limit: required; null fails the trigger hook]
    template <class V> void describe(V& v) {
        v.about("Moves whatever enters its trigger to teleportTo's position");
        v.field("teleportTo", teleportTo).required().about("the node whose world position the entering object takes");
        v.template needs<Collider>("Collider (the trigger volume)");
    }
    void onTriggerEnter(Collider& other) override { other.node().setPosition(teleportTo->position()); }
};

}  // namespace sendero::events
