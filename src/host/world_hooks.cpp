// Hook lists by class, the start pass, hook failures, and contact delivery.
#include "host/world.h"

#include <nlohmann/json.hpp>

namespace sendero::host {

namespace {

std::string describeException(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown exception";
    }
}

/// For a missing reference: the fields of the behaviour that are unset now, which are
/// what the designer has to look at ("unset: teleportLine, refSystem").
std::string unsetFields(const Behaviour& b, std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const MissingReference&) {
    } catch (...) {
        return {};
    }
    const ClassInfo& cls = b.classInfo();
    std::string names;
    for (const FieldInfo& f : cls.fields) {
        if (f.refGet == nullptr && f.typeName != "node" && f.typeName != "object") continue;
        if (!fieldToJson(f, cls.base(b)).is_null()) continue;
        names += (names.empty() ? "" : ", ") + f.name;
    }
    return names.empty() ? std::string() : " (unset: " + names + ")";
}

}  // namespace

// ---------------------------------------------------------------------------
// Per-frame lists, grouped by class so each pass runs class by class.

void GameWorld::addToLists(Behaviour& b) {
    const ClassInfo& cls = b.classInfo();
    auto& hs = ComponentAccess::state(b);
    for (uint32_t h = 0; h < kListHooks; ++h) {
        if (!(cls.listHooks & (1u << h)) || hs.listPos[h] != ~0u) continue;
        HookList& l = lists_[h];
        if (l.bucketOf.size() <= cls.id) {
            l.bucketOf.resize(cls.id + 1, -1);
            l.buckets.reserve(l.bucketOf.size());
        }
        int bi = l.bucketOf[cls.id];
        if (bi < 0) {
            bi = int(l.buckets.size());
            l.bucketOf[cls.id] = bi;
            l.buckets.push_back(Bucket{&cls, {}, 0});
        }
        Bucket& bucket = l.buckets[size_t(bi)];
        hs.listPos[h] = uint32_t(bucket.items.size());
        bucket.items.push_back(&b);
    }
}

void GameWorld::removeFromLists(Behaviour& b) {
    const ClassInfo& cls = b.classInfo();
    auto& hs = ComponentAccess::state(b);
    for (uint32_t h = 0; h < kListHooks; ++h) {
        if (hs.listPos[h] == ~0u) continue;
        Bucket& bucket = lists_[h].buckets[size_t(lists_[h].bucketOf[cls.id])];
        bucket.items[hs.listPos[h]] = nullptr;
        ++bucket.holes;
        hs.listPos[h] = ~0u;
        listsDirty_ = true;
    }
}

void GameWorld::compactLists() {
    if (!listsDirty_) return;
    listsDirty_ = false;
    for (uint32_t h = 0; h < kListHooks; ++h)
        for (Bucket& b : lists_[h].buckets) {
            if (!b.holes) continue;
            // A bucket is closed up only once it is half holes: each removal then pays
            // for one move instead of a sweep of the whole class every frame. The runners
            // skip holes, and closing up keeps the order, so hooks run as before.
            if (b.holes * 2 < b.items.size()) {
                listsDirty_ = true;
                continue;
            }
            size_t w = 0;
            for (Behaviour* x : b.items)
                if (x) {
                    ComponentAccess::state(*x).listPos[h] = uint32_t(w);
                    b.items[w++] = x;
                }
            b.items.resize(w);
            b.holes = 0;
        }
}

void GameWorld::runList(Hook h) {
    HookList& l = lists_[h];
    for (size_t i = 0, n = l.buckets.size(); i < n; ++i) {
        Bucket& b = l.buckets[i];
        if (!b.items.empty()) b.cls->runners[h](b.items, b.items.size(), *this);
    }
}

void GameWorld::runStarts() {
    size_t n = pendingStart_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = pendingStart_[i];
        if (!b) continue;
        auto& hs = ComponentAccess::state(*b);
        hs.startQueued = false;
        if (hs.dead || hs.started || !b->enabled() || !b->gameObject().activeInHierarchy()) continue;
        hs.started = true;
        guarded(*b, "onStart", [&] { b->onStart(); });
        if (!hs.dead && b->enabled() && b->gameObject().activeInHierarchy()) addToLists(*b);
    }
    pendingStart_.erase(pendingStart_.begin(), pendingStart_.begin() + long(n));
}

void GameWorld::hookFailed(Behaviour* b, const char* hook, std::exception_ptr e) {
    if (!b || ComponentAccess::state(*b).dead) return;
    if (!ComponentAccess::state(*b).failed) {
        ComponentAccess::state(*b).failed = true;
        error(b->classInfo().name + " on " + b->gameObject().path() + ": " + hook + ": " + describeException(e) +
              unsetFields(*b, e) + "; the behaviour is disabled");
    }
    b->setEnabled(false);
    // Its routines and pending calls would only fail the same way.
    scheduler_.dropOwner(*b);
}

void GameWorld::schedulerFailed(void* ctx, Behaviour* b, const char* what, std::exception_ptr e) {
    static_cast<GameWorld*>(ctx)->hookFailed(b, what, e);
}

// ---------------------------------------------------------------------------
// Contacts, delivered after the step to the behaviours of both objects.

void GameWorld::deliverContacts() {
    for (const Contact& c : contacts_) {
        // Both sides are tested by id before each hook: an earlier hook may have ended either.
        GameObject* receiver = c.receiver.get();
        if (!receiver || !c.other) continue;
        auto& o = static_cast<ObjectImpl&>(*receiver);
        for (size_t i = 0; i < o.components().size(); ++i) {
            if (!o.activeInHierarchy() || !c.receiver || !c.other) break;
            Component* comp = o.components()[i];
            const ClassInfo& cls = comp->classInfo();
            if (!cls.isBehaviour || !comp->enabled() || !ComponentAccess::state(*comp).started) continue;
            auto& b = static_cast<Behaviour&>(*comp);
            switch (c.kind) {
            case Contact::TriggerEnter:
                if (cls.hasTriggerHooks) guarded(b, "onTriggerEnter", [&] { b.onTriggerEnter(*c.other.get()); });
                break;
            case Contact::TriggerExit:
                if (cls.hasTriggerHooks) guarded(b, "onTriggerExit", [&] { b.onTriggerExit(*c.other.get()); });
                break;
            case Contact::CollisionEnter:
                if (cls.hasCollisionHooks) guarded(b, "onCollisionEnter", [&] { b.onCollisionEnter(c.collision); });
                break;
            }
        }
    }
    contacts_.clear();
}

void GameWorld::capsuleHit(GameObject& mover, const CapsuleHit& hit) {
    auto& o = static_cast<ObjectImpl&>(mover);
    const Id alive = o.id();
    for (size_t i = 0; i < o.components().size(); ++i) {
        if (!ids_.alive(alive) || !o.activeInHierarchy()) return;
        Component* comp = o.components()[i];
        if (!comp->classInfo().isBehaviour || !comp->classInfo().hasCapsuleHook || !comp->enabled()) continue;
        auto& b = static_cast<Behaviour&>(*comp);
        guarded(b, "onCapsuleHit", [&] { b.onCapsuleHit(hit); });
    }
}

}  // namespace sendero::host
