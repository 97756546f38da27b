/*
 * Builds a tiled Detour navigation mesh from a triangle soup with Recast. buildMesh() turns the
 * agent's sizes into cell counts, lays a grid of tiles over the geometry and marks the walkable
 * triangles once for all tiles. Worker threads then run buildTile() on one tile after another,
 * each writing to its own slot. After they are joined, the calling thread alone adds the finished
 * tiles to the mesh, in grid order. A tile that fails is left out, and the mesh is still returned
 * with the problem noted.
 */
#include "host/navigation/build.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

namespace sendero::host::nav {

namespace {

// The release function is part of the type, so the pointers carry no extra state and every early
// return in buildTile() frees what was allocated so far.
template <class T, void (*F)(T*)> struct Free {
    void operator()(T* p) const { F(p); }
};
using Heightfield = std::unique_ptr<rcHeightfield, Free<rcHeightfield, rcFreeHeightField>>;
using Compact = std::unique_ptr<rcCompactHeightfield, Free<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using Contours = std::unique_ptr<rcContourSet, Free<rcContourSet, rcFreeContourSet>>;
using PolyMesh = std::unique_ptr<rcPolyMesh, Free<rcPolyMesh, rcFreePolyMesh>>;
using Detail = std::unique_ptr<rcPolyMeshDetail, Free<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

/// Keeps the first error the voxeliser reports, for the problem line.
class Context final : public rcContext {
public:
    // Logging stays on because doLog() is how an error gets out; only the timers are switched off.
    Context() : rcContext(true) { enableTimer(false); }
    std::string firstError;

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        // A negative length is clamped, since as a size_t it would be enormous.
        if (category == RC_LOG_ERROR && firstError.empty()) firstError.assign(msg, size_t(std::max(len, 0)));
    }
};

constexpr int kTileCells = 128;   // tile side in cells
constexpr int kMaxTiles = 4096;   // beyond this the tiles grow instead
constexpr int kRefBits = 22;      // tile and polygon bits of a 32-bit reference (the rest is salt)
constexpr unsigned kMaxThreads = 8;

// The bits needed to number v things: 1 gives 0, 5 gives 3 and 4096 gives 12.
int log2Ceil(unsigned v) {
    int b = 0;
    while ((1u << b) < v) ++b;
    return b;
}

// A triangle's bounds seen from above. Height is left out because each tile spans the full height
// of the geometry.
struct Tri {
    float minX, minZ, maxX, maxZ;
};

/// One tile: voxels, regions, polygons and their detail, as Detour tile data.
void buildTile(Context& ctx, rcConfig cfg, const Soup& soup, const std::vector<unsigned char>& areas,
               const std::vector<Tri>& boxes, int tx, int ty, const float* bmin, float tileWorld, int maxPolys,
               std::vector<int>& tileTris, std::vector<unsigned char>& tileAreas, unsigned char*& data, int& size,
               int& polygons, bool& oversize) {
    const float cs = cfg.cs, ch = cfg.ch;
    const float* verts = soup.verts.data();
    const int nv = soup.vertexCount(), nt = soup.triangleCount();
    // The tile plus a border, so that the erosion at its edges sees its neighbours.
    const float pad = float(cfg.borderSize) * cs;
    // cfg is this call's own copy, so moving its bounds does not touch other tiles; the y bounds
    // stay as buildMesh() set them. With cells of 0.1, tiles of 128 cells and a border of 6, tile
    // 1 runs from 12.2 to 26.2 past the origin: 140 cells, which is cfg.width.
    cfg.bmin[0] = bmin[0] + float(tx) * tileWorld - pad;
    cfg.bmin[2] = bmin[2] + float(ty) * tileWorld - pad;
    cfg.bmax[0] = bmin[0] + float(tx + 1) * tileWorld + pad;
    cfg.bmax[2] = bmin[2] + float(ty + 1) * tileWorld + pad;

    // Cleared rather than remade, so a worker's buffers keep their capacity from tile to tile.
    tileTris.clear();
    tileAreas.clear();
    for (int i = 0; i < nt; ++i) {
        const Tri& b = boxes[size_t(i)];
        // A triangle that reaches into several tiles, or just touches their padded edges, is given
        // to each of them.
        if (b.maxX < cfg.bmin[0] || b.minX > cfg.bmax[0] || b.maxZ < cfg.bmin[2] || b.minZ > cfg.bmax[2]) continue;
        tileTris.insert(tileTris.end(), soup.tris.begin() + 3 * i, soup.tris.begin() + 3 * i + 3);
        tileAreas.push_back(areas[size_t(i)]);
    }
    // Here and at the returns below, data stays null, which buildMesh() takes as no tile to add.
    if (tileAreas.empty()) return;

    Heightfield hf(rcAllocHeightfield());
    if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cs, ch)) return;
    if (!rcRasterizeTriangles(&ctx, verts, nv, tileTris.data(), tileAreas.data(), int(tileAreas.size()), *hf,
                              cfg.walkableClimb))
        return;
    // This filter can only make spans walkable, such as the top of a kerb, and the two after it
    // only take walkability away. Run later, it could bring back spans they had removed.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);

    Compact chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf)) return;
    // The compact form replaces the heightfield from here on; freeing it now lowers the peak
    // memory while several tiles are being built.
    hf.reset();
    // Pulls the walkable area in by the agent's radius, so that a path can treat the agent as a
    // point.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return;
    // The region builder reads this distance field, so it has to come first.
    if (!rcBuildDistanceField(&ctx, *chf)) return;
    if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return;

    Contours cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) return;
    // Nothing walkable was left after erosion; that is an empty tile, not an error.
    if (cset->nconts == 0) return;
    PolyMesh pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return;
    Detail dmesh(rcAllocPolyMeshDetail());
    if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return;
    if (pmesh->npolys == 0) return;
    // A polygon's index has to fit the bits that buildMesh() set aside for it in a reference.
    if (pmesh->npolys > maxPolys) {
        oversize = true;
        return;
    }
    for (int i = 0; i < pmesh->npolys; ++i) {
        const bool walkable = pmesh->areas[i] == RC_WALKABLE_AREA;
        pmesh->areas[i] = walkable ? kWalkableArea : RC_NULL_AREA;
        // The flag is the bit numbered by the area. Other polygons get no flag at all, so a Detour
        // query filter that tests flags passes them over.
        pmesh->flags[i] = walkable ? (1u << kWalkableArea) : 0;
    }

    dtNavMeshCreateParams p;
    // The zeroes also stand for the optional parts not filled in below, such as off-mesh
    // connections.
    std::memset(&p, 0, sizeof p);
    p.verts = pmesh->verts;
    p.vertCount = pmesh->nverts;
    p.polys = pmesh->polys;
    p.polyAreas = pmesh->areas;
    p.polyFlags = pmesh->flags;
    p.polyCount = pmesh->npolys;
    p.nvp = pmesh->nvp;
    p.detailMeshes = dmesh->meshes;
    p.detailVerts = dmesh->verts;
    p.detailVertsCount = dmesh->nverts;
    p.detailTris = dmesh->tris;
    p.detailTriCount = dmesh->ntris;
    p.tileX = tx;
    p.tileY = ty;
    p.tileLayer = 0;
    std::copy(pmesh->bmin, pmesh->bmin + 3, p.bmin);
    std::copy(pmesh->bmax, pmesh->bmax + 3, p.bmax);
    // Converted back from whole cells, so the tile records the rounded sizes it was really built
    // with.
    p.walkableHeight = float(cfg.walkableHeight) * ch;
    p.walkableRadius = float(cfg.walkableRadius) * cs;
    p.walkableClimb = float(cfg.walkableClimb) * ch;
    p.cs = cs;
    p.ch = ch;
    p.buildBvTree = true;
    if (!dtCreateNavMeshData(&p, &data, &size)) {
        data = nullptr;
        oversize = true;
        return;
    }
    polygons = pmesh->npolys;
}

}  // namespace

// A problem in the result does not mean there is no mesh: empty geometry or a failed setup leaves
// it null, while later problems come with whatever tiles could be built. Passing 0 for threads
// picks a number from the hardware.
BuildResult buildMesh(const Soup& soup, const NavigationSettings& s, unsigned threads) {
    BuildResult result;
    if (soup.triangleCount() == 0) {
        result.problem = "no geometry";
        return result;
    }
    Context ctx;

    const float radius = std::max(s.agentRadius, 0.0f);
    const float height = std::max(s.agentHeight, 0.1f);
    const float climb = std::max(s.maxClimb, 0.0f);
    // Cells of a third of the agent radius or less keep narrow passages open; a whole
    // number of them per radius, and a cell height that divides the climb, keep the
    // radius and the climb what the scene says.
    const float cs = std::max(radius / std::max(3.0f, std::ceil(radius / 0.3f)), 0.05f);
    float ch = cs * 0.5f;
    // For a radius of 0.5 the cell is 0.1667 and ch starts at 0.0833. A climb of 0.4 is 4.8 of
    // those, rounded up to 5, so ch becomes 0.08. A climb of zero is skipped because it would
    // divide zero by zero.
    if (climb > 0) ch = climb / std::ceil(climb / ch);

    rcConfig cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.cs = cs;
    cfg.ch = ch;
    cfg.walkableSlopeAngle = std::clamp(s.maxSlope, 0.0f, 89.9f);
    cfg.walkableHeight = std::max(3, int(std::ceil(height / ch)));
    // The small nudge absorbs float error: a quotient of 4.9999995 still counts as 5 cells, and in
    // the radius below 3.0000002 does not become 4.
    cfg.walkableClimb = int(std::floor(climb / ch + 1e-3f));
    cfg.walkableRadius = int(std::ceil(radius / cs - 1e-3f));
    cfg.maxEdgeLen = int(12.0f / cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    // Wide enough for the erosion to reach in from outside the tile, with three cells to spare.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.detailSampleDist = cs * 6;
    cfg.detailSampleMaxError = ch;

    const float* verts = soup.verts.data();
    const int nv = soup.vertexCount(), nt = soup.triangleCount();
    float bmin[3], bmax[3];
    rcCalcBounds(verts, nv, bmin, bmax);
    // Only the height is common to all tiles; buildTile() fills in x and z.
    cfg.bmin[1] = bmin[1];
    cfg.bmax[1] = bmax[1];
    int gw = 0, gh = 0;
    rcCalcGridSize(bmin, bmax, cs, &gw, &gh);
    int tileSize = kTileCells;
    // Captures tileSize by reference, so the loop below sees each doubling. A grid of 10000 by
    // 10000 cells needs 79 by 79 tiles at 128, which is too many; at 256 it needs 40 by 40.
    auto tilesAlong = [&](int cells) { return std::max(1, (cells + tileSize - 1) / tileSize); };
    while (tilesAlong(gw) * tilesAlong(gh) > kMaxTiles) tileSize *= 2;
    const int tw = tilesAlong(gw), th = tilesAlong(gh);
    const float tileWorld = float(tileSize) * cs;
    cfg.tileSize = tileSize;
    cfg.width = cfg.height = tileSize + 2 * cfg.borderSize;

    const int tileBits = log2Ceil(unsigned(tw * th));
    // Tiles and polygons share the bits, so more tiles mean fewer polygons in each. 1600 tiles
    // take 11 bits and leave 11, or 2048 polygons; a single tile would leave 22 and is capped at
    // 20.
    const int polyBits = std::min(kRefBits - tileBits, 20);
    const int maxPolys = 1 << polyBits;
    dtNavMeshParams params;
    std::memset(&params, 0, sizeof params);
    std::copy(bmin, bmin + 3, params.orig);
    params.tileWidth = tileWorld;
    params.tileHeight = tileWorld;
    params.maxTiles = 1 << tileBits;
    params.maxPolys = maxPolys;
    std::shared_ptr<dtNavMesh> mesh(dtAllocNavMesh(), dtFreeNavMesh);
    if (!mesh || dtStatusFailed(mesh->init(&params))) {
        result.problem = "the mesh cannot be set up";
        return result;
    }

    // Triangles start as not walkable, and the call below changes only those within the slope
    // limit.
    std::vector<unsigned char> areas(size_t(nt), RC_NULL_AREA);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nv, soup.tris.data(), nt, areas.data());
    std::vector<Tri> boxes(static_cast<size_t>(nt));
    for (int i = 0; i < nt; ++i) {
        const float* a = verts + 3 * soup.tris[size_t(3 * i)];
        const float* b = verts + 3 * soup.tris[size_t(3 * i + 1)];
        const float* c = verts + 3 * soup.tris[size_t(3 * i + 2)];
        boxes[size_t(i)] = {std::min({a[0], b[0], c[0]}), std::min({a[2], b[2], c[2]}), std::max({a[0], b[0], c[0]}),
                            std::max({a[2], b[2], c[2]})};
    }

    // Tiles are independent: built side by side, then added to the mesh in order, so
    // the result is the same whatever the number of threads.
    struct Tile {
        unsigned char* data = nullptr;
        int size = 0, polygons = 0;
        bool oversize = false;
        std::string error;
    };
    // Sized before the workers start and not resized after, so each can hold a reference to its
    // own slot without a lock.
    std::vector<Tile> out(size_t(tw * th));
    // Each increment hands out a different index, so no tile is built twice and a quick worker
    // simply takes more.
    std::atomic<int> next{0};
    auto work = [&] {
        // One context per worker, because storing the first error in a shared one would be a data
        // race.
        Context tctx;
        std::vector<int> tileTris;
        std::vector<unsigned char> tileAreas;
        for (int i = next++; i < tw * th; i = next++) {
            Tile& t = out[size_t(i)];
            buildTile(tctx, cfg, soup, areas, boxes, i % tw, i / tw, bmin, tileWorld, maxPolys, tileTris, tileAreas, t.data,
                      t.size, t.polygons, t.oversize);
            t.error = tctx.firstError;
        }
    };
    // hardware_concurrency() may return 0 when it cannot tell. The cap applies to this automatic
    // choice, not to a number the caller gives.
    if (threads == 0) threads = std::min(std::max(1u, std::thread::hardware_concurrency()), kMaxThreads);
    threads = std::min(threads, unsigned(tw * th));
    std::vector<std::thread> pool;
    try {
        // Starts at 1 because the calling thread does its share through work() below.
        for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those running (and this one) share the tiles.
    }
    work();
    for (auto& worker : pool) worker.join();

    int oversize = 0;
    for (Tile& t : out) {
        if (t.oversize) ++oversize;
        if (!t.error.empty() && ctx.firstError.empty()) ctx.firstError = t.error;
        if (!t.data) continue;
        // With this flag the mesh owns the data once the tile is added. If adding fails, it is
        // still ours to free.
        if (dtStatusFailed(mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(t.data);
            continue;
        }
        ++result.tiles;
        result.polygons += t.polygons;
    }
    if (oversize) result.problem = std::to_string(oversize) + " tile(s) had too many polygons and were left out";
    else if (!ctx.firstError.empty()) result.problem = ctx.firstError;
    result.mesh = std::move(mesh);
    return result;
}

}  // namespace sendero::host::nav
