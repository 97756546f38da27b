// Scene requests, asynchronous loads, and the switch from one scene to the next.
#include "host/world.h"

#include "host/content.h"
#include "host/scene_builder.h"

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

void GameWorld::unloadScene() {
    unloading_ = true;
    std::vector<ObjectImpl*> roots = roots_;
    for (ObjectImpl* r : roots)
        if (r && !r->dead) destroyNow(*r);
    // Whatever the destroy hooks made in the old scene goes too.
    for (int round = 0; round < 8; ++round) {
        std::vector<ObjectImpl*> left;
        for (ObjectImpl* r : roots_)
            if (r && !r->dead) left.push_back(r);
        if (left.empty()) break;
        for (ObjectImpl* r : left)
            if (!r->dead) destroyNow(*r);
    }
    roots_.clear();
    rootHoles_ = 0;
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
    // What the old scene alone used goes back to the heap; a level of many objects
    // followed by small ones does not keep its room for good.
    pool::trim();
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

}  // namespace sendero::host
