// Objects going live, activation, host component state, and destruction.
#include "host/world.h"

#include <algorithm>

namespace sendero::host {

// ---------------------------------------------------------------------------
// Objects and activation

ObjectImpl& GameWorld::newObject(std::string name, bool registered) {
    auto o = std::make_unique<ObjectImpl>(*this, std::move(name));
    o->registered = registered;
    // The index into all_ lets discardDetached and destroyNow take the object out by swapping it
    // with the last entry, without a search.
    o->allIndex = all_.size();
    ObjectImpl& ref = *o;
    all_.push_back(std::move(o));
    return ref;
}

void GameWorld::registerRoot(ObjectImpl& o) {
    if (o.dead) return;
    o.rootIndex = roots_.size();
    roots_.push_back(&o);
}

// A root that goes leaves a hole, closed up once the list is half holes, so a destroy
// costs no sweep of every root; the order of those left is kept.
void GameWorld::unregisterRoot(ObjectImpl& o) {
    // An object that is not in the list fails this test, whatever its stored index says, so the
    // call then does nothing.
    if (o.rootIndex >= roots_.size() || roots_[o.rootIndex] != &o) return;
    roots_[o.rootIndex] = nullptr;
    ++rootHoles_;
}

void GameWorld::compactRoots() const {
    if (!rootHoles_) return;
    size_t w = 0;
    for (ObjectImpl* r : roots_)
        if (r) {
            // Indices are rewritten as entries slide down, since unregisterRoot finds its slot by
            // them: with A, a hole and C, C moves from 2 to 1.
            r->rootIndex = w;
            roots_[w++] = r;
        }
    roots_.resize(w);
    rootHoles_ = 0;
}

const std::vector<ObjectImpl*>& GameWorld::roots() const {
    compactRoots();
    return roots_;
}

GameObject& GameWorld::createObject(std::string name) {
    ObjectImpl& o = newObject(std::move(name), false);
    goLive(o);
    return o;
}

void GameWorld::goLive(ObjectImpl& root) {
    std::vector<NodeImpl*>& stack = liveStack_;  // kept: a spawn makes no list of its own
    stack.assign(1, &root.nodeImpl());
    while (!stack.empty()) {
        NodeImpl* n = stack.back();
        stack.pop_back();
        // The subtree is marked before the first hook can run, because activeChanged,
        // componentAdded and hierarchyChanged ignore an object that is not registered.
        n->object().registered = true;
        for (NodeImpl* c : n->children()) stack.push_back(c);
    }
    if (!root.nodeImpl().parentImpl()) registerRoot(root);
    activeChanged(root);
}

void GameWorld::discardDetached(ObjectImpl& root) {
    std::vector<ObjectImpl*> sub;
    std::vector<NodeImpl*> stack{&root.nodeImpl()};
    while (!stack.empty()) {
        NodeImpl* n = stack.back();
        stack.pop_back();
        sub.push_back(&n->object());
        for (NodeImpl* c : n->children()) stack.push_back(c);
    }
    for (ObjectImpl* o : sub) {
        // No hooks run on this path. The ids of the subtree are released before the first object
        // is freed.
        o->dead = true;
        o->releaseIds();
    }
    for (ObjectImpl* o : sub) {
        // Read afresh for each object, since an earlier removal may have moved it. Taking index 1
        // out of five entries puts the last one at 1 and corrects its allIndex. The pop frees the
        // object at once, where destroyNow keeps it in graveyard_.
        size_t i = o->allIndex;
        std::swap(all_[i], all_.back());
        all_[i]->allIndex = i;
        all_.pop_back();
    }
}

void GameWorld::activeChanged(ObjectImpl& o) {
    if (!o.registered || o.dead) return;
    NodeImpl* p = o.nodeImpl().parentImpl();
    bool should = o.activeSelf() && (!p || p->object().activeInHierarchy());
    // Hooks run only on a real change: switching on a child under an inactive parent stops here,
    // and activateTree reaches it when the parent comes on.
    if (should == o.activeInHierarchy()) return;
    if (should) activateTree(o);
    else deactivateTree(o);
}

void GameWorld::activateTree(ObjectImpl& o) {
    // Set before any hook, so hooks see the object as active and componentAdded creates what they
    // attach.
    o.setActiveInHierarchyRaw(true);
    if (!o.awake) {
        o.awake = true;
        // A copy, so a component attached by onHostAwake does not disturb the loops. The host
        // systems hear of a component only after each one in the copy has had its onHostAwake.
        auto comps = o.components();
        for (size_t i = 0, n = comps.size(); i < n; ++i) comps[i]->onHostAwake();
        for (size_t i = 0, n = comps.size(); i < n; ++i)
            if (!comps[i]->classInfo().isBehaviour) hostComponentAwake(*comps[i]);
    }
    // Components that these hooks add are created and enabled by componentAdded.
    for (size_t i = 0, n = o.components().size(); i < n; ++i) {
        // A hook may have switched the object off, and deactivateTree has then already undone what
        // was enabled; going on would enable the rest on an inactive object.
        if (!o.activeInHierarchy() || o.dead) return;
        Component* c = o.components()[i];
        if (!c->classInfo().isBehaviour) {
            hostComponentState(o, *c);
            continue;
        }
        auto& b = static_cast<Behaviour&>(*c);
        // The first activation creates the behaviour, which also enables it; later ones only
        // enable it.
        if (!ComponentAccess::state(b).created) createComponent(o, b);
        else if (b.enabled()) enableBehaviour(b);
    }
    // Copied because hooks may change the child list. A child that a hook has already activated is
    // passed over by the test below.
    std::vector<NodeImpl*> kids = o.nodeImpl().children();
    for (NodeImpl* k : kids) {
        if (!o.activeInHierarchy()) return;
        ObjectImpl& ko = k->object();
        if (ko.activeSelf() && !ko.activeInHierarchy() && !ko.dead) activateTree(ko);
    }
}

void GameWorld::createComponent(ObjectImpl& o, Component& c) {
    auto& b = static_cast<Behaviour&>(c);
    // Set before the hook, because componentEnabledChanged ignores a behaviour that is not
    // created.
    ComponentAccess::state(b).created = true;
    guarded(b, "onCreate", [&] { b.onCreate(); });
    if (b.enabled() && o.activeInHierarchy() && !ComponentAccess::state(b).dead) enableBehaviour(b);
}

void GameWorld::deactivateTree(ObjectImpl& o) {
    o.setActiveInHierarchyRaw(false);
    for (size_t i = 0; i < o.components().size(); ++i) {
        Component* c = o.components()[i];
        if (!c->classInfo().isBehaviour) {
            hostComponentState(o, *c);
            continue;
        }
        auto& b = static_cast<Behaviour&>(*c);
        // A behaviour attached by one of these disable hooks can turn up here, since the size is
        // read each time round; it has nothing to undo.
        if (!ComponentAccess::state(b).created) continue;
        if (b.enabled()) disableBehaviour(b);
        // Routines stop with their object; delayed calls stay.
        scheduler_.stopAll(b);
    }
    std::vector<NodeImpl*> kids = o.nodeImpl().children();
    for (NodeImpl* k : kids)
        if (k->object().activeInHierarchy()) deactivateTree(k->object());
}

void GameWorld::enableBehaviour(Behaviour& b) {
    auto& hs = ComponentAccess::state(b);
    // Queued before the hook, so that a switch-off inside it finds the behaviour
    // enabled (see disableBehaviour); the start pass skips it if it is off by then.
    if (!hs.started && !hs.startQueued) {
        hs.startQueued = true;
        pendingStart_.push_back(&b);
    }
    guarded(b, "onEnable", [&] { b.onEnable(); });
    if (hs.dead || !b.enabled() || !b.gameObject().activeInHierarchy()) return;
    // On a first enable the behaviour stays out of the lists until runStarts has called onStart,
    // so no per-frame hook comes before it. A later enable joins them at once.
    if (hs.started) addToLists(b);
}

void GameWorld::disableBehaviour(Behaviour& b) {
    auto& hs = ComponentAccess::state(b);
    // Neither started nor waiting to: its enable hook has not run yet (a switch-off
    // from inside its create hook), so there is nothing to undo.
    if (!hs.started && !hs.startQueued) return;
    // startQueued is left set, so switching off and on again before the start pass does not queue
    // the behaviour twice.
    removeFromLists(b);
    guarded(b, "onDisable", [&] { b.onDisable(); });
}

void GameWorld::hostComponentState(ObjectImpl& o, Component& c) {
    // One off condition is enough to make the component not live, so callers report any change
    // here without working out the result themselves.
    bool live = o.registered && !o.dead && o.awake && o.activeInHierarchy() && c.enabled() && !ComponentAccess::state(c).dead;
    const uint32_t tags = c.classInfo().systems;
    for (HostSystem* sys : systems_)
        if (sys->serves() & tags) sys->componentState(c, live);
}

void GameWorld::hostComponentAwake(Component& c) {
    const uint32_t tags = c.classInfo().systems;
    for (HostSystem* sys : systems_)
        if (sys->serves() & tags) sys->componentAwake(c);
}

void GameWorld::hostComponentDestroyed(Component& c) {
    const uint32_t tags = c.classInfo().systems;
    for (HostSystem* sys : systems_)
        if (sys->serves() & tags) sys->componentDestroyed(c);
}

void GameWorld::hierarchyChanged(ObjectImpl& o) {
    if (!o.registered || o.dead) return;
    for (HostSystem* sys : systems_) sys->hierarchyChanged(o);
}

void GameWorld::componentEnabledChanged(Component& c, bool on) {
    auto& o = static_cast<ObjectImpl&>(c.gameObject());
    if (!c.classInfo().isBehaviour) {
        if (o.registered && o.awake && !o.dead) hostComponentState(o, c);
        return;
    }
    auto& b = static_cast<Behaviour&>(c);
    // A switch made before creation needs no action: createComponent reads the enabled flag after
    // onCreate.
    if (!o.registered || o.dead || !ComponentAccess::state(b).created || !o.activeInHierarchy()) return;
    if (on) enableBehaviour(b);
    else disableBehaviour(b);
}

void GameWorld::componentAdded(ObjectImpl& o, Component& c) {
    // Before the object is awake there is nothing to do, since activateTree wakes and creates its
    // components. On an awake but inactive object a behaviour likewise waits for the next
    // activation.
    if (!o.registered || !o.awake) return;
    c.onHostAwake();
    if (!c.classInfo().isBehaviour) {
        hostComponentAwake(c);
        hostComponentState(o, c);
    }
    else if (o.activeInHierarchy()) createComponent(o, c);
}

Component* GameWorld::addComponentByName(ObjectImpl& o, std::string_view cls) {
    const ClassInfo* info = setup_.registry ? setup_.registry->find(cls) : nullptr;
    if (!info) return nullptr;
    // Attached before its companions are looked up, so two classes that require each other find
    // one another and the recursion ends.
    Component& c = o.attach(info->create(), *info);
    // Required companions come first, so the behaviour finds them when created.
    for (const std::string& req : info->companions) {
        bool have = false;
        for (Component* x : o.components())
            if (x->classInfo().name == req) have = true;
        if (!have) addComponentByName(o, req);
    }
    componentAdded(o, c);
    return &c;
}

// ---------------------------------------------------------------------------
// Destruction

void GameWorld::destroy(GameObject& go, float delay) {
    auto& o = static_cast<ObjectImpl&>(go);
    if (o.dead) return;
    if (delay > 0) {
        // The id goes along with the pointer because the object may be gone by then;
        // runDestruction tests the id before it uses the pointer. No request is marked yet, so an
        // immediate destroy can still overtake this one.
        delayedDestroy_.push_back({gameTime_ + double(delay), o.id(), &o});
        return;
    }
    if (o.destroyRequested()) return;
    o.markDestroyRequested();
    destroyQueue_.push_back(&o);
}

void GameWorld::destroyNow(ObjectImpl& root) {
    if (root.dead) return;
    // Into kept lists: destruction runs no nested destruction (hooks only queue more).
    auto subtree = [&]() -> std::vector<ObjectImpl*>& {
        std::vector<ObjectImpl*>& out = destroySub_;
        std::vector<NodeImpl*>& stack = liveStack_;
        out.clear();
        stack.assign(1, &root.nodeImpl());
        while (!stack.empty()) {
            NodeImpl* n = stack.back();
            stack.pop_back();
            out.push_back(&n->object());
            auto& ch = n->children();
            // Pushed in reverse so that siblings come off the stack in order: root R with children
            // A and B, and C under A, gives R, A, C, B.
            for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
        }
        return out;
    };
    root.markDestroyRequested();
    if (root.activeInHierarchy()) deactivateTree(root);
    // Contacts its colliders just ended reach the survivors now, while those colliders
    // still exist; after the sweep below the next step could only drop them.
    contacts_.clear();
    physics_->takeEndedContacts(contacts_);
    if (unloading_) contacts_.clear();
    deliverContacts();
    const std::vector<ObjectImpl*>& hooked = subtree();
    for (size_t k = 0; k < hooked.size(); ++k) {
        ObjectImpl* o = hooked[k];
        if (!o->awake) continue;
        for (size_t i = 0; i < o->components().size(); ++i) {
            Component* c = o->components()[i];
            if (!c->classInfo().isBehaviour || !ComponentAccess::state(*c).created) continue;
            auto& b = static_cast<Behaviour&>(*c);
            guarded(b, "onDestroy", [&] { b.onDestroy(); });
        }
    }
    // Objects made under the root by those hooks go with it.
    const std::vector<ObjectImpl*>& sub = subtree();
    for (ObjectImpl* o : sub) {
        for (Component* c : o->components()) {
            auto& hs = ComponentAccess::state(*c);
            if (!c->classInfo().isBehaviour && o->awake)
                hostComponentDestroyed(*c);
            // Set after the host systems are told and before the behaviour is dropped; hookFailed
            // and the start pass pass over a dead one.
            hs.dead = true;
            if (c->classInfo().isBehaviour) {
                auto& b = static_cast<Behaviour&>(*c);
                scheduler_.dropOwner(b);
                removeFromLists(b);
                if (hs.startQueued) {
                    // The slot is emptied, not erased, so the other entries keep their places;
                    // runStarts skips null.
                    std::replace(pendingStart_.begin(), pendingStart_.end(), &b, static_cast<Behaviour*>(nullptr));
                    hs.startQueued = false;
                }
            }
        }
        o->dead = true;
        o->releaseIds();
    }
    if (NodeImpl* p = root.nodeImpl().parentImpl()) {
        p->detachChild(&root.nodeImpl());
        root.nodeImpl().setParentRaw(nullptr);
    } else {
        unregisterRoot(root);
    }
    // Freed at the end of the destruction pass: the pass still tests their ids and flags.
    for (ObjectImpl* o : sub) {
        size_t i = o->allIndex;
        std::swap(all_[i], all_.back());
        all_[i]->allIndex = i;
        // Ownership moves here, so pointers still held by the batch stay valid until
        // runDestruction clears the graveyard.
        graveyard_.push_back(std::move(all_.back()));
        all_.pop_back();
    }
}

void GameWorld::runDestruction() {
    if (!delayedDestroy_.empty()) {
        for (size_t i = 0; i < delayedDestroy_.size();) {
            auto& d = delayedDestroy_[i];
            if (!ids_.alive(d.id)) {
                // The last entry fills the slot and i stays put, so that entry is tested next. The
                // order of the list does not matter, as each entry has its own due time.
                delayedDestroy_[i] = delayedDestroy_.back();
                delayedDestroy_.pop_back();
            } else if (d.due <= gameTime_ + 1e-6) {
                // Taken out first, because d refers to the slot that the next line overwrites.
                ObjectImpl* o = d.obj;
                delayedDestroy_[i] = delayedDestroy_.back();
                delayedDestroy_.pop_back();
                destroy(*o);
            } else {
                ++i;
            }
        }
    }
    // Destroy hooks may ask for more; those go in this frame too.
    for (int round = 0; !destroyQueue_.empty() && round < 64; ++round) {
        destroyBatch_.clear();
        // With a parent and its child both queued, destroying the parent takes the child too, and
        // the id test below then skips the child's entry. The queue is emptied before any hook
        // runs, so new requests form the next round; after 64 rounds the rest wait for the next
        // call.
        for (ObjectImpl* o : destroyQueue_) destroyBatch_.emplace_back(o->id(), o);
        destroyQueue_.clear();
        for (auto [id, o] : destroyBatch_)
            if (ids_.alive(id)) destroyNow(*o);
    }
    // With ten slots, five holes are left alone and six are closed up.
    if (rootHoles_ * 2 > roots_.size()) compactRoots();
    graveyard_.clear();
}

}  // namespace sendero::host
