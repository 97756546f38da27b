#pragma once
// Aim with a hand while the teleport button is held (a ballistic arc or a straight
// ray), show a marker where the rig would land, and jump the rig there on release.
#include "locomotion/arc_line.h"
#include "locomotion/movement.h"

#include <vector>

namespace sendero::locomotion {

class VROculusTeleport final : public Behaviour {
public:
    SENDERO_CLASS(VROculusTeleport);
    SENDERO_ENUM(TeleportType, NavMesh, TaggedPoint, AnyCollider, Tag)

    /// Longest arc, in points: a shot into empty space stops here.
    static constexpr size_t kMaxArcPoints = 1001;

    /// press on the active hand to aim, release to go [Limit: None never teleports]
    Button TeleportButton = Button::One;
    bool canTeleport = true;                                ///< off ignores the button
    TeleportType TeleportMode = TeleportType::AnyCollider;  ///< what a hit must be to be a destination
    bool useArcTeleporter = true;                           ///< the arc; off: a straight ray
    bool fadeTeleport = true;                               ///< the jump hides behind the rig's fade
    float TeleMinDstance = 4;     ///< straight ray: a hit must lie farther from the rig [Units: m] [Limit: >= 0]
    float TeleMaxDistance = 500;  ///< straight ray: its length [Units: m] [Limit: > 0]
    std::string theTag;           ///< Tag mode: the tag a destination carries [Limit: empty matches nothing]
    float teleportTime = 0;       ///< without fade: the glide [Units: s] [Limit: >= 0; 0 jumps]
    float forwardForce = 10;      ///< launch speed of the arc [Units: m/s] [Limit: 1..50, editor hint]
    /// scales the world gravity on the arc [Units: factor] [Limit: any; 0 is straight]
    float gravityRatio = 1;
    /// arc samples per second of flight [Units: 1/s] [Limit: 1..50, hint; 1001 points at most]
    float lineResolution = 25;
    Ref<LineArcSystem> teleportLine;       ///< draws the arc [Limit: null: nothing drawn]
    Rgba canTeleportColor{0, 1, 0, 1};     ///< the arc over a destination [Units: linear RGBA 0..1]
    Rgba canNotTeleportColor{1, 0, 0, 1};  ///< the arc elsewhere [Units: linear RGBA 0..1]
    NodeRef teleportPoint;  ///< the marker; its object is active exactly while a teleport is possible [Limit: required]
    Ref<VRMovementOculus> refSystem;
    float teleportGive = 0.2f;  ///< straight ray: the marker stops this short of the hit [Units: m]
    bool inTeleport = false;
    NodeRef storedTransformTeleport;

    template <class V> void describe(V& v) {
        v.about("Aims an arc or a ray from the pressing hand while the button is held, shows teleportPoint where the rig "
                "would land and moves the rig there on release");
        v.field("TeleportButton", TeleportButton).group("-Teleport Controls-").about("press on the active hand to aim, release to go [Limit: None never teleports]");
        v.field("canTeleport", canTeleport).about("off ignores the button");
        v.field("TeleportMode", TeleportMode).group("-Telepor Modes-").about("what a hit must be to be a destination");
        v.field("useArcTeleporter", useArcTeleporter).about("the arc; off: a straight ray");
        v.field("fadeTeleport", fadeTeleport).group("-Teleport Settings-").about("the jump hides behind the rig's fade");
        v.field("TeleMinDstance", TeleMinDstance).about("straight ray: a hit must lie farther from the rig [Units: m] [Limit: >= 0]");
        v.field("TeleMaxDistance", TeleMaxDistance).about("straight ray: its length [Units: m] [Limit: > 0]");
        v.field("theTag", theTag).about("Tag mode: the tag a destination carries [Limit: empty matches nothing]");
        v.field("teleportTime", teleportTime).about("without fade: the glide [Units: s] [Limit: >= 0; 0 jumps]");
        v.field("forwardForce", forwardForce).range(1, 50).group("-ArcTeleporter Settings-").about("launch speed of the arc [Units: m/s] [Limit: 1..50, editor hint]");
        v.field("gravityRatio", gravityRatio).about("scales the world gravity on the arc [Units: factor] [Limit: any; 0 is straight]");
        v.field("lineResolution", lineResolution).range(1, 50).about("arc samples per second of flight [Units: 1/s] [Limit: 1..50, hint; 1001 points at most]");
        v.field("teleportLine", teleportLine).group("-LineArc Settings-").required().about("the LineArcSystem drawing the aim");
        v.field("canTeleportColor", canTeleportColor).about("the arc over a destination [Units: linear RGBA 0..1]");
        v.field("canNotTeleportColor", canNotTeleportColor).about("the arc elsewhere [Units: linear RGBA 0..1]");
        v.field("teleportPoint", teleportPoint).group("-Required HookUps-").required()
            .about("the marker; its object is active exactly while a teleport is possible");
        v.field("refSystem", refSystem).priv();
        v.field("teleportGive", teleportGive).priv().about("straight ray: the marker stops this short of the hit [Units: m]");
        v.field("inTeleport", inTeleport).priv();
        v.field("storedTransformTeleport", storedTransformTeleport).priv();
        v.codeOp("CastArc", &VROculusTeleport::CastArc);
        v.privOp("BumpMe", &VROculusTeleport::BumpMe);
        v.requireComponent(VRMovementOculus::kClassName);
    }

    void onStart() override;
    void onUpdate() override {
        if (canTeleport) TeleportInput();
    }
    /// Traces the arc from the node, draws it and places the marker.
    void CastArc(Node& start);

private:
    void TeleportInput();
    void GetTeleportPoint();
    void Teleport();
    bool accepts(const RaycastHit& hit);
    bool NavMeshTeleport(const RaycastHit& hit);
    bool TagTeleport(const RaycastHit& hit) const;
    bool ColliderTeleport(const RaycastHit&) const { return true; }
    bool RandomPoint(Vec3 center, float range, Vec3& result);
    void BumpMe();
    void setMarkerActive(bool on) { teleportPoint->gameObject().setActive(on); }

    std::vector<Vec3> arc_;  // reused: aiming redraws every frame
};

}  // namespace sendero::locomotion
