/*
 * Moves a scripted player through a level and builds the level's checkpoints, locks, timers and
 * plates. Mover keeps the reckoned position of the player's eye in at_, and its moves are turned
 * into aims, button presses and waits without reading the rig back. For a teleport the landing
 * point is worked out first from that position, then handed to hop, which overwrites it. The
 * builders return or add JSON objects that find one another by name or by parent/child path, and
 * many start inactive until a trigger or timer wakes them.
 */
#include "stages_b.h"

#include <cmath>

namespace assets::stages {

namespace {
// Radians per degree: multiply to get radians, divide to get degrees.
constexpr float kDeg = 3.14159265f / 180.0f;
constexpr float kSpeed = 6.0f;  // the built-in rig's top speed, metres per second
// Together with kSpeed this makes 12 frames per metre, so 5 m at full speed takes 60. Both must
// match the rig, or the reckoned position drifts from the real one.
constexpr float kFrameRate = 72.0f;
// The right hand as Play::aim holds it, in the rig's frame.
constexpr float kHandX = 0.25f, kHandY = -0.4f, kHandZ = 0.35f;
constexpr float kReach = 0.45f;  // how far out the arm holds the gun when aiming
}  // namespace

// Gives a unit vector: yaw 0 is +z and 90 is +x. A positive pitch points down, so pitch 30 gives y
// = -0.5.
Point direction(float yaw, float pitch) {
    const float cy = std::cos(yaw * kDeg), sy = std::sin(yaw * kDeg);
    const float cp = std::cos(pitch * kDeg), sp = std::sin(pitch * kDeg);
    return {sy * cp, -sp, cy * cp};
}

// The offset is added without turning it, which holds while the rig faces +z. at_ is at eye
// height, so the hand is 0.4 m below.
Point Mover::hand() const { return {at_.x + kHandX, at_.y + kHandY, at_.z + kHandZ}; }

void Mover::walkTo(float x, float z, int extra) {
    const float dx = x - at_.x, dz = z - at_.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    p_.aim(std::atan2(dx, dz) / kDeg);
    // The first walk has to gain speed and takes its count from walkFrames; later ones run at full
    // speed from the start.
    const int frames = moving_ ? int(std::lround(d / kSpeed * kFrameRate)) : walkFrames(d);
    p_.walk(frames + extra);
    moving_ = true;
    // Only x and z change, so a walk is taken to be level.
    at_.x = x;
    at_.z = z;
}

void Mover::aimAt(float x, float y, float z) {
    // The arm reaches out towards the target: a gun held across the body would fire its
    // shot into the player's own capsule.
    const float toward = std::atan2(x - at_.x, z - at_.z);
    const Point h = {at_.x + kReach * std::sin(toward), at_.y + kHandY, at_.z + kReach * std::cos(toward)};
    // Measured from the outstretched hand and not from the eye, so that the shot's own line passes
    // through the target.
    const float dx = x - h.x, dy = y - h.y, dz = z - h.z;
    p_.pose("right", v3(kReach * std::sin(toward), kHandY, kReach * std::cos(toward)),
            v3(-std::atan2(dy, std::sqrt(dx * dx + dz * dz)) / kDeg, std::atan2(dx, dz) / kDeg, 0));
}

void Mover::shootAt(float x, float y, float z, int shots) {
    aimAt(x, y, z);
    // The new pose stands for two frames before the first trigger pull.
    p_.wait(2);
    for (int i = 0; i < shots; ++i) p_.shoot();
}

// Walks as walkTo does, but with the grip and trigger worked by hand, so that shots fall within a
// single unbroken hold of the grip.
void Mover::walkFiring(float x, float z, int every) {
    const float dx = x - at_.x, dz = z - at_.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    p_.aim(std::atan2(dx, dz) / kDeg);
    int frames = moving_ ? int(std::lround(d / kSpeed * kFrameRate)) : walkFrames(d);
    p_.axis1("RTouch", "PrimaryHandTrigger", 1);
    p_.button("RTouch", "PrimaryHandTrigger", true);
    // A pass lasts exactly `every` frames, 2 with the trigger down and the rest up, so firing does
    // not change the length of the walk. 100 frames with `every` at 30 give three shots and leave
    // 10 frames. `every` must be above 2 for the release to last.
    for (; frames > every; frames -= every) {
        p_.axis1("RTouch", "PrimaryIndexTrigger", 1);
        p_.button("RTouch", "PrimaryIndexTrigger", true);
        p_.wait(2);
        p_.button("RTouch", "PrimaryIndexTrigger", false);
        p_.axis1("RTouch", "PrimaryIndexTrigger", 0);
        p_.wait(every - 2);
    }
    // The remainder, at most `every` frames, is walked without a shot before the grip is let go.
    p_.wait(frames);
    p_.button("RTouch", "PrimaryHandTrigger", false);
    p_.axis1("RTouch", "PrimaryHandTrigger", 0);
    moving_ = true;
    at_.x = x;
    at_.z = z;
}

Point Mover::arcLanding(float yaw, float pitch, float floorY) const {
    // The arc's own steps: launched at 10 m/s, sampled 25 times a second of flight.
    const Point d = direction(yaw, pitch);
    Point p = hand();
    float vx = d.x * 10 / 25, vy = d.y * 10 / 25, vz = d.z * 10 / 25;
    // Speeds are in metres per step, 10 / 25 = 0.4 at launch, so gravity is divided by the step
    // rate twice.
    const float g = -9.81f / (25.0f * 25.0f);
    // The limit of 1000 steps, 40 s of flight, ends an arc that never meets the floor; the last
    // point is then returned.
    for (int i = 0; i < 1000; ++i) {
        // Only a falling step can land, so an arc that rises past the floor's height goes on.
        if (p.y + vy <= floorY && vy < 0) {
            // The part of the step above the floor: from 0.3 m up and falling 0.4 per step, k is
            // 0.75 and x and z advance by that share.
            const float k = (floorY - p.y) / vy;
            return {p.x + vx * k, floorY, p.z + vz * k};
        }
        p = {p.x + vx, p.y + vy, p.z + vz};
        // Gravity acts after the position has moved; swapping the two would shift each landing
        // point.
        vy += g;
    }
    return p;
}

Point Mover::beamLanding(float yaw, float pitch, float floorY) const {
    const Point d = direction(yaw, pitch);
    const Point h = hand();
    // The length along the beam to the floor: a hand 1.2 m up at pitch 30 gives -1.2 / -0.5 = 2.4
    // m. For a floor below, the beam must point down; a level one divides by zero.
    const float k = (floorY - h.y) / d.y;
    return {h.x + d.x * k, floorY, h.z + d.z * k};
}

// `landing` must be worked out before this call, since arcLanding and beamLanding start from at_.
void Mover::hop(float yaw, float pitch, Point landing, int aimFrames, int settle) {
    p_.teleport(yaw, pitch, aimFrames, settle);
    // The landing is a point on the floor, while at_ is the eye, hence kEye.
    at_ = {landing.x, landing.y + kEye, landing.z};
}

J hintZone(const std::string& name, J centre, J size, const std::string& text, const std::string& hide, int fontSize) {
    J comps = J::array({comp("BoxCollider", {{"size", size}, {"isTrigger", true}}),
                        comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(name + "/Text")}})});
    // An empty `hide` means there is no earlier hint to put away.
    if (!hide.empty()) comps.push_back(comp("DeactiveOnTagPlayer", {{"objectToActivate", objRef(hide)}}));
    J t = object("Text", v3(0, 0, 0), J::array({comp("UiText", {{"text", text}, {"fontSize", fontSize}})}));
    // Hidden until the player enters the zone, which wakes it by the path name/Text.
    t["active"] = false;
    return object(name, centre, comps, J::array({t}));
}

void secondCheckpoint(Scene& s, J pos, float abyssY, bool fallsHere) {
    const float x = pos[0].get<float>(), y = pos[1].get<float>(), z = pos[2].get<float>();
    // The spawn point stands at eye height above the checkpoint's floor.
    if (fallsHere) s.add(object("Spawn2", v3(x, y + Mover::kEye, z), J::array()));
    J notice = object("Notice", v3(0, 0, 0),
                      J::array({comp("UiText", {{"text", fallsHere ? "Checkpoint: progress saved. A fall brings you back here"
                                                                   : "Checkpoint: progress saved"},
                                                {"fontSize", 18}, {"color", rgba(0.5f, 1, 0.6f)}})}));
    // The fall volume that leads back here, placed in the world where the first one is.
    J fall = object("Abyss2", v3(-x, abyssY - y, -z),
                    J::array({comp("BoxCollider", {{"size", v3(200, 2, 200)}, {"isTrigger", true}}),
                              comp("teleport", {{"teleportTo", objRef("Spawn2")}}), comp("Destroy")}));
    // Abyss2 is a child of this object, so it too sleeps until the checkpoint is reached. Its
    // offset cancels the checkpoint's position: at (5, 2, 40) with abyssY -10 the local (-5, -12,
    // -40) becomes (0, -10, 0) in the world.
    J reached = object("Reached", v3(0, 0, 0),
                       J::array({comp("Savegame2"), comp("AudioSource", {{"clip", clip("sounds/chime.ogg")}, {"playOnAwake", true}}),
                                 comp("DeactivatorObject4", {{"objectToActivate", objRef("Checkpoint2/Reached/Notice")}})}),
                       fallsHere ? J::array({notice, fall}) : J::array({notice}));
    reached["active"] = false;
    J comps = J::array({comp("MeshRenderer", {{"mesh", "models/checkpoint.gltf"}}),
                        comp("BoxCollider", {{"center", v3(0, 1, 0)}, {"size", v3(2.5f, 2, 2.5f)}, {"isTrigger", true}}),
                        comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Checkpoint2/Reached")}})});
    // The first fall volume goes as the second one comes, so that a fall leads to one place only.
    if (fallsHere) comps.push_back(comp("DeactiveOnTagPlayer", {{"objectToActivate", objRef("Abyss")}}));
    s.add(object("Checkpoint2", pos, comps, J::array({reached})));
}

J lockTarget(const std::string& name, J pos, const std::string& opens, J colour) {
    J face = object("Target", v3(0, 0, 0), J::array({comp("MeshRenderer", {{"mesh", "models/platform.gltf"}, {"color", colour}})}));
    // The visible face is smaller than its trigger, 0.7 against 1.0 m across, so a shot just past
    // the edge still counts.
    face["scale"] = v3(0.7f, 0.7f, 0.1f);
    return object(name, pos,
                  J::array({comp("BoxCollider", {{"size", v3(1.0f, 1.0f, 0.4f)}, {"isTrigger", true}}),
                            comp("DeactiveOnTagruido", {{"objectToActivate", objRef(opens)}}), comp("AudioSource"),
                            comp("TriggerSoundtag", {{"Sound", clip("sounds/beep.wav")}})}),
                  J::array({face}));
}

J slowOpener(const std::string& name, const std::string& door) {
    J o = object(name, v3(0, 0, 0),
                 J::array({comp("DeactivatorObject4", {{"objectToActivate", objRef(door)}}),
                           comp("AudioSource", {{"clip", clip("sounds/hum.ogg")}, {"playOnAwake", true}, {"volume", 0.7f}})}));
    // Starts asleep: both the timed component and the hum, which plays on awake, begin when
    // something activates it.
    o["active"] = false;
    return o;
}

// Chains two timed activators: the outer one wakes Release, whose own then wakes the target, so
// the two delays add up. The beep plays as the count starts.
J countdown(const std::string& name, const std::string& target) {
    J release = object("Release", v3(0, 0, 0), J::array({comp("ActivatorObject4sec", {{"objectToActivate", objRef(target)}})}));
    // Release has to sleep at first, or both delays would run side by side.
    release["active"] = false;
    J o = object(name, v3(0, 0, 0),
                 J::array({comp("ActivatorObject4sec", {{"objectToActivate", objRef(name + "/Release")}}),
                           comp("AudioSource", {{"clip", clip("sounds/beep.wav")}, {"playOnAwake", true}})}),
                 J::array({release}));
    o["active"] = false;
    return o;
}

void plate(Scene& s, const std::string& name, float x, float y, float z, const std::string& target) {
    // Raised by half its height, so the trigger's underside lies on the floor at y.
    s.add(object(name, v3(x, y + 0.3f, z),
                 J::array({comp("BoxCollider", {{"size", v3(3, 0.6f, 1.5f)}, {"isTrigger", true}}),
                           comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(target)}}), comp("AudioSource"),
                           comp("TriggerSound", {{"Sound", clip("sounds/beep.wav")}})})));
    J top = object(name + "Top", v3(x, y + 0.02f, z), J::array({comp("MeshRenderer", {{"mesh", "models/platform.gltf"}})}));
    // Set on a separate object, so that the thin scale does not flatten the trigger.
    top["scale"] = v3(2, 0.04f, 1.2f);
    s.add(top);
}

}  // namespace assets::stages
