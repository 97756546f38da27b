/*
 * While the button is held, each update aims from the hand that pressed, along an arc or a
 * straight ray, and tests what was hit against the teleport mode. The verdict is kept in the
 * marker: its object being active means that release may teleport, and its position is the
 * destination. Release reads the marker first and hides it afterwards. The actual move, with its
 * fade or glide, is left to the movement core.
 */
#include "locomotion/teleport.h"

#include "common/components.h"

#include <cmath>

namespace sendero::locomotion {

void VROculusTeleport::onStart() {
    refSystem = getComponent<VRMovementOculus>();
    // The core is fetched before this exit, so it is available if canTeleport is switched on
    // later.
    if (!canTeleport) return;
    if (!teleportLine) {
        log().info("teleportBlinkLine was not assigned disabling");
        setEnabled(false);
    } else if (!teleportPoint) {
        log().info("teleportPoint was not assigned disabling");
        setEnabled(false);
    }
}

void VROculusTeleport::TeleportInput() {
    const InputData down = refSystem->InputReturnDown(TeleportButton);
    const InputData up = refSystem->InputReturnUp(TeleportButton);
    if (down.pressed) {
        inTeleport = true;
        storedTransformTeleport = down.selectedController;
    }
    // Aiming also runs on the release frame, so the jump below uses a verdict from this frame.
    if (down.pressed || inTeleport) {
        GetTeleportPoint();
        host().tweens().lookAtY(*teleportPoint, storedTransformTeleport->position(), 0.1f);
    }
    if (up.pressed) {
        inTeleport = false;
        // Must come before the marker is hidden, because Teleport does nothing when the marker is
        // inactive.
        Teleport();
        if (teleportLine) teleportLine->HideLine();
        setMarkerActive(false);
    }
}

void VROculusTeleport::GetTeleportPoint() {
    Node& s = *storedTransformTeleport;
    if (useArcTeleporter) return CastArc(s);
    const Vec3 origin = s.position();
    const Vec3 dir = glm::normalize(s.forward());
    RaycastHit hit;
    const bool cast = host().physics().raycast(origin, dir, TeleMaxDistance, &hit);
    // The minimum is measured from the rig, not the hand, and a hit at exactly that distance is
    // refused. The hit is read only when the cast succeeded.
    if (!cast || glm::distance(hit.point, refSystem->rigNode().position()) <= TeleMinDstance) {
        if (teleportLine) teleportLine->HideLine();
        setMarkerActive(false);
        return;
    }
    if (accepts(hit)) {
        setMarkerActive(true);
        const float glide = TeleportMode == TeleportType::TaggedPoint ? 0.0f : 0.05f;
        // A hit at 6 with a give of 0.2 puts the marker 5.8 along the ray. Teleport reads the
        // marker's current position, so a release during the glide lands where it has got to.
        host().tweens().moveTo(*teleportPoint, origin + dir * (hit.distance - teleportGive), glide);
        // The marker has not moved yet: the line ends where it stood.
        if (teleportLine) teleportLine->CreateLine(origin, teleportPoint->position(), canTeleportColor);
    } else {
        if (teleportLine) teleportLine->CreateLine(origin, hit.point, canNotTeleportColor);
        setMarkerActive(false);
    }
}

void VROculusTeleport::CastArc(Node& start) {
    const float n = lineResolution;
    Vec3 p = start.position();
    // Velocity is kept per sample, not per second: a force of 10 at 25 samples gives steps of 0.4.
    // Gravity is therefore divided by the square, so 10 becomes 10 / 625 = 0.016 added per step.
    Vec3 v = start.forward() * forwardForce / n;
    const Vec3 g = host().settings().gravity * gravityRatio / (n * n);
    arc_.clear();
    arc_.push_back(p);
    RaycastHit hit;
    bool met = false;
    Physics& physics = host().physics();
    for (;;) {
        const float len = glm::length(v);
        if (len > 0 && physics.raycast(p, v / len, len, &hit)) {
            arc_.push_back(hit.point);
            met = true;
            break;
        }
        // Position advances by the same v the ray has just covered; adding gravity first would
        // leave a segment untested.
        p += v;
        v += g;
        arc_.push_back(p);
        // This ends an arc that meets nothing: the start plus 1000 steps, or 40 seconds of flight
        // at 25 samples per second.
        if (arc_.size() >= kMaxArcPoints) break;
    }
    LineRenderer& line = *teleportLine->myLine;
    line.setEnabled(true);
    line.positions.assign(arc_.begin(), arc_.end());
    if (met) {
        setMarkerActive(accepts(hit));
        // The arc puts the marker on the hit itself; the distance limits and the give apply only
        // to the straight ray.
        teleportPoint->setPosition(hit.point);
        teleportPoint->setRotation(lookRotation(hit.normal));
        teleportLine->SetColor(canTeleportColor);
    } else {
        setMarkerActive(false);
        teleportLine->SetColor(canNotTeleportColor);
    }
}

bool VROculusTeleport::accepts(const RaycastHit& hit) {
    switch (TeleportMode) {
    case TeleportType::NavMesh: return NavMeshTeleport(hit);
    // Both tag modes use the same test; they differ only in the marker's glide on the straight
    // ray.
    case TeleportType::TaggedPoint:
    case TeleportType::Tag: return TagTeleport(hit);
    case TeleportType::AnyCollider: return ColliderTeleport(hit);
    }
    return false;
}

bool VROculusTeleport::NavMeshTeleport(const RaycastHit& hit) {
    // Only the verdict counts: the rig still lands on the marker.
    Vec3 found;
    return RandomPoint(hit.point, 0.01f, found);
}

bool VROculusTeleport::TagTeleport(const RaycastHit& hit) const {
    return hit.collider && !theTag.empty() && hit.collider->gameObject().compareTag(theTag);
}

bool VROculusTeleport::RandomPoint(Vec3 center, float range, Vec3& result) {
    const Vec3 q = center + host().random().insideUnitSphere() * range;
    Navigation& nav = host().navigation();
    // The area index becomes a single mask bit, so index 3 gives 8. Masking with 31 keeps the
    // shift within the 32-bit width.
    const uint32_t mask = 1u << (uint32_t(nav.areaFromName("Walkable")) & 31u);
    if (nav.samplePosition(q, 1.0f, mask, &result)) return true;
    result = Vec3{0, 0, 0};
    return false;
}

void VROculusTeleport::Teleport() {
    if (!teleportPoint->gameObject().activeInHierarchy()) return;
    VRMovementOculus& core = *refSystem;
    core.repositionRig(*this, core.rigAbove(teleportPoint->position()), fadeTeleport, teleportTime);
}

void VROculusTeleport::BumpMe() { refSystem->yourRig->move({0.01f, 0.01f, 0.01f}); }

}  // namespace sendero::locomotion
