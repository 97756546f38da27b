#include "host/world.h"

#include "host/content.h"
#include "host/headless.h"
#include "host/scene_builder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace sendero::host {

namespace {

class SilentEvents final : public WorldEvents {
public:
    void log(bool, std::string_view) override {}
    void scene(const std::string&, int, int, double) override {}
    void quit() override {}
    void hostError(std::string_view) override {}
};

template <class T, class D> T* orOwn(T* given, std::unique_ptr<T>& own) {
    if (given) return given;
    own = std::make_unique<D>();
    return own.get();
}

std::string describeException(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

std::optional<Shader> RenderRecorder::findShader(std::string_view name) const {
    for (auto& s : shaders_)
        if (s == name) return Shader{s};
    return std::nullopt;
}

Material RenderRecorder::makeMaterial(const std::optional<Shader>& shader) {
    return shader ? Material(*shader) : Material();
}

void RenderRecorder::drawScreenQuad(const Material& m, Rgba color) {
    if (m) quads_.push_back(ScreenQuad{m.shader(), color});
}

GameWorld::GameWorld(WorldSetup setup)
    : setup_(setup), scheduler_(this, &GameWorld::schedulerFailed) {
    store_ = orOwn<ProgressStore, MemoryStore>(setup.store, ownStore_);
    input_ = orOwn<Input, QuietInput>(setup.input, ownInput_);
    vr_ = orOwn<VrRuntime, QuietVr>(setup.vr, ownVr_);
    physics_ = orOwn<PhysicsSystem, NoPhysics>(setup.physics, ownPhysics_);
    physics_->link(*this);
    navigation_ = orOwn<NavigationSystem, NoNavigation>(setup.navigation, ownNavigation_);
    if (setup.audio) {
        audio_ = setup.audio;
    } else {
        ownAudio_ = std::make_unique<SilentAudio>([this](const AudioSource& src, const ClipRef& clip, bool oneShot) {
            events_->sound(src.gameObject().path(), clip.path, oneShot, !oneShot && src.loop);
        });
        audio_ = ownAudio_.get();
    }
    systems_ = {physics_, navigation_, audio_, &animation_};
    tweens_ = setup.tweens ? setup.tweens : &tweenSystem_;
    if (!setup.tweens) systems_.push_back(&tweenSystem_);
    tweenSystem_.setClock(&clock_);
    for (HostSystem* sys : setup.systems) systems_.push_back(sys);
    events_ = orOwn<WorldEvents, SilentEvents>(setup.events, ownEvents_);
    random_ = std::make_unique<SeededRandom>(setup.seed);
    const size_t classes = setup.registry ? setup.registry->all().size() : 0;
    for (auto& l : lists_) {
        l.bucketOf.assign(classes, -1);
        // A bucket may be added while another runs its hook (a behaviour re-enabled
        // from a hook): the list must not move under the running one.
        l.buckets.reserve(classes);
    }
}

GameWorld::~GameWorld() {
    // Objects go without hooks: the game is over, nothing may act any more.
    for (auto& o : all_) {
        for (Component* c : o->components())
            if (c->classInfo().isBehaviour) scheduler_.dropOwner(static_cast<Behaviour&>(*c));
        o->dead = true;
    }
    all_.clear();
}

// ---------------------------------------------------------------------------
// Objects and activation

ObjectImpl& GameWorld::newObject(std::string name, bool registered) {
    auto o = std::make_unique<ObjectImpl>(*this, std::move(name));
    o->registered = registered;
    o->allIndex = all_.size();
    ObjectImpl& ref = *o;
    all_.push_back(std::move(o));
    return ref;
}

void GameWorld::registerRoot(ObjectImpl& o) { roots_.push_back(&o); }

void GameWorld::unregisterRoot(ObjectImpl& o) {
    auto it = std::find(roots_.begin(), roots_.end(), &o);
    if (it != roots_.end()) roots_.erase(it);
}

GameObject& GameWorld::createObject(std::string name) {
    ObjectImpl& o = newObject(std::move(name), false);
    goLive(o);
    return o;
}

void GameWorld::goLive(ObjectImpl& root) {
    std::vector<NodeImpl*> stack{&root.nodeImpl()};
    while (!stack.empty()) {
        NodeImpl* n = stack.back();
        stack.pop_back();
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
        o->dead = true;
        o->killToken();
    }
    for (ObjectImpl* o : sub) {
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
    if (should == o.activeInHierarchy()) return;
    if (should) activateTree(o);
    else deactivateTree(o);
}

void GameWorld::activateTree(ObjectImpl& o) {
    o.setActiveInHierarchyRaw(true);
    if (!o.awake) {
        o.awake = true;
        auto comps = o.components();
        for (size_t i = 0, n = comps.size(); i < n; ++i) comps[i]->onHostAwake();
        if (auto* rig = o.getComponent<VrCameraRig>()) rigs_.push_back(rig);
    }
    // Components that these hooks add are created and enabled by componentAdded.
    for (size_t i = 0, n = o.components().size(); i < n; ++i) {
        if (!o.activeInHierarchy() || o.dead) return;
        Component* c = o.components()[i];
        if (!c->classInfo().isBehaviour) {
            hostComponentState(o, *c);
            continue;
        }
        auto& b = static_cast<Behaviour&>(*c);
        if (!b.hostState().created) createComponent(o, b);
        else if (b.enabled()) enableBehaviour(b);
    }
    std::vector<NodeImpl*> kids = o.nodeImpl().children();
    for (NodeImpl* k : kids) {
        if (!o.activeInHierarchy()) return;
        ObjectImpl& ko = k->object();
        if (ko.activeSelf() && !ko.activeInHierarchy() && !ko.dead) activateTree(ko);
    }
}

void GameWorld::createComponent(ObjectImpl& o, Component& c) {
    auto& b = static_cast<Behaviour&>(c);
    b.hostState().created = true;
    guarded(b, "onCreate", [&] { b.onCreate(); });
    if (b.enabled() && o.activeInHierarchy() && !b.hostState().dead) enableBehaviour(b);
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
        if (!b.hostState().created) continue;
        if (b.enabled()) disableBehaviour(b);
        // Routines stop with their object; delayed calls stay.
        scheduler_.stopAll(b);
    }
    std::vector<NodeImpl*> kids = o.nodeImpl().children();
    for (NodeImpl* k : kids)
        if (k->object().activeInHierarchy()) deactivateTree(k->object());
}

void GameWorld::enableBehaviour(Behaviour& b) {
    auto& hs = b.hostState();
    // Queued before the hook, so that a switch-off inside it finds the behaviour
    // enabled (see disableBehaviour); the start pass skips it if it is off by then.
    if (!hs.started && !hs.startQueued) {
        hs.startQueued = true;
        pendingStart_.push_back(&b);
    }
    guarded(b, "onEnable", [&] { b.onEnable(); });
    if (hs.dead || !b.enabled() || !b.gameObject().activeInHierarchy()) return;
    if (hs.started) addToLists(b);
}

void GameWorld::disableBehaviour(Behaviour& b) {
    auto& hs = b.hostState();
    // Neither started nor waiting to: its enable hook has not run yet (a switch-off
    // from inside its create hook), so there is nothing to undo.
    if (!hs.started && !hs.startQueued) return;
    removeFromLists(b);
    guarded(b, "onDisable", [&] { b.onDisable(); });
}

void GameWorld::hostComponentState(ObjectImpl& o, Component& c) {
    bool live = o.registered && !o.dead && o.awake && o.activeInHierarchy() && c.enabled() && !c.hostState().dead;
    for (HostSystem* sys : systems_) sys->componentState(c, live);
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
    if (!o.registered || o.dead || !b.hostState().created || !o.activeInHierarchy()) return;
    if (on) enableBehaviour(b);
    else disableBehaviour(b);
}

void GameWorld::componentAdded(ObjectImpl& o, Component& c) {
    if (!o.registered || !o.awake) return;
    c.onHostAwake();
    if (auto* rig = dynamic_cast<VrCameraRig*>(&c)) rigs_.push_back(rig);
    if (!c.classInfo().isBehaviour) hostComponentState(o, c);
    else if (o.activeInHierarchy()) createComponent(o, c);
}

Component* GameWorld::addComponentByName(ObjectImpl& o, std::string_view cls) {
    const ClassInfo* info = setup_.registry ? setup_.registry->find(cls) : nullptr;
    if (!info) return nullptr;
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
// Per-frame lists, grouped by class so each pass runs class by class.

void GameWorld::addToLists(Behaviour& b) {
    const ClassInfo& cls = b.classInfo();
    auto& hs = b.hostState();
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
    auto& hs = b.hostState();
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
            size_t w = 0;
            for (Behaviour* x : b.items)
                if (x) {
                    x->hostState().listPos[h] = uint32_t(w);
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
        auto& hs = b->hostState();
        hs.startQueued = false;
        if (hs.dead || hs.started || !b->enabled() || !b->gameObject().activeInHierarchy()) continue;
        hs.started = true;
        guarded(*b, "onStart", [&] { b->onStart(); });
        if (!hs.dead && b->enabled() && b->gameObject().activeInHierarchy()) addToLists(*b);
    }
    pendingStart_.erase(pendingStart_.begin(), pendingStart_.begin() + long(n));
}

template <class F> void GameWorld::guarded(Behaviour& b, const char* hook, F&& f) {
    try {
        f();
    } catch (...) {
        hookFailed(&b, hook, std::current_exception());
    }
}

void GameWorld::hookFailed(Behaviour* b, const char* hook, std::exception_ptr e) {
    if (!b || b->hostState().dead) return;
    if (!b->hostState().failed) {
        b->hostState().failed = true;
        error(b->classInfo().name + " on " + b->gameObject().path() + ": " + hook + ": " + describeException(e) +
              "; the behaviour is disabled");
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
        if (c.receiverAlive.expired() || c.otherAlive.expired()) continue;
        auto& o = static_cast<ObjectImpl&>(*c.receiver);
        for (size_t i = 0; i < o.components().size(); ++i) {
            if (!o.activeInHierarchy() || c.receiverAlive.expired()) break;
            Component* comp = o.components()[i];
            const ClassInfo& cls = comp->classInfo();
            if (!cls.isBehaviour || !comp->enabled() || !comp->hostState().started) continue;
            auto& b = static_cast<Behaviour&>(*comp);
            switch (c.kind) {
            case Contact::TriggerEnter:
                if (cls.hasTriggerHooks) guarded(b, "onTriggerEnter", [&] { b.onTriggerEnter(*c.other); });
                break;
            case Contact::TriggerExit:
                if (cls.hasTriggerHooks) guarded(b, "onTriggerExit", [&] { b.onTriggerExit(*c.other); });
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
    auto alive = o.liveToken();
    for (size_t i = 0; i < o.components().size(); ++i) {
        if (alive.expired() || !o.activeInHierarchy()) return;
        Component* comp = o.components()[i];
        if (!comp->classInfo().isBehaviour || !comp->classInfo().hasCapsuleHook || !comp->enabled()) continue;
        auto& b = static_cast<Behaviour&>(*comp);
        guarded(b, "onCapsuleHit", [&] { b.onCapsuleHit(hit); });
    }
}

// ---------------------------------------------------------------------------
// Destruction

void GameWorld::destroy(GameObject& go, float delay) {
    auto& o = static_cast<ObjectImpl&>(go);
    if (o.dead) return;
    if (delay > 0) {
        delayedDestroy_.push_back({gameTime_ + double(delay), o.liveToken(), &o});
        return;
    }
    if (o.destroyRequested()) return;
    o.markDestroyRequested();
    destroyQueue_.push_back(&o);
}

void GameWorld::destroyNow(ObjectImpl& root) {
    if (root.dead) return;
    auto subtree = [&] {
        std::vector<ObjectImpl*> out;
        std::vector<NodeImpl*> stack{&root.nodeImpl()};
        while (!stack.empty()) {
            NodeImpl* n = stack.back();
            stack.pop_back();
            out.push_back(&n->object());
            auto& ch = n->children();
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
    for (ObjectImpl* o : subtree()) {
        if (!o->awake) continue;
        for (size_t i = 0; i < o->components().size(); ++i) {
            Component* c = o->components()[i];
            if (!c->classInfo().isBehaviour || !c->hostState().created) continue;
            auto& b = static_cast<Behaviour&>(*c);
            guarded(b, "onDestroy", [&] { b.onDestroy(); });
        }
    }
    // Objects made under the root by those hooks go with it.
    std::vector<ObjectImpl*> sub = subtree();
    for (ObjectImpl* o : sub) {
        for (Component* c : o->components()) {
            auto& hs = c->hostState();
            if (!c->classInfo().isBehaviour && o->awake)
                for (HostSystem* sys : systems_) sys->componentDestroyed(*c);
            hs.dead = true;
            if (c->classInfo().isBehaviour) {
                auto& b = static_cast<Behaviour&>(*c);
                scheduler_.dropOwner(b);
                removeFromLists(b);
                if (hs.startQueued) {
                    std::replace(pendingStart_.begin(), pendingStart_.end(), &b, static_cast<Behaviour*>(nullptr));
                    hs.startQueued = false;
                }
            }
            if (auto* rig = dynamic_cast<VrCameraRig*>(c)) rigs_.erase(std::remove(rigs_.begin(), rigs_.end(), rig), rigs_.end());
        }
        o->dead = true;
        o->killToken();
    }
    if (NodeImpl* p = root.nodeImpl().parentImpl()) {
        p->detachChild(&root.nodeImpl());
        root.nodeImpl().setParentRaw(nullptr);
    } else {
        rootsDirty_ = true;
    }
    // Freed once the root list has been swept of them (see runDestruction).
    for (ObjectImpl* o : sub) {
        size_t i = o->allIndex;
        std::swap(all_[i], all_.back());
        all_[i]->allIndex = i;
        graveyard_.push_back(std::move(all_.back()));
        all_.pop_back();
    }
}

void GameWorld::runDestruction() {
    if (!delayedDestroy_.empty()) {
        for (size_t i = 0; i < delayedDestroy_.size();) {
            auto& d = delayedDestroy_[i];
            if (d.token.expired()) {
                delayedDestroy_[i] = delayedDestroy_.back();
                delayedDestroy_.pop_back();
            } else if (d.due <= gameTime_ + 1e-6) {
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
        std::vector<std::pair<std::weak_ptr<const void>, ObjectImpl*>> batch;
        for (ObjectImpl* o : destroyQueue_) batch.emplace_back(o->liveToken(), o);
        destroyQueue_.clear();
        for (auto& [tok, o] : batch)
            if (!tok.expired()) destroyNow(*o);
    }
    if (rootsDirty_) {
        roots_.erase(std::remove_if(roots_.begin(), roots_.end(), [](ObjectImpl* o) { return o->dead; }), roots_.end());
        rootsDirty_ = false;
    }
    graveyard_.clear();
}

// ---------------------------------------------------------------------------
// Scenes

int GameWorld::sceneCount() const { return setup_.content ? int(setup_.content->scenes().size()) : 0; }

std::optional<int> GameWorld::resolveIndex(std::string_view name) {
    if (!setup_.content) return std::nullopt;
    return setup_.content->indexOf(name);
}

void GameWorld::loadByName(std::string_view name) {
    auto idx = resolveIndex(name);
    if (!idx) {
        hostError("sendero: no scene named \"" + std::string(name) + "\" in the catalogue; staying in \"" + sceneName_ + "\"");
        return;
    }
    loadByIndex(*idx);
}

void GameWorld::loadByIndex(int index) {
    if (index < 0 || index >= sceneCount()) {
        hostError("sendero: no scene at build index " + std::to_string(index) + " in the catalogue; staying in \"" +
                  sceneName_ + "\"");
        return;
    }
    request_ = PendingLoad{index, nullptr, 0};
}

std::shared_ptr<AsyncLoad> GameWorld::loadAsyncByName(std::string_view name) {
    auto idx = resolveIndex(name);
    if (!idx) {
        hostError("sendero: no scene named \"" + std::string(name) + "\" in the catalogue; staying in \"" + sceneName_ + "\"");
        auto h = std::make_shared<AsyncLoad>();
        h->fail();
        return h;
    }
    return loadAsyncByIndex(*idx);
}

std::shared_ptr<AsyncLoad> GameWorld::loadAsyncByIndex(int index) {
    auto h = std::make_shared<AsyncLoad>();
    if (index < 0 || index >= sceneCount()) {
        hostError("sendero: no scene at build index " + std::to_string(index) + " in the catalogue; staying in \"" +
                  sceneName_ + "\"");
        h->fail();
        return h;
    }
    asyncLoads_.push_back(PendingLoad{index, h, 0});
    return h;
}

void GameWorld::quit() {
    quitRequested_ = true;
    if (!quitTraced_) {
        quitTraced_ = true;
        events_->quit();
    }
}

void GameWorld::unloadScene() {
    unloading_ = true;
    std::vector<ObjectImpl*> roots = roots_;
    for (ObjectImpl* r : roots)
        if (!r->dead) destroyNow(*r);
    // Whatever the destroy hooks made in the old scene goes too.
    for (int round = 0; round < 8; ++round) {
        std::vector<ObjectImpl*> left;
        for (ObjectImpl* r : roots_)
            if (!r->dead) left.push_back(r);
        if (left.empty()) break;
        for (ObjectImpl* r : left)
            if (!r->dead) destroyNow(*r);
    }
    roots_.clear();
    rootsDirty_ = false;
    graveyard_.clear();
    pendingStart_.clear();
    destroyQueue_.clear();
    delayedDestroy_.clear();
    unloading_ = false;
}

bool GameWorld::openScene(int index) { return switchTo(index, false); }

bool GameWorld::buildAndSwitch(int index) { return switchTo(index, true); }

bool GameWorld::switchTo(int index, bool staying) {
    if (!setup_.content) return false;
    std::vector<std::string> problems;
    auto doc = setup_.content->scene(index, problems);
    bool ok = doc && problems.empty() && openScene(*doc, index, &problems);
    if (!ok) {
        for (auto& p : problems) hostError(p);
        if (staying)
            hostError("sendero: scene at build index " + std::to_string(index) + " cannot be loaded; staying in \"" +
                      sceneName_ + "\"");
    }
    return ok;
}

bool GameWorld::openScene(SceneDoc& doc, int index, std::vector<std::string>* errors) {
    std::vector<std::string> problems;
    auto fail = [&] {
        if (errors) errors->insert(errors->end(), problems.begin(), problems.end());
        else
            for (auto& p : problems) hostError(p);
        return false;
    };
    if (doc.checked && !doc.problems.empty()) {
        problems = doc.problems;
        return fail();
    }
    // The first load checks by building for real; the outcome stays with the document.
    TemplateScope scope{setup_.content, &doc};
    const Json& objects = sceneObjects(doc);
    size_t maxObjects = setup_.content ? setup_.content->limits().maxObjects : 100000;
    auto built = buildObjects(*this, objects, doc.file, "/objects", scope, problems, maxObjects);
    if (!doc.checked) {
        for (auto& [name, t] : doc.templates) {
            const auto& p = checkTemplate(*this, *t);
            problems.insert(problems.end(), p.begin(), p.end());
        }
        doc.checked = true;
        doc.problems = problems;
    }
    if (!problems.empty()) {
        for (ObjectImpl* r : built) discardDetached(*r);
        return fail();
    }
    unloadScene();
    settings_ = doc.settings;
    for (HostSystem* sys : systems_) sys->sceneOpened(settings_);
    clock_.fixedDeltaTime = settings_.fixedTimestep;
    sceneName_ = doc.name;
    sceneFile_ = doc.file;
    sceneIndex_ = index;
    refusedSpawns_ = 0;
    // The scene becomes active, then its objects are made; what they report during the
    // switch belongs to the scene's first frame.
    switching_ = inFrame_;
    events_->scene(sceneName_, sceneIndex_, eventFrame(), gameTime_);
    for (ObjectImpl* r : built) goLive(*r);
    for (HostSystem* sys : systems_) sys->sceneLive();
    switching_ = false;
    return true;
}

void GameWorld::applySceneChange() {
    // Asynchronous loads advance once per frame and complete on the fourth.
    // The steps are the 32-bit constants themselves: 0.3f * 3 would be 0.90000004.
    static constexpr float kProgress[] = {0.0f, 0.3f, 0.6f, 0.9f};
    std::optional<PendingLoad> completed;
    for (auto& a : asyncLoads_) {
        ++a.stage;
        if (a.stage >= 4) completed = a;
        else a.async->setProgress(kProgress[a.stage]);
    }
    std::optional<PendingLoad> change = request_ ? request_ : completed;
    request_.reset();
    if (!change) return;
    if (change->async) change->async->finish();
    asyncLoads_.clear();
    buildAndSwitch(change->index);
}

// ---------------------------------------------------------------------------
// The frame, in the order of the contract.

void GameWorld::runFrame(double dt) {
    inFrame_ = true;
    clock_.frameCount = frame_;
    // 1. input sampled (the script's events for this frame, poses into the rigs)
    if (inputStep_) inputStep_(frame_);
    for (VrCameraRig* rig : rigs_) {
        if (Node* h = rig->centerEye()) {
            Pose p = vr_->trackedPose(TrackedDevice::Head);
            h->setLocalPosition(p.position);
            h->setLocalRotation(p.rotation);
        }
        if (Node* l = rig->leftHand()) {
            Pose p = vr_->trackedPose(TrackedDevice::Left);
            l->setLocalPosition(p.position);
            l->setLocalRotation(p.rotation);
        }
        if (Node* r = rig->rightHand()) {
            Pose p = vr_->trackedPose(TrackedDevice::Right);
            r->setLocalPosition(p.position);
            r->setLocalRotation(p.rotation);
        }
    }
    double scaled = dt * double(timeScale_);
    {
        double y = scaled - gameTimeCarry_;
        double t = gameTime_ + y;
        gameTimeCarry_ = (t - gameTime_) - y;
        gameTime_ = t;
    }
    clock_.deltaTime = float(scaled);
    clock_.unscaledDeltaTime = float(dt);
    clock_.timeScale = timeScale_;
    clock_.time = float(gameTime_);
    clock_.timeExact = gameTime_;
    scheduler_.setNow(gameTime_);
    scheduler_.beginFrame();
    if (frameStartStep_) frameStartStep_(frame_);

    // 2. start hooks
    runStarts();

    // 3. physics steps
    const double step = settings_.fixedTimestep > 0 ? double(settings_.fixedTimestep) : 0.02;
    int steps = 0;
    while (physicsTime_ + step <= gameTime_ + 1e-6) {
        if (steps == kMaxFixedSteps) {
            // The backlog is dropped, not carried: catching up later would only make
            // the next frames as long as this one.
            physicsTime_ = gameTime_;
            break;
        }
        ++steps;
        physicsTime_ += step;
        clock_.inFixedStep = true;
        clock_.deltaTime = float(step);
        clock_.time = float(physicsTime_);
        runList(HookFixedUpdate);
        contacts_.clear();
        physics_->step(float(step), contacts_);
        deliverContacts();
        clock_.inFixedStep = false;
    }
    fixedStepsLastFrame_ = steps;
    clock_.deltaTime = float(scaled);
    clock_.time = float(gameTime_);

    // 4. per-frame hooks; 5. due calls and routines; 6. tweens; 7. after-update hooks
    runList(HookUpdate);
    scheduler_.runDue();
    for (HostSystem* sys : systems_) sys->frameUpdate(clock_.deltaTime);
    runList(HookLateUpdate);

    // 8. rendering and after-render hooks; 9. the GUI pass
    for (HostSystem* sys : systems_) sys->renderFrame();
    render_.beginFrame();
    runList(HookRenderObject);
    // What the after-render hooks drew (a fade) goes over the frame before it is shown.
    for (HostSystem* sys : systems_) sys->renderOverlays(render_.quads());
    runList(HookGui);

    // 10. end-of-frame routines; 11. deferred destruction and a scene change
    scheduler_.runEndOfFrame();
    runDestruction();
    compactLists();
    if (endStep_) endStep_(frame_);
    applySceneChange();
    compactLists();
    inFrame_ = false;
    ++frame_;
}

// ---------------------------------------------------------------------------
// Lookups, spawning, log

void GameWorld::forEachObject(const std::function<void(ObjectImpl&)>& f) const {
    std::vector<NodeImpl*> stack;
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
        if (!(*it)->dead) stack.push_back(&(*it)->nodeImpl());
    while (!stack.empty()) {
        NodeImpl* n = stack.back();
        stack.pop_back();
        f(n->object());
        auto& ch = n->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
}

GameObject* GameWorld::findWithTag(std::string_view tag) {
    GameObject* found = nullptr;
    std::vector<NodeImpl*> stack;
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
        if (!(*it)->dead) stack.push_back(&(*it)->nodeImpl());
    while (!stack.empty() && !found) {
        NodeImpl* n = stack.back();
        stack.pop_back();
        ObjectImpl& o = n->object();
        if (!o.activeInHierarchy()) continue;
        if (o.tag() == tag) found = &o;
        auto& ch = n->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    return found;
}

GameObject* GameWorld::find(std::string_view path) {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (ObjectImpl* r : roots_) {
        if (r->dead || r->name() != first) continue;
        if (slash == std::string_view::npos) return r;
        if (Node* n = r->node().find(path.substr(slash + 1))) return &n->gameObject();
    }
    return nullptr;
}

ObjectRef GameWorld::spawn(const TemplateRef& t, Vec3 position, Quat rotation, Node* parent) {
    if (!t.asset) throw MissingReference("template is not set");
    const size_t held = all_.size();
    if (held >= settings_.maxLiveObjects) return refuseSpawn(t, held);
    std::vector<std::string> problems;
    auto built = buildTemplate(*this, *t.asset, problems);
    if (!problems.empty() || built.size() != 1) {
        for (ObjectImpl* r : built) discardDetached(*r);
        for (auto& p : problems) hostError(p);
        throw MissingReference("template \"" + t.name + "\" cannot be built");
    }
    ObjectImpl& o = *built.front();
    // A template of many objects may not fit in what is left.
    if (all_.size() > settings_.maxLiveObjects) {
        discardDetached(o);
        return refuseSpawn(t, held);
    }
    o.nodeImpl().setPosition(position);
    o.nodeImpl().setRotation(rotation);
    if (parent) o.nodeImpl().setParent(parent, true);
    goLive(o);
    return ObjectRef(o);
}

ObjectRef GameWorld::refuseSpawn(const TemplateRef& t, size_t held) {
    // Said once a scene: a runaway spawner would otherwise print a line every frame.
    if (refusedSpawns_++ == 0)
        hostError("sendero: " + sceneFile_ + ": /settings/maxLiveObjects: spawning \"" + t.name +
                  "\" refused: the world holds " + std::to_string(held) + " objects, its limit is " +
                  std::to_string(settings_.maxLiveObjects) + "; further refusals in this scene are not reported");
    return ObjectRef();
}

void GameWorld::setTimeScale(float s) {
    const float use = std::isnan(s) ? timeScale_ : std::clamp(s, 0.0f, kMaxTimeScale);
    if (use != s) {
        // A behaviour setting the same bad value every frame is told once.
        const uint32_t bits = std::bit_cast<uint32_t>(s);
        if (!badTimeScaleSaid_ || bits != badTimeScaleBits_) {
            badTimeScaleSaid_ = true;
            badTimeScaleBits_ = bits;
            hostError(std::isnan(s) ? "sendero: time scale NaN refused; it stays " + formatFloat(use)
                                    : "sendero: time scale " + formatFloat(s) + " is outside 0 to " +
                                          formatFloat(kMaxTimeScale) + "; using " + formatFloat(use));
        }
    }
    timeScale_ = use;
}

void GameWorld::info(std::string_view line) { events_->log(false, line); }
void GameWorld::error(std::string_view line) { events_->log(true, line); }
void GameWorld::hostError(std::string_view text) { events_->hostError(text); }

void GameWorld::invoke(Behaviour& b, std::string_view op, float delay, float period) {
    const OpInfo* o = b.classInfo().op(op);
    if (!o) {
        error(b.classInfo().name + " on " + b.gameObject().path() + ": no operation \"" + std::string(op) +
              "\" to call later");
        return;
    }
    if (!o->params.empty()) {
        error(b.classInfo().name + "." + std::string(op) + " takes arguments and cannot be called later");
        return;
    }
    scheduler_.invoke(b, *o, delay, period);
}

}  // namespace sendero::host
