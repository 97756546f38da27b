/*
 * Hands the combat behaviours to the registry, one add call per class. DestroyOnTag and
 * SphereOffOnTag carry no class name of their own, so what is added here is their concrete
 * subclasses, each fixed to one tag.
 */
#include "combat/register.h"

#include "combat/cleanup.h"
#include "combat/enemies.h"
#include "combat/enemy.h"
#include "combat/enemy_death.h"
#include "combat/guns.h"
#include "combat/triggers.h"

namespace sendero::combat {

void registerTypes(Registry& r) {
    r.add<Dispara>();
    r.add<Bullet>();
    r.add<disparador>();
    r.add<disparador2>();
    r.add<ActivarBullet>();
    r.add<DeactivBullet>();
    r.add<EnemyMove>();
    r.add<SpawnerTorreta>();
    r.add<Enemy>();
    r.add<MuerteEnemigos2>();
    r.add<MuerteTree>();
    r.add<MuerteXeno>();
    r.add<DestroyOnTagPlayer>();
    r.add<DestroyOnTagRuido>();
    r.add<DispESKE>();
    r.add<DispESKE2>();
    r.add<Destroy>();
    r.add<DestroyTimer>();
}

}  // namespace sendero::combat
