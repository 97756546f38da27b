// The built-in game played through by its autoplay script on Bullet, Recast and the
// simulated headset, as `sendero` plays it headless: the frame time of each level (median
// and slowest) and the heap as each level opens, which must stay flat along the chain.
#include "alloc_count.h"
#include "bench_world.h"

#include "host/input/input_script.h"
#include "host/input/input_state.h"

#include <chrono>
#include <cstdio>

namespace sendero::bench {
namespace {

/// The script's events of each frame; its calls are not used by the autoplay script.
class Feed final : public host::InputFeed, public host::ScriptSink {
public:
    Feed(const host::InputScript& s, host::InputState& in, host::SimVr& vr) : script_(s), in_(in), vr_(vr) {}
    void sample(host::GameWorld& w) override { script_.apply(w.frame(), in_, vr_, *this); }
    void clockStarted(host::GameWorld& w) override {
        if (quit_) w.quit();
    }
    void call(const host::ScriptCall&) override {}
    void timeScale(float) override {}
    void quit() override { quit_ = true; }

private:
    const host::InputScript& script_;
    host::InputState& in_;
    host::SimVr& vr_;
    bool quit_ = false;
};

class Events final : public host::WorldEvents {
public:
    void log(bool error, std::string_view text) override {
        if (error && !errors++) firstError = text;
    }
    void scene(const std::string& name, int, int, double) override { current = name, changed = true; }
    void quit() override {}
    void hostError(std::string_view text) override {
        if (!errors++) firstError = text;
    }
    std::string current;
    bool changed = false;
    int errors = 0;
    std::string firstError;
};

struct Level {
    std::string name;
    Samples frames;
    int64_t heapAtStart = 0;
    int64_t heapAgain = 0;  ///< as it opens again after the chain
    host::FrameTimes times;  ///< where its frames' time went
};

void BM_BuiltInGame(benchmark::State& state) {
    const std::string dir = std::string(SENDERO_SOURCE_DIR) + "/content";
    std::vector<std::string> problems;
    auto script = host::InputScript::load(dir + "/autoplay.json", problems);
    if (!script) {
        state.SkipWithError(problems.empty() ? "no autoplay script" : problems.front().c_str());
        return;
    }
    for (auto _ : state) {
        auto content = host::Content::open(dir, benchRegistry(), problems);
        if (!content) {
            state.SkipWithError(problems.empty() ? "no built-in content" : problems.front().c_str());
            return;
        }
        Events events;
        host::BulletPhysics physics(content.get());
        host::RecastNavigation nav;
        host::InputState input;
        host::SimVr vr;
        Feed feed(*script, input, vr);
        host::WorldSetup s;
        s.registry = &benchRegistry();
        s.content = content.get();
        s.events = &events;
        s.physics = &physics;
        s.navigation = &nav;
        s.input = &input;
        s.vr = &vr;
        s.feeds.push_back(&feed);
        host::GameWorld world(s);
        if (!world.openScene(0)) {
            state.SkipWithError("the menu does not open");
            return;
        }
        std::vector<Level> levels;
        const auto began = std::chrono::steady_clock::now();
        for (int f = 0; f <= script->lastFrame() && !world.quitRequested(); ++f) {
            if (events.changed) {
                events.changed = false;
                levels.push_back({events.current, Samples(512), heapInUse(), 0, {}});
                world.watchTimes(&levels.back().times);
            }
            const auto t0 = std::chrono::steady_clock::now();
            world.runFrame(1.0 / 72);
            if (!levels.empty())
                levels.back().frames.add(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        world.watchTimes(nullptr);
        if (events.errors) {
            state.SkipWithError(events.firstError.c_str());
            return;
        }
        // Each level opened again, in the same order, straight after the chain: what a level
        // holds at its start is the same, so a difference is what the chain before it left.
        for (Level& l : levels) {
            if (auto i = content->indexOf(l.name); i && world.openScene(*i)) l.heapAgain = heapInUse();
        }
        std::printf("%-12s %7s %10s %10s %10s\n", "level", "frames", "median us", "heap KiB", "again KiB");
        double heaviest = 0, lowHeap = 1e18, highHeap = 0;
        std::string heaviestName;
        for (Level& l : levels) {
            const size_t n = l.frames.size();
            const double median = l.frames.median();
            std::printf("%-12s %7zu %10.1f %10.1f %10.1f\n", l.name.c_str(), n, median, double(l.heapAtStart) / 1024,
                        double(l.heapAgain) / 1024);
            // A relay's one frame is the next level's load, not a level's frame.
            if (n >= 10 && median > heaviest) heaviest = median, heaviestName = l.name;
            lowHeap = std::min(lowHeap, double(l.heapAtStart));
            highHeap = std::max(highHeap, double(l.heapAtStart));
        }
        std::printf("heaviest level: %s, %.1f us a frame; heap at the levels' starts %.0f to %.0f KiB; %.2f s in all\n",
                    heaviestName.c_str(), heaviest, lowHeap / 1024, highHeap / 1024, total);
        for (const Level& l : levels) {
            if (l.name != heaviestName || l.times.frames == 0) continue;
            // Its frame, stage by stage (means over its frames; timing adds a clock read a stage).
            const host::FrameTimes& t = l.times;
            const double n = double(t.frames);
            std::printf("  its mean frame, us: hooks %.1f, physics %.1f, navigation %.1f, audio %.1f, other systems %.1f, "
                        "input %.1f, end of frame %.1f (no rendering in this run)\n",
                        t.hooks / n, t.physics / n, t.navigation / n, t.audio / n, t.otherSystems / n, t.input / n,
                        t.endOfFrame / n);
            state.counters["heaviest_hooks_us"] = t.hooks / n;
            state.counters["heaviest_physics_us"] = t.physics / n;
            state.counters["heaviest_navigation_us"] = t.navigation / n;
            break;
        }
        state.counters["levels"] = double(levels.size());
        state.counters["heaviest_median_us"] = heaviest;
        state.counters["heap_spread_KiB"] = (highHeap - lowHeap) / 1024;
        // Least squares over the visits: a chain that keeps what it met slopes upwards.
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const double n = double(levels.size());
        for (size_t i = 0; i < levels.size(); ++i) {
            const double x = double(i), y = double(levels[i].heapAtStart) / 1024;
            sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
        const double den = n * sxx - sx * sx;
        state.counters["heap_trend_KiB_per_level"] = den > 0 ? (n * sxy - sx * sy) / den : 0;
    }
}
BENCHMARK(BM_BuiltInGame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace sendero::bench
