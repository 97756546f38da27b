// Navigation: building the mesh of a large level, reloading it from the cache, and
// crowds of enemies chasing one target.
#include "bench_world.h"

#include <cmath>
#include <random>

namespace sendero::bench {
namespace {

/// A world with the real navigation; each has its own system, so its own mesh cache.
struct NavWorld : BenchWorld {
    NavWorld() : BenchWorld(1.0 / 90.0, BenchServices::withNavigation()) {}
};

std::string num(double v) { return std::to_string(v); }
std::string vec3(Vec3 v) { return "[" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + "]"; }

std::string sourceBox(const std::string& name, Vec3 p, Vec3 size, float yaw = 0) {
    return "\n    {\"name\": \"" + name + "\", \"position\": " + vec3(p) + ", \"rotation\": [0, " + num(yaw) +
           ", 0], \"components\": [{\"type\": \"BoxCollider\", \"size\": " + vec3(size) +
           "}, {\"type\": \"NavMeshSource\"}]}";
}

/// A 100 x 100 m floor, top at y = 0.
std::string floorJson() { return sourceBox("Floor", {0, -0.5f, 0}, {100, 1, 100}); }

struct Obstacle {
    Vec3 center, size;
};

// ---------------------------------------------------------------------------
// (a) The mesh of a 100 x 100 m level with 500 boxes of random size and heading, built
// when the scene goes live on one thread or on as many as the build takes (0); then the
// same scene loaded again, which takes the cached mesh.
void BM_NavMeshBuild(benchmark::State& state) {
    const auto threads = unsigned(state.range(0));
    std::mt19937 rng(500);
    std::uniform_real_distribution<float> pos(-48, 48), side(0.5f, 4), height(0.5f, 3), yaw(0, 360);
    std::string objects = floorJson();
    for (int i = 0; i < 500; ++i) {
        const Vec3 size(side(rng), height(rng), side(rng));
        objects += "," + sourceBox("B" + std::to_string(i), {pos(rng), size.y / 2, pos(rng)}, size, yaw(rng));
    }
    const std::string scene = sceneText(objects);
    Samples build, cached;
    host::RecastNavigation::Stats last;
    for (auto _ : state) {
        NavWorld w;  // a new system each time: an empty cache
        w.nav().setBuildThreads(threads);
        if (!openOrSkip(state, w, scene)) return;
        build.add(w.nav().stats().lastBuildMs);
        if (!reopenOrSkip(state, w)) return;
        last = w.nav().stats();
        if (last.builds != 1 || last.reuses != 1) {
            state.SkipWithError("the reload built the mesh again");
            return;
        }
        cached.add(last.lastLiveMs);
    }
    state.counters["build_ms"] = build.median();
    state.counters["cached_reload_ms"] = cached.median();
    state.counters["tiles"] = last.tiles;
    state.counters["polygons"] = last.polygons;
    state.counters["triangles"] = last.triangles;
}
BENCHMARK(BM_NavMeshBuild)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// (b) Workload 5: N enemies (Enemy + NavAgent) chasing one target that circles the
// middle of a 100 x 100 m floor with 50 box obstacles. Each enemy sets its destination
// every frame; the crowd update moves them all.
constexpr int kChaseWarm = 30;
constexpr int kChaseFrames = 600;

void BM_AgentsChase(benchmark::State& state) {
    const int agents = int(state.range(0));
    std::mt19937 rng(50);
    std::uniform_real_distribution<float> pos(-46, 46), side(2, 5);
    std::vector<Obstacle> obstacles;
    std::string objects = floorJson();
    while (obstacles.size() < 50) {
        const Vec3 c(pos(rng), 1, pos(rng));
        if (std::hypot(c.x, c.z) < 16) continue;  // the target's circle stays clear
        const Vec3 size(side(rng), 2, side(rng));
        obstacles.push_back({c, size});
        objects += "," + sourceBox("O" + std::to_string(obstacles.size()), c, size);
    }
    auto blocked = [&](Vec3 p) {
        for (const Obstacle& o : obstacles)
            if (std::fabs(p.x - o.center.x) < o.size.x / 2 + 1 && std::fabs(p.z - o.center.z) < o.size.z / 2 + 1) return true;
        return false;
    };
    objects += ",\n    {\"name\": \"Player\", \"tag\": \"Player\", \"position\": [10, 0, 0]}";
    for (int i = 0; i < agents;) {
        const Vec3 p(pos(rng), 0, pos(rng));
        if (std::hypot(p.x, p.z) < 25 || blocked(p)) continue;
        objects += ",\n    {\"name\": \"E" + std::to_string(i++) + "\", \"position\": " + vec3(p) +
                   ", \"components\": [{\"type\": \"NavAgent\"}, {\"type\": \"Enemy\"}]}";
    }

    NavWorld w;
    if (!openOrSkip(state, w, sceneText(objects))) return;
    if (w.nav().stats().agentsInCrowd != agents) {
        state.SkipWithError("not every agent is on the mesh");
        return;
    }
    const double dt = 1.0 / 90.0;
    Node& target = w.world().find("Player")->node();
    int frame = 0;
    auto moveTarget = [&] {
        const float a = 0.2f * float(frame * dt);  // 2 m/s round a 10 m circle
        target.setPosition({10 * std::cos(a), 0, 10 * std::sin(a)});
        ++frame;
    };
    for (int i = 0; i < kChaseWarm; ++i) {
        moveTarget();
        w.world().runFrame(dt);
    }
    Samples frameUs, crowdUs;
    for (auto _ : state) {
        moveTarget();
        const int64_t t0 = nowNs();
        w.world().runFrame(dt);
        frameUs.add(double(nowNs() - t0) / 1e3);
        crowdUs.add(w.nav().stats().lastUpdateUs);
    }
    if (w.nav().stats().agentsInCrowd != agents) {
        state.SkipWithError("agents left the crowd");
        return;
    }
    const double crowd = crowdUs.median();
    state.counters["frame_us"] = frameUs.median();
    state.counters["crowd_us"] = crowd;
    state.counters["crowd_us_per_agent"] = crowd / agents;
}
BENCHMARK(BM_AgentsChase)
    ->ArgName("agents")
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Iterations(kChaseFrames - kChaseWarm)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sendero::bench
