/*
 * Builds levels as JSON scene descriptions, and the scripted input that plays them. Small helpers
 * make vectors, references, components and objects; the `Scene` methods assemble these into
 * floors, the player's rig, checkpoints, portals and enemies. The parts find each other by path
 * strings such as "Spawn" or "Checkpoint/Saved", so renaming an object means changing each
 * reference to it. The `Play` methods turn gestures into input events with waits between them, and
 * the functions that return a `Play` chain these into whole runs. Movement constants shared by the
 * rig and `walkFrames` keep a scripted walk in step with the player's speed.
 */
#include "world.h"

#include <cmath>

namespace assets {

namespace {
// Speed and acceleration go both into the rig's fields in `player` and into `walkFrames`. A level
// that overrides them through `RigOptions::core` is not seen by `walkFrames`, which goes on
// counting with these values.
constexpr float kMoveSpeed = 6.0f;
constexpr float kAcceleration = 2.0f;  // of moveSpeed per second
constexpr float kDt = 1.0f / 72.0f;
}  // namespace

J v3(float x, float y, float z) { return J::array({x, y, z}); }
J rgba(float r, float g, float b, float a) { return J::array({r, g, b, a}); }
// The path is spelt from the top of the scene with slashes, as in
// "Player/TrackingSpace/CenterEyeAnchor". The form below also names one component on that object.
J objRef(const std::string& path) { return {{"object", path}}; }
J objRef(const std::string& path, const std::string& component) { return {{"object", path}, {"component", component}}; }
J clip(const std::string& file) { return {{"clip", file}}; }
J clips(std::initializer_list<const char*> files) {
    J a = J::array();
    for (const char* f : files) a.push_back(clip(f));
    return a;
}
J tmpl(const std::string& name) { return {{"template", name}}; }
// Fields are copied after `type` is set, so a field that is itself called "type" would replace it.
J comp(const std::string& type, J fields) {
    J c = {{"type", type}};
    for (auto& [k, v] : fields.items()) c[k] = v;
    return c;
}
// `children` is left out when empty, while `components` is written even as an empty array, so code
// that adds components later finds a list there.
J object(const std::string& name, J position, J components, J children) {
    J o = {{"name", name}, {"position", position}, {"components", components}};
    if (!children.empty()) o["children"] = children;
    return o;
}

// `top` is the middle of the upper face, not of the slab: the object is lowered by half its
// thickness. A top at y = 0 with `thick` 0.4 puts the centre at -0.2, so floors of different
// thickness still line up where the player walks.
J& Scene::floor(const std::string& name, J top, float sx, float sz, Surface s, bool walkable, float thick) {
    // Both tables are indexed by the value of `Surface`, so their entries must follow the order of
    // that enum. A new surface needs an entry in each.
    static const char* models[] = {"models/tile_wood.gltf", "models/tile_metal.gltf", "models/tile_grass.gltf",
                                   "models/tile_stone.gltf", "models/tile_stone.gltf"};
    static const char* tags[] = {"madera", "metal", "Untagged", "concreto", "Water"};
    const int i = int(s);
    J pos = v3(top[0].get<float>(), top[1].get<float>() - thick / 2, top[2].get<float>());
    J comps = J::array({comp("BoxCollider"), comp("MeshRenderer", {{"mesh", models[i]}})});
    // Index 1 is the MeshRenderer from the list above; putting another component before it would
    // colour the wrong one.
    if (s == Surface::Water) comps[1]["color"] = rgba(0.25f, 0.45f, 0.6f);
    if (walkable) comps.push_back(comp("NavMeshSource"));
    J o = object(name, pos, comps);
    o["scale"] = v3(sx, thick, sz);
    if (std::string(tags[i]) != "Untagged") o["tag"] = tags[i];
    // The child's offset is multiplied by the slab's scale, hence the division by `thick`. With
    // `thick` 0.4 the local height is 0.5 + 0.2 = 0.7, which is 0.28 in the world: 0.2 up to the
    // top face plus the 0.08 wanted.
    if (s == Surface::Water) {
        // The surface the player sees, a hand's breadth above the stones it wades on.
        o["children"] = J::array({object("Surface", v3(0, 0.5f + 0.08f / thick, 0),
                                         J::array({comp("MeshRenderer", {{"mesh", "models/water.gltf"}})}))});
        // This scale is multiplied by the floor's own, so a floor 20 wide stretches the water mesh
        // by 2 in x.
        o["children"][0]["scale"] = v3(1.0f / 10, 1, 1.0f / 10);
    }
    return add(o);
}

void Scene::sun(float pitch, float yaw, float intensity) {
    J o = object("Sun", v3(0, 10, 0), J::array({comp("Light", {{"kind", "directional"}, {"intensity", intensity}})}));
    o["rotation"] = v3(pitch, yaw, 0);
    add(o);
}

// `a` holds the sun's pitch, yaw and intensity in that order, and may be cut short: {30} gives 30,
// -30 and 1. The settings are replaced as a whole, so single changes to them belong after this
// call.
void Scene::opening(J s, const std::vector<float>& a, const std::string& musicClip, float volume,
                    const std::string& hintText) {
    settings = std::move(s);
    sun(a.size() > 0 ? a[0] : 50, a.size() > 1 ? a[1] : -30, a.size() > 2 ? a[2] : 1);
    music(musicClip, volume);
    hint("Hint", hintText, 22);
}

void Scene::music(const std::string& clipFile, float volume) {
    add(object("Music", v3(0, 0, 0),
               J::array({comp("AudioSource", {{"clip", clip(clipFile)},
                                              {"volume", volume},
                                              {"loop", true},
                                              {"playOnAwake", true},
                                              {"spatialBlend", 0}})})));
}

// `active` is written only to switch the hint off; otherwise the key is left out.
void Scene::hint(const std::string& name, const std::string& text, int size, bool active) {
    J o = object(name, v3(0, 0, 0), J::array({comp("UiText", {{"text", text}, {"fontSize", size}})}));
    if (!active) o["active"] = false;
    add(o);
}

// Adds the rig and, at the same place, the "Spawn" object that `abyss` sends the player back to.
// Depending on the options it also adds the teleport aiming objects and the template for the gun's
// projectile.
void Scene::player(J spawn, const RigOptions& o) {
    // A null `fps` selects the VR movement component; anything else is taken as fields for
    // FPSController2, and `core` is then not used.
    const bool vrCore = o.fps.is_null();
    J core = {{"MovementMode", o.mode},
              {"basicAcceleration", kAcceleration},
              {"moveSpeed", kMoveSpeed},
              {"yourRig", objRef("Player", "CharacterCapsule")}};
    // Copied over the defaults, so a level's own fields win.
    for (auto& [k, v] : o.core.items()) core[k] = v;
    const bool water = o.terrainSteps == "water";
    J comps = J::array({
        comp("CharacterCapsule", {{"height", 1.8f}, {"radius", 0.3f}, {"center", v3(0, -0.8f, 0)}}),
        comp("VrCameraRig"),
        comp("AudioSource", {{"volume", 0.6f}}),
        comp("FootStep", {{"SonidoMetal", clips({"sounds/step_metal1.wav", "sounds/step_metal2.wav"})},
                          {"SonidoMadera", clips({"sounds/step_wood1.wav", "sounds/step_wood2.wav"})},
                          {"SonidoConcreto", clips({"sounds/step_concrete1.wav", "sounds/step_concrete2.wav"})},
                          {"SonidoTerreno", water ? clips({"sounds/step_water1.wav", "sounds/step_water2.wav"})
                                                  : clips({"sounds/step_grass1.wav", "sounds/step_grass2.wav"})}}),
    });
    // Either movement component goes in at index 2, after the capsule and camera rig and before
    // the audio source. Adding to the front of the list above means moving this index as well.
    if (vrCore) {
        comps.insert(comps.begin() + 2, comp("VRMovementOculus", core));
    } else {
        J f = {{"cameraObject", objRef("Player/TrackingSpace/CenterEyeAnchor")}};
        for (auto& [k, v] : o.fps.items()) f[k] = v;
        comps.insert(comps.begin() + 2, comp("FPSController2", f));
    }
    for (const auto& e : o.extra) comps.push_back(e);
    // The anchors are spelt out so the head can carry a quicker opening fade and the
    // right hand a gun; the camera rig keeps them.
    J right = object("RightHandAnchor", v3(0, 0, 0), J::array());
    J left = object("LeftHandAnchor", v3(0, 0, 0), J::array());
    // Hands are seen: a controller in each, unless the right holds a gun.
    auto holding = [](J& anchor) {
        anchor["children"] = J::array({object("Hand", v3(0, 0, 0), J::array({comp("MeshRenderer", {{"mesh", "models/hand.gltf"}})}))});
    };
    holding(left);
    if (o.gun.empty()) holding(right);
    // The gun's name decides two things that must agree: the component on the muzzle here and the
    // template stored at the end. "Dispara" fires "Bolt" and "disparador" fires "Slug".
    if (!o.gun.empty()) {
        J muzzle = object("Muzzle", v3(0, 0.01f, 0.25f), J::array());
        if (o.gun == "Dispara")
            muzzle["components"] = J::array({comp("Dispara", {{"bullet", tmpl("Bolt")}, {"fireRate", 0.15f}})});
        else
            muzzle["components"] = J::array({comp("disparador", {{"projectile", tmpl("Slug")}, {"speed", 30}})});
        J gun = object("Gun", v3(0, 0, 0.05f), J::array({comp("MeshRenderer", {{"mesh", "models/gun.gltf"}})}),
                       J::array({muzzle}));
        right["children"] = J::array({gun});
    }
    J head = object("CenterEyeAnchor", v3(0, 0, 0),
                    J::array({comp("Camera", {{"fieldOfView", 70}}), comp("VRFadeScript", {{"fadeTime", 0.6f}})}));
    // Joined to the head's own camera and fade, not put in their place.
    for (const auto& e : o.head) head["components"].push_back(e);
    J tracking = object("TrackingSpace", v3(0, 0, 0),
                        J::array(), J::array({head, left, right}));
    J rig = object("Player", spawn, comps, J::array({tracking}));
    rig["tag"] = "Player";
    rig["rotation"] = v3(0, o.yaw, 0);
    add(rig);
    // An empty object that outlives any move of the rig, so the starting point can still be
    // referred to once the player has walked away.
    J s = object("Spawn", spawn, J::array());
    add(s);
    // Adds the objects that the references made in `teleporting` point to.
    if (o.aimLine) teleportAim();
    if (o.gun == "Dispara") {
        templates["Bolt"] = {{"name", "Bolt"},
                             {"tag", "ruido"},
                             {"components", J::array({comp("SphereCollider", {{"radius", 0.08f}}),
                                                      comp("RigidBody", {{"mass", 0.25f}, {"useGravity", false}}),
                                                      comp("Bullet", {{"speed", 20}}),
                                                      comp("MeshRenderer", {{"mesh", "models/bullet.gltf"}}),
                                                      // The shot is heard from the bolt as it leaves the muzzle.
                                                      comp("AudioSource", {{"clip", clip("sounds/shot.wav")}, {"playOnAwake", true}})})}};
    } else if (o.gun == "disparador") {
        templates["Slug"] = {{"name", "Slug"},
                             {"tag", "ruido"},
                             {"components", J::array({comp("SphereCollider", {{"radius", 0.1f}}),
                                                      comp("RigidBody", {{"mass", 0.5f}, {"useGravity", false}}),
                                                      comp("DestroyTimer", {{"timer", 2.0f}}),
                                                      comp("AudioSource", {{"clip", clip("sounds/shot.wav")}, {"playOnAwake", true}}),
                                                      comp("MeshRenderer", {{"mesh", "models/bullet.gltf"},
                                                                            {"color", rgba(0.6f, 1, 0.6f)}})})}};
    }
}

// The loader and its sound sit on the inactive child "Go", which the trigger on the portal names
// as the object to activate. Were "Go" active from the start, the loader would be live before the
// player got there. The path is built from `name`, so two portals in a level need different names.
void Scene::exitPortal(J pos, float yaw, const std::string& loader, const std::string& name, J color) {
    J go = object("Go", v3(0, 0, 0),
                  J::array({comp(loader), comp("AudioSource", {{"clip", clip("sounds/portal.wav")}, {"playOnAwake", true}})}));
    go["active"] = false;
    J o = object(name, pos,
                 J::array({comp("MeshRenderer", {{"mesh", "models/portal.gltf"}, {"color", color}}),
                           comp("BoxCollider", {{"center", v3(0, 1.5f, 0)}, {"size", v3(2, 3, 0.6f)}, {"isTrigger", true}}),
                           comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(name + "/Go")}}),
                           comp("Light", {{"color", rgba(0.4f, 0.8f, 1)}, {"intensity", 1.5f}, {"range", 6}})}),
                 J::array({go}));
    o["rotation"] = v3(0, yaw, 0);
    add(o);
}

// The references are fixed to "Checkpoint/Saved", so this object must stay at the top of the scene
// under that name, and a level can hold one of them.
void Scene::checkpoint(J pos) {
    J saved = object("Saved", v3(0, 0, 0),
                     J::array({comp("Savegame2"), comp("AudioSource", {{"clip", clip("sounds/chime.ogg")}, {"playOnAwake", true}}),
                               comp("UiText", {{"text", "Checkpoint: progress saved"}, {"fontSize", 18},
                                               {"color", rgba(0.5f, 1, 0.6f)}}),
                               // The notice clears itself four seconds after each showing: the
                               // beacon shows it again when a fall brings the player back.
                               comp("DcObject4secLOOP", {{"objectToActivate", objRef("Checkpoint/Saved")}})}));
    saved["active"] = false;
    // The volume is round the spawn point, so arriving in the level saves it.
    const J c = v3(-pos[0].get<float>(), 1, -pos[2].get<float>());
    add(object("Checkpoint", pos,
               J::array({comp("MeshRenderer", {{"mesh", "models/checkpoint.gltf"}}),
                         comp("BoxCollider", {{"center", c}, {"size", v3(2, 2, 2)}, {"isTrigger", true}}),
                         comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Checkpoint/Saved")}})}),
               J::array({saved})));
}

// The volume is 2 high and centred on `y`, so its upper face is at `y` + 1: with `y` = -10 a fall
// is caught at -9. It refers to "Spawn", which `player` adds, so a level needs both.
void Scene::abyss(float y, float size) {
    J o = object("Abyss", v3(0, y, 0),
                 J::array({comp("BoxCollider", {{"size", v3(size, 2, size)}, {"isTrigger", true}}),
                           comp("teleport", {{"teleportTo", objRef("Spawn")}}), comp("Destroy")}));
    add(o);
}

// The names "AimLine" and "Marker" are the ones `teleporting` refers to. The marker starts
// switched off.
void Scene::teleportAim() {
    add(object("AimLine", v3(0, 0, 0),
               J::array({comp("LineRenderer", {{"width", 0.03f}}), comp("LineArcSystem", {{"smoothness", 10}, {"Alpha", 0.8f}})})));
    J m = object("Marker", v3(0, 0, 0), J::array({comp("MeshRenderer", {{"mesh", "models/marker.gltf"}})}));
    m["active"] = false;
    add(m);
}

// Returns the enemy without adding it to the scene, unlike the methods above, so the caller can
// change it first and must then add it. Its references begin with `name` alone, so it belongs at
// the top of the scene under a name of its own.
J Scene::crawler(const std::string& name, J pos, bool stoppedByNoise, const std::string& stopper) {
    // The component type is the scene's own `id`, so the inactive "Caught" child carries a
    // different component in each level.
    J caught = object("Caught", v3(0, 0, 0),
                      J::array({comp(this->id), comp("AudioSource", {{"clip", clip("sounds/hit.wav")}, {"playOnAwake", true}})}));
    caught["active"] = false;
    J body = object("Body", v3(0, 0.8f, 0), J::array({comp("MeshRenderer", {{"mesh", "models/enemy.gltf"}})}));
    // One volume is both what a shot must hit and what catches the player: a second one
    // on a child would count as something entering it for the stopping behaviours.
    J comps = J::array({comp("NavAgent", {{"speed", 2.2f}, {"radius", 0.4f}, {"height", 1.6f}, {"acceleration", 6}}),
                        comp("Enemy"),
                        comp("SphereCollider", {{"center", v3(0, 0.8f, 0)}, {"radius", 0.75f}, {"isTrigger", true}}),
                        comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(name + "/Caught")}}),
                        comp("DestroyOnTagRuido", {{"objectToDestroy", objRef(name)}}),
                        comp("AudioSource", {{"clip", clip("sounds/growl.wav")}, {"playOnAwake", true}, {"loop", true},
                                             {"volume", 0.5f}})});
    // `stopper` counts only when `stoppedByNoise` is set; left empty it falls back to
    // MuerteEnemigos2.
    if (stoppedByNoise) comps.push_back(comp(stopper.empty() ? "MuerteEnemigos2" : stopper));
    J o = object(name, pos, comps, J::array({body, caught}));
    o["tag"] = "Enemigo";
    return o;
}

void Play::button(const std::string& c, const std::string& b, bool down) {
    at({{"vr", {{"controller", c}, {"button", b}, {"down", down}}}});
}
// The wait between the two events keeps the button down for `hold` frames.
void Play::press(const std::string& c, const std::string& b, int hold) {
    button(c, b, true);
    wait(hold);
    button(c, b, false);
}
void Play::axis1(const std::string& c, const std::string& a, float v) {
    at({{"vrAxis", {{"controller", c}, {"axis", a}, {"value", v}}}});
}
void Play::axis2(const std::string& c, const std::string& a, float x, float y) {
    at({{"vrAxis", {{"controller", c}, {"axis", a}, {"value", J::array({x, y})}}}});
}
void Play::pose(const std::string& device, J position, J rotation) {
    at({{"pose", {{"device", device}, {"position", position}, {"rotation", rotation}}}});
}
// The hand's place is fixed; only its direction changes. `walk` sends no pose of its own, so the
// last aim given holds for the walk that follows.
void Play::aim(float yaw, float pitch) { pose("right", v3(0.25f, -0.4f, 0.35f), v3(pitch, yaw, 0)); }
// The grip is sent both as an axis and as a button, and both are let go at the end, so the next
// gesture starts from a released hand.
void Play::walk(int frames) {
    axis1("RTouch", "PrimaryHandTrigger", 1);
    button("RTouch", "PrimaryHandTrigger", true);
    wait(frames);
    button("RTouch", "PrimaryHandTrigger", false);
    axis1("RTouch", "PrimaryHandTrigger", 0);
}
void Play::key(const std::string& name, bool down) { at({{"key", {{"name", name}, {"down", down}}}}); }
void Play::legacyAxis(const std::string& name, float v) { at({{"axis", {{"name", name}, {"value", v}}}}); }
void Play::pointer(int b, bool down) { at({{"pointer", {{"button", b}, {"down", down}}}}); }
void Play::legacyButton(const std::string& name, bool down) { at({{"button", {{"name", name}, {"down", down}}}}); }
// One shot takes 12 frames: 2 with the trigger held and 10 after it. Callers that time a burst can
// count on that, for instance 72 frames, or one second at `kDt`, for six shots.
void Play::shoot() {
    axis1("RTouch", "PrimaryIndexTrigger", 1);
    button("RTouch", "PrimaryIndexTrigger", true);
    wait(2);
    button("RTouch", "PrimaryIndexTrigger", false);
    axis1("RTouch", "PrimaryIndexTrigger", 0);
    wait(10);
}
void Play::snapTurn(bool right) {
    press("RTouch", right ? "Right" : "Left", 2);
    wait(16);
}
// Moves the hand in equal steps, one pose a frame, ending on `to`. The pose at `from` is not sent,
// so callers set it beforehand, as `pull` and `throwSeed` do. With no frames nothing happens.
void Play::sweep(J from, J to, int frames) {
    for (int i = 1; i <= frames; ++i) {
        const float k = float(i) / float(frames);
        J p = J::array();
        for (int a = 0; a < 3; ++a) p.push_back(from[a].get<float>() + (to[a].get<float>() - from[a].get<float>()) * k);
        pose("right", p, v3(0, 0, 0));
        wait(1);
    }
}
// Grips with the arm out, draws the hand 0.6 back in 12 frames, lets go and returns in 6. The
// single-frame waits keep the first pose and the grip from falling in the same frame as the
// movement.
void Play::pull() {
    pose("right", v3(0.25f, -0.3f, 0.45f), v3(0, 0, 0));
    wait(1);
    button("RTouch", "PrimaryHandTrigger", true);
    wait(1);
    sweep(v3(0.25f, -0.3f, 0.45f), v3(0.25f, -0.3f, -0.15f), 12);
    button("RTouch", "PrimaryHandTrigger", false);
    sweep(v3(0.25f, -0.3f, -0.15f), v3(0.25f, -0.3f, 0.45f), 6);
}
void Play::throwSeed() {
    // Held out to the side, clear of the body it would stick to.
    // The swing is steady and longer than the seed's record of positions, so the throw
    // does not hang on where the physics steps fall.
    pose("right", v3(0.45f, -0.5f, -0.2f), v3(0, 0, 0));
    wait(1);
    button("RTouch", "One", true);
    wait(10);
    // Each frame moves the hand 0.05 forward and 0.02 up. The button is let go straight after the
    // last step, with no pause in which the hand would come to rest.
    sweep(v3(0.45f, -0.5f, -0.2f), v3(0.45f, -0.18f, 0.6f), 16);
    button("RTouch", "One", false);
    wait(100);  // the seed flies and lands
    press("RTouch", "One", 2);
    wait(40);  // the fade and the drop onto the island
}
// The spawn point is fixed here at (0, 1.7, 0), the place the checkpoint's volume is built around.
// Moving it to another x or z would take the player out of that volume on arrival.
void Scene::standardRig(const RigOptions& rig, J beacon, float abyssY, J exit, float exitYaw, const std::string& loader) {
    player(v3(0, 1.7f, 0), rig);
    checkpoint(std::move(beacon));
    abyss(abyssY);
    exitPortal(std::move(exit), exitYaw, loader);
}

// Options for a rig that teleports. The caller's fields are copied over the two references, and
// `aimLine` makes `player` add the objects they name; without it they would point to nothing.
RigOptions teleporting(J fields) {
    J t = {{"teleportLine", objRef("AimLine", "LineArcSystem")}, {"teleportPoint", objRef("Marker")}};
    for (auto& [k, v] : fields.items()) t[k] = v;
    RigOptions o;
    o.riding(J::array({comp("VROculusTeleport", t)}));
    o.aimLine = true;
    return o;
}

// The hand is aimed one frame before the button goes down, so the press already finds it in place.
// A hop takes 1 + `aimFrames` + `settle` frames.
void Play::teleport(float yaw, float pitch, int aimFrames, int settle) {
    aim(yaw, pitch);
    wait(1);
    button("RTouch", "One", true);
    wait(aimFrames);
    button("RTouch", "One", false);
    wait(settle);
}

// Hops straight ahead `n` times, then levels the hand before walking on. The 20 extra frames are a
// margin: at full speed they cover about 1.7 metres more than `walkAfter`, so there must be room
// beyond the goal.
Play hops(int n, float pitch, int aimFrames, float walkAfter, int settle) {
    Play p;
    for (int i = 0; i < n; ++i) p.teleport(0, pitch, aimFrames, settle);
    p.aim(0);
    p.walk(walkFrames(walkAfter) + 20);
    return p;
}

Play walkOn(float metres) {
    Play p;
    p.aim(0);
    p.walk(walkFrames(metres) + 20);
    return p;
}

Play shootThenWalk(float pitch, float metres) {
    Play p;
    p.aim(0, pitch);
    for (int i = 0; i < 6; ++i) p.shoot();
    // Brings the hand back to level after the shots, since the walk goes where it points.
    p.aim(0);
    p.walk(walkFrames(metres) + 20);
    return p;
}

// Repeats the speed-up frame by frame, from rest, until the distance is covered. Speed grows by
// 1/6 a frame and reaches 6 after about 36 frames and 1.54 metres; from there each frame adds 1/12
// metre. Three metres thus take 54 frames, where full speed from the start would need 36. Zero or
// less gives 0, and the cap ends the loop for huge distances.
int walkFrames(float metres) {
    float v = 0, d = 0;
    int n = 0;
    while (d < metres && n < 100000) {
        v = std::min(kMoveSpeed, v + kMoveSpeed * kAcceleration * kDt);
        d += v * kDt;
        ++n;
    }
    return n;
}

// Returns the panel for the caller to add. `click` becomes the single entry of the button's
// `onClick` list.
J uiPanel(const std::string& name, J pos, float yaw, float width, float height, const std::string& label, int fontSize,
          J background, J click) {
    J o = object(name, pos,
                 J::array({comp("UiPanel", {{"size", J::array({width, height})}}), comp("UiImage", {{"color", background}}),
                           comp("UiText", {{"text", label}, {"fontSize", fontSize}, {"color", rgba(1, 1, 1)}}),
                           comp("UiButton", {{"onClick", J::array({std::move(click)})}})}));
    o["rotation"] = v3(0, yaw, 0);
    return o;
}

// `object` is written as a plain path here, not wrapped the way `objRef` does it.
J wiringCall(const std::string& object, const std::string& component, const std::string& method, J args) {
    return {{"object", object}, {"component", component}, {"method", method}, {"args", std::move(args)}};
}

}  // namespace assets
