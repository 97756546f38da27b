// What a level may hold: the pair and manifold bounds Bullet is made to honour, and the
// one line said when a bound starts to refuse.
#include "host/physics/internal.h"

#include <algorithm>
#include <string>

namespace sendero::host::physics {

/// Touching pairs get their first contacts only while the manifold bound allows.
void boundedNearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    if (!pair.m_algorithm && !static_cast<Dispatcher&>(d).admitsManifold()) return;
    btCollisionDispatcher::defaultNearCallback(pair, d, info);
}

bool PairBound::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) || !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
        return false;
    if (cache->getNumOverlappingPairs() < max) return true;
    // Bullet asks about pairs it already holds too: refusing one leaves it as it is.
    refused = true;
    return false;
}

bool Dispatcher::admitsManifold() { return impl_.admitsManifold(); }

void Impl::setLimits(const BulletPhysics::Limits& l) {
    options_.limits = l;
    pairBound_.max = std::max(l.pairs, 0);
}

bool Impl::admitsManifold() {
    if (dispatcher_->getNumManifolds() < options_.limits.manifolds) return true;
    manifoldRefused_ = true;
    return false;
}

void Impl::reportBounds() {
    // The line is only made when it is said: this runs every step.
    auto say = [&](bool& reported, bool over, bool clear, auto line) {
        if (over && !reported) owner->events().hostError("sendero: physics: " + line());
        if (over) reported = true;
        else if (clear) reported = false;
    };
    const BulletPhysics::Limits& l = options_.limits;
    const int pairs = world_->getPairCache()->getNumOverlappingPairs();
    say(pairsReported_, pairBound_.refused, pairs < l.pairs / 2, [&] {
        return "more than " + std::to_string(l.pairs) +
               " overlapping pairs; new overlaps are left out (they neither collide nor trigger) until some end";
    });
    say(manifoldsReported_, manifoldRefused_, dispatcher_->getNumManifolds() < l.manifolds / 2, [&] {
        return "more than " + std::to_string(l.manifolds) +
               " touching pairs; new ones are left out (they pass through each other) until some end";
    });
    say(bodiesReported_, !waiting_.empty(), waiting_.empty(), [&] {
        return "more than " + std::to_string(l.bodies) + " rigid bodies; " + std::to_string(waiting_.size()) +
               " left out (they neither move nor collide) until others go";
    });
    pairBound_.refused = false;
    manifoldRefused_ = false;
}

}  // namespace sendero::host::physics
