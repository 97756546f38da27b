#pragma once
// Enemy death: a contact through the enemy's trigger stops its agent; the member's
// tag also stops the chase. Nothing is destroyed or switched back on.
#include "combat/enemy.h"
#include "common/behaviour.h"
#include "common/components.h"
#include "common/fixed_string.h"

namespace sendero::combat {

/// On any entering collider switches off the own navigation agent; when the entering
/// object is tagged Tag (exactly), switches off the own Enemy first.
template <FixedString Tag> class EnemyDeathOnTag : public Behaviour {
public:
    template <class V> void describe(V& v) {
        v.about("Stops its own NavAgent when anything enters its trigger, and its Enemy too when the entering object "
                "is tagged \"" + std::string(Tag.view()) + "\"");
        v.template needs<NavAgent>();
        v.template needs<Enemy>();
        v.template needs<Collider>("Collider (the trigger volume)");
    }
    void onTriggerEnter(Collider& other) override {
        Enemy* enemy = nullptr;
        if (other.gameObject().compareTag(Tag.view())) {
            enemy = getComponent<Enemy>();
            if (enemy) enemy->setEnabled(false);
        }
        auto* agent = getComponent<NavAgent>();
        if (agent) agent->setEnabled(false);
        // What is there is switched off before a missing part is reported.
        if (other.gameObject().compareTag(Tag.view()) && !enemy) throw MissingReference("no Enemy on this object");
        if (!agent) throw MissingReference("no NavAgent on this object");
    }
};

class MuerteEnemigos2 final : public EnemyDeathOnTag<"ruido"> {
public:
    SENDERO_CLASS(MuerteEnemigos2);
};

class MuerteTree final : public EnemyDeathOnTag<"XenoM"> {
public:
    SENDERO_CLASS(MuerteTree);
};

class MuerteXeno final : public EnemyDeathOnTag<"XenoM"> {
public:
    SENDERO_CLASS(MuerteXeno);
};

}  // namespace sendero::combat
