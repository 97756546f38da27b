/*
 * Gives a host system somewhere to report before a world attaches its events, and copies tracked
 * head and hand poses into camera rigs. Rigs join a held list on waking and leave it when freed;
 * placeRigs walks that list.
 */
#include "host/systems.h"

#include <algorithm>

namespace sendero::host {

namespace {
class Unattached final : public SystemEvents {
public:
    void hostError(std::string_view) override {}
};
}  // namespace

SystemEvents& HostSystem::events() const {
    // A system used on its own (a unit test of it) has no world to tell.
    static Unattached none;
    return events_ ? *events_ : none;
}

void VrSystem::placeRigs() {
    for (VrCameraRig* rig : rigs_.live()) {
        // A rig may lack any anchor, which is then skipped. Poses are written as local ones,
        // relative to the anchor's parent.
        if (Node* h = rig->centerEye()) {
            Pose p = trackedPose(TrackedDevice::Head);
            h->setLocalPosition(p.position);
            h->setLocalRotation(p.rotation);
        }
        if (Node* l = rig->leftHand()) {
            Pose p = trackedPose(TrackedDevice::Left);
            l->setLocalPosition(p.position);
            l->setLocalRotation(p.rotation);
        }
        if (Node* r = rig->rightHand()) {
            Pose p = trackedPose(TrackedDevice::Right);
            r->setLocalPosition(p.position);
            r->setLocalRotation(p.rotation);
        }
    }
}

void VrSystem::componentAwake(Component& c) {
    if (auto* rig = classCast<VrCameraRig>(c)) rigs_.keep(*rig);
}

void VrSystem::componentDestroyed(Component& c) {
    if (classCast<VrCameraRig>(c)) rigs_.drop(c);
}

}  // namespace sendero::host
