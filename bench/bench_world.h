#pragma once
// A headless world opened from scene text, and the per-frame statistics the
// workloads report.
#include "bench_classes.h"

#include "host/content.h"
#include "host/input/sim_vr.h"
#include "host/navigation/recast_navigation.h"
#include "host/physics/bullet_physics.h"
#include "host/world.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace sendero::bench {

/// Counts what the world reports; a workload whose behaviours fail measures nothing.
class CountingEvents final : public host::WorldEvents {
public:
    void log(bool error, std::string_view text) override;
    void scene(const std::string&, int, int, double) override {}
    void quit() override {}
    void hostError(std::string_view text) override;
    /// Marks the end of a frame's work for the workloads that time its parts.
    void frameEnded(int frame) override;
    int errors = 0;
    std::string firstError;
};

/// The real services a workload runs on; without them the world is headless.
struct BenchServices {
    bool bullet = false;  ///< Bullet physics on the world's content
    host::BulletPhysics::Options physics;
    bool navigation = false;  ///< Recast navigation; it outlives the worlds it serves
    bool vr = false;          ///< a simulated headset whose buttons are published each frame

    static BenchServices withBullet(host::BulletPhysics::Options o = {}) {
        BenchServices s;
        s.bullet = true;
        s.physics = o;
        return s;
    }
    static BenchServices withNavigation() {
        BenchServices s;
        s.navigation = true;
        return s;
    }
};

class BenchWorld {
public:
    explicit BenchWorld(double frameTime, const BenchServices& services = {});
    ~BenchWorld();
    /// Parses, checks and opens a scene; false with the first problem in `why`.
    bool open(const std::string& sceneJson, std::string& why);
    /// Opens the document last opened again (a scene reload).
    bool reopen(std::string& why);
    /// The document last opened, parsed and checked (the content's cache keeps it).
    const std::shared_ptr<host::SceneDoc>& doc() const { return doc_; }
    /// A new, empty world on the same content.
    void resetWorld();
    void step(int frames = 1);
    host::GameWorld& world() { return *world_; }
    host::Content& content() { return *content_; }
    // The services asked for; using one not asked for is a workload's own fault.
    host::BulletPhysics& physics() { return *physics_; }
    host::RecastNavigation& nav() { return *nav_; }
    host::SimVr& vr() { return *vr_; }
    const CountingEvents& events() const { return events_; }
    /// The component of a class on the object at a path, or nullptr.
    template <class T> T* get(const std::string& path) {
        GameObject* o = world_->find(path);
        return o ? o->getComponent<T>() : nullptr;
    }

    const double dt;

private:
    bool openDoc(std::vector<std::string>& problems, std::string& why);

    CountingEvents events_;
    std::unique_ptr<host::Content> content_;
    std::unique_ptr<host::BulletPhysics> physics_;
    std::unique_ptr<host::RecastNavigation> nav_;
    std::unique_ptr<host::SimVr> vr_;
    std::unique_ptr<host::GameWorld> world_;
    std::shared_ptr<host::SceneDoc> doc_;
};

/// Opens a scene or marks the benchmark failed; false when it failed.
bool openOrSkip(benchmark::State& state, BenchWorld& w, const std::string& sceneJson);
/// Opens the last scene again or marks the benchmark failed.
bool reopenOrSkip(benchmark::State& state, BenchWorld& w);
/// Marks the benchmark failed when the world logged an error (a failing hook).
bool checkClean(benchmark::State& state, const BenchWorld& w);

/// Per-frame samples; workloads report medians, as the shared figures do.
class Samples {
public:
    explicit Samples(size_t reserve = 1024) { v_.reserve(reserve); }
    void add(double x) { v_.push_back(x); }
    double median();
    /// What work done once in many frames (closing up lists) costs spread over them all.
    double mean() const;
    size_t size() const { return v_.size(); }

private:
    std::vector<double> v_;
};

/// Scene text helpers.
std::string sceneText(const std::string& objectsJson, const std::string& templatesJson = {});
std::string objectJson(const std::string& name, const std::string& componentsJson);

}  // namespace sendero::bench
