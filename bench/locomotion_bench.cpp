// Locomotion frames: arc-teleport aiming and the idle core, turning and teleport.
#include "alloc_count.h"
#include "bench_world.h"

#include "locomotion/rotate.h"
#include "locomotion/teleport.h"

#include <cmath>
#include <cstdlib>
#include <random>

// Bullet takes its memory from malloc, past the counting operator new. Its hook for a
// custom allocator is declared here, as its header declares it, because the bench does
// not see Bullet's include folder.
void btAlignedAllocSetCustom(void* (*allocFunc)(size_t), void (*freeFunc)(void*));

namespace sendero::bench {
namespace {

thread_local int64_t tBulletAllocs = 0;
void* countedBulletAlloc(size_t n) {
    ++tBulletAllocs;
    return std::malloc(n);
}
/// Operator new calls plus Bullet's own allocations on this thread so far.
int64_t allocationsSoFar() { return allocStats().allocations + tBulletAllocs; }

using locomotion::VROculusTeleport;

constexpr double kDt = 1.0 / 90;  // the simulated headset's display rate
// Past the core's start (about a frame) and the opening fade-in of the head's fade (2 s),
// so the measured frames carry no start-up routines.
constexpr int kWarmFrames = 300;
constexpr int kFrames = 1000;

/// While alive, Bullet's allocations go through the counting malloc.
struct CountBulletAllocations {
    // Still malloc and free underneath, so blocks from before or after free alike.
    CountBulletAllocations() { btAlignedAllocSetCustom(countedBulletAlloc, std::free); }
    ~CountBulletAllocations() { btAlignedAllocSetCustom(nullptr, nullptr); }
};

/// The simulated headset, so buttons can be held and hands posed; Bullet or the
/// headless stand-in, its allocations counted.
struct LocoWorld : CountBulletAllocations, BenchWorld {  // the counting outlives the world
    explicit LocoWorld(bool bullet) : BenchWorld(kDt, services(bullet)) {}
    static BenchServices services(bool bullet) {
        BenchServices s = bullet ? BenchServices::withBullet() : BenchServices{};
        s.vr = true;
        return s;
    }
    Node& node(const std::string& path) { return world().find(path)->node(); }
};

std::string num(float v) { return std::to_string(v); }

/// A 100 m floor (top at y = 0) and 200 boxes scattered over 60 x 60 m, kept off the
/// corridor the arc flies along (+z from the rig), so the arc lands on the floor; the
/// rig, its arc line and marker, bracketed by the hook-pass marks.
std::string locomotionScene() {
    std::string objects = objectJson("MarkFirst", R"({"type": "BenchMarkFirst"})");
    objects += R"(,
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]})";
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> across(-30, 30), tall(0.5f, 3);
    for (int i = 0; i < 200;) {
        const float x = across(rng), z = across(rng), h = tall(rng);
        if (std::fabs(x) < 3 && z > -3 && z < 18) continue;
        objects += ",\n    {\"name\": \"Box" + std::to_string(i++) + "\", \"position\": [" + num(x) + ", " + num(h / 2) +
                   ", " + num(z) + "], \"components\": [{\"type\": \"BoxCollider\", \"size\": [1, " + num(h) + ", 1]}]}";
    }
    // Hand poses are local to the tracking space at the rig's origin: the rig stands
    // where the hand should be, 1 m up.
    objects += R"(,
    {"name": "Player", "position": [0, 1, 0], "components": [
        {"type": "CharacterCapsule", "height": 1.8, "radius": 0.3},
        {"type": "VrCameraRig"},
        {"type": "VRMovementOculus", "yourRig": {"object": "Player", "component": "CharacterCapsule"}},
        {"type": "VROculusRotate"},
        {"type": "VROculusTeleport", "teleportLine": {"object": "TeleportLine"}, "teleportPoint": {"object": "Marker"}}]},
    {"name": "TeleportLine", "components": [{"type": "LineArcSystem"}]},
    {"name": "Marker", "active": false})";
    objects += "," + objectJson("MarkLast", R"({"type": "BenchMarkLast"})");
    return sceneText(objects);
}

/// The right hand beside the capsule (not inside it), pitched 45 degrees up, aiming +z.
void poseRightHand(LocoWorld& w) {
    w.vr().setPose(TrackedDevice::Right, Pose{{0.25f, 0, 0.4f}, eulerToQuat({-45, 0, 0})});
}

/// Opens the level, lets the core find its hands, then holds the teleport button
/// through the warm-up; false (benchmark failed) unless the arc lands on the floor and
/// shows the marker there.
bool startAiming(benchmark::State& state, LocoWorld& w) {
    const int64_t bulletBefore = tBulletAllocs;
    if (!openOrSkip(state, w, locomotionScene())) return false;
    poseRightHand(w);
    w.step(2);  // the core waits about a frame for the camera rig before it has hands
    w.vr().setButton(Controller::RTouch, Button::One, true);
    w.step(kWarmFrames);
    if (w.events().errors) {
        state.SkipWithError(w.events().firstError.c_str());
        return false;
    }
    // Placing 201 colliders allocates: proof that the counting hook is in place.
    if (tBulletAllocs == bulletBefore) {
        state.SkipWithError("Bullet's allocations are not counted");
        return false;
    }
    GameObject* marker = w.world().find("Marker");
    auto* line = w.get<LineRenderer>("TeleportLine");
    if (!marker->activeInHierarchy() || !line || !line->isActiveAndEnabled() || line->positions.size() < 2 ||
        line->positions.size() >= VROculusTeleport::kMaxArcPoints) {
        state.SkipWithError("aiming shows no landing: marker inactive or the arc ran out");
        return false;
    }
    const Vec3 end = line->positions.back();
    RaycastHit below;
    const bool onFloor = w.world().physics().raycast(end + Vec3(0, 0.5f, 0), {0, -1, 0}, 1, &below) &&
                         below.collider == w.get<Collider>("Floor");
    if (!onFloor || std::fabs(end.y) > 1e-3f || glm::distance(end, marker->node().position()) > 1e-4f) {
        state.SkipWithError("the arc did not end on the floor under the marker");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// (a) One frame of arc-teleport aiming at default settings over the 200-box level:
// the button held, the arc cast from the right hand, drawn, and the marker placed.

void BM_LocomotionAimFrame(benchmark::State& state) {
    LocoWorld w(true);
    if (!startAiming(state, w)) return;
    const size_t arcPoints = w.get<LineRenderer>("TeleportLine")->positions.size();
    Samples frame(kFrames), hooks(kFrames);
    int64_t allocs = 0, frames = 0;
    const int64_t heap0 = heapInUse();
    for (auto _ : state) {
        const int64_t a0 = allocationsSoFar();
        const int64_t t0 = nowNs();
        w.world().runFrame(kDt);
        frame.add(double(nowNs() - t0));
        allocs += allocationsSoFar() - a0;
        hooks.add(double(marks.hookPass()));
        ++frames;
    }
    const int64_t heapGrowth = heapInUse() - heap0;
    if (w.events().errors) {
        state.SkipWithError(w.events().firstError.c_str());
        return;
    }
    if (w.get<LineRenderer>("TeleportLine")->positions.size() != arcPoints || !w.world().find("Marker")->activeInHierarchy()) {
        state.SkipWithError("the arc changed while aiming still");
        return;
    }
    state.counters["frame_us"] = frame.median() / 1e3;
    state.counters["hook_us"] = hooks.median() / 1e3;  // the update pass: core, turning, teleport
    state.counters["arc_points"] = double(arcPoints);
    state.counters["allocs_per_frame"] = double(allocs) / double(frames);
    state.counters["heap_growth_b"] = double(heapGrowth);
}
BENCHMARK(BM_LocomotionAimFrame)
    ->Iterations(kFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// (b) CastArc alone, from the same hand in the same aiming world, between frames.

void BM_LocomotionCastArc(benchmark::State& state) {
    LocoWorld w(true);
    if (!startAiming(state, w)) return;
    auto* teleport = w.get<VROculusTeleport>("Player");
    Node& hand = w.node("Player/TrackingSpace/RightHandAnchor");
    const size_t arcPoints = w.get<LineRenderer>("TeleportLine")->positions.size();
    Samples cast(kFrames);
    int64_t allocs = 0, casts = 0;
    for (auto _ : state) {
        const int64_t a0 = allocationsSoFar();
        const int64_t t0 = nowNs();
        teleport->CastArc(hand);
        cast.add(double(nowNs() - t0));
        allocs += allocationsSoFar() - a0;
        ++casts;
    }
    if (w.get<LineRenderer>("TeleportLine")->positions.size() != arcPoints) {
        state.SkipWithError("the direct cast drew another arc than the frames did");
        return;
    }
    state.counters["us_per_cast"] = cast.median() / 1e3;
    state.counters["ns_per_ray"] = cast.median() / double(arcPoints - 1);  // one ray per segment, the last one hits
    state.counters["allocs_per_cast"] = double(allocs) / double(casts);
}
BENCHMARK(BM_LocomotionCastArc)
    ->Iterations(kFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// (c) One rig at rest: the core, turning (QuickStick) and the teleport with no button
// held, on Bullet and on the headless stand-in (the behaviours' own cost).

void BM_LocomotionIdleFrame(benchmark::State& state) {
    const bool bullet = state.range(0) != 0;
    LocoWorld w(bullet);
    if (!openOrSkip(state, w, locomotionScene())) return;
    poseRightHand(w);
    w.step(kWarmFrames);
    auto* core = w.get<locomotion::VRMovementOculus>("Player");
    if (!core || !core->canMove || !core->rightController) {
        state.SkipWithError("the core has not started");
        return;
    }
    const Vec3 rigAt = w.node("Player").position();
    Samples frame(kFrames), hooks(kFrames);
    int64_t allocs = 0, frames = 0;
    double total = 0;
    for (auto _ : state) {
        const int64_t a0 = allocationsSoFar();
        const int64_t t0 = nowNs();
        w.world().runFrame(kDt);
        const int64_t ns = nowNs() - t0;
        frame.add(double(ns));
        total += double(ns);
        allocs += allocationsSoFar() - a0;
        hooks.add(double(marks.hookPass()));
        ++frames;
    }
    if (w.events().errors) {
        state.SkipWithError(w.events().firstError.c_str());
        return;
    }
    if (w.world().find("Marker")->activeInHierarchy() || glm::distance(w.node("Player").position(), rigAt) > 1e-6f) {
        state.SkipWithError("the idle rig moved or showed a marker");
        return;
    }
    state.counters["frame_ns"] = frame.median();
    state.counters["frame_ns_mean"] = total / double(frames);  // physics steps every 0.02 s, not every frame
    state.counters["hook_ns"] = hooks.median();
    state.counters["allocs_per_frame"] = double(allocs) / double(frames);
}
BENCHMARK(BM_LocomotionIdleFrame)
    ->ArgName("bullet")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(kFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sendero::bench
