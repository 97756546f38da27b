// Environment frames: 1,000 flickering lights (headless: the update hooks are the frame)
// and 1,000 floating bodies on Bullet, with the allocations each frame makes.
#include "alloc_count.h"
#include "bench_world.h"

#include "environment/floating.h"
#include "environment/light_flicker.h"

#include <cmath>

namespace sendero::bench {
namespace {

using environment::FloatingBody;

constexpr double kDt = 1.0 / 72;
constexpr int kCount = 1000;
constexpr int kWarmFrames = 100;
constexpr int kFrames = 1000;

/// Operator new calls plus Bullet's own allocations on this thread so far.
int64_t allocationsSoFar() { return allocStats().allocations + bulletAllocations(); }

/// kCount objects in 32 rows along z, 2 m apart, the rows 16 m apart along x, so bodies
/// drifting along x at up to 0.5 m/s never meet; bracketed by the hook-pass marks.
std::string gridScene(const std::string& componentsJson) {
    std::string objects = objectJson("MarkFirst", R"({"type": "BenchMarkFirst"})");
    for (int i = 0; i < kCount; ++i)
        objects += ",\n    {\"name\": \"O" + std::to_string(i) + "\", \"position\": [" + std::to_string((i % 32) * 16) +
                   ", 0, " + std::to_string((i / 32) * 2) + "], \"components\": [" + componentsJson + "]}";
    objects += "," + objectJson("MarkLast", R"({"type": "BenchMarkLast"})");
    return sceneText(objects);
}

struct FrameFigures {
    Samples frame{kFrames}, hooks{kFrames};
    int64_t allocs = 0, frames = 0;
    void report(benchmark::State& state, const char* perName) {
        state.counters["frame_us"] = frame.median() / 1e3;
        state.counters["hook_us"] = hooks.median() / 1e3;
        state.counters[perName] = hooks.median() / kCount;
        state.counters["allocs_per_frame"] = double(allocs) / double(frames);
    }
};

// ---------------------------------------------------------------------------
// (a) 1,000 lights, each rewriting its intensity from noise every frame.

void BM_FlickeringLights(benchmark::State& state) {
    CountBulletAllocations counting;
    BenchWorld w(kDt);
    if (!openOrSkip(state, w, gridScene(R"({"type": "Light"}, {"type": "Lightflicker"})"))) return;
    w.step(kWarmFrames);
    auto* probe = w.get<Light>("O0");
    FrameFigures f;
    float lo = 1e9f, hi = -1e9f;
    for (auto _ : state) {
        const int64_t a0 = allocationsSoFar();
        const int64_t t0 = nowNs();
        w.world().runFrame(kDt);
        f.frame.add(double(nowNs() - t0));
        f.allocs += allocationsSoFar() - a0;
        f.hooks.add(double(marks.hookPass()));
        ++f.frames;
        lo = std::min(lo, probe->intensity);
        hi = std::max(hi, probe->intensity);
    }
    if (!checkClean(state, w)) return;
    if (!(hi > lo) || lo < 0.5f || hi > 2.5f) {
        state.SkipWithError("the probe light did not flicker within its limits");
        return;
    }
    f.report(state, "ns_per_light");
}
BENCHMARK(BM_FlickeringLights)
    ->Iterations(kFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// (b) 1,000 floating bodies on Bullet, one physics step a frame or so (0.02 s steps at
// 72 frames per second): the whole frame, simulation included.

const std::string kFloater = R"({"type": "SphereCollider", "radius": 0.4}, {"type": "RigidBody", "useGravity": false},
                               {"type": "FloatingPhysicsCSharp"})";
// The same bodies given a velocity and a spin once, and no behaviour: the host's share.
const std::string kDrifter = R"({"type": "SphereCollider", "radius": 0.4},
    {"type": "RigidBody", "useGravity": false, "velocity": [0.1, 0.6, 0], "angularVelocity": [1, 2, 0.5]})";

void BM_FloatingBodies(benchmark::State& state, const std::string& components) {
    CountBulletAllocations counting;
    BenchWorld w(kDt, BenchServices::withBullet());
    if (!openOrSkip(state, w, gridScene(components))) return;
    w.step(kWarmFrames);
    Node& probe = w.world().find("O0")->node();
    const float y0 = probe.position().y;
    FrameFigures f;
    int64_t bulletAllocs = 0;
    float lo = y0, hi = y0;
    for (auto _ : state) {
        const int64_t a0 = allocationsSoFar(), b0 = bulletAllocations();
        const int64_t t0 = nowNs();
        w.world().runFrame(kDt);
        f.frame.add(double(nowNs() - t0));
        f.allocs += allocationsSoFar() - a0;
        bulletAllocs += bulletAllocations() - b0;
        ++f.frames;
        lo = std::min(lo, probe.position().y);
        hi = std::max(hi, probe.position().y);
    }
    if (!checkClean(state, w)) return;
    if (hi - lo < 0.5f) {
        state.SkipWithError("the probe body did not move");
        return;
    }
    state.counters["frame_us"] = f.frame.median() / 1e3;  // of a frame with a physics step
    state.counters["allocs_per_frame"] = double(f.allocs) / double(f.frames);
    state.counters["bullet_allocs_per_frame"] = double(bulletAllocs) / double(f.frames);
}
BENCHMARK_CAPTURE(BM_FloatingBodies, floating, kFloater)
    ->Iterations(kFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FloatingBodies, baseline_drifting, kDrifter)
    ->Iterations(kFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// (c) The physics-step hooks of those 1,000 bodies alone, called between frames: what the
// behaviour adds to each step over the simulation.
void BM_FloatingStepHooks(benchmark::State& state) {
    CountBulletAllocations counting;
    BenchWorld w(kDt, BenchServices::withBullet());
    if (!openOrSkip(state, w, gridScene(kFloater))) return;
    w.step(kWarmFrames);
    std::vector<FloatingBody*> floaters;
    for (int i = 0; i < kCount; ++i) floaters.push_back(w.get<FloatingBody>("O" + std::to_string(i)));
    Samples pass(kFrames);
    int64_t allocs = 0, passes = 0;
    for (auto _ : state) {
        const int64_t a0 = allocationsSoFar();
        const int64_t t0 = nowNs();
        for (FloatingBody* b : floaters) b->onFixedUpdate();
        pass.add(double(nowNs() - t0));
        allocs += allocationsSoFar() - a0;
        ++passes;
    }
    if (!checkClean(state, w)) return;
    state.counters["pass_us"] = pass.median() / 1e3;
    state.counters["ns_per_body"] = pass.median() / kCount;
    state.counters["allocs_per_pass"] = double(allocs) / double(passes);
}
BENCHMARK(BM_FloatingStepHooks)
    ->Iterations(kFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sendero::bench
