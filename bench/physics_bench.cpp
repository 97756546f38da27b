// Physics over Bullet: ray casts along a sampled arc, a capsule move, and falling bodies.
#include "alloc_count.h"
#include "bench_world.h"

#include <chrono>
#include <cmath>
#include <algorithm>
#include <fstream>
#include <random>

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
// (a) A ballistic arc of 1001 segments of 0.4 m, cast until the first hit, over a floor
// with 200 boxes. Each sampled arc is placed so that its last segment starts 1 to 40 mm
// above the floor: the case a short-segment ray test must not miss.

constexpr int kArcSegments = 1001;
constexpr float kSegment = 0.4f;

/// Chord points of a projectile's path, each 0.4 m from the last, until one is below y = 0.
std::vector<Vec3> arcPoints(float vy) {
    std::vector<Vec3> p{{0, 1.5f, 0}};
    Vec3 v(20, vy, 0);
    while (p.back().y >= 0 && p.size() < 5000) {
        float dt = kSegment / glm::length(v);
        p.push_back(p.back() + glm::normalize(v) * kSegment);
        v.y -= 9.81f * dt;
    }
    return p;
}

/// The launch that makes the arc cross the floor on exactly its 1001st segment.
std::vector<Vec3> arcOf1001() {
    float lo = 10, hi = 200;
    for (int i = 0; i < 60; ++i) {
        float mid = (lo + hi) / 2;
        if (int(arcPoints(mid).size()) - 1 < kArcSegments) lo = mid;
        else hi = mid;
    }
    auto p = arcPoints(hi);
    p.resize(kArcSegments + 1);
    return p;
}

void BM_RayArc(benchmark::State& state) {
    host::BulletPhysics::Options options;
    options.gjkRays = state.range(0) != 0;
    const std::vector<Vec3> shape = arcOf1001();
    const float landing = shape.back().x;
    // 200 boxes along and beside the ground track, clear of the launches and the landings.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> along(20, landing - 6), side(-6, 6), tall(0.5f, 3);
    std::string objects = boxJson("Floor", {landing / 2, -0.5f, 0}, {landing + 40, 1, 60});
    for (int i = 0; i < 200; ++i) {
        float h = tall(rng);
        objects += "," + boxJson("Box" + std::to_string(i), {along(rng), h / 2, side(rng)}, {1, h, 1});
    }
    PhysicsWorld w(options);
    if (!openOrSkip(state, w, physicsScene(objects))) return;
    w.world().runFrame(0.02);
    Physics& physics = w.world().physics();
    const Collider* floor = w.world().find("Floor")->getComponent<Collider>();

    // 40 sampled arcs: the last segment starts 1..40 mm up, each landing somewhere else.
    struct Arc {
        std::vector<Vec3> p;
    };
    std::vector<Arc> arcs(40);
    for (int k = 0; k < 40; ++k) {
        float lift = float(k + 1) / 1000 - shape[kArcSegments - 1].y;
        Vec3 offset(0.37f * float(k), lift, 0.61f * float(k % 7) - 2);
        for (Vec3 q : shape) arcs[size_t(k)].p.push_back(q + offset);
    }
    Samples perArc;
    int found = 0, arcsCast = 0;
    int64_t rays = 0, allocs = 0;
    size_t next = 0;
    for (auto _ : state) {
        const Arc& arc = arcs[next++ % arcs.size()];
        const int64_t a0 = allocStats().allocations;
        const int64_t t0 = nowNs();
        RaycastHit hit;
        int seg = 0;
        bool hitSomething = false;
        for (; seg < kArcSegments; ++seg) {
            const Vec3 from = arc.p[size_t(seg)], to = arc.p[size_t(seg) + 1];
            if (physics.raycast(from, to - from, kSegment, &hit)) {
                hitSomething = true;
                break;
            }
        }
        perArc.add(double(nowNs() - t0));
        allocs += allocStats().allocations - a0;
        benchmark::DoNotOptimize(hit);
        rays += seg + (hitSomething ? 1 : 0);
        ++arcsCast;
        if (hitSomething && seg == kArcSegments - 1 && hit.collider == floor) ++found;
    }
    if (options.gjkRays && found != arcsCast) {
        state.SkipWithError(("the floor was found on " + std::to_string(found) + " of " + std::to_string(arcsCast) + " arcs").c_str());
        return;
    }
    state.counters["us_per_arc"] = perArc.median() / 1e3;
    state.counters["rays_per_arc"] = double(rays) / double(arcsCast);
    state.counters["ns_per_ray"] = perArc.median() / (double(rays) / double(arcsCast));
    state.counters["floor_found"] = double(found) / double(arcsCast);
    state.counters["allocs_per_arc"] = double(allocs) / double(arcsCast);
}
BENCHMARK(BM_RayArc)
    ->ArgName("gjk")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(2000)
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
