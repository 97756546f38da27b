#include "host/register.h"

#include "common/components.h"
#include "host/systems.h"

namespace sendero::host {

namespace {
using T = SystemTag;
// The world tells a system only of the classes tagged for it: a host class's entry here
// is all the routing it needs.
template <class C> void host(Registry& r, uint32_t systems) {
    ClassInfo& ci = r.add<C>();
    ci.systems = systems;
    ci.hostClass = uint8_t(kHostClass<C>);
}
constexpr uint32_t only(SystemTag t) { return uint32_t(t); }
}  // namespace

void registerTypes(Registry& r) {
    // Navigation reads colliders as it builds a mesh, but from the scene, not by notice.
    host<BoxCollider>(r, only(T::Physics));
    host<SphereCollider>(r, only(T::Physics));
    host<CapsuleCollider>(r, only(T::Physics));
    host<MeshCollider>(r, only(T::Physics));
    host<RigidBody>(r, only(T::Physics));
    host<CharacterCapsule>(r, only(T::Physics));
    host<VrCameraRig>(r, T::Vr | T::Audio | T::Render);
    host<Camera>(r, T::Audio | T::Render);
    host<MeshRenderer>(r, only(T::Render));
    host<Light>(r, only(T::Render));
    host<AudioSource>(r, only(T::Audio));
    host<LineRenderer>(r, only(T::Render));
    host<NavAgent>(r, T::Physics | T::Navigation);
    host<NavMeshSource>(r, only(T::Navigation));
    host<AnimationPlayer>(r, only(T::Animation));
    host<UiImage>(r, only(T::Render));
    host<UiText>(r, only(T::Render));
    host<UiButton>(r, 0);  // read by behaviours only
}

}  // namespace sendero::host
