// Scene requests, asynchronous loads, and the switch from one scene to the next.
#include "host/world.h"

#include "common/components.h"
#include "host/content.h"
#include "host/scene_builder.h"

#include <algorithm>

namespace sendero::host {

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

namespace {
/// Roots that carry an enabled KeepOnLoad stay through a scene change.
bool kept(const ObjectImpl& root) {
    auto* k = root.getComponent<KeepOnLoad>();
    return k && k->enabled() && !root.dead && !root.destroyRequested();
}

/// The root object of o.
const GameObject* rootOf(const GameObject& o) {
    const Node* n = &o.node();
    while (n->parent()) n = n->parent();
    return &n->gameObject();
}

/// Every object of a tree, root first.
template <class F> void forTree(ObjectImpl& root, F&& f) {
    std::vector<NodeImpl*> stack{&root.nodeImpl()};
    while (!stack.empty()) {
        NodeImpl* n = stack.back();
        stack.pop_back();
        f(n->object());
        for (NodeImpl* c : n->children()) stack.push_back(c);
    }
}
}  // namespace

void GameWorld::unloadScene() {
    unloading_ = true;
    std::vector<ObjectImpl*> roots = roots_;
    std::vector<ObjectImpl*> keep;
    for (ObjectImpl* r : roots) {
        if (!r || r->dead) continue;
        if (kept(*r)) {
            keep.push_back(r);
            continue;
        }
        // A child cannot leave its root's scene on its own; say so rather than drop it quietly.
        forTree(*r, [&](ObjectImpl& o) {
            if (&o != r && o.getComponent<KeepOnLoad>())
                hostError("sendero: " + o.path() + ": KeepOnLoad keeps root objects only; it goes with scene \"" +
                          sceneName_ + "\"");
        });
        destroyNow(*r);
    }
    // Whatever the destroy hooks made in the old scene goes too.
    for (int round = 0; round < 8; ++round) {
        std::vector<ObjectImpl*> left;
        for (ObjectImpl* r : roots_)
            if (r && !r->dead && std::find(keep.begin(), keep.end(), r) == keep.end()) left.push_back(r);
        if (left.empty()) break;
        for (ObjectImpl* r : left)
            if (!r->dead) destroyNow(*r);
    }
    roots_ = keep;
    for (size_t i = 0; i < roots_.size(); ++i) roots_[i]->rootIndex = i;
    rootHoles_ = 0;
    graveyard_.clear();
    auto inKept = [&](const GameObject& o) {
        const GameObject* r = rootOf(o);
        return std::any_of(keep.begin(), keep.end(), [&](ObjectImpl* k) { return k == r; });
    };
    std::erase_if(pendingStart_, [&](Behaviour* b) { return !b || !inKept(b->gameObject()); });
    destroyQueue_.clear();
    std::erase_if(delayedDestroy_, [&](const DelayedDestroy& d) { return !ids_.alive(d.id) || !inKept(*d.obj); });
    unloading_ = false;
}

void GameWorld::reannounceKept() {
    // Physics and navigation forget everything when a scene opens; the kept objects'
    // parts join their new scene as if just woken. The other systems keep what they
    // hold (a playing sound must not start again).
    constexpr uint32_t kForgetful = SystemTag::Physics | SystemTag::Navigation;
    for (ObjectImpl* r : roots())
        forTree(*r, [&](ObjectImpl& o) {
            if (!o.awake || o.dead) return;
            const bool live = o.registered && o.activeInHierarchy();
            for (Component* c : o.components()) {
                const uint32_t tags = c->classInfo().systems & kForgetful;
                if (c->classInfo().isBehaviour || !tags) continue;
                for (HostSystem* sys : systems_)
                    if (sys->serves() & tags) {
                        sys->componentAwake(*c);
                        sys->componentState(*c, live && c->enabled());
                    }
            }
        });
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
    TemplateScope scope{setup_.content, doc.table.get()};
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
    // What the old scene alone used goes back to the heap; a level of many objects
    // followed by small ones does not keep its room for good.
    pool::trim();
    settings_ = doc.settings;
    for (HostSystem* sys : systems_) sys->sceneOpened(settings_);
    reannounceKept();
    clock_.fixedDeltaTime = settings_.fixedTimestep;
    sceneName_ = doc.name;
    sceneFile_ = doc.file;
    sceneIndex_ = index;
    ++scenesOpened_;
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

}  // namespace sendero::host
