#include "combat/enemy.h"

namespace sendero::combat {

void Enemy::acquire() {
    GameObject* player = world().findWithTag("Player");
    target = player ? &player->node() : nullptr;
}

void Enemy::onStart() {
    acquire();
    navComponent = getComponent<NavAgent>();
}

void Enemy::onUpdate() {
    // A new target is only stored this frame; the chase resumes on the next.
    if (!target) {
        acquire();
        return;
    }
    navComponent->setDestination(target->position());
}

}  // namespace sendero::combat
