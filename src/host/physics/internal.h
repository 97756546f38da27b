#pragma once
// What the physics sources share: the records kept per collider, body and object, and
// the Bullet world they live in. Only src/host/physics .cpp files include this.
#include "host/held.h"
#include "host/id_map.h"
#include "host/physics/bullet_physics.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace sendero::host::physics {

struct BodyRec;
struct ObjRec;
struct MeshData;
class Impl;

// Broadphase groups. Scenery never pairs with scenery; everything else pairs with all.
enum Group : int {
    kScenery = 1 << 6,
    kSceneryTrigger = 1 << 7,
    kBodyGroup = 1 << 8,
    kMover = 1 << 9,  ///< a capsule or a navigation agent's collider: moved, not simulated
    kMoverTrigger = 1 << 10,
};
constexpr int kAllGroups = kScenery | kSceneryTrigger | kBodyGroup | kMover | kMoverTrigger;
constexpr int kSceneryMask = kBodyGroup | kMover | kMoverTrigger;

// What a collision object's user index says its user pointer is.
enum UserKind : int { kUserNone = 0, kUserCollider = 1, kUserBody = 2 };

enum class Kind : uint8_t { Box, Sphere, Capsule, Mesh, Character };

/// The fields a collider's shape is built from; a difference rebuilds it.
struct ShapeKey {
    Vec3 center{0}, size{0}, scale{0};
    float radius = 0, height = 0;
    bool trigger = false;
    std::string mesh;
    bool operator==(const ShapeKey&) const = default;
};

struct ColliderRec {
    SENDERO_POOLED
    Impl* owner = nullptr;
    HeldRef<Collider> comp;  ///< tests empty once the collider has gone, told or not
    Id compId;  ///< the collider's id: what the record is kept under
    ObjRec* obj = nullptr;
    uint32_t serial = 0;
    Kind kind = Kind::Box;
    bool live = false;     ///< enabled, on an object active in the hierarchy
    bool queued = false;   ///< placement to be (re)decided at the next prepare
    bool leaving = false;  ///< being taken out with others; not a stand-in for a pair
    // Placement.
    bool placed = false;
    bool trigger = false, mover = false;
    BodyRec* body = nullptr;  ///< the body it moves with (a compound child or a trigger that follows)
    bool member = false;      ///< a solid child of body's shape
    int standIndex = -1;      ///< in Impl::standalone_
    std::unique_ptr<btCollisionObject> object;  ///< own collision object (not a member)
    std::unique_ptr<btCollisionShape> shape;
    std::shared_ptr<MeshData> mesh;
    btTransform inNode = btTransform::getIdentity();  ///< collider frame in the body node's frame
    uint64_t version = ~uint64_t(0);  ///< node placement version at the last sync
    ShapeKey key;
    int pairRefs = 0;
    std::vector<ColliderRec*> ignores;  ///< colliders it ignores
    // For "does the ray start inside": shape-local description.
    Kind form = Kind::Box;            ///< the solid the shape is (a mesh collider may be a box)
    btVector3 half{0, 0, 0};          ///< box half extents; x = radius and y = half cylinder for capsules
    std::vector<btVector4> planes;    ///< convex hull planes (outward normal, distance)
    bool solidInside = false;         ///< has an inside a ray can start in
};

struct BodyRec {
    SENDERO_POOLED
    HeldRef<RigidBody> comp;
    Id compId;
    ObjRec* obj = nullptr;
    bool live = false;
    bool queued = false;
    bool rebuild = true;
    bool inWorld = false;
    bool kinematic = false;
    bool direct = false;  ///< one solid collider: its shape is the body's, no compound
    bool waiting = false; ///< live, but left out over the body bound (in Impl::waiting_)
    int liveIndex = -1;  ///< in Impl::liveBodies_
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    btVector3 unitInertia{0.1f, 0.1f, 0.1f};  ///< inertia per kilogram
    std::vector<ColliderRec*> solids;    ///< compound children, by child index
    std::vector<ColliderRec*> triggers;  ///< trigger colliders that follow the body
    btTransform frame = btTransform::getIdentity();  ///< body (centre of mass) frame in the node's frame
    uint64_t version = ~uint64_t(0);
    // Fields as last applied.
    float mass = -1, drag = -1, angularDrag = -1;
    bool useGravity = true;
    Vec3 lastVel{0}, lastAng{0};  ///< what was last written into the component's fields
    btVector3 preVel{0, 0, 0};    ///< velocity before the step, for contacts
};

struct ObjRec {
    SENDERO_POOLED
    HeldRef<GameObject> go;
    Id id;  ///< the object's id when first seen
    uint32_t serial = 0;
    int refs = 0;  ///< records of components on this object
    BodyRec* body = nullptr;  ///< its own RigidBody's record, if any
    int agents = 0;           ///< live navigation agents on it
    std::vector<ColliderRec*> colliders;
};

/// A triangle mesh read from a model file or made for a primitive, shared by colliders.
struct MeshData {
    std::vector<btVector3> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> bvh;
    uint64_t lastScene = 0;  ///< the last scene that used it (Impl::scenes_)
};

/// Meshes no collider holds are kept while one of the last this many scenes used them:
/// a reload or a return finds them, a long chain of levels does not keep them all.
constexpr uint64_t kMeshScenes = 4;

/// Reads the triangles of an OBJ or glTF (.gltf, .glb) file; false with why.
bool readModel(const std::string& file, std::vector<btVector3>& vertices, std::vector<int>& indices, std::string& why);

/// A node's world scale, sign dropped and kept off zero (shapes cannot be flat).
inline Vec3 absScale(const Node& n) {
    Vec3 s = glm::abs(n.lossyScale());
    return glm::max(s, Vec3(1e-4f));
}

/// One key for an unordered pair of serials.
inline uint64_t pairId(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (uint64_t(a) << 32) | b;
}

/// The volume a collider's mass share in a compound is weighed by (shapes.cpp).
float volumeOf(const ColliderRec* c);

inline btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat quat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

/// The dispatcher that also honours ignored collider pairs.
class Dispatcher final : public btCollisionDispatcher {
public:
    Dispatcher(btCollisionConfiguration* c, Impl& impl) : btCollisionDispatcher(c), impl_(impl) {}
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
    bool admitsManifold();

private:
    Impl& impl_;
};

/// The dynamics world, made to forget the predictive contacts of what it loses: Bullet
/// keeps those manifolds until the next step, and they would name a freed object.
class SimWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void removeRigidBody(btRigidBody* body) override;
    void removeCollisionObject(btCollisionObject* o) override;

private:
    void dropPredictive(const btCollisionObject* o);
};

/// Bullet's compound child pair callbacks: false for colliders that ignore each other
/// (contacts.cpp).
bool childPairFilter(const btCollisionShape* a, const btCollisionShape* b);
/// The dispatcher's near callback: a touching pair gets its first contacts only while
/// the manifold bound allows (limits.cpp).
void boundedNearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info);

/// Refuses new broadphase pairs once the level holds as many as it may.
struct PairBound final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
    const btOverlappingPairCache* cache = nullptr;
    int max = 0;
    mutable bool refused = false;
};

class Impl {
public:
    Impl(const Content* content, BulletPhysics::Options options);
    ~Impl();

    // ---- host systems (bullet_physics.cpp; components in records.cpp)
    void sceneOpened(const SceneSettings& s);
    void componentState(Component& c, bool live);
    void componentDestroyed(Component& c);
    void hierarchyChanged(GameObject& o);
    void step(float dt, std::vector<Contact>& out);
    void takeEnded(std::vector<Contact>& out);
    BulletPhysics::Stats stats() const;

    // ---- queries and calls
    // raycast.cpp
    bool raycast(Vec3 origin, Vec3 dir, float maxDistance, RaycastHit* hit, uint32_t mask, TriggerQuery triggers);
    void ignore(Collider& a, Collider& b, bool on);           // contacts.cpp
    CollisionFlags moveCapsule(CharacterCapsule& c, Vec3 d);  // capsule.cpp
    // bodies.cpp
    Vec3 bodyVelocity(const RigidBody& b, bool angular);
    void setBodyVelocity(RigidBody& b, Vec3 v, bool angular);
    void addBodyForce(RigidBody& b, Vec3 f, bool impulse, bool torque, bool bodyAxes);

    // ---- limits.cpp
    void setLimits(const BulletPhysics::Limits& l);
    /// Whether a touching pair without contacts yet may have them (the manifold bound).
    bool admitsManifold();

    // ---- shared with capsule.cpp and the callbacks
    bool ignored(const ColliderRec* a, const ColliderRec* b) const;  // contacts.cpp
    // records.cpp
    /// The collider a collision object (and, for a compound, a child index) stands for.
    static ColliderRec* colliderOf(const btCollisionObject* o, int childIndex);
    /// The collider a shape was made for (null for shapes made inside Bullet, such as triangles).
    static ColliderRec* colliderOfShape(const btCollisionShape* s);
    static ObjRec* participant(const ColliderRec* c);
    /// Whether `c` is on `root`'s object or one of its descendants.
    static bool inSubtree(const ColliderRec* c, const GameObject* root);
    // shapes.cpp
    /// World transform of a collider's shape as Bullet has it.
    btTransform shapeWorld(const ColliderRec* c) const;
    /// True when p (world) lies inside the collider's shape.
    bool inside(const ColliderRec* c, const btVector3& p) const;
    /// Processes queued placement work (new colliders and bodies, hierarchy changes).
    void prepare();  // placement.cpp
    btDiscreteDynamicsWorld& world() { return *world_; }

    PhysicsLink* link = nullptr;
    const HostSystem* owner = nullptr;  // reports through its events

private:
    struct PairKey {
        uint32_t a = 0, b = 0;  // participant serials, a < b
        uint8_t kind = 0;       // 0 trigger, 1 collision
        auto operator<=>(const PairKey&) const = default;
    };
    struct Pair {
        PairKey key;
        ColliderRec* ca = nullptr;  // on participant a
        ColliderRec* cb = nullptr;  // on participant b
        float dist = 0;
        bool begun = false;  // a collision seen within kKeep that has not touched yet is not
        btVector3 point{0, 0, 0};
        btVector3 normal{0, 1, 0};        // pointing towards participant a
        btVector3 relVel{0, 0, 0};        // b's velocity less a's when first seen, before the solver
    };

    // Kept under the ids of the components and objects they stand for.
    using ColliderMap = IdMap<std::unique_ptr<ColliderRec>>;
    using BodyMap = IdMap<std::unique_ptr<BodyRec>>;
    using AgentMap = IdMap<std::pair<ObjRec*, bool>>;

    /// Drops every record and Bullet object without looking at components (scene change).
    void purgeAll();  // bullet_physics.cpp

    // ---- records.cpp
    ColliderRec& colliderRec(Collider& c);
    BodyRec& bodyRec(RigidBody& b);
    ObjRec& objRec(GameObject& o);
    void release(ObjRec* o);
    static bool stale(const ObjRec* o, const GameObject& g);
    void forgetObject(ObjRec* o);
    void forgetCollider(ColliderRec* r);
    void forgetBody(BodyRec* b);
    void forgetAgent(Id agent);
    /// Forgets the placed, queued and simulated records whose components went untold.
    void dropStale();
    void queue(ColliderRec* c);
    void queueBody(BodyRec* b);
    void queueSubtree(GameObject& root);
    void queueObject(ObjRec* o);
    BodyRec* nearestBody(GameObject& o) const;

    // ---- shapes.cpp
    /// A shape field differs from what the shape was built from (scale aside).
    static bool fieldsDiffer(const ColliderRec* c);
    bool buildShape(ColliderRec* c, bool convexOnly);
    std::shared_ptr<MeshData> meshFor(const std::string& name);
    ShapeKey keyOf(const ColliderRec* c, Vec3 scale) const;
    btTransform colliderWorld(const ColliderRec* c) const;

    // ---- placement.cpp
    void place(ColliderRec* c);
    void unplace(ColliderRec* c);
    void addStandalone(ColliderRec* c);
    void removeStandalone(ColliderRec* c);

    // ---- bodies.cpp
    void bodyLive(BodyRec* b, bool live);
    void rebuildBody(BodyRec* b);
    void removeBodyFromWorld(BodyRec* b);
    void applyBodyParams(BodyRec* b);
    void wakeAround(const btVector3& lo, const btVector3& hi);
    void admitWaiting();

    // ---- limits.cpp
    /// One line when a bound starts to refuse; again only after it has been clear.
    void reportBounds();

    // ---- sync.cpp
    void syncBefore();
    void syncAfter();

    // ---- contacts.cpp
    void detect(std::vector<Contact>& out);
    void endPairsOf(ColliderRec* c);
    void emit(const Pair& p, bool enter, std::vector<Contact>& out) const;
    btVector3 velocityOf(const ObjRec* o) const;

    const Content* content_;
    BulletPhysics::Options options_;
    SceneSettings settings_;

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<SimWorld> world_;

    ColliderMap colliders_;
    BodyMap bodies_;
    AgentMap agents_;
    IdMap<std::unique_ptr<ObjRec>> objects_;
    std::unordered_map<std::string, std::shared_ptr<MeshData>> meshes_;
    uint64_t scenes_ = 0;  ///< scenes opened
    std::unordered_set<std::string> meshErrors_;
    std::unordered_set<uint64_t> ignored_;

    std::vector<ColliderRec*> standalone_;  ///< colliders with their own collision object
    std::vector<BodyRec*> liveBodies_;     ///< bodies in the world
    std::vector<ColliderRec*> queuedColliders_;
    std::vector<BodyRec*> queuedBodies_;
    std::vector<BodyRec*> waiting_;  ///< over the body bound, in the order they came
    std::vector<btCollisionObject*> woken_;  ///< scenery made active for one step after a move
    std::vector<Pair> prev_, cur_, next_;
    std::vector<Contact> ended_;
    uint32_t serials_ = 0;
    PairBound pairBound_;
    bool manifoldRefused_ = false;
    bool pairsReported_ = false, manifoldsReported_ = false, bodiesReported_ = false;
    bool preparing_ = false;
    const IdTable* ids_ = nullptr;  ///< the world's, taken from the first component seen
    uint64_t seenReleases_ = 0;
};

}  // namespace sendero::host::physics
