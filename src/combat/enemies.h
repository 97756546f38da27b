#pragma once
// Enemies that fly straight at a node, and turrets that spawn copies on a timer.
#include "common/behaviour.h"

namespace sendero::combat {

/// Faces `Player`, approaches it while at least `MinDist` away, and removes itself
/// once a move ends within `MaxDist`.
class EnemyMove final : public Behaviour {
public:
    SENDERO_CLASS(EnemyMove);
    NodeRef Player;         ///< walked towards [Limit: required; null fails the update hook]
    int32_t MoveSpeed = 4;  ///< [Units: m/s] [Limit: any; negative walks away]
    int32_t MinDist = 5;    ///< stops closer than this [Units: m] [Limit: >= 0]
    int32_t MaxDist = 10;   ///< destroyed after a move ending this close [Units: m] [Limit: >= 0]

    template <class V> void describe(V& v) {
        v.about("Flies straight at Player, stopping MinDist short, and goes once a move ends within MaxDist");
        v.field("Player", Player).required().about("the node approached");
        v.field("MoveSpeed", MoveSpeed).about("metres per second; negative walks away");
        v.field("MinDist", MinDist).about("metres; it stops closer than this");
        v.field("MaxDist", MaxDist).about("metres; a move ending this close destroys it");
    }
    void onUpdate() override;
};

/// Spawns a copy of `Enemy` one second after it is created, then every two seconds.
class SpawnerTorreta final : public Behaviour {
public:
    SENDERO_CLASS(SpawnerTorreta);
    TemplateRef Enemy;  ///< copied every two seconds [Limit: null: nothing spawns]
    float Timer = 0;    ///< game time after which the next copy comes [Units: s]

    template <class V> void describe(V& v) {
        v.about("Spawns a copy of Enemy at its own node one second after it is created, then every two seconds");
        v.field("Enemy", Enemy).required().about("the template copied");
        v.field("Timer", Timer).priv().about("game time of the next copy, in seconds");
    }
    void onCreate() override { Timer = time().time + 1.0f; }
    void onUpdate() override;
};

}  // namespace sendero::combat
