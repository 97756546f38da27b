// Physics over Bullet: segment casts (an arc, all hits, all misses), a capsule move, and
// falling bodies.
#include "alloc_count.h"
#include "bench_world.h"

#include <chrono>
#include <cmath>
#include <algorithm>
#include <fstream>

namespace sendero::bench {
namespace {

/// A world with the real physics on scene text; workloads run its frames themselves.
struct PhysicsWorld : BenchWorld {
    explicit PhysicsWorld(host::BulletPhysics::Options options = {})
        : BenchWorld(1.0 / 72.0, BenchServices::withBullet(options)) {}
};

std::string num(double v) { return std::to_string(v); }

std::string boxJson(const std::string& name, Vec3 p, Vec3 size, const std::string& extra = "") {
    return "\n    {\"name\": \"" + name + "\", \"position\": [" + num(p.x) + ", " + num(p.y) + ", " + num(p.z) +
           "], \"components\": [{\"type\": \"BoxCollider\", \"size\": [" + num(size.x) + ", " + num(size.y) + ", " +
           num(size.z) + "]}" + extra + "]}";
}

std::string physicsScene(const std::string& objects) {
    return "{\"format\": 1, \"settings\": {\"fixedTimestep\": 0.02}, \"objects\": [" + objects + "\n]}";
}

// ---------------------------------------------------------------------------
// (a) Segment casts over a 100 x 1 x 100 m floor (top at y = 0), 1,000 a frame for 300
// frames, the first 10 not measured. The arc: a projectile from (0, 1.5, 0) at 10 m/s,
// pitched 45 degrees up, yawed by 0.01 rad a frame, sampled in 1,000 equal time steps to
// 1.05 times its landing time; its segments are about 1.7 cm, so the one that crosses the
// floor starts within that of it, and those after it start inside the floor and see
// nothing. The grids: 1,000 vertical segments of 0.1 m, 32 to a row 0.625 m apart from
// (-10, -10), all crossing the floor's top (every cast hits) or all 5 m above it (none does).

constexpr int kCastsPerFrame = 1000;
constexpr int kRayWarmFrames = 10;
constexpr int kRayFrames = 300;

struct Segment {
    Vec3 from, to;
};

std::vector<Segment> arcSegments(int frame) {
    const float g = 9.81f, speed = 10, pitch = glm::radians(45.0f), yaw = float(frame) * 0.01f;
    const Vec3 start(0, 1.5f, 0);
    const Vec3 v = speed * Vec3(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
    const float landing = (v.y + std::sqrt(v.y * v.y + 2 * g * start.y)) / g;
    const float step = 1.05f * landing / float(kCastsPerFrame);
    auto at = [&](int k) {
        const float t = step * float(k);
        return start + v * t + Vec3(0, -0.5f * g * t * t, 0);
    };
    std::vector<Segment> s(kCastsPerFrame);
    for (int k = 0; k < kCastsPerFrame; ++k) s[size_t(k)] = {at(k), at(k + 1)};
    return s;
}

std::vector<Segment> gridSegments(float top) {
    std::vector<Segment> s(kCastsPerFrame);
    for (int i = 0; i < kCastsPerFrame; ++i) {
        const float x = -10 + float(i % 32) * 0.625f, z = -10 + float(i / 32) * 0.625f;
        s[size_t(i)] = {{x, top, z}, {x, top - 0.1f, z}};
    }
    return s;
}

enum class Layout { Arc, AllHit, AllMiss };

void raySegments(benchmark::State& state, Layout layout, bool gjk) {
    host::BulletPhysics::Options options;
    options.gjkRays = gjk;
    PhysicsWorld w(options);
    if (!openOrSkip(state, w, physicsScene(boxJson("Floor", {0, -0.5f, 0}, {100, 1, 100})))) return;
    w.world().runFrame(0.02);
    Physics& physics = w.world().physics();
    const Collider* floor = w.world().find("Floor")->getComponent<Collider>();

    const std::vector<Segment> grid = gridSegments(layout == Layout::AllHit ? 0.05f : 5.05f);
    int frame = 0;
    auto segmentsOf = [&](int f) { return layout == Layout::Arc ? arcSegments(f) : grid; };
    auto castAll = [&](const std::vector<Segment>& segs, int* hits, int* floorAt) {
        RaycastHit hit;
        for (int k = 0; k < kCastsPerFrame; ++k) {
            const Segment& s = segs[size_t(k)];
            const Vec3 d = s.to - s.from;
            if (physics.raycast(s.from, d, glm::length(d), &hit)) {
                ++*hits;
                if (hit.collider == floor && *floorAt < 0) *floorAt = k;
            }
        }
        benchmark::DoNotOptimize(hit);
    };
    for (; frame < kRayWarmFrames; ++frame) {
        int hits = 0, floorAt = -1;
        castAll(segmentsOf(frame), &hits, &floorAt);
    }
    Samples perFrame;
    int64_t allocs = 0, hitsTotal = 0;
    int frames = 0, found = 0, wrong = 0;
    for (auto _ : state) {
        const std::vector<Segment> segs = segmentsOf(frame++);
        // The segment that crosses the floor's top: the only one that may hit.
        int crossing = -1;
        for (int k = 0; k < kCastsPerFrame && crossing < 0; ++k)
            if (segs[size_t(k)].from.y >= 0 && segs[size_t(k)].to.y < 0) crossing = k;
        int hits = 0, floorAt = -1;
        const int64_t a0 = allocStats().allocations;
        const int64_t t0 = nowNs();
        castAll(segs, &hits, &floorAt);
        perFrame.add(double(nowNs() - t0));
        allocs += allocStats().allocations - a0;
        ++frames;
        hitsTotal += hits;
        switch (layout) {
        case Layout::Arc:
            if (hits == 1 && floorAt == crossing) ++found;
            else if (hits) ++wrong;
            break;
        case Layout::AllHit: wrong += hits != kCastsPerFrame || floorAt != 0; break;
        case Layout::AllMiss: wrong += hits != 0; break;
        }
    }
    if (wrong) {
        state.SkipWithError(
            (std::to_string(wrong) + " of " + std::to_string(frames) + " frames hit what they should not, or missed").c_str());
        return;
    }
    // Without the GJK test, short segments that start near a face may miss: it is told, not failed.
    if (layout == Layout::Arc && gjk && found != frames) {
        state.SkipWithError(
            ("the arc found the floor in " + std::to_string(found) + " of " + std::to_string(frames) + " frames").c_str());
        return;
    }
    state.counters["ns_per_cast"] = perFrame.median() / kCastsPerFrame;
    state.counters["hits_per_frame"] = double(hitsTotal) / double(frames);
    if (layout == Layout::Arc) state.counters["floor_found_frames"] = found;
    state.counters["frames"] = frames;
    state.counters["allocs_per_cast"] = double(allocs) / double(int64_t(frames) * kCastsPerFrame);
}

void BM_RayArc(benchmark::State& state) { raySegments(state, Layout::Arc, state.range(0) != 0); }
void BM_RayGrid(benchmark::State& state, Layout layout) { raySegments(state, layout, state.range(0) != 0); }

BENCHMARK(BM_RayArc)
    ->ArgName("gjk")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(kRayFrames - kRayWarmFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RayGrid, all_hit, Layout::AllHit)
    ->ArgName("gjk")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(kRayFrames - kRayWarmFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
// A miss never reaches the narrowphase: the GJK test cannot change it.
BENCHMARK_CAPTURE(BM_RayGrid, all_miss, Layout::AllMiss)
    ->ArgName("gjk")
    ->Arg(1)
    ->Iterations(kRayFrames - kRayWarmFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// (b) One character-capsule move of 1 cm, on the floor among 200 boxes.

void BM_CapsuleMove(benchmark::State& state) {
    std::string objects = boxJson("Floor", {0, -0.5f, 0}, {100, 1, 100});
    for (int i = 0; i < 200; ++i) {
        float x = float(i % 20) * 2.5f - 24, z = float(i / 20) * 2.5f - 12;
        objects += "," + boxJson("Box" + std::to_string(i), {x, 0.5f, z}, {1, 1, 1});
    }
    // Between four boxes, 0.45 m of room on either side.
    objects += ",\n    {\"name\": \"Player\", \"position\": [-22.75, 1.0, -10.75], \"components\": [{\"type\": "
               "\"CharacterCapsule\", \"height\": 1.8, \"radius\": 0.3, \"center\": [0, -0.09, 0]}]}";
    PhysicsWorld w;
    if (!openOrSkip(state, w, physicsScene(objects))) return;
    w.world().runFrame(0.02);
    auto* cap = w.world().find("Player")->getComponent<CharacterCapsule>();
    cap->move({0, -0.2f, 0});
    if (!cap->isGrounded()) {
        state.SkipWithError("the capsule is not on the floor");
        return;
    }
    Samples move;
    int64_t allocs = 0, moves = 0;
    bool grounded = true;
    float dir = 1;
    for (auto _ : state) {
        const int64_t a0 = allocStats().allocations;
        const int64_t t0 = nowNs();
        CollisionFlags f = cap->move({0.01f * dir, 0, 0});
        move.add(double(nowNs() - t0));
        allocs += allocStats().allocations - a0;
        ++moves;
        grounded = grounded && f.below;
        dir = -dir;
    }
    if (!grounded) {
        state.SkipWithError("a move left the floor");
        return;
    }
    state.counters["us_per_move"] = move.median() / 1e3;
    state.counters["allocs_per_move"] = double(allocs) / double(moves);
}
BENCHMARK(BM_CapsuleMove)->Iterations(5000)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// (c) 500 rigid spheres falling onto a floor, 600 steps of 0.02 s (one a frame).

void BM_FallingSpheres(benchmark::State& state) {
    std::string objects = boxJson("Floor", {0, -0.5f, 0}, {60, 1, 60});
    for (int i = 0; i < 500; ++i) {
        float x = float(i % 25) * 0.7f - 8.4f, z = float((i / 25) % 20) * 0.7f - 6.65f, y = 1 + float(i % 7) * 0.6f;
        objects += ",\n    {\"name\": \"S" + std::to_string(i) + "\", \"position\": [" + num(x) + ", " + num(y) + ", " + num(z) +
                   "], \"components\": [{\"type\": \"RigidBody\"}, {\"type\": \"SphereCollider\", \"radius\": 0.25}]}";
    }
    Samples step;
    double total = 0;
    int64_t steps = 0, allocs = 0, placement = 0;
    int resting = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<PhysicsWorld>();
        if (!openOrSkip(state, *w, physicsScene(objects))) return;
        state.ResumeTiming();
        for (int i = 0; i < 600; ++i) {
            const int64_t a0 = allocStats().allocations;
            const int64_t t0 = nowNs();
            w->world().runFrame(0.02);
            const int64_t ns = nowNs() - t0;
            // The first step places the new bodies in the world; the rest must not allocate.
            (i == 0 ? placement : allocs) += allocStats().allocations - a0;
            step.add(double(ns));
            total += double(ns);
            ++steps;
        }
        state.PauseTiming();
        resting = 0;
        w->world().forEachObject([&](host::ObjectImpl& o) {
            if (auto* rb = o.getComponent<RigidBody>())
                if (o.node().position().y < 0.3f && glm::length(rb->velocity) < 0.05f) ++resting;
        });
        w.reset();
        state.ResumeTiming();
    }
    if (resting != 500) {
        state.SkipWithError(("spheres resting on the floor after 600 steps: " + std::to_string(resting)).c_str());
        return;
    }
    state.counters["ms_per_step_mean"] = total / double(steps) / 1e6;
    state.counters["ms_per_step_median"] = step.median() / 1e6;
    state.counters["allocs_per_step"] = double(allocs) / double(steps - int64_t(state.iterations()));
    state.counters["first_step_allocs"] = double(placement) / double(state.iterations());
}
BENCHMARK(BM_FallingSpheres)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);


// ---------------------------------------------------------------------------
// (d) disparador2 firing one projectile per frame for 10,000 frames, each projectile
// destroyed 4 s after it was fired: frame time and heap must stay flat.

void BM_ProjectileChurn(benchmark::State& state) {
    const std::string scene = R"({"format": 1, "objects": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]},
        {"name": "Gun", "position": [0, 1, 0], "rotation": [-30, 0, 0],
         "components": [{"type": "BoxCollider", "size": [0.2, 0.2, 0.2]}, {"type": "disparador2", "projectile": {"template": "Shot"}}]}],
        "templates": {"Shot": {"name": "Shot", "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.05},
            {"type": "DestroyTimer", "timer": 4}]}}})";
    constexpr int kFrames = 10000, kWindow = 1000;
    for (auto _ : state) {
        PhysicsWorld w;
        if (!openOrSkip(state, w, scene)) return;
        std::vector<double> frameUs(kFrames);
        int64_t heapFirst = 0, heapLast = 0;
        for (int f = 0; f < kFrames; ++f) {
            auto t0 = std::chrono::steady_clock::now();
            w.world().runFrame(1.0 / 72);
            frameUs[size_t(f)] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            if (f == kWindow) heapFirst = heapInUse();
            if (f == kFrames - 1) heapLast = heapInUse();
        }
        auto mean = [&](int from) {
            double sum = 0;
            for (int f = from; f < from + kWindow; ++f) sum += frameUs[size_t(f)];
            return sum / kWindow;
        };
        if (w.events().errors) {
            state.SkipWithError(w.events().firstError.c_str());
            return;
        }
        state.counters["first1000_frame_us"] = mean(0);  // includes the first 4 s of build-up
        state.counters["second1000_frame_us"] = mean(kWindow);
        state.counters["last1000_frame_us"] = mean(kFrames - kWindow);
        state.counters["alive"] = double(w.world().objectCount());
        state.counters["heap_kib_at_1000"] = double(heapFirst) / 1024.0;
        state.counters["heap_kib_at_end"] = double(heapLast) / 1024.0;
    }
}
BENCHMARK(BM_ProjectileChurn)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// (e) Rigid spheres (r = 0.25 m) started at one spot, so that every pair overlaps at once
// (3,000), or stacked in touching layers of 50 x 50 (99,999 and the floor): ten frames of 0.02 s. The
// peak resident set is the process's high-water mark, reset after the scene opened.

/// The process's peak resident set in KiB since the last reset (Linux; 0 elsewhere).
int64_t peakRssKib() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return 0;
}
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_CrowdedSpheres(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool pile = state.range(1) != 0;
    std::string objects = boxJson("Floor", {0, -0.5f, 0}, {60, 1, 60});
    for (int i = 0; i < count; ++i) {
        Vec3 p(0, 2, 0);
        if (pile) p = Vec3(float(i % 50) * 0.5f - 12.25f, 0.25f + float(i / 2500) * 0.5f, float((i / 50) % 50) * 0.5f - 12.25f);
        objects += ",\n    {\"name\": \"S" + std::to_string(i) + "\", \"position\": [" + num(p.x) + ", " + num(p.y) + ", " + num(p.z) +
                   "], \"components\": [{\"type\": \"RigidBody\"}, {\"type\": \"SphereCollider\", \"radius\": 0.25}]}";
    }
    double ms = 0, worst = 0, peak = 0;
    host::BulletPhysics::Stats stats;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<PhysicsWorld>();
        if (!openOrSkip(state, *w, physicsScene(objects))) return;
        resetPeakRss();
        const int64_t rss0 = peakRssKib();
        state.ResumeTiming();
        const int64_t t0 = nowNs();
        for (int i = 0; i < 10; ++i) {
            const int64_t f0 = nowNs();
            w->world().runFrame(0.02);
            worst = std::max(worst, double(nowNs() - f0) / 1e6);
        }
        ms = double(nowNs() - t0) / 1e6;
        state.PauseTiming();
        peak = double(peakRssKib() - rss0) / 1024.0;
        stats = static_cast<host::BulletPhysics&>(w->world().physics()).stats();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["ms_10_frames"] = ms;
    state.counters["worst_frame_ms"] = worst;
    state.counters["peak_rss_growth_mib"] = peak;
    state.counters["bodies"] = double(stats.bodies);
    state.counters["waiting"] = double(stats.waitingBodies);
    state.counters["pairs"] = double(stats.overlappingPairs);
    state.counters["manifolds"] = double(stats.manifolds);
}
BENCHMARK(BM_CrowdedSpheres)
    ->ArgNames({"spheres", "pile"})
    ->Args({3000, 0})
    ->Args({99999, 1})  // with the floor, the most objects a scene may hold
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sendero::bench
