#include "host/register.h"

#include "common/components.h"

namespace sendero::host {

void registerTypes(Registry& r) {
    r.add<BoxCollider>();
    r.add<SphereCollider>();
    r.add<CapsuleCollider>();
    r.add<MeshCollider>();
    r.add<RigidBody>();
    r.add<CharacterCapsule>();
    r.add<VrCameraRig>();
    r.add<Camera>();
    r.add<MeshRenderer>();
    r.add<Light>();
    r.add<AudioSource>();
    r.add<LineRenderer>();
    r.add<NavAgent>();
    r.add<NavMeshSource>();
    r.add<AnimationPlayer>();
    r.add<UiImage>();
    r.add<UiText>();
    r.add<UiButton>();
}

}  // namespace sendero::host
