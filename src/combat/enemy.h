#pragma once
// A ground enemy that chases the player over the navigation mesh through the
// navigation agent on its own object.
#include "common/behaviour.h"
#include "common/components.h"

namespace sendero::combat {

/// Hands the position of the object tagged "Player" to its own agent every frame;
/// when that object is gone it looks for one again.
class Enemy final : public Behaviour {
public:
    SENDERO_CLASS(Enemy);
    NodeRef target;  ///< replaced at start [Limit: any; null until a "Player" is found]
    // Carried by scene data; nothing reads them.
    float deathDistance = 0.5f;  ///< [Units: m] [Limit: any; not read]
    float distanceAway = 0;      ///< [Units: m] [Limit: any; not read]
    NodeRef thisObject;          ///< [Limit: any; not read]

    template <class V> void describe(V& v) {
        v.about("Chases the object tagged \"Player\" over the navigation mesh with its own NavAgent");
        v.field("target", target).about("the node chased; found again by the tag \"Player\" when it is gone");
        v.field("navComponent", navComponent).priv().about("the NavAgent on its own object, taken at start");
        v.field("deathDistance", deathDistance).unread().about("metres; kept for scene data, nothing reads it");
        v.field("distanceAway", distanceAway).unread().about("metres; kept for scene data, nothing reads it");
        v.field("thisObject", thisObject).unread().about("kept for scene data, nothing reads it");
        v.template needs<NavAgent>();
    }
    void onStart() override;
    void onUpdate() override;

    NavAgent* agent() const { return navComponent.get(); }

private:
    void acquire();
    Ref<NavAgent> navComponent;
};

}  // namespace sendero::combat
