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
#include "host/world.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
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

bool writeJsonFile(const std::string& path, const Json& j) {
    std::ofstream out(path, std::ios::trunc);
    // Store keys come from a file outside the content: bytes that are no UTF-8 are
    // written as U+FFFD rather than failing the dump.
    out << j.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    return bool(out);
}

int check(const Options& o) {
    const CheckReport r = checkContent(o.content.empty() ? builtinContentDir() : o.content);
    for (auto& p : r.problems) std::cerr << p << '\n';
    if (!r.problems.empty()) return 2;
    std::cout << "sendero: " << r.scenes << " scenes and " << r.sharedTemplates
              << " shared templates checked, no problems\n";
    return 0;
}

/// Connects the script's calls, time scale and quit to the world. Calls wait until the
/// frame's input is published, so a call sees the presses of its own frame.
class ScriptBridge final : public host::ScriptSink {
public:
    ScriptBridge(host::GameWorld& w, std::string file) : w_(w), file_(std::move(file)) {}
    void call(const host::ScriptCall& c) override { calls_.push_back(c); }
    void runCalls() {
        std::vector<host::ScriptCall> calls;
        calls.swap(calls_);
        for (auto& c : calls) run(c);
    }
    void run(const host::ScriptCall& c) {
        GameObject* o = w_.find(c.object);
        std::string why;
        if (!o) why = "no object at path \"" + c.object + "\"";
        else {
            try {
                why = invokeWiring(*o, c.component, c.method, c.args);
            } catch (const std::exception& e) {
                why = c.component + "." + c.method + " failed: " + e.what();
            }
        }
        if (!why.empty()) w_.hostError("sendero: " + file_ + ": call at frame " + std::to_string(w_.frame()) + ": " + why);
    }
    void timeScale(float s) override { w_.setTimeScale(s); }  // scales this frame's own time
    void quit() override { quit_ = true; }
    /// Runs what waited for the frame's clock: calls, then a quit.
    void runQueued() {
        runCalls();
        if (quit_) w_.quit();
        quit_ = false;
    }

private:
    host::GameWorld& w_;
    std::string file_;
    std::vector<host::ScriptCall> calls_;
    bool quit_ = false;
};

HeadsetModel modelNamed(const std::string& s) {
    return s == "Go" ? HeadsetModel::Go : s == "None" ? HeadsetModel::None : HeadsetModel::Rift;
}

int run(const Options& o, bool play) {
    // A store the user names must be a file, or a new one in a folder that exists; only
    // the default place may have its folder made.
    if (!o.store.empty()) {
        if (std::string why = host::storePlaceProblem(o.store); !why.empty()) {
            std::cerr << "sendero: " << o.store << ": --store needs a regular file or a new file in an existing folder ("
                      << why << ")\n";
            return 2;
        }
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
    int first = 0;
    if (o.sceneName) {
        auto idx = content->indexOf(*o.sceneName);
        if (!idx) {
            std::cerr << "sendero: " << content->label("catalogue.json") << ": no scene named \"" << *o.sceneName << "\"\n";
            return 2;
        }
        first = *idx;
    } else if (o.sceneIndex) {
        if (*o.sceneIndex >= int(content->scenes().size())) {
            std::cerr << "sendero: " << content->label("catalogue.json") << ": no scene at build index " << *o.sceneIndex
                      << " (the catalogue has " << content->scenes().size() << ")\n";
            return 2;
        }
        first = *o.sceneIndex;
    }

    // A window when a display can be opened; headless runs render only for a screenshot,
    // so that they need no GPU otherwise.
    host::render::Display display = host::render::Display::open(
        {!o.headless, !o.screenshot.empty()}, [](const std::string& line) { std::cerr << line << '\n'; });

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

    const fs::path storePath = o.store.empty() ? host::defaultStorePath() : fs::path(o.store);
    auto store = host::SqliteStore::open(
        storePath, [](const std::string& line) { std::cerr << line << '\n'; },
        o.store.empty() ? host::StoreFolder::Create : host::StoreFolder::MustExist);

    host::InputState input;
    host::SimVr vr;
    HeadsetModel model = HeadsetModel::Rift;
    if (o.hmd) model = modelNamed(*o.hmd);
    else if (script && script->hmd()) model = *script->hmd();
    if (o.vr == "none") model = HeadsetModel::None;
    if (o.vr == "openxr")
        std::cerr << "sendero: no OpenXR runtime in this build; using the simulated headset\n";
    vr.setHeadsetModel(model);
    vr.onSetting = [&](const char* name, float value) { events.setting(name, value); };

    host::BulletPhysics physics(content.get());
    // Sound for real when a device opens; otherwise (and headless) the world's silent
    // stand-in. Both report every start as the trace's sound event.
    std::unique_ptr<host::OpenAlAudio> audio;
    if (!o.headless) {
        std::string why;
        audio = host::OpenAlAudio::openDevice(
            [&events](const AudioSource& src, const ClipRef& clip, bool oneShot) {
                events.sound(src.gameObject().path(), clip.path, oneShot, !oneShot && src.loop);
            },
            why);
        if (!audio && o.verbose) std::cerr << "sendero: " << why << "; sounds are traced but not played\n";
    }

    host::RecastNavigation navigation;
    host::WorldSetup setup;
    setup.registry = &registry;
    setup.content = content.get();
    setup.store = store.get();
    setup.audio = audio.get();
    setup.vr = &vr;
    setup.input = &input;
    setup.physics = &physics;
    setup.events = &events;
    setup.seed = o.seed;
    if (host::GlRenderer* r = display.renderer()) {
        r->setContent(content.get());
        setup.systems.push_back(r);
    }
    setup.navigation = &navigation;
    host::GameWorld world(setup);
    navigation.setProblemSink([&world](std::string_view line) { world.hostError(line); });
    physics.setErrorSink([&world](const std::string& line) { world.hostError(line); });
    if (host::GlRenderer* r = display.renderer()) r->setErrorSink([&world](const std::string& line) { world.hostError(line); });
    events.attach(&world);
    if (host::GlRenderer* r = display.renderer()) r->watchSettings(&world.settings());
    bool windowClosed = false;
    ScriptBridge bridge(world, inputFile);
    world.setInputStep([&](int frame) {
        if (!display.pump(input)) windowClosed = true;
        if (script) script->apply(frame, input, vr, bridge);
        input.beginFrame();
        vr.beginFrame();
    });
    world.setFrameStartStep([&](int) { bridge.runQueued(); });
    if (!o.dump.empty() && o.dumpEvery > 0)
        world.setEndOfFrameStep([&](int frame) {
            if (frame % o.dumpEvery != 0) return;
            Json d = stateDump(world);
            d["frame"] = frame;  // stateDump names the last finished frame; this one is still ending
            writeJsonFile(o.dump + "." + std::to_string(frame), d);
        });

    if (!world.openScene(first)) return 2;

    const double dt = o.dt ? *o.dt : kHeadlessDt;
    long frames = -1;
    if (o.frames) frames = *o.frames;
    else if (display.windowed()) frames = -1;  // until the game quits or the window closes
    else if (!script) frames = kHeadlessFrames;
    else frames = std::max<long>(kHeadlessFrames, long(script->lastFrame()) + 1);  // a quit event ends it sooner
    for (long f = 0; frames < 0 || f < frames; ++f) {
        world.runFrame(display.windowed() && !o.dt ? display.frameTime() : dt);
        if (world.quitRequested() || windowClosed) break;
    }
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
    store->flush();  // a refusal is the store's to tell; progress is no result of the run
    events.flush();
    return status;
}

}  // namespace

CheckReport checkContent(const std::string& dir) {
    CheckReport report;
    Registry registry;
    registerAll(registry);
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
