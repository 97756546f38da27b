#pragma once
// Navigation over a mesh built, when a scene goes live, from the colliders of the objects
// that carry NavMeshSource; agents walk it as one crowd that steers around each other.
// The mesh and crowd libraries stay behind this header.
#include "host/systems.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sendero::host {

class RecastNavigation final : public NavigationSystem {
public:
    /// Reads the triangles of a model file named by a MeshCollider, in the model's own
    /// space; false with why. Without one, only the built-in primitives are used.
    using ModelReader = std::function<bool(const std::string& mesh, std::vector<Vec3>& vertices,
                                           std::vector<uint32_t>& indices, std::string& why)>;
    // Problems (a model that cannot be read, a failed build) go to the world's events.

    struct Stats {
        int builds = 0;          ///< meshes built since this system was made
        int reuses = 0;          ///< scene loads that took a cached mesh
        double lastBuildMs = 0;  ///< the last build's time
        double lastLiveMs = 0;   ///< the last scene's mesh set-up: geometry, cache look-up, build if any
        double lastUpdateUs = 0; ///< the last frame's crowd update, agents written back included
        int tiles = 0;           ///< of the current mesh
        int polygons = 0;
        int triangles = 0;       ///< input triangles of the current mesh
        int agentsInCrowd = 0;
        int models = 0;          ///< model files' triangles kept (those of the last four scenes)
    };

    RecastNavigation();
    ~RecastNavigation() override;
    RecastNavigation(const RecastNavigation&) = delete;
    RecastNavigation& operator=(const RecastNavigation&) = delete;

    void setModelReader(ModelReader r);
    /// Threads a mesh build may use; 0 (the default) for as many as the machine has, up to eight.
    void setBuildThreads(unsigned n);
    const Stats& stats() const;
    /// The running scene has a mesh (it had NavMeshSource geometry).
    bool hasMesh() const;
    /// The agent walks in the crowd (live and placed on the mesh).
    bool inCrowd(const NavAgent& agent) const;
    /// The agent's current velocity in the crowd; zero when it is not in it.
    Vec3 velocity(const NavAgent& agent) const;

    // Navigation
    int areaFromName(std::string_view name) const override;
    bool samplePosition(Vec3 p, float maxDistance, uint32_t areaMask, Vec3* out) const override;
    bool setDestination(NavAgent& agent, Vec3 target) override;

    // HostSystem
    void sceneOpened(const SceneSettings& settings) override;
    void sceneLive() override;
    void componentState(Component& c, bool live) override;
    void componentDestroyed(Component& c) override;
    /// Forgets the agents and sources of a world that went; the mesh cache (the last eight
    /// meshes built) and the models of the last four scenes stay.
    void worldClosed() override;
    void frameUpdate(float dt) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sendero::host
