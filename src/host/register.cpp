/*
 * Fills the registry with the component classes the host implements, each with a mask of the
 * systems to be told about its instances and a number identifying its host class. The host
 * template adds one class and sets both values. registerTypes calls it for each class and only
 * then goes through a table of descriptions, because that second pass looks classes up by name and
 * can describe only what is already registered.
 */
#include "host/register.h"

#include "common/components.h"
#include "host/systems.h"

namespace sendero::host {

namespace {
using T = SystemTag;
// The world tells a system only of the classes tagged for it: a host class's entry here
// is all the routing it needs.
template <class C> void host(Registry& r, uint32_t systems) {
    // The routing mask and the class number are set on the entry that add returns. The number is
    // narrowed to a byte, so kHostClass values have to stay below 256.
    ClassInfo& ci = r.add<C>();
    ci.systems = systems;
    ci.hostClass = uint8_t(kHostClass<C>);
}
// Turns a lone tag into a mask of one system. Classes with several systems join their tags with |
// instead, and a plain 0 means that no system is told.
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
    // A class that several systems use must name every one of them here: a system left out of the
    // mask gets no notice of the rig, even if its code handles the class.
    host<VrCameraRig>(r, T::Vr | T::Audio | T::Render | T::Pointer);
    host<Camera>(r, T::Audio | T::Render | T::Pointer);
    host<MeshRenderer>(r, only(T::Render));
    host<Light>(r, only(T::Render));
    host<AudioSource>(r, only(T::Audio));
    host<LineRenderer>(r, only(T::Render));
    host<NavAgent>(r, T::Physics | T::Navigation);
    host<NavMeshSource>(r, only(T::Navigation));
    host<AnimationPlayer>(r, only(T::Animation));
    host<UiImage>(r, only(T::Render));
    host<UiText>(r, only(T::Render));
    host<UiButton>(r, 0);  // clicked through its object's panel
    host<UiPanel>(r, T::Render | T::Pointer);
    host<KeepOnLoad>(r, 0);  // read by the world when it replaces a scene

    // One line each for `sendero classes`; the fields are in docs/scene-format.md.
    const std::pair<const char*, const char*> about[] = {
        {"BoxCollider", "A box collider (size in metres), solid or a trigger volume"},
        {"SphereCollider", "A sphere collider (radius in metres), solid or a trigger volume"},
        {"CapsuleCollider", "A vertical capsule collider (radius, height in metres), solid or a trigger volume"},
        {"MeshCollider", "A collider of a model's triangles, solid or a trigger volume"},
        {"RigidBody", "Moves the object and the colliders below it as one simulated body"},
        {"CharacterCapsule", "The player's capsule mover: moves with collision, slopes and steps; grounded flag"},
        {"VrCameraRig", "The headset's rig: TrackingSpace with the eye and hand anchors the VR runtime poses"},
        {"Camera", "A view; the first live one is drawn when there is no camera rig"},
        {"MeshRenderer", "Draws a built-in mesh (box, sphere, capsule, plane) or a model in a colour"},
        {"Light", "A directional, point or spot light with a colour, intensity and range"},
        {"AudioSource", "Plays a clip at the object, once or looping"},
        {"LineRenderer", "Draws a ribbon through points in world space"},
        {"NavAgent", "Moves the object over the navigation mesh towards a destination"},
        {"NavMeshSource", "Marks the object's colliders as walkable navigation geometry"},
        {"AnimationPlayer", "Plays keyframes of local position and rotation"},
        {"UiImage", "Tints the whole view with its colour (fades); on a UiPanel, the panel's background"},
        {"UiText", "A line of text over the view; on a UiPanel, written on the panel"},
        {"UiButton", "A list of scene wiring calls made when its object's UiPanel is clicked"},
        {"UiPanel", "A rectangle in the world (size in metres) showing its object's UiImage and UiText; pointing at it "
                    "with the hand and pulling the index trigger, or clicking it with the mouse, clicks its UiButton"},
        {"KeepOnLoad", "Keeps this root object, its children and behaviours through a scene change"},
    };
    // A name that is not registered is skipped, and a description already present is kept, so this
    // table only fills gaps. find hands out a const entry, which is why the const is cast away to
    // write the text.
    for (auto [name, text] : about)
        if (const ClassInfo* c = r.find(name); c && c->about.empty()) const_cast<ClassInfo*>(c)->about = text;
}

}  // namespace sendero::host
