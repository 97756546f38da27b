#pragma once
// Which host class a component is, set on its class when the host registers it, so a
// system tells its own classes apart by one byte instead of trying casts.
#include "common/describe.h"

#include <cstdint>

// Every class of src/common/components.h that scene data can attach.
#define SENDERO_HOST_CLASSES(X)                                                                      \
    X(BoxCollider) X(SphereCollider) X(CapsuleCollider) X(MeshCollider) X(CharacterCapsule) X(RigidBody) \
    X(VrCameraRig) X(Camera) X(MeshRenderer) X(Light) X(AudioSource) X(LineRenderer) X(NavAgent)          \
    X(NavMeshSource) X(AnimationPlayer) X(UiImage) X(UiText) X(UiButton) X(UiPanel) X(KeepOnLoad)

namespace sendero {
class Collider;
#define SENDERO_X(C) class C;
SENDERO_HOST_CLASSES(SENDERO_X)
#undef SENDERO_X
}  // namespace sendero

namespace sendero::host {

enum class HostClass : uint8_t {
    None,  ///< a behaviour
#define SENDERO_X(C) C,
    SENDERO_HOST_CLASSES(SENDERO_X)
#undef SENDERO_X
};

template <class C> inline constexpr HostClass kHostClass = HostClass::None;
#define SENDERO_X(C) template <> inline constexpr HostClass kHostClass<C> = HostClass::C;
SENDERO_HOST_CLASSES(SENDERO_X)
#undef SENDERO_X

inline HostClass hostClassOf(const ClassInfo& ci) { return HostClass(ci.hostClass); }

/// The scene-data name of a host class ("" for None).
constexpr const char* hostClassName(HostClass k) {
    switch (k) {
#define SENDERO_X(C) \
    case HostClass::C: return #C;
        SENDERO_HOST_CLASSES(SENDERO_X)
#undef SENDERO_X
    case HostClass::None: break;
    }
    return "";
}

constexpr bool isCollider(HostClass k) {
    return k == HostClass::BoxCollider || k == HostClass::SphereCollider || k == HostClass::CapsuleCollider ||
           k == HostClass::MeshCollider || k == HostClass::CharacterCapsule;
}

}  // namespace sendero::host
