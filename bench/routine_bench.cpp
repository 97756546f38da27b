// The scheduler under load: LOOP activators, delayed calls, routines waiting a frame.
#include "bench_world.h"

#include "events/activators.h"

namespace sendero::bench {
namespace {

// kFrames counts warm-up and measurement together, so the two benchmarks that use it measure 600 -
// 100 = 500 iterations. BM_LoopActivators takes only that difference from here and warms up by
// simulated time instead, because its queue needs 6 s to fill.
constexpr int kWarmFrames = 100;
constexpr int kFrames = 600;

// (c) 100 activators that start a 6 s routine every frame, at 72 frames a second,
// measured once 6.5 s of frames have filled the queue (about 432 waiting per member).
void BM_LoopActivators(benchmark::State& state) {
    constexpr int kMembers = 100;
    constexpr double kDt = 1.0 / 72.0;
    // The mark objects are placed first and last in the scene text with the members between them;
    // the start and resume times are later read from marks.
    std::string objects = objectJson("MarkFirst", R"({"type": "BenchMarkFirst"})");
    // The target starts off, so the first routines to finish really switch it.
    objects += R"(,
    {"name": "Target", "active": false})";
    for (int i = 0; i < kMembers; ++i)
        objects += "," + objectJson("a" + std::to_string(i),
                                    R"({"type": "ActivatorObject6secLOOP", "objectToActivate": {"object": "Target"}})");
    objects += "," + objectJson("MarkLast", R"({"type": "BenchMarkLast"})");

    BenchWorld w(kDt);
    if (!openOrSkip(state, w, sceneText(objects))) return;
    const int64_t before = heapInUse();
    // Adding 0.5 before the cast rounds to the nearest frame: 6.5 s * 72 = 468 frames, even if the
    // division lands just below. That is 36 more than the 432 frames a routine waits, so by then
    // routines finish as fast as new ones start and the queue stops growing.
    w.step(int(6.5 / kDt + 0.5));
    const int64_t after = heapInUse();
    const auto waiting = double(w.world().scheduler().waitingRoutines());

    // The coroutine frame alone: what making one routine allocates.
    auto* member = w.get<events::ActivatorObject6secLOOP>("a0");
    if (!member) {
        state.SkipWithError("no activator a0");
        return;
    }
    size_t frameBytes = 0;
    {
        // The size is taken only if exactly one allocation happened between the two readings,
        // since lastRequest then has to belong to it; otherwise coro_frame_bytes stays 0. The
        // second reading comes before r is destroyed at the end of the block.
        const AllocStats s0 = allocStats();
        Routine r = member->ActivationRoutine();
        const AllocStats s1 = allocStats();
        if (s1.allocations - s0.allocations == 1) frameBytes = s1.lastRequest;
    }

    Samples frame, starts, resumes, allocs;
    for (auto _ : state) {
        const int64_t a0 = allocStats().allocations;
        const int64_t t0 = nowNs();
        w.world().runFrame(kDt);
        frame.add(double(nowNs() - t0));
        allocs.add(double(allocStats().allocations - a0));
        starts.add(double(marks.hookPass()));
        resumes.add(double(marks.duePass()));
    }
    if (!checkClean(state, w)) return;
    // Target was loaded inactive, so finding it active shows that at least one routine ran through
    // its wait to the end.
    if (!w.world().find("Target")->activeSelf()) {
        state.SkipWithError("no activation routine finished");
        return;
    }
    state.counters["frame_us"] = frame.median() / 1e3;
    state.counters["start_ns"] = starts.median() / kMembers;
    // Dividing by the member count works for resumes too: once the queue is full, each member has
    // about one routine falling due per frame, the one it started 6 s earlier.
    state.counters["resume_ns"] = resumes.median() / kMembers;
    state.counters["waiting"] = waiting;
    // Heap growth over the warm-up divided by the routines waiting at its end, about 43,200 (100 *
    // 432). It covers whatever else the warm-up left on the heap, so it can differ from
    // coro_frame_bytes.
    state.counters["bytes_per_routine"] = double(after - before) / waiting;
    state.counters["coro_frame_bytes"] = double(frameBytes);
    state.counters["allocs_per_frame"] = allocs.median();
}
BENCHMARK(BM_LoopActivators)
    ->Iterations(kFrames - kWarmFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// (f) 72 delayed calls a frame with delays spread over 90 frame times (dt = 1/90 s).
void BM_DelayedCalls(benchmark::State& state) {
    // Must equal perFrame in the Caller's JSON below, because the per-call schedule figures are
    // divided by it.
    constexpr int kPerFrame = 72;
    const std::string objects = objectJson("MarkFirst", R"({"type": "BenchMarkFirst"})") + "," +
                                objectJson("Caller", R"({"type": "BenchCallScheduler", "perFrame": 72, "spread": 90})") +
                                "," + objectJson("MarkLast", R"({"type": "BenchMarkLast"})");
    BenchWorld w(1.0 / 90.0);
    if (!openOrSkip(state, w, sceneText(objects))) return;
    // 100 frames outlast the longest delay of about 90, so calls are already firing at their
    // steady rate when measuring starts.
    w.step(kWarmFrames);
    auto* caller = w.get<CallScheduler>("Caller");
    Samples frame, schedule, fire, scheduleAllocs, fireAllocs;
    double pending = 0;
    for (auto _ : state) {
        // calls is a running total, so the difference across the frame gives the calls that fired
        // in it. scheduleNs and scheduleAllocations are used as they stand, as figures for the
        // latest frame.
        const int64_t calls0 = caller->calls;
        const int64_t a0 = allocStats().allocations;
        const int64_t t0 = nowNs();
        w.world().runFrame(w.dt);
        frame.add(double(nowNs() - t0));
        const int64_t allocations = allocStats().allocations - a0;
        const auto ran = double(caller->calls - calls0);
        schedule.add(double(caller->scheduleNs) / kPerFrame);
        scheduleAllocs.add(double(caller->scheduleAllocations) / kPerFrame);
        // A frame in which nothing fired adds no fire sample, which also avoids a division by
        // zero.
        if (ran > 0) {
            fire.add(double(marks.duePass()) / ran);
            // All allocations of the frame except those made while scheduling are charged to the
            // calls that fired.
            fireAllocs.add(double(allocations - caller->scheduleAllocations) / ran);
        }
        pending += double(w.world().scheduler().pendingCalls());
    }
    if (!checkClean(state, w)) return;
    state.counters["frame_us"] = frame.median() / 1e3;
    state.counters["schedule_ns"] = schedule.median();
    state.counters["fire_ns"] = fire.median();
    state.counters["schedule_allocs"] = scheduleAllocs.median();
    state.counters["fire_allocs"] = fireAllocs.median();
    // A mean over the measured frames, unlike the medians above.
    state.counters["pending"] = pending / double(state.iterations());
}
BENCHMARK(BM_DelayedCalls)
    ->Iterations(kFrames - kWarmFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// (f) N routines, each resumed every frame by a wait for the next frame.
void BM_NextFrameRoutines(benchmark::State& state) {
    const int n = int(state.range(0));
    std::string objects = objectJson("MarkFirst", R"({"type": "BenchMarkFirst"})");
    for (int i = 0; i < n; ++i) objects += "," + objectJson("r" + std::to_string(i), R"({"type": "BenchLooper"})");
    objects += "," + objectJson("MarkLast", R"({"type": "BenchMarkLast"})");
    BenchWorld w(1.0 / 90.0);
    if (!openOrSkip(state, w, sceneText(objects))) return;
    w.step(10);
    Samples frame, resume;
    bool allResumed = true;
    for (auto _ : state) {
        const int64_t r0 = loopResumes;
        const int64_t t0 = nowNs();
        w.world().runFrame(w.dt);
        frame.add(double(nowNs() - t0));
        resume.add(double(marks.duePass()) / n);
        // The comparison is evaluated before the &=, and one bad frame keeps the flag false.
        // Equality rejects both a missed resume and a double one; the result is checked after the
        // loop, outside the timed span.
        allResumed &= loopResumes - r0 == n;
    }
    if (!checkClean(state, w)) return;
    if (!allResumed) {
        state.SkipWithError("not every routine resumed once a frame");
        return;
    }
    state.counters["frame_us"] = frame.median() / 1e3;
    state.counters["resume_ns"] = resume.median();
    // Spreads the whole frame over the routines, whereas resume_ns covers only the pass read from
    // marks.
    state.counters["frame_ns_per_routine"] = frame.median() / n;
}
BENCHMARK(BM_NextFrameRoutines)
    ->ArgName("routines")
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Iterations(590)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sendero::bench
