/*
 * Holds one session together: Play owns the content, input state and backends, and wires them into
 * a fresh world for each open(). The world gets plain pointers, so what it runs on must outlive
 * it, and the old world goes before its parts are replaced. Script events reach the world in two
 * steps, input while sampling and queued calls once the clock has started. A reload tries the new
 * content in a separate world before it gives up the running one.
 */
#include "app/play.h"

#include "host/audio/openal_audio.h"
#include "host/navigation/recast_navigation.h"
#include "host/physics/bullet_physics.h"
#include "host/render/gl_renderer.h"
#include "host/scene_builder.h"
#include "host/xr/openxr_vr.h"

namespace sendero::app {

/// The input script as a feed: its events of a frame before the frame's input is
/// published, its calls, time scale and quit once the frame's clock has moved on, so a
/// call sees the presses of its own frame.
class ScriptFeed final : public host::InputFeed, public host::ScriptSink {
public:
    ScriptFeed(const host::InputScript& script, std::string file, host::InputState& input, host::SimVr& vr)
        : script_(script), file_(std::move(file)), input_(input), vr_(vr) {}

    // apply() gets this object as its sink, so world_ has to be set for the length of that call:
    // timeScale() uses it without a test.
    void sample(host::GameWorld& w) override {
        world_ = &w;
        script_.apply(w.frame(), input_, vr_, *this);
        world_ = nullptr;
    }
    void clockStarted(host::GameWorld& w) override {
        std::vector<host::ScriptCall> calls;
        // The queue is emptied before the calls run, so a call queued meanwhile waits for the next
        // round and cannot disturb this loop.
        calls.swap(calls_);
        for (auto& c : calls) run(w, c);
        // Quit comes after the calls, so those queued with it still run.
        if (quit_) w.quit();
        quit_ = false;
    }

    // ScriptSink
    void call(const host::ScriptCall& c) override { calls_.push_back(c); }
    void timeScale(float s) override { world_->setTimeScale(s); }  // scales this frame's own time
    void quit() override { quit_ = true; }

private:
    // A missing object, a text returned by invokeWiring and a thrown std::exception all end as one
    // host error with the frame number, so the caller's loop can go on to the next call.
    void run(host::GameWorld& w, const host::ScriptCall& c) {
        GameObject* o = w.find(c.object);
        std::string why;
        if (!o) why = "no object at path \"" + c.object + "\"";
        else {
            try {
                why = invokeWiring(*o, c.component, c.method, c.args);
            } catch (const std::exception& e) {
                why = c.component + "." + c.method + " failed: " + e.what();
            }
        }
        if (!why.empty()) w.hostError("sendero: " + file_ + ": call at frame " + std::to_string(w.frame()) + ": " + why);
    }

    const host::InputScript& script_;
    std::string file_;
    host::InputState& input_;
    host::SimVr& vr_;
    host::GameWorld* world_ = nullptr;  // while it samples
    std::vector<host::ScriptCall> calls_;
    bool quit_ = false;
};

Play::Play(PlaySetup setup, std::unique_ptr<host::Content> content, HeadsetModel model)
    : setup_(std::move(setup)), content_(std::move(content)), vr_(model),
      navigation_(std::make_unique<host::RecastNavigation>()) {
    // Reads setup_, as the parameter has been moved from. The feed keeps references to input_ and
    // vr_, which are declared before script_ and so outlive it.
    if (setup_.script) script_ = std::make_unique<ScriptFeed>(*setup_.script, setup_.scriptFile, input_, vr_);
}

Play::~Play() {
    if (world_ && setup_.worldChanged) setup_.worldChanged(nullptr);
    world_.reset();  // before the backends it runs on
}

void Play::build() {
    // The listener is told while the old world still exists, because it may hold a pointer to it.
    // The world then goes before the physics it uses is replaced.
    if (world_ && setup_.worldChanged) setup_.worldChanged(nullptr);
    world_.reset();
    physics_ = std::make_unique<host::BulletPhysics>(content_.get());
    if (setup_.renderer) setup_.renderer->setContent(content_.get());
    host::WorldSetup s;
    s.registry = setup_.registry;
    s.content = content_.get();
    s.store = setup_.store;
    s.input = &input_;
    s.vr = xr_ ? static_cast<host::VrSystem*>(xr_.get()) : &vr_;
    // The list is copied, so a feed added later is first sampled by the next world.
    s.feeds = feeds_;
    if (script_) s.feeds.push_back(script_.get());
    s.physics = physics_.get();
    s.navigation = navigation_.get();
    s.audio = setup_.audio.get();
    s.renderer = setup_.renderer;
    if (stereo_) s.renderer = stereo_.get();
    s.events = setup_.events;
    s.seed = setup_.seed;
    world_ = std::make_unique<host::GameWorld>(s);
    if (setup_.worldChanged) setup_.worldChanged(world_.get());
}

// Call this before open(): a world is given its headset and renderer in build(), and replacing an
// earlier pair frees objects that a live world may still point to.
void Play::useHeadset(std::unique_ptr<host::OpenXrVr> xr, std::unique_ptr<host::StereoRenderer> stereo) {
    xr_ = std::move(xr);
    stereo_ = std::move(stereo);
}

// The former world is already gone when the scene loads, so a false result does not bring it back.
bool Play::open(int buildIndex) {
    build();
    return world_->openScene(buildIndex);
}

bool Play::reload(std::vector<std::string>& problems) {
    // Success is judged by growth of the list, so entries the caller already had do not count: 2
    // on entry and 3 after the checks means failure.
    const size_t before = problems.size();
    auto fresh = host::Content::open(setup_.dir, *setup_.registry, problems);
    if (!fresh) return false;
    // The scene by its name: an edit may have moved it in the catalogue.
    const std::string name = world_ ? world_->activeSceneName() : std::string();
    std::optional<int> index = fresh->indexOf(name);
    if (!index) {
        problems.push_back("sendero: " + fresh->label("catalogue.json") + ": no scene named \"" + name +
                           "\" any more; the running one stays");
        return false;
    }
    {
        // Checked in a world of its own, so nothing of the running one is touched.
        host::WorldSetup s;
        // With just the registry and content set, the scratch world has no access to the session's
        // store, input, renderer or events.
        s.registry = setup_.registry;
        s.content = fresh.get();
        host::GameWorld scratch(s);
        if (auto doc = fresh->scene(*index, problems)) {
            const auto& p = host::checkScene(scratch, *doc);
            problems.insert(problems.end(), p.begin(), p.end());
            auto assets = host::assetProblems(*fresh, *doc);
            problems.insert(problems.end(), assets.begin(), assets.end());
        }
    }
    if (problems.size() > before) return false;
    // From here there is no way back. The old world points to content_, so it must go before the
    // new content takes its place.
    if (setup_.worldChanged) setup_.worldChanged(nullptr);
    world_.reset();
    content_ = std::move(fresh);
    return open(*index);
}

}  // namespace sendero::app
