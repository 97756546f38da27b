// Locomotion frames: arc-teleport aiming and the idle core, turning and teleport.
#include "alloc_count.h"
#include "bench_world.h"

#include "locomotion/drag_movement.h"
#include "locomotion/fps_controller.h"
#include "locomotion/rotate.h"
#include "locomotion/teleport.h"
#include "locomotion/throw_teleport.h"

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

// ---------------------------------------------------------------------------
// (d) One frame of each of the five later movement behaviours with its rig, working:
// a thrower held in the hand, a rubber band pulled, thrusters on, a drag with the hand
// swinging, the first-person controller walking (auto-walk, the camera turned about).

const char* kFloorJson = R"(,
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]})";

std::string vrRigScene(const std::string& behaviour, const std::string& objects = "", const std::string& templates = "") {
    std::string o = objectJson("MarkFirst", R"({"type": "BenchMarkFirst"})") + kFloorJson;
    o += R"(,
    {"name": "Player", "position": [0, 1, 0], "components": [
        {"type": "CharacterCapsule", "height": 1.8, "radius": 0.3},
        {"type": "VrCameraRig"},
        {"type": "VRMovementOculus", "yourRig": {"object": "Player", "component": "CharacterCapsule"}},
        )" + behaviour + "]}" + objects;
    o += "," + objectJson("MarkLast", R"({"type": "BenchMarkLast"})");
    return sceneText(o, templates);
}

const char* kPorterTemplate = R"("Porter": {"name": "Porter", "components": [
    {"type": "SphereCollider", "radius": 0.05}, {"type": "RigidBody"}, {"type": "TeleportThrower"}]})";

enum Five { kThrow, kBand, kThrust, kDrag, kWalk };

std::string fiveScene(int which) {
    switch (which) {
    case kThrow:
        return vrRigScene(R"({"type": "VROculusThrowTeleporter", "TeleportThrower": {"template": "Porter"}})", "",
                          kPorterTemplate);
    case kBand:
        return vrRigScene(R"({"type": "VROculusRubberBand", "DragPointL": {"object": "DL"}, "DragPointR": {"object": "DR"},
            "RubberBandLineL": {"object": "BL", "component": "LineArcSystem"},
            "RubberBandLineR": {"object": "BR", "component": "LineArcSystem"}})",
                          R"(, {"name": "DL"}, {"name": "DR"}, {"name": "BL", "components": [{"type": "LineArcSystem"}]},
            {"name": "BR", "components": [{"type": "LineArcSystem"}]})");
    case kThrust: return vrRigScene(R"({"type": "VROculusThrusters", "drag": 0.5})");
    case kDrag: return vrRigScene(R"({"type": "VROculusDragMovement"})");
    default: {
        std::string o = objectJson("MarkFirst", R"({"type": "BenchMarkFirst"})") + kFloorJson;
        o += R"(,
    {"name": "Cam"},
    {"name": "Player", "position": [0, 1.02, 0], "components": [
        {"type": "CharacterCapsule"}, {"type": "FPSController2", "autowalk": 1, "cameraObject": {"object": "Cam"}}]})";
        o += "," + objectJson("MarkLast", R"({"type": "BenchMarkLast"})");
        return sceneText(o);
    }
    }
}

const char* kFiveNames[] = {"throw_held", "rubber_band", "thrusters", "drag", "fps_walk"};

void BM_LocomotionMovementFrame(benchmark::State& state) {
    const int which = int(state.range(0));
    state.SetLabel(kFiveNames[which]);
    LocoWorld w(true);
    if (!openOrSkip(state, w, fiveScene(which))) return;
    poseRightHand(w);
    w.step(2);
    w.vr().setButton(Controller::RTouch, Button::PrimaryHandTrigger, true);
    Node* cam = which == kWalk ? &w.node("Cam") : nullptr;
    int frame = 0;
    // The hand swings 5 cm back and forth (drag) or stands 15 cm off its drag point (band).
    auto handFor = [&](int f) {
        if (which == kDrag) return Vec3(0.25f, 0, 0.4f + ((f / 10) % 2 ? 0.05f : -0.05f));
        if (which == kBand && f > 0) return Vec3(0.25f, 0, 0.55f);
        return Vec3(0.25f, 0, 0.4f);
    };
    auto oneFrame = [&] {
        w.vr().setPose(TrackedDevice::Right, Pose{handFor(frame), eulerToQuat({0, float((frame / 200) % 2) * 180, 0})});
        // The walker turns about every 200 frames, so it stays on the floor.
        if (cam) cam->setEulerAngles({0, float((frame / 200) % 2) * 180, 0});
        ++frame;
    };
    for (int i = 0; i < kWarmFrames; ++i) {
        oneFrame();
        w.world().runFrame(kDt);
    }
    Samples frames(kFrames);
    int64_t allocs = 0, n = 0;
    const int64_t heap0 = heapInUse();
    for (auto _ : state) {
        oneFrame();
        const int64_t a0 = allocationsSoFar();
        const int64_t t0 = nowNs();
        w.world().runFrame(kDt);
        frames.add(double(nowNs() - t0));
        allocs += allocationsSoFar() - a0;
        ++n;
    }
    const int64_t heapGrowth = heapInUse() - heap0;
    if (!checkClean(state, w)) return;
    bool working = false;
    switch (which) {
    case kThrow: working = w.get<locomotion::VROculusThrowTeleporter>("Player")->rightPorter.get() != nullptr; break;
    case kWalk: working = w.get<locomotion::FPSController2>("Player")->grounded; break;
    case kDrag: working = w.get<locomotion::VROculusDragMovement>("Player")->isOn; break;
    default: working = glm::length(w.node("Player").position() - Vec3(0, 1, 0)) > 0.1f; break;
    }
    if (!working) {
        state.SkipWithError("the behaviour did nothing");
        return;
    }
    state.counters["frame_ns"] = frames.median();
    state.counters["allocs_per_frame"] = double(allocs) / double(n);
    state.counters["heap_growth_b"] = double(heapGrowth);
}
BENCHMARK(BM_LocomotionMovementFrame)
    ->ArgName("behaviour")
    ->DenseRange(0, 4)
    ->Iterations(kFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// (e) The throw-teleport cycle: spawn into the hand, hold 60 physics steps, throw (a
// still hand: it drops), let it land, teleport to it and delete it; 10,000 times, heap
// before and after.

void BM_LocomotionThrowCycle(benchmark::State& state) {
    constexpr double kStep = 0.02;  // one physics step a frame
    constexpr int kCycles = 10000;
    BenchWorld w(kStep, LocoWorld::services(true));
    if (!openOrSkip(state, w, fiveScene(kThrow))) return;
    // At the rig's centre, so the thrower drops straight below it and the rig stays put.
    w.vr().setPose(TrackedDevice::Right, Pose{{0, 0, 0}, Quat{1, 0, 0, 0}});
    w.step(3);
    auto* tt = w.get<locomotion::VROculusThrowTeleporter>("Player");
    auto press = [&](bool down) { w.vr().setButton(Controller::RTouch, Button::PrimaryHandTrigger, down); };
    Samples cycles(kCycles);
    int64_t heapBefore = 0, heapAfter = 0, objectsBefore = 0, objectsAfter = 0, teleports = 0;
    for (auto _ : state) {
        heapBefore = heapInUse();
        objectsBefore = int64_t(w.world().objectCount());
        for (int c = 0; c < kCycles; ++c) {
            const int64_t t0 = nowNs();
            press(true);  // spawn
            w.step(61);   // held: started, then 60 recorded steps
            press(false);
            w.step(40);  // thrown, fallen onto the floor
            const Vec3 landed = tt->rightPorter ? tt->rightPorter->node().position() : Vec3(1e9f);
            press(true);  // teleport and delete
            w.step(1);
            press(false);
            w.step(1);
            cycles.add(double(nowNs() - t0));
            if (glm::distance(w.world().find("Player")->node().position(), landed + Vec3(0, 1.8f, 0)) < 0.05f) ++teleports;
        }
        heapAfter = heapInUse();
        objectsAfter = int64_t(w.world().objectCount());
    }
    if (!checkClean(state, w)) return;
    if (teleports != kCycles || objectsAfter != objectsBefore) {
        state.SkipWithError("a cycle did not teleport onto its thrower, or left objects behind");
        return;
    }
    state.counters["cycle_us"] = cycles.median() / 1e3;
    state.counters["frames_per_cycle"] = 104;
    state.counters["heap_before_b"] = double(heapBefore);
    state.counters["heap_growth_b"] = double(heapAfter - heapBefore);
}
BENCHMARK(BM_LocomotionThrowCycle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sendero::bench
