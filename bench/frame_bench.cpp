// Per-frame hooks, and what behaviours without one cost a frame.
#include "bench_world.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

namespace sendero::bench {
namespace {

constexpr int kWarmFrames = 10;
constexpr int kFrames = 600;

/// A field of a behaviour, read through its class table (the fields may be private).
template <class T> T fieldOf(const Component& c, const char* field) {
    const ClassInfo& cls = c.classInfo();
    T v{};
    std::memcpy(&v, static_cast<const char*>(cls.base(c)) + cls.field(field)->offset, sizeof v);
    return v;
}

/// Every behaviour of the classes whose names start with the prefix, in object order.
std::vector<const Component*> behavioursOf(host::GameWorld& w, const char* classPrefix) {
    std::vector<const Component*> found;
    w.forEachObject([&](host::ObjectImpl& o) {
        for (Component* c : o.components())
            if (c->classInfo().name.rfind(classPrefix, 0) == 0) found.push_back(c);
    });
    return found;
}

/// Sum of a private int field over every behaviour of the named classes' prefix.
int64_t sumField(host::GameWorld& w, const char* classPrefix, const char* field, int64_t* withZero) {
    int64_t sum = 0;
    *withZero = 0;
    for (const Component* c : behavioursOf(w, classPrefix)) {
        const int32_t v = fieldOf<int32_t>(*c, field);
        sum += v;
        if (!v) ++*withZero;
    }
    return sum;
}

// (a) N countdown hooks (1,000 / 10,000 / 100,000) of one class, or of ten classes
// created in shuffled order.
void BM_PerFrameHooks(benchmark::State& state) {
    const int classes = int(state.range(0));
    const int n = int(state.range(1));
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    if (classes > 1) std::shuffle(order.begin(), order.end(), std::mt19937(20240611));
    // The marks ride on the first and the last object, beside their countdowns, so that
    // 100,000 behaviours fit in the objects a scene may hold; a class's bucket runs when
    // the class first started, so they still bracket every countdown.
    std::string objects;
    for (int k = 0; k < n; ++k) {
        const int i = order[size_t(k)];
        const double remaining = 0.5 + (i % 100) * 0.05;
        std::string comps = std::string(R"({"type": ")") + kCountdownNames[i % classes] + R"(", "remaining": )" +
                            std::to_string(remaining) + "}";
        if (k == 0) comps = R"({"type": "BenchMarkFirst"}, )" + comps;
        if (k == n - 1) comps += R"(, {"type": "BenchMarkLast"})";
        objects += (k ? "," : "") + objectJson("b" + std::to_string(i), comps);
    }

    BenchWorld w(1.0 / 90.0);
    if (!openOrSkip(state, w, sceneText(objects))) return;
    const std::vector<const Component*> countdowns = behavioursOf(w.world(), "BenchCountdown");
    std::vector<float> initial;
    for (const Component* c : countdowns) initial.push_back(fieldOf<float>(*c, "remaining"));
    std::vector<float> dts;  // each frame's time, as the hooks read it
    for (int f = 0; f < kWarmFrames; ++f) {
        w.world().runFrame(w.dt);
        dts.push_back(w.world().clock().deltaTime);
    }
    Samples frame, hooks;
    for (auto _ : state) {
        const int64_t t0 = nowNs();
        w.world().runFrame(w.dt);
        frame.add(double(nowNs() - t0));
        hooks.add(double(marks.hookPass()));
        dts.push_back(w.world().clock().deltaTime);
    }
    if (!checkClean(state, w)) return;
    // Each hook must have run exactly once a frame: replaying the hook's arithmetic over
    // the frames' times gives every countdown's state to the bit, and a skipped or
    // repeated call leaves it off by a frame's time.
    int wrong = 0;
    std::string first;
    for (size_t k = 0; k < countdowns.size(); ++k) {
        float remaining = initial[k];
        int32_t fired = 0;
        for (float dt : dts) {
            remaining -= dt;
            if (remaining <= 0) {
                remaining += 5;
                ++fired;
            }
        }
        const float gotRemaining = fieldOf<float>(*countdowns[k], "remaining");
        const int32_t gotFired = fieldOf<int32_t>(*countdowns[k], "fired");
        if (gotRemaining == remaining && gotFired == fired) continue;
        if (!wrong++)
            first = countdowns[k]->gameObject().name() + ": fired " + std::to_string(gotFired) + ", remaining " +
                    std::to_string(gotRemaining) + "; " + std::to_string(dts.size()) + " frames of its hook give fired " +
                    std::to_string(fired) + ", remaining " + std::to_string(remaining);
    }
    if (int(countdowns.size()) != n || wrong) {
        state.SkipWithError((std::to_string(wrong) + " of " + std::to_string(countdowns.size()) + " countdowns (of " +
                             std::to_string(n) + ") did not run once a frame; " + first)
                                .c_str());
        return;
    }
    const double f = frame.median(), h = hooks.median();
    state.counters["frame_us"] = f / 1e3;
    state.counters["ns_per_beh_frame"] = f / n;
    state.counters["hook_ns_per_beh"] = h / n;
    state.counters["outside_hooks_us"] = (f - h) / 1e3;
}
BENCHMARK(BM_PerFrameHooks)
    ->ArgNames({"classes", "behaviours"})
    ->ArgsProduct({{1, 10}, {1000, 10000, 100000}})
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
