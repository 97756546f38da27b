/*
 * Puts a game world together from the backends it is given, tears it down, and answers the calls
 * behaviours make to find objects, spawn templates, scale time, write to the log and schedule
 * operations. The constructor settles one pointer per backend, then lists the host systems and
 * attaches them to the event sink, so that sink must exist first. Lookups walk the tree from
 * roots_, where a null entry marks a root that has gone. A spawn is built detached, checked
 * against the scene's object limit, placed, and only then made live.
 */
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

// Used when the setup names no event sink, so events_ can be called without a null test.
// frameEnded needs no override because its base already has an empty body.
class SilentEvents final : public WorldEvents {
public:
    void log(bool, std::string_view) override {}
    void scene(const std::string&, int, int, double) override {}
    void quit() override {}
    void hostError(std::string_view) override {}
};

// A given backend stays the caller's and leaves `own` empty. Otherwise a D is created, `own` keeps
// it alive, and the returned raw pointer is good for as long as `own` holds it.
template <class T, class D> T* orOwn(T* given, std::unique_ptr<T>& own) {
    if (given) return given;
    own = std::make_unique<D>();
    return own.get();
}

}  // namespace

// Exact, case-sensitive match; an unknown name gives nullopt, which makeMaterial turns into a
// default Material.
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
    events_ = orOwn<WorldEvents, SilentEvents>(setup.events, ownEvents_);
    store_ = orOwn<ProgressStore, MemoryStore>(setup.store, ownStore_);
    input_ = orOwn<InputSystem, QuietInput>(setup.input, ownInput_);
    vr_ = orOwn<VrSystem, QuietVr>(setup.vr, ownVr_);
    physics_ = orOwn<PhysicsSystem, NoPhysics>(setup.physics, ownPhysics_);
    // The world passes itself as the PhysicsLink, the interface that carries capsuleHit back to
    // it.
    physics_->link(*this);
    navigation_ = orOwn<NavigationSystem, NoNavigation>(setup.navigation, ownNavigation_);
    audio_ = orOwn<AudioSystem, SilentAudio>(setup.audio, ownAudio_);
    // The order of this list is the order in which systems are attached here and told of the
    // world's end in the destructor.
    systems_ = {physics_, navigation_, audio_, &animation_};
    tweens_ = setup.tweens ? setup.tweens : &tweenSystem_;
    // The built-in tween system is listed only when it is the one in use; a replacement given as
    // Tweens is not added here.
    if (!setup.tweens) systems_.push_back(&tweenSystem_);
    tweenSystem_.setClock(&clock_);
    systems_.push_back(input_);
    systems_.push_back(vr_);
    systems_.push_back(&pointer_);
    renderer_ = setup.renderer;
    if (renderer_) {
        renderer_->watchSettings(&settings_);
        // This is the address of a member that UiPointer::update rewrites in place, so it stays
        // valid while the world exists.
        renderer_->watchPointer(&pointer_.view());
        systems_.push_back(renderer_);
    }
    for (HostSystem* sys : setup.systems) systems_.push_back(sys);
    for (HostSystem* sys : systems_) sys->attach(*events_);
    random_ = std::make_unique<SeededRandom>(setup.seed);
    // Without a registry there are no class ids to index by, and the bucket tables stay empty.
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
        // Scheduled calls and routines refer to their behaviour, so they are dropped while it
        // still exists.
        for (Component* c : o->components())
            if (c->classInfo().isBehaviour) scheduler_.dropOwner(static_cast<Behaviour&>(*c));
        o->dead = true;
    }
    // Systems may serve a next world: nothing of this one may stay in them.
    for (HostSystem* sys : systems_) sys->worldClosed();
    // Last, so the objects still exist while the systems let go of them.
    all_.clear();
}

// ---------------------------------------------------------------------------
// Lookups, spawning, log

void GameWorld::forEachObject(const std::function<void(ObjectImpl&)>& f) const {
    // Parents come before children and siblings keep their order, because both loops push in
    // reverse. With roots A (children B, C) and D the stack starts as D, A; popping A pushes C, B,
    // and the visits run A, B, C, D. Inactive objects are included. Children are read after f
    // returns, so f must leave the object it was given in memory.
    std::vector<NodeImpl*> stack;
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
        if (*it && !(*it)->dead) stack.push_back(&(*it)->nodeImpl());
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
        if (*it && !(*it)->dead) stack.push_back(&(*it)->nodeImpl());
    while (!stack.empty() && !found) {
        NodeImpl* n = stack.back();
        stack.pop_back();
        ObjectImpl& o = n->object();
        // Nothing below an inactive object is active in the hierarchy, so skipping it before its
        // children are pushed drops the whole subtree.
        if (!o.activeInHierarchy()) continue;
        if (o.tag() == tag) found = &o;
        auto& ch = n->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    return found;
}

// "A/B/C" looks for a root named "A", then for "B/C" beneath it. Several roots may share a name:
// when one lacks the rest of the path, the next is tried. A root is matched whether or not it is
// active.
GameObject* GameWorld::find(std::string_view path) {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (ObjectImpl* r : roots_) {
        if (!r || r->dead || r->name() != first) continue;
        if (slash == std::string_view::npos) return r;
        if (Node* n = r->node().find(path.substr(slash + 1))) return &n->gameObject();
    }
    return nullptr;
}

ObjectRef GameWorld::spawn(const TemplateRef& t, Vec3 position, Quat rotation, Node* parent) {
    if (!t.asset) throw MissingReference("template is not set");
    // Taken before building, so a refusal reports what the world held without the rejected
    // objects.
    const size_t held = all_.size();
    if (held >= settings_.maxLiveObjects) return refuseSpawn(t, held);
    ObjectImpl* made = spawnFromPlan(*this, *t.asset);
    // No object from the plan means the template is built from its document instead.
    if (!made) {
        std::vector<std::string> problems;
        auto built = buildTemplate(*this, *t.asset, problems);
        // A template must yield exactly one root. Otherwise the partial build is discarded without
        // hooks and its problems are reported before the throw.
        if (!problems.empty() || built.size() != 1) {
            for (ObjectImpl* r : built) discardDetached(*r);
            for (auto& p : problems) hostError(p);
            throw MissingReference("template \"" + t.name + "\" cannot be built");
        }
        made = built.front();
    }
    ObjectImpl& o = *made;
    // A template of many objects may not fit in what is left.
    if (all_.size() > settings_.maxLiveObjects) {
        discardDetached(o);
        return refuseSpawn(t, held);
    }
    o.nodeImpl().setPosition(position);
    o.nodeImpl().setRotation(rotation);
    if (parent) o.nodeImpl().setParent(parent, true);
    // Activation comes after placement and parenting, so code it runs finds the object already in
    // position.
    goLive(o);
    return ObjectRef(o);
}

Quat GameWorld::templateRotation(const TemplateRef& t) const {
    // The content check has read it already: three numbers, or nothing.
    if (!t.asset || !t.asset->object || !t.asset->object->is_object()) return Quat{1, 0, 0, 0};
    auto it = t.asset->object->find("rotation");
    if (it == t.asset->object->end() || !it->is_array() || it->size() != 3) return Quat{1, 0, 0, 0};
    Vec3 e{0, 0, 0};
    for (size_t i = 0; i < 3; ++i) {
        // get<float>() throws on a value that is not a number, so one bad element gives the
        // identity rotation instead.
        if (!(*it)[i].is_number()) return Quat{1, 0, 0, 0};
        e[int(i)] = (*it)[i].get<float>();
    }
    return eulerToQuat(e);
}

ObjectRef GameWorld::refuseSpawn(const TemplateRef& t, size_t held) {
    // Said once a scene: a runaway spawner would otherwise print a line every frame.
    if (refusedSpawns_++ == 0)
        hostError("sendero: " + sceneFile_ + ": /settings/maxLiveObjects: spawning \"" + t.name +
                  "\" refused: the world holds " + std::to_string(held) + " objects, its limit is " +
                  std::to_string(settings_.maxLiveObjects) + "; further refusals in this scene are not reported");
    // Hitting the limit gives an empty reference, while a missing or broken template throws;
    // callers of spawn have to expect both.
    return ObjectRef();
}

void GameWorld::setTimeScale(float s) {
    // -2 becomes 0 and 250 becomes 100. NaN is tested first because clamp cannot bring it into
    // range.
    const float use = std::isnan(s) ? timeScale_ : std::clamp(s, 0.0f, kMaxTimeScale);
    // NaN compares unequal to everything, so it enters this branch too.
    if (use != s) {
        // A behaviour setting the same bad value every frame is told once.
        const uint32_t bits = std::bit_cast<uint32_t>(s);
        // Bits are compared because a repeated NaN would never equal itself as a float. Only the
        // latest bad value is remembered, so two alternating ones are reported each time.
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

// The name is resolved now, so an unknown operation, or one with parameters the scheduler would
// have no values for, is logged at the call and nothing is scheduled.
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
