/*
 * Moves agents over a navigation mesh made from the live scene's colliders, using Detour's crowd.
 * Sources and agents register through componentState; sceneLive gathers the sources' triangles,
 * builds a mesh or takes it from the cache, then creates the query and the crowd and places the
 * waiting agents. From then on frameUpdate carries changes of nodes and agent settings into the
 * crowd, steps it, and writes positions and headings back to the nodes. sceneOpened clears the
 * registrations, so components have to register after it, and sources before sceneLive.
 */
#include "host/navigation/recast_navigation.h"

#include "host/navigation/build.h"
#include "host/navigation/geometry.h"
#include "host/held.h"
#include "host/id_map.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>

namespace sendero::host {

namespace {

// The freeing function is part of the type, so the deleter carries no state.
template <class T, void (*F)(T*)> struct Free {
    void operator()(T* p) const { F(p); }
};
using MeshQuery = std::unique_ptr<dtNavMeshQuery, Free<dtNavMeshQuery, dtFreeNavMeshQuery>>;
using Crowd = std::unique_ptr<dtCrowd, Free<dtCrowd, dtFreeCrowd>>;

// Size of the node pool that the query's searches work with.
constexpr int kQueryNodes = 2048;
constexpr int kMinCrowd = 64;
// Beyond this many the least recently used mesh is given up.
constexpr size_t kCachedMeshes = 8;
// Model triangles are kept while one of the last this many scenes used them.
constexpr uint64_t kModelScenes = 4;
// A destination that moved less than this from where its path was planned slides the
// end of the corridor instead of planning again: a chased target moves every frame.
constexpr float kReplanDistance = 1.0f;
constexpr float kTurnSpeed = 0.05f;  // m/s; slower agents keep their heading

using SteadyClock = std::chrono::steady_clock;
double msSince(SteadyClock::time_point t0) { return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count(); }

Vec3 vec(const float* p) { return {p[0], p[1], p[2]}; }

/// The nearest point over the polygons a box touches, by straight-line distance.
class Nearest final : public dtPolyQuery {
public:
    Nearest(const dtNavMeshQuery& q, const float* p) : q_(q), p_(p) {}
    // Detour may hand over the polygons in several batches, so the best result is kept in members
    // across calls. On equal distances the first polygon wins.
    void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
        for (int i = 0; i < count; ++i) {
            float c[3];
            bool over = false;
            if (dtStatusFailed(q_.closestPointOnPoly(refs[i], p_, c, &over))) continue;
            const float d = dtVdistSqr(c, p_);
            if (d < best) {
                best = d;
                dtVcopy(point, c);
                ref = refs[i];
            }
        }
    }
    // A squared distance; infinity lets the first measured polygon win. A ref still 0 afterwards
    // means that nothing was found.
    float best = INFINITY;
    float point[3] = {0, 0, 0};
    dtPolyRef ref = 0;

private:
    // Both are borrowed and must outlive the object.
    const dtNavMeshQuery& q_;
    const float* p_;
};

}  // namespace

// The mesh is shared with the cache, while the query and the crowd belong to this object and point
// into the mesh. An agent's idx is meaningful only for the current crowd, so whatever replaces or
// drops the crowd also has to reset or reassign the slots.
struct RecastNavigation::Impl {
    struct Agent {
        HeldRef<NavAgent> agent;  // tests empty once the agent has gone, told or not; read after dropStale()
        int idx = -1;  // crowd slot; -1 while it is not in the crowd
        // Stays set after arrival; together with arrived it tells whether a path is wanted when
        // the agent is placed again.
        bool hasTarget = false;
        bool arrived = false;   // within its stopping distance: the crowd holds it still
        bool retarget = false;  // the destination changed while a path was being planned
        Vec3 target{0};         // the destination, on the mesh
        Vec3 planned{0};        // where the last full path request went
        Vec3 written{0};        // where the node was last put
        bool failedHere = false;  // placement failed at `failedAt`: retried once the node moves
        Vec3 failedAt{0};
        float speed = 0, accel = 0, radius = 0, height = 0;  // as the crowd has them
    };
    struct Cached {
        uint64_t key = 0;
        NavigationSettings settings;
        // Kept whole so that a hit on the key can be checked against the real geometry.
        nav::Soup soup;
        std::shared_ptr<dtNavMesh> mesh;
        int tiles = 0, polygons = 0;
        uint64_t used = 0;
    };

    ModelReader reader;
    const HostSystem* owner = nullptr;  // reports through its events
    unsigned buildThreads = 0;
    Stats stats;
    NavigationSettings settings;
    Held<NavMeshSource> sources;
    std::vector<Agent> agents;
    IdMap<size_t> agentIndex;  // into agents, by the agent's id
    const IdTable* ids = nullptr;  // the agents' world's table
    uint64_t seenReleases = 0;     // its release count when stale agents were last looked for
    std::map<std::string, nav::Model, std::less<>> models;
    std::map<std::string, uint64_t, std::less<>> modelUsed;  // the last scene (liveScenes) each model served
    uint64_t liveScenes = 0;
    // Names that failed once: they are reported a single time and not read again.
    std::set<std::string, std::less<>> unreadable;
    std::vector<Cached> cache;
    uint64_t useClock = 0;

    std::shared_ptr<dtNavMesh> mesh;
    MeshQuery query;
    Crowd crowd;
    int capacity = 0;
    // Used for projecting points, ray casts and corridor slides; samplePosition makes its own from
    // the caller's mask.
    dtQueryFilter filter;

    ~Impl() { dropMesh(); }

    void report(const std::string& line) {
        owner->events().hostError(line);
    }

    void dropMesh() {
        // The crowd and the query hold plain pointers to the mesh, so they go first. Agents lose
        // their slots but keep their destinations.
        crowd.reset();
        query.reset();
        mesh.reset();
        capacity = 0;
        for (Agent& a : agents) a.idx = -1;
        stats.agentsInCrowd = 0;
        stats.tiles = stats.polygons = stats.triangles = 0;
    }

    // ---- geometry

    void readModels() {
        ++liveScenes;
        for (NavMeshSource* s : sources.live())
            for (Component* c : s->gameObject().components()) {
                auto* m = classCast<MeshCollider>(*c);
                if (!m || nav::isPrimitiveMesh(m->mesh)) continue;
                // The stamp is renewed before the check for loaded models, since a model already
                // in memory is the one that needs its age reset.
                if (auto u = modelUsed.find(m->mesh); u != modelUsed.end()) u->second = liveScenes;
                if (models.count(m->mesh) || unreadable.count(m->mesh)) continue;
                nav::Model model;
                // Stands when no reader is set; a reader that runs can replace it with its own
                // reason.
                std::string why = "no model reader for navigation geometry";
                if (reader && reader(m->mesh, model.vertices, model.indices, why)) {
                    models.emplace(m->mesh, std::move(model));
                    modelUsed[m->mesh] = liveScenes;
                } else {
                    unreadable.insert(m->mesh);
                    report("sendero: " + m->mesh + ": left out of the navigation mesh: " + why);
                }
            }
    }

    nav::Soup gather() {
        nav::Soup soup;
        std::string why;
        for (NavMeshSource* s : sources.live())
            for (Component* c : s->gameObject().components()) {
                auto* col = classCast<Collider>(*c);
                // Trigger volumes are not ground, and a character's capsule is no scenery.
                if (!col || !col->enabled() || col->isTrigger || hostClassOf(*col) == HostClass::CharacterCapsule) continue;
                nav::appendCollider(*col, models, soup, why);  // unreadable models were reported
            }
        return soup;
    }

    /// A long chain of levels does not keep every model it met; a reload or a return does.
    void forgetOldModels() {
        for (auto u = modelUsed.begin(); u != modelUsed.end();)
            if (u->second + kModelScenes <= liveScenes) {
                // The model goes first, because its name is stored in the entry erased next.
                models.erase(u->first);
                u = modelUsed.erase(u);
            } else {
                ++u;
            }
    }

    // ---- the mesh and the crowd

    bool project(Vec3 p, Vec3 half, dtPolyRef& ref, Vec3& out) const {
        if (!query) return false;
        const float c[3] = {p.x, p.y, p.z}, h[3] = {half.x, half.y, half.z};
        float n[3];
        ref = 0;
        // findNearestPoly also succeeds when the box touches no polygon and then leaves the ref at
        // 0, so both have to be checked. out is written only on success.
        if (dtStatusFailed(query->findNearestPoly(c, h, &filter, &ref, n)) || !ref) return false;
        out = vec(n);
        return true;
    }

    // Half sizes of the search box: radius 0.8 and height 2 give (1.6, 2, 1.6), and small agents
    // still search 1 m each way.
    static Vec3 placeExtents(const Agent& a) {
        return {std::max(1.0f, 2 * a.radius), std::max(1.0f, a.height), std::max(1.0f, 2 * a.radius)};
    }
    // Wider than for placing, so a destination somewhat off the mesh is still accepted: radius 0.8
    // gives 3.2 m to each side.
    static Vec3 targetExtents(const Agent& a) {
        return {std::max(2.0f, 4 * a.radius), std::max(2.0f, a.height), std::max(2.0f, 4 * a.radius)};
    }

    static dtCrowdAgentParams paramsOf(Agent& a) {
        const NavAgent& n = *a.agent;
        // The component's raw values are recorded, not the clamped ones below. frameUpdate
        // compares against them, and a clamped copy would look like a change on every frame.
        a.speed = n.speed;
        a.accel = n.acceleration;
        a.radius = n.radius;
        a.height = n.height;
        dtCrowdAgentParams p;
        // The struct has no constructor of its own, so any field not set below would hold garbage.
        std::memset(&p, 0, sizeof p);
        const float r = std::max(n.radius, 0.01f);
        p.radius = r;
        p.height = std::max(n.height, 0.1f);
        p.maxAcceleration = std::max(n.acceleration, 0.0f);
        p.maxSpeed = std::max(n.speed, 0.0f);
        p.collisionQueryRange = r * 12;
        p.pathOptimizationRange = r * 30;
        p.separationWeight = 2;
        p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                        DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
        // Slot 0 is the one makeCrowd tunes.
        p.obstacleAvoidanceType = 0;
        p.queryFilterType = 0;
        return p;
    }

    bool makeCrowd(int cap) {
        // The crowd sizes its neighbour grid and its polygon searches by the largest agent radius,
        // so the widest registered agent counts as well as the setting.
        float radius = std::max(settings.agentRadius, 0.1f);
        for (const Agent& a : agents) radius = std::max(radius, a.agent->radius);
        // Built aside and moved in only once it works, so a failure leaves the current crowd in
        // place.
        Crowd c(dtAllocCrowd());
        if (!c || !c->init(cap, radius, mesh.get())) return false;
        // Starts from the crowd's defaults and changes only how the sampling pattern is laid out.
        dtObstacleAvoidanceParams oa = *c->getObstacleAvoidanceParams(0);
        oa.adaptiveDivs = 7;
        oa.adaptiveRings = 2;
        oa.adaptiveDepth = 3;
        c->setObstacleAvoidanceParams(0, &oa);
        crowd = std::move(c);
        capacity = cap;
        return true;
    }

    /// A bigger crowd with every agent where it was, moving as it was.
    bool growCrowd() {
        struct Saved {
            Vec3 pos, vel;
        };
        // Positions and velocities are copied out first, because the agent records belong to the
        // crowd that makeCrowd replaces.
        std::vector<std::pair<size_t, Saved>> placed;
        for (size_t i = 0; i < agents.size(); ++i)
            if (agents[i].idx >= 0) {
                const dtCrowdAgent* ag = crowd->getAgent(agents[i].idx);
                placed.push_back({i, {vec(ag->npos), vec(ag->vel)}});
                agents[i].idx = -1;
            }
        if (!makeCrowd(capacity * 2)) return false;
        // Counted afresh, since an agent may fail to get a slot in the new crowd.
        stats.agentsInCrowd = 0;
        for (auto& [i, s] : placed) {
            Agent& a = agents[i];
            dtCrowdAgentParams p = paramsOf(a);
            const float pos[3] = {s.pos.x, s.pos.y, s.pos.z};
            a.idx = crowd->addAgent(pos, &p);
            if (a.idx < 0) continue;
            ++stats.agentsInCrowd;
            dtCrowdAgent* ag = crowd->getEditableAgent(a.idx);
            // A newly added agent starts at rest; without this every walking agent would stall
            // whenever the crowd grows.
            ag->vel[0] = s.vel.x;
            ag->vel[1] = s.vel.y;
            ag->vel[2] = s.vel.z;
            // Paths do not carry over, so agents still on their way ask again. Those that arrived
            // stay without a target.
            if (a.hasTarget && !a.arrived) plan(a);
        }
        return true;
    }

    /// Puts an agent in the crowd at its node's position, if that is on the mesh.
    void place(Agent& a) {
        if (!crowd) return;
        const Vec3 pos = a.agent->node().position();
        dtCrowdAgentParams p = paramsOf(a);
        dtPolyRef ref;
        Vec3 on;
        if (!project(pos, placeExtents(a), ref, on)) {
            // Remembered so that frameUpdate does not search again each frame for a node that
            // stands still off the mesh.
            a.failedHere = true;
            a.failedAt = pos;
            return;
        }
        a.failedHere = false;
        const float at[3] = {on.x, on.y, on.z};
        a.idx = crowd->addAgent(at, &p);
        // No slot was free: double the crowd and try once more. This agent still has idx -1, so
        // growCrowd passes over it and it is not added twice.
        if (a.idx < 0 && growCrowd()) a.idx = crowd->addAgent(at, &p);
        if (a.idx < 0) return;
        ++stats.agentsInCrowd;
        // The node's own position, not the projected one: the snap onto the mesh must not look
        // like a teleport on the next frame. The node follows once the crowd has been stepped.
        a.written = pos;
        if (a.hasTarget && !a.arrived) plan(a);
    }

    void leave(Agent& a) {
        if (a.idx < 0 || !crowd) return;
        crowd->removeAgent(a.idx);
        // The destination is left alone, so a later place can plan towards it again.
        a.idx = -1;
        --stats.agentsInCrowd;
    }

    /// A full path request to the agent's destination.
    void plan(Agent& a) {
        dtPolyRef ref;
        Vec3 on;
        // The target was already put on the mesh by setDestination, so a box of 0.1 m is enough to
        // find its polygon again.
        if (!project(a.target, Vec3(0.1f), ref, on)) return;
        const float t[3] = {on.x, on.y, on.z};
        crowd->requestMoveTarget(a.idx, ref, t);
        // The reference point for retarget. Slides do not move it, so small steps add up: a target
        // moving 0.3 m at a time slides at 0.3, 0.6 and 0.9 m and is planned anew at 1.2 m.
        a.planned = on;
        a.retarget = false;
    }

    /// Moves the agent's destination to a.target: slides the corridor's end while the
    /// destination stays near where its path was planned, plans again otherwise.
    void retarget(Agent& a) {
        dtCrowdAgent* ag = crowd->getEditableAgent(a.idx);
        switch (ag->targetState) {
        case DT_CROWDAGENT_TARGET_REQUESTING:
            plan(a);  // not searched yet: the new end replaces the old one
            return;
        case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE:
        case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH:
            // Asking again would throw the pending search away; a target that moves
            // every frame would never get its path. Applied once the path is in.
            a.retarget = true;
            return;
        case DT_CROWDAGENT_TARGET_VALID:
            if (glm::distance(a.target, a.planned) < kReplanDistance) {
                // The crowd already heads there, to within a millimetre.
                if (glm::distance(a.target, vec(ag->targetPos)) < 1e-3f) {
                    a.retarget = false;
                    return;
                }
                const float t[3] = {a.target.x, a.target.y, a.target.z};
                // The slide follows the surface and can stop at a wall, so its end is compared
                // with the wanted point; if it fell short by a centimetre or more, a full plan
                // follows.
                if (ag->corridor.moveTargetPosition(t, query.get(), &filter) &&
                    glm::distance(vec(ag->corridor.getTarget()), a.target) < 1e-2f) {
                    // The crowd keeps its own copy of the target, which has to agree with the
                    // corridor's new end.
                    dtVcopy(ag->targetPos, ag->corridor.getTarget());
                    ag->targetRef = ag->corridor.getLastPoly();
                    a.retarget = false;
                    return;
                }
            }
            plan(a);
            return;
        // No target yet, or the last request failed: there is no corridor end to slide.
        default:
            plan(a);
        }
    }

    /// Close enough to the destination, with nothing in between, that braking now ends
    /// at the stopping distance.
    bool withinStop(const Agent& a) const {
        const float stop = a.agent->stoppingDistance;
        if (stop <= 0) return false;
        const dtCrowdAgent* ag = crowd->getAgent(a.idx);
        const float accel = ag->params.maxAcceleration;
        // Braking distance is v² / 2a: at 4 m/s with 8 m/s² it is 1 m, so with a stopping distance
        // of 0.5 the agent starts to brake 1.5 m away.
        const float braking = accel > 0 ? dtVlenSqr(ag->vel) / (2 * accel) : 0.0f;
        if (glm::distance(vec(ag->npos), a.target) > stop + braking) return false;
        const dtPolyRef start = ag->corridor.getFirstPoly();
        if (!start) return false;
        const float end[3] = {a.target.x, a.target.y, a.target.z};
        float t = 0, normal[3];
        dtPolyRef path[16];
        int n = 0;
        if (dtStatusFailed(query->raycast(start, ag->npos, end, &filter, &t, normal, path, &n, 16))) return false;
        // raycast sets t to the fraction of the way at which a wall was hit, and to a huge value
        // when the end was reached. An agent on the far side of a wall therefore keeps walking,
        // however near it is.
        return t >= 1.0f;
    }

    void stop(Agent& a) {
        // Without a target the crowd slows the agent down by its own acceleration limit, which is
        // what withinStop reckons with.
        crowd->resetMoveTarget(a.idx);
        a.arrived = true;
        a.retarget = false;
    }

    bool setMesh(std::shared_ptr<dtNavMesh> m) {
        mesh = std::move(m);
        query.reset(dtAllocNavMeshQuery());
        if (!query || dtStatusFailed(query->init(mesh.get(), kQueryNodes))) {
            dropMesh();
            return false;
        }
        // Doubled from 64 until all registered agents fit: 65 agents give 128 slots.
        int cap = kMinCrowd;
        while (cap < int(agents.size())) cap *= 2;
        if (!makeCrowd(cap)) {
            dropMesh();
            return false;
        }
        return true;
    }

    const Cached* lookUp(uint64_t key, const nav::Soup& soup) {
        for (Cached& c : cache)
            if (c.key == key && c.soup.verts == soup.verts && c.soup.tris == soup.tris &&
                std::memcmp(&c.settings, &settings, sizeof settings) == 0) {
                c.used = ++useClock;
                return &c;
            }
        return nullptr;
    }

    void remember(uint64_t key, nav::Soup soup, const nav::BuildResult& r) {
        if (cache.size() >= kCachedMeshes) {
            // The smallest stamp is the entry that has gone longest without being built or looked
            // up.
            auto oldest = std::min_element(cache.begin(), cache.end(), [](auto& x, auto& y) { return x.used < y.used; });
            cache.erase(oldest);
        }
        cache.push_back(Cached{key, settings, std::move(soup), r.mesh, r.tiles, r.polygons, ++useClock});
    }

    void sceneLive() {
        // Must come first, because creating the crowd and placing agents read their components.
        dropStale();
        const auto t0 = SteadyClock::now();
        readModels();
        nav::Soup soup = gather();
        forgetOldModels();
        stats.models = int(models.size());
        // Taken now, since the soup may be moved into the cache before the count is stored.
        const int triangles = soup.triangleCount();
        if (triangles > 0) {
            const uint64_t key = nav::digest(soup, settings);
            std::shared_ptr<dtNavMesh> m;
            int tiles = 0, polygons = 0;
            if (const Cached* c = lookUp(key, soup)) {
                m = c->mesh;
                tiles = c->tiles;
                polygons = c->polygons;
                ++stats.reuses;
            } else {
                const auto b0 = SteadyClock::now();
                nav::BuildResult r = nav::buildMesh(soup, settings, buildThreads);
                stats.lastBuildMs = msSince(b0);
                ++stats.builds;
                // A problem can accompany a usable mesh, so it is reported whether or not one came
                // back.
                if (!r.problem.empty()) report("sendero: navigation mesh: " + r.problem);
                // Failed builds are not cached, so the same geometry is tried again the next time.
                if (r.mesh) {
                    m = r.mesh;
                    tiles = r.tiles;
                    polygons = r.polygons;
                    remember(key, std::move(soup), r);
                }
            }
            if (m && setMesh(std::move(m))) {
                stats.tiles = tiles;
                stats.polygons = polygons;
                stats.triangles = triangles;
                // Agents registered before there was a crowd have been waiting without a slot.
                for (Agent& a : agents) place(a);
            }
        }
        stats.lastLiveMs = msSince(t0);
    }

    Agent* find(const NavAgent& n) {
        // The result points into the agents vector and is invalid once an agent is added or
        // removed.
        const size_t* i = agentIndex.find(n.id());
        return i ? &agents[*i] : nullptr;
    }
    const Agent* find(const NavAgent& n) const {
        const size_t* i = agentIndex.find(n.id());
        return i ? &agents[*i] : nullptr;
    }

    void addAgent(NavAgent& n) {
        dropStale();
        if (agentIndex.find(n.id())) return;
        ids = n.gameObject().idTable();
        // The current size is the index the new agent gets from the push_back that follows.
        agentIndex.make(n.id()) = agents.size();
        agents.push_back(Agent{});
        agents.back().agent = HeldRef<NavAgent>(&n);
        // Does nothing while there is no crowd; sceneLive places the agent later.
        place(agents.back());
    }

    void removeAgent(const NavAgent& n) {
        if (const size_t* at = agentIndex.find(n.id())) removeAt(*at);
    }

    void removeAt(size_t i) {
        // Leaves the crowd while the record still holds its slot number.
        leave(agents[i]);
        agentIndex.erase(agents[i].agent.id());
        // The last agent fills the gap and its index entry is corrected. Removing agent 0 of three
        // moves agent 2 to position 0, so the order of agents is not kept.
        if (i + 1 != agents.size()) {
            agents[i] = agents.back();
            *agentIndex.find(agents[i].agent.id()) = i;
        }
        agents.pop_back();
    }

    /// Agents whose components went without the world saying so are dropped before
    /// anything reads them; a missed notice leaves nothing to read freed memory.
    void dropStale() {
        // An unchanged release count means that no component can have gone since the last look,
        // which keeps this cheap enough to call every frame.
        if (agents.empty() || !ids || ids->releases() == seenReleases) return;
        seenReleases = ids->releases();
        // Runs backwards because removeAt fills the gap from the end: whatever moves into position
        // i has been checked already.
        for (size_t i = agents.size(); i-- > 0;)
            if (!agents[i].agent) removeAt(i);
    }

    bool setDestination(NavAgent& n, Vec3 target) {
        Agent* a = find(n);
        // A destination is refused, not stored for later, while the agent has no slot.
        if (!a || a->idx < 0 || !crowd) return false;
        dtPolyRef ref;
        Vec3 on;
        if (!project(target, targetExtents(*a), ref, on)) return false;
        const bool wasArrived = a->arrived;
        a->hasTarget = true;
        // Set before the test below, because withinStop measures to a.target.
        a->target = on;
        if (withinStop(*a)) {
            if (!wasArrived) stop(*a);
            return true;
        }
        a->arrived = false;
        // stop cleared the crowd's target, so an agent that had arrived needs a full request.
        if (wasArrived) plan(*a);
        else retarget(*a);
        return true;
    }

    // Yaw about y: +z gives 0 and +x gives 90 degrees, matching a rotation by that angle that
    // starts from +z.
    static float yawOf(Vec3 v) { return std::atan2(v.x, v.z); }

    void frameUpdate(float dt) {
        dropStale();
        if (!crowd) {
            stats.lastUpdateUs = 0;
            return;
        }
        const auto t0 = SteadyClock::now();
        for (Agent& a : agents) {
            const Vec3 pos = a.agent->node().position();
            if (a.idx < 0) {
                // An agent that could not be placed is tried again only after its node moved by
                // more than 0.1 mm.
                if (!a.failedHere || glm::distance(pos, a.failedAt) > 1e-4f) place(a);
                continue;
            }
            // Something else moved the node (a teleport): the agent starts again from there.
            if (glm::distance(pos, a.written) > 1e-4f) {
                // Leaving and placing again drops the old path; place asks for a new one from the
                // new position if the agent was still on its way.
                leave(a);
                place(a);
                if (a.idx < 0) continue;
            }
            const NavAgent& n = *a.agent;
            if (n.speed != a.speed || n.acceleration != a.accel || n.radius != a.radius || n.height != a.height) {
                dtCrowdAgentParams p = paramsOf(a);
                crowd->updateAgentParameters(a.idx, &p);
            }
            // Tested before the step, so braking begins within this frame.
            if (a.hasTarget && !a.arrived && withinStop(a)) stop(a);
        }
        // With a time step of zero the nodes stay put, though teleports and changed settings have
        // been taken in above.
        if (dt > 0) {
            crowd->update(dt, nullptr);
            for (Agent& a : agents) {
                if (a.idx < 0) continue;
                const dtCrowdAgent* ag = crowd->getAgent(a.idx);
                // The search that was pending has finished, so the destination stored meanwhile
                // can be applied.
                if (a.retarget && ag->targetState == DT_CROWDAGENT_TARGET_VALID) retarget(a);
                Node& node = a.agent->node();
                const Vec3 p = vec(ag->npos);
                if (p != a.written) {
                    node.setPosition(p);
                    // Read back from the node, because the next frame compares against what the
                    // node returns and a rounding difference must not pass for a teleport.
                    a.written = node.position();
                }
                Vec3 v = vec(ag->vel);
                v.y = 0;
                // The most it may turn in this step: 120 degrees per second over 1/60 s is 2
                // degrees.
                const float maxTurn = glm::radians(std::max(a.agent->angularSpeed, 0.0f)) * dt;
                if (glm::length(v) < kTurnSpeed || maxTurn <= 0) continue;
                const float current = yawOf(node.forward());
                float delta = yawOf(v) - current;
                // Brings the difference into -180 to 180 degrees so the agent turns the short way:
                // from 170 to -170 the raw -340 becomes 20.
                delta = std::remainder(delta, 2 * 3.14159265358979f);
                if (std::fabs(delta) < 1e-6f) continue;
                delta = std::clamp(delta, -maxTurn, maxTurn);
                // The rotation is replaced by a pure yaw, so any pitch or roll on the node is lost
                // once the agent turns.
                node.setRotation(glm::angleAxis(current + delta, Vec3(0, 1, 0)));
            }
        }
        stats.lastUpdateUs = std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count();
    }
};

RecastNavigation::RecastNavigation() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }
// Defaulted here because the unique_ptr can destroy Impl only where that type is complete.
RecastNavigation::~RecastNavigation() = default;

void RecastNavigation::setModelReader(ModelReader r) { impl_->reader = std::move(r); }
// Takes effect with the next build; a mesh already in use is not rebuilt.
void RecastNavigation::setBuildThreads(unsigned n) { impl_->buildThreads = n; }
const RecastNavigation::Stats& RecastNavigation::stats() const { return impl_->stats; }
bool RecastNavigation::hasMesh() const { return impl_->mesh != nullptr; }

bool RecastNavigation::inCrowd(const NavAgent& agent) const {
    const Impl::Agent* a = impl_->find(agent);
    return a && a->idx >= 0;
}

// The speed the crowd really moves the agent at, zero for one that is not in it.
Vec3 RecastNavigation::velocity(const NavAgent& agent) const {
    const Impl::Agent* a = impl_->find(agent);
    if (!a || a->idx < 0) return Vec3(0);
    return vec(impl_->crowd->getAgent(a->idx)->vel);
}

int RecastNavigation::areaFromName(std::string_view name) const {
    return impl_->mesh && name == nav::kWalkableName ? nav::kWalkableArea : -1;
}

bool RecastNavigation::samplePosition(Vec3 p, float maxDistance, uint32_t areaMask, Vec3* out) const {
    // Detour's polygon flags have 16 bits, so higher bits of the mask are dropped; a mask with
    // nothing else set finds no position.
    const auto flags = static_cast<unsigned short>(areaMask & 0xffffu);
    // Written as a negation so that NaN is refused along with negative distances.
    if (!impl_->query || !flags || !(maxDistance >= 0) || !std::isfinite(maxDistance)) return false;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    dtQueryFilter f;
    f.setIncludeFlags(flags);
    f.setExcludeFlags(0);
    const float c[3] = {p.x, p.y, p.z};
    const float half[3] = {maxDistance, maxDistance, maxDistance};
    Nearest nearest(*impl_->query, c);
    if (dtStatusFailed(impl_->query->queryPolygons(c, half, &f, &nearest)) || !nearest.ref) return false;
    // The search box reaches beyond the sphere at its corners: with maxDistance 2, a point offset
    // by (1.5, 1.5, 0) lies in the box but 2.12 m away. The small margin absorbs rounding at the
    // limit.
    if (std::sqrt(nearest.best) > maxDistance + 1e-4f) return false;
    if (out) *out = vec(nearest.point);
    return true;
}

bool RecastNavigation::setDestination(NavAgent& agent, Vec3 target) { return impl_->setDestination(agent, target); }

void RecastNavigation::sceneOpened(const SceneSettings& settings) {
    // The previous scene's components were all destroyed by now; whatever is still
    // listed belonged to a world that went without telling.
    worldClosed();
    // Only stored here; the mesh is built with it in sceneLive, once the sources are known.
    impl_->settings = settings.navigation;
}

void RecastNavigation::worldClosed() {
    // Goes before the agents are cleared because it resets their slots. The mesh cache and the
    // loaded models are kept, so reopening the same level can reuse them.
    impl_->dropMesh();
    impl_->agents.clear();
    impl_->agentIndex.clear();
    impl_->sources.clear();
    // Detaches from the closed world's table; the next agent to register supplies a new one.
    impl_->ids = nullptr;
}

void RecastNavigation::sceneLive() { impl_->sceneLive(); }

void RecastNavigation::componentState(Component& c, bool live) {
    if (auto* s = classCast<NavMeshSource>(c)) {
        if (live) impl_->sources.keep(*s);
        else impl_->sources.drop(*s);
    } else if (auto* a = classCast<NavAgent>(c)) {
        if (live) impl_->addAgent(*a);
        else impl_->removeAgent(*a);
    }
}

// Handled like going out of use. An agent that was already removed is no longer in the index, so a
// second notice does nothing.
void RecastNavigation::componentDestroyed(Component& c) { componentState(c, false); }

void RecastNavigation::frameUpdate(float dt) { impl_->frameUpdate(dt); }

}  // namespace sendero::host
