#pragma once
// Behaviours that exist only to be measured. Registered beside the game's own
// classes, they go through the same class table, buckets and scheduler.
#include "alloc_count.h"

#include "common/behaviour.h"
#include "common/registry.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace sendero::bench {

inline int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline constexpr const char* kCountdownNames[] = {
    "BenchCountdown0", "BenchCountdown1", "BenchCountdown2", "BenchCountdown3", "BenchCountdown4",
    "BenchCountdown5", "BenchCountdown6", "BenchCountdown7", "BenchCountdown8", "BenchCountdown9",
};
inline constexpr int kCountdownClasses = 10;

/// The per-frame hook of the shared workloads; K only makes it a distinct class.
template <int K> class Countdown final : public Behaviour {
public:
    static constexpr const char* kClassName = kCountdownNames[K];
    float remaining = 0;
    int32_t fired = 0;
    template <class V> void describe(V& v) {
        v.field("remaining", remaining);
        v.field("fired", fired).priv();
    }
    void onUpdate() override {
        remaining -= time().deltaTime;
        if (remaining <= 0) {
            remaining += 5;
            ++fired;
        }
    }
};

/// When the passes of the last frame began and ended. The first object of a bench
/// scene carries MarkFirst and the last MarkLast: buckets run in the order their
/// classes first started, so these bracket every other update hook, and the gap
/// between MarkLast's update and after-update hooks is exactly the due pass.
/// MarkLast's GUI hook and the world's end-of-frame step bracket deferred destruction.
struct PassMarks {
    int64_t updateBegin = 0;
    int64_t updateEnd = 0;
    int64_t lateBegin = 0;
    int64_t guiEnd = 0;
    int64_t frameEnd = 0;
    int64_t hookPass() const { return updateEnd - updateBegin; }
    int64_t duePass() const { return lateBegin - updateEnd; }
    int64_t destructionPass() const { return frameEnd - guiEnd; }
};
inline PassMarks marks;

class MarkFirst final : public Behaviour {
public:
    SENDERO_CLASS(BenchMarkFirst);
    template <class V> void describe(V&) {}
    void onUpdate() override { marks.updateBegin = nowNs(); }
};

class MarkLast final : public Behaviour {
public:
    SENDERO_CLASS(BenchMarkLast);
    template <class V> void describe(V&) {}
    void onUpdate() override { marks.updateEnd = nowNs(); }
    void onLateUpdate() override { marks.lateBegin = nowNs(); }
    void onGui() override { marks.guiEnd = nowNs(); }
};

/// Lifecycle hooks only: never in a per-frame bucket.
class Idle final : public Behaviour {
public:
    SENDERO_CLASS(BenchIdle);
    float value = 0;
    int32_t starts = 0;
    template <class V> void describe(V& v) {
        v.field("value", value);
        v.field("starts", starts).priv();
    }
    void onStart() override { ++starts; }
};

/// What the churn template carries: a short per-frame hook, like a projectile's.
class Shot final : public Behaviour {
public:
    SENDERO_CLASS(BenchShot);
    float life = 2;
    template <class V> void describe(V& v) { v.field("life", life); }
    void onUpdate() override { life -= time().deltaTime; }
};

/// Spawns perFrame copies of a template each frame and destroys each batch
/// lifeFrames frames later; times its own spawn calls.
class Spawner final : public Behaviour {
public:
    SENDERO_CLASS(BenchSpawner);
    TemplateRef prefab;
    int32_t perFrame = 72;
    int32_t lifeFrames = 90;
    // Of the last frame.
    int64_t spawnNs = 0;
    int64_t spawnAllocations = 0;
    int32_t spawned = 0;

    template <class V> void describe(V& v) {
        v.field("prefab", prefab);
        v.field("perFrame", perFrame);
        v.field("lifeFrames", lifeFrames);
    }
    void onStart() override { batches_.resize(size_t(lifeFrames)); }
    void onUpdate() override {
        auto& batch = batches_[size_t(frame_ % lifeFrames)];
        for (GameObject* o : batch) world().destroy(*o);
        batch.clear();
        const int64_t a0 = allocStats().allocations;
        const int64_t t0 = nowNs();
        for (int i = 0; i < perFrame; ++i)
            batch.push_back(world().spawn(prefab, Vec3(float(i) * 0.25f, 1, 0), Quat(1, 0, 0, 0)).get());
        spawnNs = nowNs() - t0;
        spawnAllocations = allocStats().allocations - a0;
        spawned = perFrame;
        ++frame_;
    }

private:
    std::vector<std::vector<GameObject*>> batches_;
    int32_t frame_ = 0;
};

/// Schedules perFrame delayed calls a frame, delays spread over `spread` frame times.
class CallScheduler final : public Behaviour {
public:
    SENDERO_CLASS(BenchCallScheduler);
    int32_t perFrame = 72;
    int32_t spread = 90;
    int64_t calls = 0;      ///< delayed calls that ran
    int64_t scheduleNs = 0;  ///< of the last frame
    int64_t scheduleAllocations = 0;

    template <class V> void describe(V& v) {
        v.field("perFrame", perFrame);
        v.field("spread", spread);
        v.op("Tick", &CallScheduler::Tick);
    }
    void Tick() { ++calls; }
    void onUpdate() override {
        const int frame = time().frameCount;
        const int64_t a0 = allocStats().allocations;
        const int64_t t0 = nowNs();
        for (int i = 0; i < perFrame; ++i)
            invoke("Tick", float((int64_t(frame) * perFrame + i) % spread) / float(spread));
        scheduleNs = nowNs() - t0;
        scheduleAllocations = allocStats().allocations - a0;
    }
};

inline int64_t loopResumes = 0;

/// One routine that waits a frame, forever.
class Looper final : public Behaviour {
public:
    SENDERO_CLASS(BenchLooper);
    template <class V> void describe(V&) {}
    void onStart() override { startRoutine(Loop()); }
    Routine Loop() {
        for (;;) {
            ++loopResumes;
            co_await nextFrame();
        }
    }
};

/// The game's classes and the bench's own.
const Registry& benchRegistry();

}  // namespace sendero::bench
