// Scene loading from text, spawning from a template, and checking hostile content.
#include "bench_world.h"

#include "app/runner.h"
#include "host/held.h"
#include "host/scene_builder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace sendero::bench {
namespace {

constexpr int kSceneObjects = 10000;
// The warm-up must be longer than the 90 frames a copy lives, so that destruction is already under
// way when timing starts. 600 - 100 leaves 500 timed frames.
constexpr int kChurnWarm = 100, kChurnFrames = 600;

/// A scene as an editor writes it (indented), every object placed and carrying one
/// or two components, a third of them a behaviour.
const std::string& bigSceneText() {
    static const std::string text = [] {
        Json objects = Json::array();
        for (int i = 0; i < kSceneObjects; ++i) {
            // Objects fill a 100 by 100 grid in x and z: object 1234 stands at x 34, z 12.
            Json o = {{"name", "obj" + std::to_string(i)},
                      {"position", {float(i % 100), 0.0f, float(i / 100)}},
                      {"rotation", {0.0f, float(i % 360), 0.0f}},
                      {"scale", {1.0f, 1.0f + float(i % 3), 1.0f}}};
            Json comps = Json::array();
            // Of 10,000 objects 3,334 take the first case and 3,333 each of the others, which
            // makes 16,666 components in all.
            switch (i % 3) {
            case 0: comps.push_back({{"type", "MeshRenderer"}, {"mesh", "box"}, {"color", {0.2, 0.4, 0.6, 1.0}}}); break;
            case 1:
                comps.push_back({{"type", "BoxCollider"}, {"size", {1.0, 2.0, 1.0}}});
                comps.push_back({{"type", "MeshRenderer"}, {"mesh", "box"}});
                break;
            default:
                comps.push_back({{"type", "SphereCollider"}, {"radius", 0.5}, {"isTrigger", true}});
                comps.push_back({{"type", "BenchIdle"}, {"value", i * 0.5}});
                break;
            }
            o["components"] = std::move(comps);
            objects.push_back(std::move(o));
        }
        Json scene = {{"format", 1}, {"objects", std::move(objects)}};
        return scene.dump(2);
    }();
    return text;
}

// (d) First load: parse, check and build 10,000 objects into a new world.
void BM_LoadSceneFirst(benchmark::State& state) {
    // Fetched before the loop, so building the text on first use falls outside the measured
    // iterations.
    const std::string& text = bigSceneText();
    Samples parse, check, build, total;
    for (auto _ : state) {
        state.PauseTiming();
        // A new BenchWorld brings its own content store, so no iteration can be served a document
        // that an earlier one cached.
        auto w = std::make_unique<BenchWorld>(1.0 / 90.0);
        std::vector<std::string> problems;
        state.ResumeTiming();
        const int64_t t0 = nowNs();
        auto doc = w->content().sceneFromText(text, "big.json", problems);
        const int64_t t1 = nowNs();
        if (doc) host::checkScene(w->world(), *doc);
        const int64_t t2 = nowNs();
        // Inside the t2 to t3 span, but openScene is reached only when the document parsed and
        // lists no problems; otherwise ok is false and the run is skipped below.
        const bool ok = doc && doc->problems.empty() && w->world().openScene(*doc, 0, &problems);
        const int64_t t3 = nowNs();
        // Counting the objects and tearing down the world at w.reset() stay out of the benchmark's
        // own time. The counters do not depend on this pause, as they come from t0 to t3.
        state.PauseTiming();
        if (!ok || w->world().objectCount() != size_t(kSceneObjects)) {
            state.SkipWithError(!problems.empty() ? problems.front().c_str()
                                : doc && !doc->problems.empty() ? doc->problems.front().c_str()
                                                                : "scene not built");
            break;
        }
        w.reset();
        state.ResumeTiming();
        parse.add(double(t1 - t0));
        check.add(double(t2 - t1));
        build.add(double(t3 - t2));
        total.add(double(t3 - t0));
    }
    state.counters["load_ms"] = total.median() / 1e6;
    state.counters["parse_ms"] = parse.median() / 1e6;
    state.counters["check_ms"] = check.median() / 1e6;
    state.counters["build_ms"] = build.median() / 1e6;
    state.counters["text_MiB"] = double(text.size()) / double(1 << 20);
}
BENCHMARK(BM_LoadSceneFirst)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// (d) Loading the cached, checked document again. `replace`: over the same scene, so
// the old 10,000 objects go too (what a reload costs); otherwise into an empty world.
void BM_LoadSceneCached(benchmark::State& state) {
    const bool replace = state.range(0) != 0;
    BenchWorld w(1.0 / 90.0);
    if (!openOrSkip(state, w, bigSceneText())) return;
    // One frame lets the scene start, so the first replacement meets a running scene just as the
    // later ones do.
    w.step();
    // Holds the parsed document for the whole run. The loop hands it straight to the world, so
    // neither parsing nor checking is in the figure.
    const auto doc = w.doc();
    Samples total;
    std::vector<std::string> problems;
    for (auto _ : state) {
        if (!replace) {
            state.PauseTiming();
            // Destroys the previous 10,000 objects while the timer is paused, so the load that
            // follows pays for building alone.
            w.resetWorld();
            state.ResumeTiming();
        }
        const int64_t t0 = nowNs();
        const bool ok = w.world().openScene(*doc, 0, &problems);
        const int64_t t1 = nowNs();
        if (!ok || w.world().objectCount() != size_t(kSceneObjects)) {
            state.SkipWithError(problems.empty() ? "scene not built" : problems.front().c_str());
            break;
        }
        total.add(double(t1 - t0));
        if (replace) {
            state.PauseTiming();
            w.step();  // so the scene being replaced has started, as a live one has
            state.ResumeTiming();
        }
    }
    state.counters["load_ms"] = total.median() / 1e6;
}
BENCHMARK(BM_LoadSceneCached)
    ->ArgName("replace")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// (d) A scene of 10,000 MeshRenderers on a renderer that holds them as the window's does
// (`host::Held`) but draws nothing: what registering and unregistering them costs.
class HeldMeshes final : public host::RenderSystem {
public:
    // Called for components of other classes too; classCast gives null for those and they are
    // passed over. A mesh is kept when it goes live and dropped when it stops being live.
    void componentState(Component& c, bool live) override {
        if (auto* m = host::classCast<MeshRenderer>(c)) {
            if (live) meshes.keep(*m);
            else meshes.drop(*m);
        }
    }
    void componentDestroyed(Component& c) override { meshes.drop(c); }
    // Records how many meshes are live at render time. The benchmark reads this after a frame to
    // prove that the load really registered them.
    void renderFrame() override { drawn = meshes.live().size(); }
    host::Held<MeshRenderer> meshes;
    size_t drawn = 0;
};

void BM_LoadManyMeshes(benchmark::State& state) {
    constexpr int kMeshes = 10000;
    Json objects = Json::array();
    for (int i = 0; i < kMeshes; ++i)
        objects.push_back({{"name", "m" + std::to_string(i)},
                           {"position", {float(i % 100), 0.0f, float(i / 100)}},
                           {"components", {{{"type", "MeshRenderer"}, {"mesh", "box"}}}}});
    const std::string text = Json{{"objects", std::move(objects)}}.dump();
    auto content = host::Content::bare(std::filesystem::temp_directory_path(), benchRegistry());
    std::vector<std::string> problems;
    auto doc = content->sceneFromText(text, "meshes.json", problems);
    CountingEvents events;
    HeldMeshes renderer;
    // The world is set up by hand because BenchWorld offers no way to pass a renderer. Content,
    // events and renderer are declared outside the loop and so outlive each world that points to
    // them.
    host::WorldSetup s;
    s.registry = &benchRegistry();
    s.content = content.get();
    s.events = &events;
    s.renderer = &renderer;
    Samples first, again;
    for (auto _ : state) {
        host::GameWorld world(s);
        const int64_t t0 = nowNs();
        bool ok = doc && world.openScene(*doc, 0, &problems);
        const int64_t t1 = nowNs();
        // This frame lies between the two timed spans. It makes renderFrame update drawn, which
        // has to reach 10,000 before the reload is tried.
        world.runFrame(1.0 / 90);
        ok = ok && renderer.drawn == size_t(kMeshes);
        const int64_t t2 = nowNs();
        ok = ok && world.openScene(*doc, 0, &problems);  // a reload: 10,000 go, 10,000 come
        const int64_t t3 = nowNs();
        world.runFrame(1.0 / 90);
        // drawn must again be exactly 10,000: old meshes left registered after the reload would
        // push it higher, and new ones not registered would leave it lower.
        if (!ok || renderer.drawn != size_t(kMeshes) || events.errors) {
            state.SkipWithError(!problems.empty() ? problems.front().c_str() : events.errors ? events.firstError.c_str() : "meshes not held");
            break;
        }
        // Only the two openScene calls are sampled. The benchmark's own time also covers both
        // frames and the making and ending of the world.
        first.add(double(t1 - t0));
        again.add(double(t3 - t2));
    }
    state.counters["load_ms"] = first.median() / 1e6;
    state.counters["reload_ms"] = again.median() / 1e6;
}
BENCHMARK(BM_LoadManyMeshes)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// (e) Spawn churn: 72 copies of a small template a frame, each destroyed 90 frames
// later (6,480 alive at steady state); 600 frames, the first 100 skipped.
void BM_SpawnChurn(benchmark::State& state) {
    // These must match perFrame and lifeFrames in the scene text below, since they divide the
    // samples and set the expected number of copies.
    constexpr int kPerFrame = 72, kLife = 90;
    const std::string templates = R"(
    "Shot": {"name": "Shot", "components": [
      {"type": "BenchShot", "life": 2},
      {"type": "SphereCollider", "radius": 0.1, "isTrigger": true}]})";
    // The order matters: the marks bracket the spawner's update only if MarkFirst starts before it
    // and MarkLast after it.
    const std::string objects =
        objectJson("MarkFirst", R"({"type": "BenchMarkFirst"})") + "," +
        objectJson("Spawner", R"({"type": "BenchSpawner", "prefab": {"template": "Shot"}, "perFrame": 72, "lifeFrames": 90})") +
        "," + objectJson("MarkLast", R"({"type": "BenchMarkLast"})");
    BenchWorld w(1.0 / 72.0);
    if (!openOrSkip(state, w, sceneText(objects, templates))) return;
    w.step(kChurnWarm);
    // Looked up once; the pointer stays good because the scene is not reopened during the loop.
    auto* spawner = w.get<Spawner>("Spawner");
    Samples frame, spawn, destruction, allocs;
    for (auto _ : state) {
        const int64_t t0 = nowNs();
        w.world().runFrame(w.dt);
        frame.add(double(nowNs() - t0));
        // The spawner's figures cover its whole batch in the frame just run, so dividing by 72
        // gives the cost of one copy.
        spawn.add(double(spawner->spawnNs) / kPerFrame);
        allocs.add(double(spawner->spawnAllocations) / kPerFrame);
        destruction.add(double(marks.destructionPass()) / kPerFrame);
    }
    if (!checkClean(state, w)) return;
    // The three objects left out are MarkFirst, Spawner and MarkLast.
    const size_t alive = w.world().objectCount() - 3;
    // 90 batches of 72 make 6,480 copies. Each copy has to be a root as well, so both world counts
    // should be 6,483; a leak or a missed removal from the root list breaks the match.
    if (alive != size_t(kPerFrame * kLife) || w.world().roots().size() != w.world().objectCount()) {
        state.SkipWithError(("alive copies: " + std::to_string(alive) +
                             ", roots: " + std::to_string(w.world().roots().size())).c_str());
        return;
    }
    state.counters["frame_us"] = frame.median() / 1e3;
    state.counters["spawn_ns"] = spawn.median();
    state.counters["destroy_ns"] = destruction.median();
    state.counters["destroy_mean_ns"] = destruction.mean();
    state.counters["frame_mean_us"] = frame.mean() / 1e3;
    state.counters["allocs_per_spawn"] = allocs.median();
    state.counters["alive"] = double(alive);
}
BENCHMARK(BM_SpawnChurn)
    ->Iterations(kChurnFrames - kChurnWarm)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// (f) Content a checker must not take quadratic time over. A folder of files is written
// once per size, under the system's temporary folder, and removed at exit.
class ContentFolder {
public:
    ContentFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sendero-bench-XXXXXX").string();
        // mkdtemp writes the generated name over the X characters, so it needs the string's own
        // writable buffer. On failure dir_ stays empty.
        if (char* d = mkdtemp(tmpl.data())) dir_ = d;
    }
    ~ContentFolder() {
        std::error_code ec;
        // An empty path means no folder was made, so nothing is removed. The error_code form
        // reports a failed removal without throwing from the destructor.
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    void write(const std::string& rel, const std::string& text) {
        std::filesystem::create_directories((dir_ / rel).parent_path());
        // The temporary stream closes at the end of this statement, so the text is on file before
        // a benchmark reads it back.
        std::ofstream(dir_ / rel, std::ios::binary) << text;
    }
    std::string path() const { return dir_.string(); }

private:
    std::filesystem::path dir_;
};

// `sendero check` on one scene of N root objects, each with one unknown key: N problems
// to de-duplicate and keep in order.
void BM_CheckManyProblems(benchmark::State& state) {
    const int n = int(state.range(0));
    ContentFolder c;
    c.write("catalogue.json", R"({"scenes": [{"name": "A"}]})");
    std::string objects;
    // Object 1 adds the text , {"name": "o1", "colour": 1} with the separator in front, so there
    // is none after the last object.
    for (int i = 0; i < n; ++i) objects += std::string(i ? ", " : "") + R"({"name": "o)" + std::to_string(i) + R"(", "colour": 1})";
    c.write("scenes/A.json", R"({"objects": [)" + objects + "]}");
    Samples total;
    for (auto _ : state) {
        const int64_t t0 = nowNs();
        app::CheckReport r = app::checkContent(c.path());
        total.add(double(nowNs() - t0));
        // The names differ, so de-duplication must not merge any of the problems: fewer than n
        // means some were lost, more means extra ones were reported.
        if (r.problems.size() != size_t(n)) {
            state.SkipWithError(("problems: " + std::to_string(r.problems.size())).c_str());
            break;
        }
    }
    state.counters["check_ms"] = total.median() / 1e6;
}
// The second size is four times the first: linear work takes about 4 times as long, quadratic work
// about 16 times, so the pair shows how the check grows.
BENCHMARK(BM_CheckManyProblems)
    ->ArgName("objects")
    ->Arg(25000)
    ->Arg(100000)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Opening a catalogue of N scenes, each name tested for being listed twice.
void BM_OpenLargeCatalogue(benchmark::State& state) {
    const int n = int(state.range(0));
    ContentFolder c;
    std::string scenes;
    for (int i = 0; i < n; ++i) scenes += std::string(i ? ", " : "") + R"({"name": "s)" + std::to_string(i) + "\"}";
    c.write("catalogue.json", R"({"scenes": [)" + scenes + "]}");
    // Left empty, because only catalogue.json is written here: there are no scene files and so no
    // components to look up.
    Registry registry;
    Samples total;
    for (auto _ : state) {
        std::vector<std::string> problems;
        const int64_t t0 = nowNs();
        auto content = host::Content::open(c.path(), registry, problems);
        total.add(double(nowNs() - t0));
        // The names are distinct, so all n must survive the duplicate test in their listed order;
        // with 100,000 scenes, s99999 has to be at index 99,999. This runs after the sample is
        // taken and does not add to open_ms.
        if (!content || content->scenes().size() != size_t(n) || content->indexOf("s" + std::to_string(n - 1)) != n - 1) {
            state.SkipWithError(problems.empty() ? "catalogue not read" : problems.front().c_str());
            break;
        }
    }
    state.counters["open_ms"] = total.median() / 1e6;
}
BENCHMARK(BM_OpenLargeCatalogue)
    ->ArgName("scenes")
    ->Arg(100000)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sendero::bench
