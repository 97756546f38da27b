#pragma once
// One running game: objects, scheduler, time and the frame loop. Owns no process-wide
// state, so tests and tools may create as many as they like.
#include "common/behaviour.h"
#include "common/components.h"
#include "common/host.h"
#include "common/registry.h"
#include "host/animation.h"
#include "host/object_impl.h"
#include "host/scheduler.h"
#include "host/tweens.h"
#include "host/ui_pointer.h"
#include "host/systems.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sendero::host {

class Content;
struct SceneDoc;

/// What the world reports outward: the trace and the log streams listen here. Its
/// systems report through the same object (SystemEvents).
class WorldEvents : public SystemEvents {
public:
    virtual void log(bool error, std::string_view text) = 0;
    /// A scene became active; `frame` is its first frame, `time` the game time then.
    virtual void scene(const std::string& name, int index, int frame, double time) = 0;
    virtual void quit() = 0;
    /// A frame ended: after its deferred destruction, before a requested scene change.
    virtual void frameEnded(int /*frame*/) {}
};

/// Rendering as behaviours reach it, kept as state: the known shaders, the screen
/// quads drawn in the current frame's render pass (cleared when the next one begins),
/// the frame's debug lines and GUI labels, and the event of the running GUI pass.
/// A renderer that draws them reads them from here after the GUI pass.
class RenderRecorder final : public Render {
public:
    RenderRecorder() : shaders_{"Unlit/TransparentColor"} {}
    std::optional<Shader> findShader(std::string_view name) const override;
    Material makeMaterial(const std::optional<Shader>& shader) override;
    void drawScreenQuad(const Material& m, Rgba color) override;
    void drawDebugLine(Vec3 from, Vec3 to, Rgba color) override { lines_.push_back({from, to, color}); }
    const GuiEvent& guiEvent() const override { return event_; }
    void guiLabel(ScreenRect rect, std::string_view text) override { labels_.push_back({rect, std::string(text)}); }

    void addShader(std::string name) { shaders_.push_back(std::move(name)); }
    const std::vector<std::string>& shaders() const { return shaders_; }
    /// A frame begins: its debug lines and labels start empty.
    void newFrame() {
        lines_.clear();
        labels_.clear();
    }
    void beginFrame() { quads_.clear(); }
    const std::vector<ScreenQuad>& quads() const { return quads_; }
    const std::vector<DebugLine>& debugLines() const { return lines_; }
    const std::vector<GuiLabel>& labels() const { return labels_; }
    void setGuiEvent(const GuiEvent& e) { event_ = e; }

private:
    std::vector<std::string> shaders_;
    std::vector<ScreenQuad> quads_;
    std::vector<DebugLine> lines_;
    std::vector<GuiLabel> labels_;
    GuiEvent event_;
};

/// The backends a world runs with; any left null gets a headless stand-in (no renderer:
/// nothing is drawn). The world runs the whole frame with them; the caller only chooses.
struct WorldSetup {
    const Registry* registry = nullptr;
    Content* content = nullptr;
    ProgressStore* store = nullptr;
    InputSystem* input = nullptr;
    VrSystem* vr = nullptr;
    /// Fed in order at the start of every frame, before input and VR are published.
    std::vector<InputFeed*> feeds;
    PhysicsSystem* physics = nullptr;
    NavigationSystem* navigation = nullptr;
    AudioSystem* audio = nullptr;
    RenderSystem* renderer = nullptr;
    Tweens* tweens = nullptr;
    /// Further systems told about the host components they serve, after the built-in ones.
    std::vector<HostSystem*> systems;
    WorldEvents* events = nullptr;
    uint64_t seed = 1;
};

/// Where frames' time goes, when a benchmark asks: wall-clock microseconds added up over
/// the frames watched. Hooks are every behaviour hook (collision hooks among them), the
/// due calls and routines; physics is the fixed steps' simulation.
struct FrameTimes {
    double input = 0, hooks = 0, physics = 0, navigation = 0, audio = 0, otherSystems = 0, render = 0, endOfFrame = 0;
    long frames = 0;
};

class GameWorld final : public Host,
                        public PhysicsLink,
                        public Scenes,
                        public World,
                        public Log,
                        public Invoker,
                        public ComponentHost,
                        public HookFailureSink {
public:
    explicit GameWorld(WorldSetup setup);
    ~GameWorld() override;
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    // ---- running
    /// Loads the first scene now (game time 0); false with errors reported when it cannot.
    bool openScene(int buildIndex);
    /// Builds a scene from a document (tests, tools); false with errors when it has any.
    bool openScene(SceneDoc& doc, int buildIndex, std::vector<std::string>* errors = nullptr);
    /// Runs one frame of dt seconds (unscaled), in the order of docs/frame-order.md.
    void runFrame(double dt);
    bool quitRequested() const { return quitRequested_; }
    int frame() const { return frame_; }
    /// The frame events belong to: during a scene change at the end of a frame, the next one.
    int eventFrame() const { return switching_ ? frame_ + 1 : frame_; }

    // ---- inspection (dump, tests)
    void forEachObject(const std::function<void(ObjectImpl&)>& f) const;
    /// The root objects in the order they became roots.
    const std::vector<ObjectImpl*>& roots() const;
    size_t objectCount() const { return all_.size(); }
    const Scheduler& scheduler() const { return scheduler_; }
    /// Ids of the live objects and components; weak references and host systems test against it.
    IdTable& ids() { return ids_; }
    const IdTable& ids() const { return ids_; }
    /// Spawns refused at the object limit since the scene opened.
    uint64_t refusedSpawns() const { return refusedSpawns_; }
    /// Fixed steps the last frame ran.
    int fixedStepsLastFrame() const { return fixedStepsLastFrame_; }
    /// Frames from now on add their stages' times to `t` (null: no timing, the default).
    void watchTimes(FrameTimes* t) { times_ = t; }

    /// Beyond it the clock would race past what a float holds and a frame's physics
    /// backlog would be all but dropped anyway.
    static constexpr float kMaxTimeScale = 100;
    /// Fixed steps a frame runs at most; a longer backlog is dropped, so a slow frame
    /// slows the simulation down instead of starving the frames after it.
    static constexpr int kMaxFixedSteps = 8;
    const Registry& registry() const { return *setup_.registry; }
    Content* content() const { return setup_.content; }

    // ---- Host
    const Clock& clock() const override { return clock_; }
    /// Clamped to 0..kMaxTimeScale; NaN keeps the scale. Either says so in one line.
    void setTimeScale(float s) override;
    Scenes& scenes() override { return *this; }
    World& world() override { return *this; }
    Log& log() override { return *this; }
    ProgressStore& store() override { return *store_; }
    Input& input() override { return *input_; }
    VrRuntime& vr() override { return *vr_; }
    sendero::Random& random() override { return *random_; }
    Physics& physics() override { return *physics_; }
    Navigation& navigation() override { return *navigation_; }
    Audio& audio() override { return *audio_; }
    Tweens& tweens() override { return *tweens_; }
    Invoker& invoker() override { return *this; }
    SceneSettings& settings() override { return settings_; }
    Render& render() override { return render_; }
    /// Pointing at the UI panels: the program tells it the screen and the mouse capture.
    UiPointer& pointer() { return pointer_; }
    /// The headless render state: quads of the last render pass, known shaders.
    RenderRecorder& renderRecorder() { return render_; }

    // ---- Scenes
    void loadByName(std::string_view name) override;
    void loadByIndex(int buildIndex) override;
    std::shared_ptr<AsyncLoad> loadAsyncByName(std::string_view name) override;
    std::shared_ptr<AsyncLoad> loadAsyncByIndex(int buildIndex) override;
    int activeSceneIndex() const override { return sceneIndex_; }
    const std::string& activeSceneName() const override { return sceneName_; }
    /// How many scenes became active so far (a level begun again counts too).
    long scenesOpened() const { return scenesOpened_; }
    int sceneCount() const override;
    void quit() override;

    // ---- World
    GameObject* findWithTag(std::string_view tag) override;
    GameObject* find(std::string_view path) override;
    ObjectRef spawn(const TemplateRef& t, Vec3 position, Quat rotation, Node* parent = nullptr) override;
    Quat templateRotation(const TemplateRef& t) const override;
    GameObject& createObject(std::string name) override;
    void destroy(GameObject& o, float delay = 0) override;

    // ---- Log
    void info(std::string_view line) override;
    void error(std::string_view line) override;
    /// A host-side problem: one "sendero: " line on standard error and a trace event.
    void hostError(std::string_view text);

    // ---- Invoker
    void invoke(Behaviour& b, std::string_view op, float delay, float period) override;
    void cancel(Behaviour& b, std::string_view op) override { scheduler_.cancel(b, op); }
    void cancelAll(Behaviour& b) override { scheduler_.cancelAll(b); }
    bool pending(const Behaviour& b, std::string_view op) const override { return scheduler_.pending(b, op); }
    RoutineHandle start(Behaviour& b, Routine r) override { return scheduler_.start(b, std::move(r)); }
    void stop(Behaviour& b, RoutineHandle h) override { scheduler_.stop(b, h); }
    void stopAll(Behaviour& b) override { scheduler_.stopAll(b); }

    // ---- PhysicsLink
    void capsuleHit(GameObject& mover, const CapsuleHit& hit) override;
    /// An object changed parent (systems keep compounds and such).
    void hierarchyChanged(ObjectImpl& o);

    // ---- ComponentHost, HookFailureSink
    void componentEnabledChanged(Component& c, bool on) override;
    void hookFailed(Behaviour* b, const char* hook, std::exception_ptr e) override;

    // ---- for objects and the scene builder
    ObjectImpl& newObject(std::string name, bool registered);
    void registerRoot(ObjectImpl& o);
    void unregisterRoot(ObjectImpl& o);
    void activeChanged(ObjectImpl& o);
    /// Runs the create and enable hooks of a component attached to a live object.
    void componentAdded(ObjectImpl& o, Component& c);
    Component* addComponentByName(ObjectImpl& o, std::string_view cls);
    /// Deletes objects of a build that never went live: no hooks at all.
    void discardDetached(ObjectImpl& root);
    /// Makes a detached build live: registers it as a root and activates it.
    void goLive(ObjectImpl& root);

private:
    struct Bucket {
        const ClassInfo* cls = nullptr;
        std::vector<Behaviour*> items;
        size_t holes = 0;
    };
    struct HookList {
        std::vector<Bucket> buckets;
        std::vector<int> bucketOf;  // by class id; -1 = none yet
    };
    struct PendingLoad {
        int index = -1;
        std::shared_ptr<AsyncLoad> async;  // null: immediate
        int stage = 0;
    };

    void activateTree(ObjectImpl& o);
    void deactivateTree(ObjectImpl& o);
    void awaken(ObjectImpl& o);
    void createComponent(ObjectImpl& o, Component& c);
    void enableBehaviour(Behaviour& b);
    void disableBehaviour(Behaviour& b);
    void addToLists(Behaviour& b);
    void removeFromLists(Behaviour& b);
    /// Closes up the buckets that are half holes.
    void compactLists();
    void runList(Hook h);
    void deliverContacts();
    void hostComponentState(ObjectImpl& o, Component& c);
    void hostComponentAwake(Component& c);
    void hostComponentDestroyed(Component& c);
    void runStarts();
    void runDestruction();
    void destroyNow(ObjectImpl& o);
    /// Destroys the scene's objects, except the root trees that carry KeepOnLoad.
    void unloadScene();
    void reannounceKept();
    void applySceneChange();
    std::optional<int> resolveIndex(std::string_view name);
    bool buildAndSwitch(int index);
    bool switchTo(int index, bool staying);
    ObjectRef refuseSpawn(const TemplateRef& t, size_t held);
    template <class F> void guarded(Behaviour& b, const char* hook, F&& f);
    static void schedulerFailed(void* ctx, Behaviour* b, const char* what, std::exception_ptr e);

    WorldSetup setup_;
    ProgressStore* store_;
    InputSystem* input_;
    VrSystem* vr_;
    PhysicsSystem* physics_;
    RenderSystem* renderer_ = nullptr;
    AnimationSystem animation_;
    TweenSystem tweenSystem_;
    UiPointer pointer_;
    std::vector<HostSystem*> systems_;  // physics first, the renderer after the built-in ones
    std::vector<Contact> contacts_;
    NavigationSystem* navigation_;
    AudioSystem* audio_;
    Tweens* tweens_;
    // Headless stand-ins for backends the setup left out.
    std::unique_ptr<ProgressStore> ownStore_;
    std::unique_ptr<InputSystem> ownInput_;
    std::unique_ptr<VrSystem> ownVr_;
    std::unique_ptr<PhysicsSystem> ownPhysics_;
    std::unique_ptr<NavigationSystem> ownNavigation_;
    std::unique_ptr<AudioSystem> ownAudio_;
    std::unique_ptr<WorldEvents> ownEvents_;
    WorldEvents* events_ = nullptr;
    std::unique_ptr<sendero::Random> random_;

    Clock clock_;
    double gameTime_ = 0, physicsTime_ = 0;
    double gameTimeCarry_ = 0;  // compensated sum, so long runs keep (n + 1) x dt
    float timeScale_ = 1;
    uint32_t badTimeScaleBits_ = 0;  // the last refused or clamped value, said once
    bool badTimeScaleSaid_ = false;
    int fixedStepsLastFrame_ = 0;
    FrameTimes* times_ = nullptr;
    uint64_t refusedSpawns_ = 0;
    int frame_ = 0;
    SceneSettings settings_;
    RenderRecorder render_;
    std::string sceneName_;
    std::string sceneFile_;  // label for messages
    int sceneIndex_ = -1;
    long scenesOpened_ = 0;

    IdTable ids_;  // before the objects: they name themselves in it
    std::vector<std::unique_ptr<ObjectImpl>> all_;
    void compactRoots() const;
    // Null where a root went (see unregisterRoot); roots() closes the holes up.
    mutable std::vector<ObjectImpl*> roots_;
    mutable size_t rootHoles_ = 0;
    std::vector<std::unique_ptr<ObjectImpl>> graveyard_;  // destroyed in this pass, freed at its end
    HookList lists_[kListHooks];
    bool listsDirty_ = false;
    std::vector<Behaviour*> pendingStart_;
    std::vector<ObjectImpl*> destroyQueue_;
    std::vector<std::pair<Id, ObjectImpl*>> destroyBatch_;
    std::vector<NodeImpl*> liveStack_;
    std::vector<ObjectImpl*> destroySub_;  // kept: its room is reused every frame
    struct DelayedDestroy {
        double due;
        Id id;
        ObjectImpl* obj;
    };
    std::vector<DelayedDestroy> delayedDestroy_;
    std::optional<PendingLoad> request_;
    std::vector<PendingLoad> asyncLoads_;
    bool quitRequested_ = false;
    bool quitTraced_ = false;
    bool unloading_ = false;
    bool inFrame_ = false;
    bool switching_ = false;
    Scheduler scheduler_;
};

// Inline: every part of the world runs hooks through it.
template <class F> void GameWorld::guarded(Behaviour& b, const char* hook, F&& f) {
    try {
        f();
    } catch (...) {
        hookFailed(&b, hook, std::current_exception());
    }
}

}  // namespace sendero::host
