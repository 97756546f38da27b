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
        v.field("target", target);
        v.field("navComponent", navComponent).priv();
        v.field("deathDistance", deathDistance);
        v.field("distanceAway", distanceAway);
        v.field("thisObject", thisObject);
    }
    void onStart() override;
    void onUpdate() override;

    NavAgent* agent() const { return navComponent.get(); }

private:
    void acquire();
    Ref<NavAgent> navComponent;
};

}  // namespace sendero::combat
