#include "app/runner.h"

#include "app/check_input.h"
#include "app/classes.h"
#include "app/dump.h"
#include "app/play.h"
#include "app/play_shell.h"
#include "app/model_check.h"
#include "app/trace.h"
#include "app/types.h"
#include "host/audio/openal_audio.h"
#include "host/content.h"
#include "host/input/input_script.h"
#include "host/input/desktop_vr.h"
#include "host/input/input_state.h"
#include "host/input/recorder.h"
#include "host/input/sim_vr.h"
#include "host/render/display.h"
#include "host/render/window.h"
#include "host/navigation/recast_navigation.h"
#include "host/physics/bullet_physics.h"
#include "host/scene_builder.h"
#include "host/store/sqlite_store.h"
#include "host/xr/openxr_vr.h"
#include "host/world.h"

#include <nlohmann/json.hpp>

#include <chrono>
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
    const std::string dir = o.content.empty() ? builtinContentDir() : o.content;
    if (!o.checkInput.empty()) {
        Registry registry;
        registerAll(registry);
        const auto problems = checkInputScript(o.checkInput, dir, registry);
        for (auto& p : problems) std::cerr << p << '\n';
        if (!problems.empty()) return 2;
        std::cout << "sendero: " << o.checkInput << ": every event checked against the content, no problems\n";
        return 0;
    }
    const CheckReport r = checkContent(dir);
    for (auto& p : r.problems) std::cerr << p << '\n';
    // Warnings leave the status alone: what they name still loads and runs.
    for (auto& w : r.warnings) std::cerr << w << '\n';
    if (o.verbose)
        for (auto& n : r.notes) std::cerr << n << '\n';
    if (!r.problems.empty()) return 2;
    std::cout << "sendero: " << r.scenes << " scenes and " << r.sharedTemplates << " shared templates checked, no problems";
    if (!r.warnings.empty()) std::cout << ", " << r.warnings.size() << " warning" << (r.warnings.size() == 1 ? "" : "s");
    std::cout << '\n';
    return 0;
}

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
void openHeadset(const Options& o, host::render::Display& display, Play& game, host::SystemEvents& events) {
    const bool asked = o.vr == "openxr";
    if (!asked && (o.vrGiven || !display.windowed())) return;
    host::GlRenderer* gl = display.renderer();
    std::string why;
    host::OpenXrVr::Options xo;
    xo.haveGlContext = gl != nullptr;
    if (gl) gl->makeCurrent();
    auto xr = host::OpenXrVr::open(game.vr(), xo, why);
    if (!xr) {
        if (asked) std::cerr << "sendero: " << why << "; using the simulated headset\n";
        return;
    }
    auto stereo = std::make_unique<host::StereoRenderer>(*gl, *xr, host::eyesDrawnBy(*gl));
    // The world tells the wrapper; the renderer still reports what it cannot draw.
    gl->attach(events);
    game.useHeadset(std::move(xr), std::move(stereo));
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

/// The window's keys and mouse, through the desktop headset, as a feed; it notes when
/// the window closes.
class WindowFeed final : public host::InputFeed {
public:
    WindowFeed(host::render::Display& display, host::DesktopVr* vr, bool& worldReplaced)
        : display_(display), vr_(vr), worldReplaced_(worldReplaced) {}
    void sample(host::GameWorld& world) override {
        if (!display_.pump()) closed_ = true;
        if (vr_ && (world.scenesOpened() != scenesSeen_ || worldReplaced_)) vr_->recentre();
        scenesSeen_ = world.scenesOpened();
        worldReplaced_ = false;
        if (vr_) vr_->advance(float(dt));
    }
    bool closed() const { return closed_; }
    double dt = 0;  ///< the frame time about to be run: how far held keys move the head

private:
    host::render::Display& display_;
    host::DesktopVr* vr_;  // null: the keys press no headset buttons (--vr none)
    bool closed_ = false;
    long scenesSeen_ = 0;
    bool& worldReplaced_;  // set when the game makes a new world
};

/// The reload the window asked for: the new scene, or its problems on screen and on
/// standard error with the running one kept.
void reloadFrom(Play& play, PlayShell& shell, host::render::Display& display) {
    std::vector<std::string> problems;
    if (play.reload(problems)) {
        shell.message("reloaded " + play.world().activeSceneName());
        return;
    }
    std::string shown = "reload failed; the running scene stays:";
    for (size_t i = 0; i < problems.size(); ++i) {
        std::cerr << problems[i] << '\n';
        if (i < 8) shown += "\n" + problems[i];
    }
    if (problems.size() > 8) shown += "\n(" + std::to_string(problems.size() - 8) + " more on standard error)";
    shell.message(shown, 15);
    (void)display;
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
    if (play && inputFile.empty() && !display.windowed()) {
        inputFile = (fs::path(dir) / "autoplay.json").string();
        if (!o.headless)
            std::cerr << "sendero: no display to open a window on (" << host::render::whyNoWindow()
                      << "); playing the built-in autoplay headless\n";
    }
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
    if (!o.record.empty()) {
        std::ofstream probe(o.record, std::ios::binary | std::ios::app);
        if (!probe) {
            std::cerr << "sendero: " << o.record << ": cannot write the recorded input\n";
            return 2;
        }
    }

    const fs::path storePath = o.store.empty() ? host::defaultStorePath() : fs::path(o.store);
    auto store = host::SqliteStore::open(
        storePath, [](const std::string& line) { std::cerr << line << '\n'; },
        o.store.empty() ? host::StoreFolder::Create : host::StoreFolder::MustExist);

    const HeadsetModel model = headsetFor(o, script);
    PlaySetup setup;
    setup.registry = &registry;
    setup.dir = dir;
    setup.store = store.get();
    setup.renderer = display.renderer();
    setup.events = &events;
    setup.audio = openAudio(o);
    setup.script = script ? &*script : nullptr;
    setup.scriptFile = inputFile;
    setup.seed = o.seed;
    // A reload or the title menu makes a new world, whose count of scenes starts again.
    bool worldReplaced = false;
    setup.worldChanged = [&events, &worldReplaced](const host::GameWorld* w) {
        events.attach(w);
        worldReplaced = true;
    };
    Play game(std::move(setup), std::move(content), model);

    // The desktop headset and the window's own keys, when there is a window.
    PlayShell shell;
    shell.setRecording(!o.record.empty());
    std::unique_ptr<host::DesktopVr> desk;
    std::unique_ptr<WindowFeed> window;
    host::InputRecorder recorder(model);
    if (!o.record.empty()) game.writer().tap(&recorder);
    if (display.windowed()) {
        if (o.vr == "sim") desk = std::make_unique<host::DesktopVr>(game.writer(), model);
        window = std::make_unique<WindowFeed>(display, desk.get(), worldReplaced);
        display.connect(game.writer(), desk.get(), [&shell](const std::string& k, bool down) { return shell.key(k, down); });
        game.addFeed(window.get());
    }
    if (display.windowed())
        // While paused the menu's lines are clicked with the left button; the game gets no
        // button then.
        display.setPointerFilter([&shell, &display](int button, bool down, Vec2 at) {
            if (!shell.paused()) return false;
            if (button == 0 && down && display.renderer()) {
                int w = 0, h = 0;
                display.pointerArea(w, h);
                shell.clickLine(display.renderer()->overlayLineAt((float(h) - at.y) / float(std::max(h, 1))));
            }
            return true;
        });
    openHeadset(o, display, game, events);
    if (!game.open(*first)) return 2;

    const long frames = frameBudget(o, display.windowed(), script);
    long ran = 0;
    auto frameTimeFor = [&](int frame) {
        if (o.dt) return *o.dt;
        if (script)
            if (auto t = script->frameTime(frame)) return *t;
        return display.windowed() ? display.frameTime() : kHeadlessDt;
    };
    bool closed = false;
    while (frames < 0 || ran < frames) {
        if (window && shell.paused()) {
            // Nothing of the game runs: the view and the menu are drawn again.
            display.setGameInput(false);
            if (!display.pump()) closed = true;
            display.renderer()->setOverlay(shell.overlay(), shell.paused() || shell.helpShown());
            display.renderer()->redraw();
            display.paceFrame();
            display.frameTime();  // the time paused is no frame time
        } else {
            if (window) display.setGameInput(true);
            const double dt = frameTimeFor(game.world().frame());
            if (window) window->dt = dt;
            {
                // The mouse's ray: over the window (or the headless frame), through its
                // centre while the mouse turns the view.
                int w = 0, h = 0;
                display.pointerArea(w, h);
                game.world().pointer().setScreen(w, h);
                game.world().pointer().setCaptured(desk && desk->captured());
            }
            recorder.beginFrame(game.world().frame(), dt);
            const auto t0 = std::chrono::steady_clock::now();
            game.world().runFrame(dt);
            ++ran;
            if (window) {
                shell.frameTimed(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
                display.renderer()->setOverlay(shell.overlay(), shell.paused() || shell.helpShown());
                display.paceFrame();
            }
            if (game.world().quitRequested()) break;
            if (game.headset() && game.headset()->exitRequested()) break;  // the runtime asked the game to leave
        }
        if (window && window->closed()) closed = true;
        if (closed) break;
        if (desk) shell.keyboardOwner(desk->gameHasKeyboard());
        switch (shell.take()) {
        case PlayShell::Request::Reload: {
            reloadFrom(game, shell, display);
            break;
        }
        case PlayShell::Request::ReloadRefused:
            std::cerr << "sendero: " << PlayShell::kNoReloadWhileRecording << '\n';
            break;
        case PlayShell::Request::Title:
            // As a game's own loader does it: the scene changes at the end of the next frame.
            game.world().scenes().loadByIndex(0);
            break;
        case PlayShell::Request::TitleRefused:
            std::cerr << "sendero: " << PlayShell::kNoTitleWhileRecording << '\n';
            break;
        case PlayShell::Request::Quit: closed = true; break;
        case PlayShell::Request::Fullscreen: display.toggleFullscreen(); break;
        case PlayShell::Request::None: break;
        }
        if (closed) break;
    }
    if (display.renderer()) display.renderer()->setOverlay({});
    const int status = finishRun(o, game.world(), display);
    if (!o.record.empty()) {
        recorder.finish(std::max(0, game.world().frame() - 1));
        std::string why;
        if (!recorder.write(o.record, why)) {
            std::cerr << "sendero: " << o.record << ": " << why << '\n';
            return 1;
        }
    }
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
    auto keepAll = [&](const std::vector<std::string>& from, std::vector<std::string>& to) {
        for (auto& p : from)
            if (seen.insert(p).second) to.push_back(p);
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
        keepAll(doc->warnings, report.warnings);
        keepAll(doc->notes, report.notes);
        for (const auto& [name, t] : doc->templates) {
            keepAll(t->warnings, report.warnings);
            keepAll(t->notes, report.notes);
        }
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
        keepAll(t->warnings, report.warnings);
        keepAll(t->notes, report.notes);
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
    if (o.command == "version") {
        std::cout << versionText();
        return 0;
    }
    if (o.helpKeys) {
        std::cout << host::DesktopVr::keyHelp();
        return 0;
    }
    if (o.command == "classes") {
        Registry registry;
        registerAll(registry);
        if (o.json) std::cout << classesJson(registry, o.verbose).dump(2) << '\n';
        else printClasses(registry, std::cout);
        return 0;
    }
    if (o.command == "check") return check(o);
    return run(o, o.command == "play");
}

}  // namespace sendero::app
