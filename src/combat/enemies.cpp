/*
 * Moves enemies towards their target and spawns copies from turrets, both driven by game time in
 * the update hooks.
 */
#include "combat/enemies.h"

namespace sendero::combat {

void EnemyMove::onUpdate() {
    Node& self = node();
    Vec3 target = Player->position();
    self.lookAt(target, Vec3(0, 1, 0));
    if (glm::distance(self.position(), target) < float(MinDist)) return;
    self.setPosition(self.position() + self.forward() * float(MoveSpeed) * time().deltaTime);
    // With MaxDist 10, a step from 10.05 m to 9.97 m destroys the enemy.
    if (glm::distance(self.position(), target) <= float(MaxDist)) world().destroy(gameObject());
}

void SpawnerTorreta::onUpdate() {
    float now = time().time;
    if (Timer >= now) return;
    world().spawn(Enemy, node().position(), node().rotation());
    Timer = now + 2.0f;
}

}  // namespace sendero::combat
