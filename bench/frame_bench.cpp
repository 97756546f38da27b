// Per-frame hooks, and what behaviours without one cost a frame.
#include "bench_world.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

namespace sendero::bench {
namespace {

constexpr int kHookBehaviours = 10000;
constexpr int kWarmFrames = 10;
constexpr int kFrames = 600;

/// Sum of a private int field over every behaviour of the named classes' prefix.
int64_t sumField(host::GameWorld& w, const char* classPrefix, const char* field, int64_t* withZero) {
    int64_t sum = 0;
    *withZero = 0;
    w.forEachObject([&](host::ObjectImpl& o) {
        for (Component* c : o.components()) {
            const ClassInfo& cls = c->classInfo();
            if (cls.name.rfind(classPrefix, 0) != 0) continue;
            const FieldInfo* f = cls.field(field);
            int32_t v = 0;
            std::memcpy(&v, static_cast<const char*>(cls.base(*c)) + f->offset, sizeof v);
            sum += v;
            if (!v) ++*withZero;
        }
    });
    return sum;
}

// (a) 10,000 countdown hooks of one class, or of ten classes created in shuffled order.
void BM_PerFrameHooks(benchmark::State& state) {
    const int classes = int(state.range(0));
    std::vector<int> order(kHookBehaviours);
    std::iota(order.begin(), order.end(), 0);
    if (classes > 1) std::shuffle(order.begin(), order.end(), std::mt19937(20240611));
    std::string objects = objectJson("MarkFirst", R"({"type": "BenchMarkFirst"})");
    for (int i : order) {
        const double remaining = 0.5 + (i % 100) * 0.05;
        objects += "," + objectJson("b" + std::to_string(i), std::string(R"({"type": ")") + kCountdownNames[i % classes] +
                                                                 R"(", "remaining": )" + std::to_string(remaining) + "}");
    }
    objects += "," + objectJson("MarkLast", R"({"type": "BenchMarkLast"})");

    BenchWorld w(1.0 / 90.0);
    if (!openOrSkip(state, w, sceneText(objects))) return;
    w.step(kWarmFrames);
    Samples frame, hooks;
    for (auto _ : state) {
        const int64_t t0 = nowNs();
        w.world().runFrame(w.dt);
        frame.add(double(nowNs() - t0));
        hooks.add(double(marks.hookPass()));
    }
    if (!checkClean(state, w)) return;
    // Every countdown fires at least once in 600 frames of 1/90 s: all hooks ran.
    int64_t silent = 0;
    sumField(w.world(), "BenchCountdown", "fired", &silent);
    if (silent) {
        state.SkipWithError("some countdown hooks never ran");
        return;
    }
    const double f = frame.median(), h = hooks.median();
    state.counters["frame_us"] = f / 1e3;
    state.counters["ns_per_beh_frame"] = f / kHookBehaviours;
    state.counters["hook_ns_per_beh"] = h / kHookBehaviours;
    state.counters["outside_hooks_us"] = (f - h) / 1e3;
}
BENCHMARK(BM_PerFrameHooks)
    ->ArgName("classes")
    ->Arg(1)
    ->Arg(10)
    ->Iterations(kFrames - kWarmFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// (b) N behaviours with lifecycle hooks only: the frame must cost what an empty one does.
void BM_BehavioursWithoutFrameHooks(benchmark::State& state) {
    const int n = int(state.range(0));
    std::string objects;
    for (int i = 0; i < n; ++i)
        objects += (i ? "," : "") + objectJson("idle" + std::to_string(i), R"({"type": "BenchIdle", "value": 1.5})");
    BenchWorld w(1.0 / 90.0);
    if (!openOrSkip(state, w, sceneText(objects))) return;
    w.step(kWarmFrames);
    Samples frame;
    for (auto _ : state) {
        const int64_t t0 = nowNs();
        w.world().runFrame(w.dt);
        frame.add(double(nowNs() - t0));
    }
    if (!checkClean(state, w)) return;
    int64_t notStarted = 0;
    if (sumField(w.world(), "BenchIdle", "starts", &notStarted) != n || notStarted) {
        state.SkipWithError("not every behaviour started exactly once");
        return;
    }
    state.counters["frame_ns"] = frame.median();
    state.counters["objects"] = double(w.world().objectCount());
}
BENCHMARK(BM_BehavioursWithoutFrameHooks)
    ->ArgName("behaviours")
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(kFrames - kWarmFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sendero::bench

BENCHMARK_MAIN();
