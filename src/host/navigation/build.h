#pragma once
// Building a tiled navigation mesh from walkable geometry.
#include "host/navigation/geometry.h"

#include <memory>
#include <string>

class dtNavMesh;

namespace sendero::host::nav {

/// The one area every walkable polygon has; its index is the polygon's area and the
/// bit it sets in an area mask.
inline constexpr int kWalkableArea = 0;
inline constexpr const char* kWalkableName = "Walkable";

struct BuildResult {
    std::shared_ptr<dtNavMesh> mesh;  ///< null when the build failed
    int tiles = 0;
    int polygons = 0;
    std::string problem;  ///< why it failed, or what was left out
};

/// Voxelises the triangles and turns the walkable surface, shrunk by the agent radius,
/// into polygons: square tiles, so large levels stay within a tile's limits, built on up
/// to `threads` threads (0: as many as the machine has, up to eight).
BuildResult buildMesh(const Soup& soup, const NavigationSettings& settings, unsigned threads = 0);

}  // namespace sendero::host::nav
