// A soak: the busy soak content (tests/scenes/soak) for a million frames on Bullet and
// Recast, reporting heap (now, right after the last reload, and the peak of the window),
// resident memory and objects every 100,000 frames. They must be flat; the slow soak
// test asserts it over 100,000 frames under the sanitizers.
#include "alloc_count.h"
#include "bench_world.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace sendero::bench {
namespace {

int64_t residentBytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return int64_t(resident) * sysconf(_SC_PAGESIZE);
}

/// Scene changes counted, so heap can be read right after a reload, when the world holds
/// the fresh scene only and the figure does not swing with the spawned copies alive.
class SoakEvents final : public host::WorldEvents {
public:
    void log(bool error, std::string_view text) override {
        if (error && !errors++) firstError = text;
    }
    void scene(const std::string&, int, int, double) override { ++scenes; }
    void quit() override {}
    void hostError(std::string_view text) override {
        if (!errors++) firstError = text;
    }
    int errors = 0, scenes = 0;
    std::string firstError;
};

// SENDERO_SOAK_FRAMES shortens a run for a quick look.
long soakFrames() {
    const char* env = std::getenv("SENDERO_SOAK_FRAMES");
    long n = env ? std::strtol(env, nullptr, 10) : 0;
    return n > 0 ? n : 1000000;
}

void BM_Soak(benchmark::State& state) {
    constexpr long kEvery = 100000;
    const long frames = soakFrames();
    const std::string dir = std::string(SENDERO_SOURCE_DIR) + "/tests/scenes/soak/content";
    for (auto _ : state) {
        std::vector<std::string> problems;
        auto content = host::Content::open(dir, benchRegistry(), problems);
        if (!content) {
            state.SkipWithError(problems.empty() ? "no soak content" : problems.front().c_str());
            return;
        }
        SoakEvents events;
        host::BulletPhysics physics(content.get());
        host::RecastNavigation nav;
        host::WorldSetup s;
        s.registry = &benchRegistry();
        s.content = content.get();
        s.events = &events;
        s.physics = &physics;
        s.navigation = &nav;
        host::GameWorld world(s);
        if (!world.openScene(1) || world.activeSceneName() != "level 2") {
            state.SkipWithError("the soak scene does not open");
            return;
        }
        std::printf("%10s %8s %8s %10s %10s %10s %12s %9s\n", "frame", "objects", "most", "heap KiB", "reload KiB",
                    "peak KiB", "resident KiB", "frame us");
        int64_t firstHeap = 0, lastHeap = 0, firstReloadHeap = 0, lastReloadHeap = 0, firstRss = 0, lastRss = 0;
        size_t most = 0, mostEver = 0;
        int64_t reloadHeap = 0, peakHeap = 0, peakEver = 0, firstPeak = 0;
        int scenes = events.scenes;
        auto t0 = std::chrono::steady_clock::now();
        for (long f = 1; f <= frames; ++f) {
            // One physics step a frame: a gun's shots never overlap (0.02 s, the scene's step).
            world.runFrame(0.02);
            most = std::max(most, world.objectCount());
            peakHeap = std::max(peakHeap, heapInUse());
            if (events.scenes != scenes) {
                scenes = events.scenes;
                reloadHeap = heapInUse();
            }
            if (f % kEvery != 0 && f != frames) continue;
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
                              double(f % kEvery ? f % kEvery : kEvery);
            const int64_t heap = heapInUse(), rss = residentBytes();
            std::printf("%10ld %8zu %8zu %10lld %10lld %10lld %12lld %9.1f\n", f, world.objectCount(), most,
                        (long long)(heap >> 10), (long long)(reloadHeap >> 10), (long long)(peakHeap >> 10),
                        (long long)(rss >> 10), us);
            std::fflush(stdout);
            if (!firstHeap) {
                firstHeap = heap;
                firstReloadHeap = reloadHeap;
                firstRss = rss;
                firstPeak = peakHeap;
            }
            peakEver = std::max(peakEver, peakHeap);
            peakHeap = 0;
            lastHeap = heap;
            lastReloadHeap = reloadHeap;
            lastRss = rss;
            mostEver = std::max(mostEver, most);
            most = 0;
            t0 = std::chrono::steady_clock::now();
        }
        if (events.errors) {
            state.SkipWithError(events.firstError.c_str());
            return;
        }
        state.counters["frames"] = double(frames);
        state.counters["reloads"] = double(events.scenes - 1);
        state.counters["objects_most"] = double(mostEver);
        state.counters["heap_growth_kib"] = double(lastHeap - firstHeap) / 1024.0;
        state.counters["reload_heap_growth_kib"] = double(lastReloadHeap - firstReloadHeap) / 1024.0;
        state.counters["peak_heap_growth_kib"] = double(peakEver - firstPeak) / 1024.0;
        state.counters["rss_growth_kib"] = double(lastRss - firstRss) / 1024.0;
    }
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace sendero::bench
