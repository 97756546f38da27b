#include "app/runner.h"

#include "app/classes.h"
#include "app/dump.h"
#include "app/model_check.h"
#include "app/trace.h"
#include "app/types.h"
#include "host/audio/openal_audio.h"
#include "host/content.h"
#include "host/input/input_script.h"
#include "host/input/input_state.h"
#include "host/input/sim_vr.h"
#include "host/render/display.h"
#include "host/navigation/recast_navigation.h"
#include "host/physics/bullet_physics.h"
#include "host/scene_builder.h"
#include "host/store/sqlite_store.h"
#include "host/xr/openxr_vr.h"
#include "host/world.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <unordered_set>

namespace sendero::app {

namespace fs = std::filesystem;

std::string builtinContentDir() {
#ifdef SENDERO_BUILTIN_CONTENT
    return SENDERO_BUILTIN_CONTENT;
#else
    return "content";
#endif
}

namespace {

constexpr double kHeadlessDt = 1.0 / 72.0;
constexpr long kHeadlessFrames = 600;

int check(const Options& o) {
    const CheckReport r = checkContent(o.content.empty() ? builtinContentDir() : o.content);
    for (auto& p : r.problems) std::cerr << p << '\n';
    if (!r.problems.empty()) return 2;
    std::cout << "sendero: " << r.scenes << " scenes and " << r.sharedTemplates
              << " shared templates checked, no problems\n";
    return 0;
}

/// The input script as a feed: its events of a frame before the frame's input is
/// published, its calls, time scale and quit once the frame's clock has moved on, so a
/// call sees the presses of its own frame.
class ScriptFeed final : public host::InputFeed, public host::ScriptSink {
public:
    ScriptFeed(const host::InputScript& script, std::string file, host::InputState& input, host::SimVr& vr)
        : script_(script), file_(std::move(file)), input_(input), vr_(vr) {}

    void sample(host::GameWorld& w) override {
        world_ = &w;
        script_.apply(w.frame(), input_, vr_, *this);
        world_ = nullptr;
    }
    void clockStarted(host::GameWorld& w) override {
        std::vector<host::ScriptCall> calls;
        calls.swap(calls_);
        for (auto& c : calls) run(w, c);
        if (quit_) w.quit();
        quit_ = false;
    }

    // ScriptSink
    void call(const host::ScriptCall& c) override { calls_.push_back(c); }
    void timeScale(float s) override { world_->setTimeScale(s); }  // scales this frame's own time
    void quit() override { quit_ = true; }

private:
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

/// The desktop window's keyboard and mouse as a feed; it notes when the window closes.
class WindowFeed final : public host::InputFeed {
public:
    WindowFeed(host::render::Display& display, host::InputState& input) : display_(display), input_(input) {}
    void sample(host::GameWorld&) override {
        if (!display_.pump(input_)) closed_ = true;
    }
    bool closed() const { return closed_; }

private:
    host::render::Display& display_;
    host::InputState& input_;
    bool closed_ = false;
};

HeadsetModel modelNamed(const std::string& s) {
    return s == "Go" ? HeadsetModel::Go : s == "None" ? HeadsetModel::None : HeadsetModel::Rift;
}

/// A store the user names must be a file, or a new one in a folder that exists; only the
/// default place may have its folder made. Empty when it may be used.
std::string storeOptionProblem(const Options& o) {
    if (o.store.empty()) return {};
    std::string why = host::storePlaceProblem(o.store);
    if (why.empty()) return {};
    return "sendero: " + o.store + ": --store needs a regular file or a new file in an existing folder (" + why + ")";
}

/// The build index of the scene the options ask for first; nothing (said) when the
/// catalogue lacks it.
std::optional<int> firstScene(const Options& o, const host::Content& content) {
    if (o.sceneName) {
        auto idx = content.indexOf(*o.sceneName);
        if (!idx) {
            std::cerr << "sendero: " << content.label("catalogue.json") << ": no scene named \"" << *o.sceneName << "\"\n";
            return std::nullopt;
        }
        return *idx;
    }
    if (o.sceneIndex && *o.sceneIndex >= int(content.scenes().size())) {
        std::cerr << "sendero: " << content.label("catalogue.json") << ": no scene at build index " << *o.sceneIndex
                  << " (the catalogue has " << content.scenes().size() << ")\n";
        return std::nullopt;
    }
    return o.sceneIndex ? *o.sceneIndex : 0;
}

/// The headset the run simulates: the option, else the script's, else the default.
HeadsetModel headsetFor(const Options& o, const std::optional<host::InputScript>& script) {
    HeadsetModel model = HeadsetModel::Rift;
    if (o.hmd) model = modelNamed(*o.hmd);
    else if (script && script->hmd()) model = *script->hmd();
    if (o.vr == "none") model = HeadsetModel::None;
    return model;
}

/// Frames to run: the option, else until the game quits or the window closes, else the
/// headless default (or to the script's last event; a quit event ends it sooner). -1: no end.
long frameBudget(const Options& o, bool windowed, const std::optional<host::InputScript>& script) {
    if (o.frames) return *o.frames;
    if (windowed) return -1;
    if (!script) return kHeadlessFrames;
    return std::max<long>(kHeadlessFrames, long(script->lastFrame()) + 1);
}

/// The backends of one run; the world runs the frames with them.
struct Backends {
    host::InputState input;
    host::SimVr vr;
    std::unique_ptr<host::BulletPhysics> physics;
    host::RecastNavigation navigation;
    std::unique_ptr<host::OpenAlAudio> audio;
    std::unique_ptr<WindowFeed> window;
    std::unique_ptr<ScriptFeed> script;
    // A real headset when one answers; the simulated one above stands in once it goes.
    std::unique_ptr<host::OpenXrVr> xr;
    std::unique_ptr<host::StereoRenderer> stereo;

    host::WorldSetup setup(const Registry& registry, host::Content& content, ProgressStore& store,
                           host::render::Display& display, host::WorldEvents& events, uint64_t seed) {
        host::WorldSetup s;
        s.registry = &registry;
        s.content = &content;
        s.store = &store;
        s.input = &input;
        s.vr = xr ? static_cast<host::VrSystem*>(xr.get()) : &vr;
        if (window) s.feeds.push_back(window.get());
        if (script) s.feeds.push_back(script.get());
        s.physics = physics.get();
        s.navigation = &navigation;
        s.audio = audio.get();
        s.renderer = display.renderer();
        if (stereo) s.renderer = stereo.get();
        s.events = &events;
        s.seed = seed;
        return s;
    }
};

/// Sound for real when a device opens; otherwise (and headless) the world's silent
/// stand-in. Both report every start as the trace's sound event.
std::unique_ptr<host::OpenAlAudio> openAudio(const Options& o) {
    if (o.headless) return nullptr;
    std::string why;
    auto audio = host::OpenAlAudio::openDevice({}, why);
    if (!audio && o.verbose) std::cerr << "sendero: " << why << "; sounds are traced but not played\n";
    return audio;
}

/// The headset through OpenXR: asked for with --vr openxr, or tried first in a window when
/// --vr is not given. Without a runtime (or a GL context to share) the simulated headset
/// plays, said in one line when the headset was asked for.
void openHeadset(const Options& o, host::render::Display& display, Backends& b, host::SystemEvents& events) {
    const bool asked = o.vr == "openxr";
    if (!asked && (o.vrGiven || !display.windowed())) return;
    host::GlRenderer* gl = display.renderer();
    std::string why;
    host::OpenXrVr::Options xo;
    xo.haveGlContext = gl != nullptr;
    if (gl) gl->makeCurrent();
    b.xr = host::OpenXrVr::open(b.vr, xo, why);
    if (!b.xr) {
        if (asked) std::cerr << "sendero: " << why << "; using the simulated headset\n";
        return;
    }
    b.stereo = std::make_unique<host::StereoRenderer>(*gl, *b.xr, host::eyesDrawnBy(*gl));
    // The world tells the wrapper; the renderer still reports what it cannot draw.
    gl->attach(events);
}

/// What a finished run leaves: the screenshot and the final dump; 1 when either fails.
int finishRun(const Options& o, const host::GameWorld& world, const host::render::Display& display) {
    int status = 0;
    if (!o.screenshot.empty()) {
        // Without a renderer the reason was given when rendering could not start.
        std::string why;
        if (!display.renderer()) status = 1;
        else if (!display.renderer()->writeScreenshot(o.screenshot, why)) {
            std::cerr << "sendero: " << o.screenshot << ": " << why << '\n';
            status = 1;
        }
    }
    if (!o.dump.empty() && !writeJsonFile(o.dump, stateDump(world))) {
        std::cerr << "sendero: " << o.dump << ": cannot write the state dump\n";
        status = 1;
    }
    return status;
}

int run(const Options& o, bool play) {
    if (std::string why = storeOptionProblem(o); !why.empty()) {
        std::cerr << why << '\n';
        return 2;
    }
    Registry registry;
    registerAll(registry);
    std::vector<std::string> problems;
    const std::string dir = o.content.empty() ? builtinContentDir() : o.content;
    auto content = host::Content::open(dir, registry, problems);
    if (!content) {
        for (auto& p : problems) std::cerr << p << '\n';
        return 2;
    }
    const std::optional<int> first = firstScene(o, *content);
    if (!first) return 2;

    // A window when a display can be opened; headless runs render only for a screenshot,
    // so that they need no GPU otherwise.
    // A headset asked for draws through GL even headless.
    host::render::Display display = host::render::Display::open(
        {!o.headless, !o.screenshot.empty() || o.vr == "openxr"},
        [](const std::string& line) { std::cerr << line << '\n'; });

    std::string inputFile = o.input;
    if (play && inputFile.empty() && !display.windowed()) inputFile = (fs::path(dir) / "autoplay.json").string();
    std::optional<host::InputScript> script;
    if (!inputFile.empty()) {
        std::vector<std::string> errors;
        script = host::InputScript::load(inputFile, errors);
        if (!script) {
            for (auto& e : errors) std::cerr << e << '\n';
            return 2;
        }
    }

    RunEvents events(o.trace, o.verbose);
    if (!events.traceOpen()) {
        std::cerr << "sendero: " << o.trace << ": cannot write the trace\n";
        return 2;
    }
    if (o.dumpEvery > 0) events.dumpEvery(o.dump, o.dumpEvery);

    const fs::path storePath = o.store.empty() ? host::defaultStorePath() : fs::path(o.store);
    auto store = host::SqliteStore::open(
        storePath, [](const std::string& line) { std::cerr << line << '\n'; },
        o.store.empty() ? host::StoreFolder::Create : host::StoreFolder::MustExist);

    Backends b;
    b.vr.setHeadsetModel(headsetFor(o, script));
    b.physics = std::make_unique<host::BulletPhysics>(content.get());
    b.audio = openAudio(o);
    if (display.windowed()) b.window = std::make_unique<WindowFeed>(display, b.input);
    if (script) b.script = std::make_unique<ScriptFeed>(*script, inputFile, b.input, b.vr);
    if (host::GlRenderer* r = display.renderer()) r->setContent(content.get());
    openHeadset(o, display, b, events);
    host::GameWorld world(b.setup(registry, *content, *store, display, events, o.seed));
    events.attach(&world);
    if (!world.openScene(*first)) return 2;

    const double dt = o.dt ? *o.dt : kHeadlessDt;
    const long frames = frameBudget(o, display.windowed(), script);
    for (long f = 0; frames < 0 || f < frames; ++f) {
        world.runFrame(display.windowed() && !o.dt ? display.frameTime() : dt);
        if (world.quitRequested() || (b.window && b.window->closed())) break;
        if (b.xr && b.xr->exitRequested()) break;  // the runtime asked the game to leave
    }
    const int status = finishRun(o, world, display);
    store->flush();  // a refusal is the store's to tell; progress is no result of the run
    events.flush();
    return status;
}

}  // namespace

CheckReport checkContent(const std::string& dir) {
    Registry registry;
    registerAll(registry);
    return checkContent(dir, registry);
}

CheckReport checkContent(const std::string& dir, const Registry& registry) {
    CheckReport report;
    std::vector<std::string> problems;
    // A problem met through several scenes is one problem.
    std::unordered_set<std::string> seen;
    auto keep = [&](std::vector<std::string>& found) {
        for (auto& p : found)
            if (seen.insert(p).second) report.problems.push_back(std::move(p));
        found.clear();
    };
    auto content = host::Content::open(dir, registry, problems);
    if (!content) {
        keep(problems);
        return report;
    }
    host::WorldSetup setup;
    setup.registry = &registry;
    setup.content = content.get();
    host::GameWorld world(setup);
    report.scenes = content->scenes().size();
    std::vector<const Json*> objects;               // whose models are read at the end
    std::vector<std::shared_ptr<const void>> docs;  // the documents they lie in
    for (int i = 0; i < int(content->scenes().size()); ++i) {
        auto doc = content->scene(i, problems);
        if (!doc) continue;
        const auto& p = host::checkScene(world, *doc);
        problems.insert(problems.end(), p.begin(), p.end());
        auto assets = host::assetProblems(*content, *doc);
        problems.insert(problems.end(), assets.begin(), assets.end());
        keep(problems);
        docs.push_back(doc);
        if (auto it = doc->document->find("objects"); it != doc->document->end() && it->is_array())
            for (const Json& obj : *it) objects.push_back(&obj);
        for (const auto& [name, t] : doc->templates) {
            docs.push_back(t);
            objects.push_back(t->object);
        }
    }
    for (const std::string& name : content->sharedTemplateNames()) {
        std::string why;
        auto t = content->sharedTemplate(name, why);
        ++report.sharedTemplates;
        if (!t) {
            problems.push_back(why);
            continue;
        }
        const auto& p = host::checkTemplate(world, *t);
        problems.insert(problems.end(), p.begin(), p.end());
        auto assets = host::assetProblems(*content, *t);
        problems.insert(problems.end(), assets.begin(), assets.end());
        docs.push_back(t);
        objects.push_back(t->object);
    }
    checkModels(*content, objects, problems);
    keep(problems);
    return report;
}

int runCommand(const Options& o) {
    if (o.command == "classes") {
        Registry registry;
        registerAll(registry);
        if (o.json) std::cout << classesJson(registry).dump(2) << '\n';
        else printClasses(registry, std::cout);
        return 0;
    }
    if (o.command == "check") return check(o);
    return run(o, o.command == "play");
}

}  // namespace sendero::app
