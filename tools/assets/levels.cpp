// The built-in game's levels: the title menu, the chain from the intro to the outro, and
// the extras. Each level is built here with its part of the autoplay script, so the
// script walks the level as it is laid out. scripts/make-assets.sh writes them out.
#include "levels.h"
#include "stages_a.h"
#include "stages_b.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace assets {

namespace {

constexpr float kEye = 1.7f;  // the rig node stands this high above the floor
constexpr int kExtrasIndex = 30;  // MenuExtras' build index: the catalogue's last scene

J settings(J fog = nullptr, J ambient = rgba(0.25f, 0.25f, 0.28f)) {
    J s = {{"gravity", v3(0, -9.81f, 0)}, {"fixedTimestep", 0.02f}};
    s["fog"] = fog.is_null() ? J{{"enabled", false}, {"color", rgba(0.5f, 0.5f, 0.55f)}, {"density", 0.02f}} : fog;
    s["ambient"] = ambient;
    s["navigation"] = {{"agentRadius", 0.4f}, {"agentHeight", 1.6f}, {"maxClimb", 0.4f}, {"maxSlope", 45}};
    return s;
}
J fog(float r, float g, float b, float density) {
    return {{"enabled", true}, {"color", rgba(r, g, b)}, {"density", density}};
}

J prop(const std::string& name, J pos, const std::string& model, J scale = nullptr, J extra = J::array()) {
    J comps = J::array({comp("MeshRenderer", {{"mesh", "models/" + model + ".gltf"}})});
    for (auto& e : extra) comps.push_back(e);
    J o = object(name, pos, comps);
    if (!scale.is_null()) o["scale"] = scale;
    return o;
}

/// A stone wall block of the given size, centred at c.
J wallBlock(const std::string& name, J c, float sx, float sy, float sz) {
    J o = prop(name, c, "wall", v3(sx, sy, sz), J::array({comp("BoxCollider")}));
    return o;
}

J lamp(const std::string& name, J pos, J color, float intensity, float range) {
    return object(name, pos, J::array({comp("Light", {{"color", color}, {"intensity", intensity}, {"range", range}})}));
}

/// A trigger box at c of size s with the given behaviours.
J zone(const std::string& name, J c, J s, J behaviours, J children = J::array()) {
    J comps = J::array({comp("BoxCollider", {{"size", s}, {"isTrigger", true}})});
    for (auto& b : behaviours) comps.push_back(b);
    return object(name, c, comps, children);
}

/// Text that prints itself letter by letter once its object is on.
J typed(J o, float delay, int perMinute = 1500) {
    o["components"].push_back(comp("TextTypewriterEffect", {{"StartDelay", delay}, {"Speed", perMinute}, {"CursorInterval", 0.4f}}));
    return o;
}

/// A light whose intensity wavers between `lo` and `hi`, as a flame or a failing lamp does.
J flickering(J o, float lo, float hi) {
    o["components"].push_back(comp("Lightflicker", {{"minFlickerIntensity", lo}, {"maxFlickerIntensity", hi}}));
    return o;
}

/// A piece of debris bobbing and drifting on the water; `js` picks the second of the two
/// floating behaviours, so both are seen.
J floatingDebris(const std::string& name, J pos, bool js, float scale = 1) {
    return prop(name, pos, "debris", v3(scale, scale, scale),
                J::array({comp("SphereCollider", {{"radius", 0.35f * scale}}),
                          comp("RigidBody", {{"mass", 2}, {"useGravity", false}}),
                          comp(js ? "floating_object_js" : "FloatingPhysicsCSharp",
                               {{"verticalDistance", 0.15f}, {"horizontalSpeed", 0.3f}, {"spinSpeed", 0.2f}})}));
}

/// The camera's look under the water whose surface is `plane`.
J underwater(const std::string& plane) {
    return J::array({comp("Underwater", {{"waterPlane", objRef(plane)}, {"fogColor", rgba(0.08f, 0.25f, 0.35f)}, {"density", 0.3f}})});
}

J inactive(J o) {
    o["active"] = false;
    return o;
}

/// Where a path along x, `width` wide, ends at a narrower door at (x, z): walking on
/// beside the door goes through it too, and a wall at `wallX` stops a walk from going on
/// into the void.
void exitAcross(Scene& s, float x, float z, float width, float wallX) {
    s.add(triggerZone("ExitAcross", v3(x, 1.5f, z), v3(1, 3, width),
                      J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Exit/Go")}})})));
    s.add(wallBlock("PathEnd", v3(wallX, 1.5f, z), 1, 3, width + 2));
}

J textObject(const std::string& name, const std::string& text, int size, bool active, J color = rgba(1, 1, 1)) {
    J o = object(name, v3(0, 0, 0), J::array({comp("UiText", {{"text", text}, {"fontSize", size}, {"color", color}})}));
    if (!active) o["active"] = false;
    return o;
}

/// A turret template: a shot flying along its forward that restarts `level` when it
/// touches the player.
J shotTemplate(const std::string& level, float mass) {
    J caught = inactive(object("Caught", v3(0, 0, 0),
                               J::array({comp(level), comp("AudioSource", {{"clip", clip("sounds/hit.wav")}, {"playOnAwake", true}})})));
    J sting = object("Sting", v3(0, 0, 0),
                     J::array({comp("SphereCollider", {{"radius", 0.3f}, {"isTrigger", true}}),
                               comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Shot/Caught")}})}));
    return {{"name", "Shot"},
            {"components", J::array({comp("SphereCollider", {{"radius", 0.15f}}),
                                     comp("RigidBody", {{"mass", mass}, {"useGravity", false}}),
                                     comp("Bullet", {{"speed", 10}}),
                                     comp("MeshRenderer", {{"mesh", "models/bullet.gltf"}, {"color", rgba(1, 0.3f, 0.2f)}}),
                                     comp("AudioSource", {{"clip", clip("sounds/turret_shot.wav")}, {"playOnAwake", true}})})},
            {"children", J::array({sting, caught})}};
}

J turret(const std::string& name, J pos, float yaw) {
    J o = prop(name, pos, "turret", nullptr,
               J::array({comp("SpawnerTorreta", {{"Enemy", tmpl("Shot")}}), comp("BoxCollider", {{"size", v3(0.9f, 1, 0.9f)}})}));
    o["rotation"] = v3(0, yaw, 0);
    return o;
}

/// A drone flying straight at the player; shot, it is gone; reaching the player, the
/// level starts again.
J drone(const std::string& level, const std::string& name, J pos) {
    J caught = inactive(object("Caught", v3(0, 0, 0),
                               J::array({comp(level), comp("AudioSource", {{"clip", clip("sounds/hit.wav")}, {"playOnAwake", true}})})));
    J bite = object("Bite", v3(0, 0, 0),
                    J::array({comp("SphereCollider", {{"radius", 1.2f}, {"isTrigger", true}}),
                              comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(name + "/Caught")}})}));
    J o = prop(name, pos, "drone", nullptr,
               J::array({comp("EnemyMove", {{"Player", objRef("Player")}, {"MoveSpeed", 3}, {"MinDist", 0}, {"MaxDist", 1}}),
                         comp("SphereCollider", {{"radius", 0.7f}, {"isTrigger", true}}),
                         comp("RigidBody", {{"isKinematic", true}, {"useGravity", false}}),
                         comp("DestroyOnTagRuido", {{"objectToDestroy", objRef(name)}}),
                         comp("AudioSource", {{"clip", clip("sounds/buzz.wav")}, {"loop", true}, {"playOnAwake", true},
                                              {"volume", 0.4f}})}));
    o["children"] = J::array({bite, caught});
    o["tag"] = "Enemigo";
    return o;
}

/// For the levels of a device many players lack (the remote, the gamepad): the hand
/// controller's blink gets them through too.
// The exit's volume as wide as the way it closes, so a player who walks past the frame's
// edge still leaves; a frame alone is easy to pass beside.
void widenExit(Scene& s, float width, const std::string& name = "Exit") {
    for (J& c : s.root(name)["components"])
        if (c["type"] == "BoxCollider") c["size"] = v3(width, 3, 0.6f);
}

J blinkFallback() { return J::array({comp("VROculusBlink", {{"BlinkButton", "Two"}, {"blinkDistance", 6}})}); }

// ---------------------------------------------------------------------------
// The levels

Level inicio(int visit) {
    Scene s("Inicio");
    s.settings = settings(nullptr, rgba(0.3f, 0.3f, 0.33f));
    s.sun();
    s.music("sounds/music_menu.ogg");
    s.floor("Hall", v3(0, 0, 4), 16, 14, Surface::Wood);
    s.add(wallBlock("BackWall", v3(0, 2, 11.5f), 16, 4, 1));
    s.add(wallBlock("LeftWall", v3(-8.5f, 2, 4), 1, 4, 14));
    s.add(wallBlock("RightWall", v3(8.5f, 2, 4), 1, 4, 14));
    s.add(textObject("Title", "SENDERO", 56, true, rgba(1, 0.85f, 0.4f)));
    s.hint("Hint", "Point at a panel and pull the trigger (the left mouse button on the desktop headset),\n"
                   "or click it with the mouse. The doors lead the same ways: ahead NEW GAME, left CONTINUE, right EXTRAS", 20);
    s.hint("HowTo", "Hold the grip (G or the right mouse button) to walk where your hand points. Stick left or right (arrows): turn", 18);
    s.player(v3(0, kEye, 0), RigOptions().riding(J::array({comp("VROculusRotate", {{"RotationMode", "QuickStick"}})})).steps("grass"));
    s.exitPortal(v3(0, 0, 10), 0, "Intro", "NewGame", rgba(0.6f, 1, 0.6f));
    s.exitPortal(v3(-5, 0, 10), 0, "Loadgame2", "Continue", rgba(0.7f, 0.8f, 1));
    s.exitPortal(v3(5, 0, 10), 0, "MenuExtras", "Extras", rgba(1, 0.85f, 0.5f));
    s.add(prop("NewGameSign", v3(0, 3.6f, 10), "platform", v3(2.2f, 0.3f, 0.1f)));
    // The headset's picture: a little sharper than the runtime's default, and 72 Hz on a
    // Go; later scenes keep what the menu set.
    s.add(object("Display", v3(0, 0, 0), J::array({comp("RenderScale", {{"m_RenderScale", 1.2f}}), comp("SeventyTwo")})));
    // A new game darkens the view, loads the intro behind it and lets the intro's own fade
    // bring the picture back; the extras fade the same way.
    s.add(object("Fader", v3(0, 0, 0),
                 J::array({comp("UiImage", {{"color", rgba(0, 0, 0, 0)}}),
                           comp("LoadOperations", {{"myImage", objRef("Fader", "UiImage")}, {"UseAsync", true},
                                                   {"LevelToLoad", 1}, {"fadeSpeed", 4}})})));
    s.add(object("ExtrasFader", v3(0, 0, 0),
                 J::array({comp("UiImage", {{"color", rgba(0, 0, 0, 0)}}),
                           comp("LoadOperations", {{"myImage", objRef("ExtrasFader", "UiImage")}, {"UseAsync", true},
                                                   {"LevelToLoad", kExtrasIndex}, {"fadeSpeed", 4}})})));
    s.add(object("Menu", v3(0, 0, 0), J::array({comp("Loadgame")})));
    // The menu's panels float at arm's length, the side ones turned to face the player.
    s.add(uiPanel("NewGamePanel", v3(0, 1.45f, 2.5f), 0, 1.0f, 0.3f, "NEW GAME", 48, rgba(0.12f, 0.3f, 0.12f, 0.92f),
                  wiringCall("Fader", "LoadOperations", "FadeOut")));
    s.add(uiPanel("ContinuePanel", v3(-1.25f, 1.45f, 2.3f), -27, 1.0f, 0.3f, "CONTINUE", 48, rgba(0.12f, 0.18f, 0.35f, 0.92f),
                  wiringCall("Menu", "Loadgame", "LoadGame")));
    s.add(uiPanel("ExtrasPanel", v3(1.25f, 1.45f, 2.3f), 27, 1.0f, 0.3f, "EXTRAS", 48, rgba(0.35f, 0.25f, 0.08f, 0.92f),
                  wiringCall("ExtrasFader", "LoadOperations", "FadeOut")));
    Play p;
    if (visit == 0) {
        // First a look at the extras: a snap turn right, then a walk to its door.
        p.aim(0);
        p.snapTurn(true);
        p.aim(-45 + std::atan2(5.0f, 9.3f) * 57.2958f);
        p.walk(walkFrames(10.6f) + 20);
    } else {
        // Then a new game from its panel: the right hand points at it, the trigger clicks.
        p.aim(0, -4);
        p.wait(2);
        p.shoot();
    }
    return {s, p};
}

Level menuExtras() {
    Scene s("MenuExtras");
    s.settings = settings(nullptr, rgba(0.3f, 0.3f, 0.35f));
    s.sun(60, 20, 0.8f);
    s.music("sounds/music_menu.ogg", 0.25f);
    s.floor("Gallery", v3(0, 0, 6), 10, 16, Surface::Stone);
    s.add(textObject("Title", "EXTRAS: the creatures and machines of Sendero", 26, true));
    s.hint("Hint", "Drag yourself along: hold the grip (G) with your hand ahead, pull it back (3, then S) and let go.\n"
                   "Read the exhibits; the door at the end, or the panel on your left, leads back to the menu", 18);
    s.add(object("Display", v3(0, 0, 0), J::array({comp("RenderScale"), comp("Setentaydos")})));
    const char* exhibits[][3] = {{"Crawler", "enemy", "A crawler hunts you over the ground. Shoot it, or outrun it"},
                                 {"Drone", "drone", "A drone flies straight at you. One shot brings it down"},
                                 {"Turret", "turret", "A turret fires every two seconds. Time your crossing"},
                                 {"Blaster", "gun", "Your blaster: pull the index trigger to shoot"}};
    for (int i = 0; i < 4; ++i) {
        const float z = 2.5f + 3.0f * float(i), x = i % 2 ? 3.0f : -3.0f;
        const std::string n = exhibits[i][0];
        s.add(prop(n + "Pedestal", v3(x, 0.5f, z), "pillar", v3(1, 1, 1), J::array({comp("CapsuleCollider", {{"radius", 0.4f}, {"height", 1}})})));
        J shown = prop(n, v3(x, 1.8f, z), exhibits[i][1], std::string(exhibits[i][1]) == "gun" ? v3(4, 4, 4) : nullptr);
        shown["rotation"] = v3(0, x < 0 ? 90.0f : -90.0f, 0);
        s.add(shown);
        // The text shows while the player stands in front of the exhibit.
        s.add(zone(n + "Zone", v3(0, 1, z), v3(4, 2, 2.6f), J::array({comp("ActiveOnTag", {{"objectToActivate", objRef(n + "Zone/About")}})}),
                   J::array({textObject("About", exhibits[i][2], 20, false, rgba(0.7f, 0.9f, 1))})));
    }
    // A spotlight that follows whatever stands on the stage.
    s.add(zone("Stage", v3(0, 1, 13), v3(4, 2, 2), J::array({comp("GazeActive", {{"objectToActivate", objRef("Stage/Spot")}})}),
               J::array({inactive(lamp("Spot", v3(0, 3, 0), rgba(1, 0.9f, 0.6f), 3, 6))})));
    s.player(v3(0, kEye, 0), RigOptions().riding(J::array({comp("VROculusDragMovement", {{"DragVisual", objRef("Grab")}, {"multipler", 4}})})));
    s.add(inactive(prop("Grab", v3(0, 0, 0), "marker", v3(0.3f, 0.3f, 0.3f))));
    s.exitPortal(v3(0, 0, 14), 0, "Inicio", "Back");
    // The way back without the walk: a panel at the start, on the left, that fades to the menu.
    s.add(object("MenuFader", v3(0, 0, 0),
                 J::array({comp("UiImage", {{"color", rgba(0, 0, 0, 0)}}),
                           comp("LoadOperations", {{"myImage", objRef("MenuFader", "UiImage")}, {"UseAsync", true},
                                                   {"LevelToLoad", 0}, {"fadeSpeed", 4}})})));
    s.add(uiPanel("MenuPanel", v3(-0.9f, 1.45f, 1.8f), -27, 1.0f, 0.3f, "BACK TO THE MENU", 40,
                  rgba(0.2f, 0.2f, 0.25f, 0.92f), wiringCall("MenuFader", "LoadOperations", "FadeOut")));
    Play p;
    for (int i = 0; i < 5; ++i) p.pull();
    return {s, p};
}

Level intro() {
    Scene s("Intro");
    s.settings = settings(fog(0.05f, 0.05f, 0.08f, 0.03f), rgba(0.15f, 0.15f, 0.2f));
    s.sun(10, 0, 0.4f);
    s.music("sounds/wind.ogg", 0.5f);
    s.floor("Cliff", v3(0, 0, 0), 6, 6, Surface::Stone);
    s.add(prop("Far", v3(0, -2, 40), "tree", v3(3, 3, 3)));
    s.add(typed(textObject("Line1", "The path ends where the valley begins.", 26, true), 0.3f));
    s.add(typed(textObject("Line2", "Beyond it: forests, waterfalls, a fortress, and stranger places.", 22, false), 0, 2400));
    s.add(typed(textObject("Line3", "Walk on. Do not let them catch you.", 22, false, rgba(1, 0.6f, 0.5f)), 0));
    // The cliff's wind blows on into the first level for a few seconds.
    J& wind = s.root("Music");
    wind["name"] = "Wind";
    wind["components"].push_back(comp("KeepOnLoad"));
    wind["components"].push_back(comp("DestroyTimer", {{"timer", 10}}));
    s.add(object("Reveal", v3(0, 0, 0),
                 J::array({comp("ActivatorObject1SEC", {{"objectToActivate", objRef("Line2")}}),
                           comp("ActivatorObject", {{"objectToActivate", objRef("Line3")}})})));
    // Time to read the last line once it is typed out (about 2.6 s in).
    s.add(object("Countdown", v3(0, 0, 0), J::array({comp("SceneonTimer", {{"timer", 7.0f}})})));
    s.player(v3(0, kEye, 0), RigOptions().with("None"));
    Play p;  // the player reads; the timer moves on
    p.wait(520);
    return {s, p};
}

Level level2() {
    Scene s("level 2");
    // A light blue haze: the meadow lies under a day sky.
    s.opening(settings(fog(0.62f, 0.74f, 0.88f, 0.006f)), {}, "sounds/music_level.ogg", "Hold the grip (G or the right mouse button) to walk where your hand points");
    // A jetty, a meadow, a stone path east, a ramp up onto a deck with a gate, and a path
    // back west along the hill to the door.
    lane(s, "Boards", 0, 0, 0, 16, 0, 3, Surface::Wood);
    s.floor("Meadow", v3(1, 0, 20.5f), 12, 7, Surface::Grass);
    lane(s, "StonePath", 0, 26, 20, 26, 0, 4, Surface::Stone);
    for (int i = 0; i < 2; ++i)
        s.add(triggerZone(i ? "CreakyPlank2" : "CreakyPlank", v3(0, 0.5f, i ? 12.0f : 5.0f), v3(3, 1, 1),
                          J::array({comp("AudioSource"), comp("TriggerSoundtagPlayer", {{"Sound", clip("sounds/step_wood2.wav")}})})));
    s.add(prop("Ramp", v3(20, 0.6f, 30), "ramp", v3(4, 1.2f, 4), J::array({comp("MeshCollider", {{"mesh", "models/ramp.gltf"}})})));
    s.floor("Deck", v3(20, 1.2f, 39), 5, 14, Surface::Wood);
    lane(s, "HillPath", 20, 48, -2, 48, 1.2f, 4, Surface::Grass);
    plateGate(s, "Fence", v3(20, 1.2f, 35.5f), v3(20, 2.7f, 40), 5, 3);
    waypointSave(s, "Checkpoint2", v3(20, 1.2f, 43.5f));
    // The orchard at the hill's west end, through a gate in the hedge, to the door.
    lane(s, "Orchard", -2, 52, -2, 64, 1.2f, 6, Surface::Grass);
    for (int i = 0; i < 6; ++i) s.add(prop("Apple" + std::to_string(i), v3(i % 2 ? 1.8f : -5.8f, 1.2f, 52.0f + 2.5f * float(i)), "tree"));
    s.add(block("HedgeW", v3(-4.6f, 2.2f, 60), 0.8f, 2, 0.8f));
    s.add(block("HedgeE", v3(0.6f, 2.2f, 60), 0.8f, 2, 0.8f));
    plateGate(s, "Hedge", v3(-2, 1.2f, 56), v3(-2, 2.2f, 60), 4.4f, 2);
    soundSpot(s, "Well", v3(-2, 2.2f, 52), v3(6, 2, 2), "sounds/step_wood1.wav");
    s.hint("Hint5", "The orchard gate opens from its plate too (G walks)", 22, false);
    const std::vector<std::string> hints = {"Hint", "Hint2", "Hint3", "Hint4", "Hint5"};
    hintStage(s, "ToOrchard", v3(-2, 2.2f, 51), v3(6, 2, 1), "Hint5", hints);
    for (int i = 0; i < 8; ++i) s.add(prop("Tree" + std::to_string(i), v3(i % 2 ? 7.0f : -4.5f, 0, 18.0f + 1.5f * float(i)), "tree"));
    for (int i = 0; i < 4; ++i) s.add(prop("HillTree" + std::to_string(i), v3(2.0f + 5.0f * float(i), 1.2f, 51.5f), "tree"));
    // A side look-out at the meadow's west end, with a bell that rings as the player reaches it.
    s.floor("Lookout", v3(-6, 0, 20.5f), 2, 3, Surface::Wood);
    soundSpot(s, "Bell", v3(-6, 1, 20.5f), v3(2, 2, 3), "sounds/chime.ogg");
    s.hint("Hint2", "Point your hand right along the stone path and hold the grip (G) again", 22, false);
    s.hint("Hint3", "Up the ramp. Step on the yellow plate and wait: the fence opens", 22, false);
    s.hint("Hint4", "Along the hill path to the door (G walks)", 22, false);
    hintStage(s, "AtStart", v3(0, 1, 0), v3(3, 2, 3), "Hint", hints);
    hintStage(s, "ToPath", v3(0, 1, 25), v3(4, 2, 2), "Hint2", hints);
    hintStage(s, "ToRamp", v3(20, 1, 27.5f), v3(4, 2, 1.5f), "Hint3", hints);
    hintStage(s, "ToHill", v3(20, 2.2f, 45), v3(5, 2, 1), "Hint4", hints);
    // Low walls along the drops of the stone path, the ramp, the deck, the hill path and the orchard:
    // walking at full speed where the view points, a new player overshoots a corner or
    // drifts off a 4 m way and falls back to the jetty.
    const float rails[][6] = {
        // centre x, y, z; length x, height, length z
        {8, 0.5f, 28.3f, 20, 1, 0.4f},          // the stone path's north side, up to the ramp
        {14.85f, 0.5f, 23.7f, 15.3f, 1, 0.4f},  // its south side, east of the meadow
        {22.3f, 1.1f, 28, 0.4f, 2.2f, 8},       // its east end and the ramp's east side
        {17.7f, 1.1f, 30, 0.4f, 2.2f, 4},       // the ramp's west side
        {17.3f, 1.7f, 39, 0.4f, 1, 14},         // the deck's sides, the east one on past the hill path's end
        {22.7f, 1.7f, 41.15f, 0.4f, 1, 18.3f},
        {11.6f, 1.7f, 50.3f, 21.2f, 1, 0.4f},   // the hill path's north side, east of the orchard
        {6.75f, 1.7f, 45.7f, 21.5f, 1, 0.4f},   // its south side, west of the deck
        {-4.3f, 1.7f, 47.4f, 0.4f, 1, 3.2f},    // its west end
        {-5.3f, 1.7f, 54.4f, 0.4f, 1, 11.2f},   // the orchard's sides up to the hedge
        {1.3f, 1.7f, 55.2f, 0.4f, 1, 9.6f},
    };
    int r = 0;
    for (const auto& w : rails) s.add(block("Rail" + std::to_string(r++), v3(w[0], w[1], w[2]), w[3], w[4], w[5]));
    s.player(v3(0, kEye, 0), RigOptions());
    s.checkpoint(v3(-1.2f, 0, 2));
    s.abyss(-12);
    s.exitPortal(v3(-2, 1.2f, 65), 0, "Green1");
    widenExit(s, 6);
    Play p;
    Course c(p);
    c.walkTo(0, 26);
    c.walkTo(20, 26);
    c.walkTo(20, 35.5f);
    p.wait(300);  // the fence opens four seconds after the plate
    c.walkTo(20, 48);
    c.walkTo(-2, 48);
    c.walkTo(-2, 56);
    p.wait(300);
    c.walkTo(-2, 66, 20);
    return {s, p};
}

Level green1() {
    Scene s("Green1");
    s.opening(settings(fog(0.6f, 0.7f, 0.6f, 0.015f), rgba(0.3f, 0.33f, 0.3f)), {45, 30}, "sounds/music_level.ogg", "Push the stick right (the right arrow) to snap-turn 45 degrees");
    s.hint("Hint2", "Walk to the bend (G), turn right twice there (two pushes of the stick, the right arrow) and walk on", 20, false);
    s.add(object("Hints", v3(0, 0, 0),
                 J::array({comp("ActivatorObject", {{"objectToActivate", objRef("Hint2")}}),
                           comp("DeactivatorObject", {{"objectToActivate", objRef("Hint")}})})));
    // A path that winds through the wood: right, left, left, right, then a half bend and
    // a last one to the gate.
    lane(s, "PathA", 0, 0, 0, 12, 0, 4, Surface::Grass);
    lane(s, "PathB", 0, 12, 12, 12, 0, 4, Surface::Grass);
    lane(s, "PathC", 12, 12, 12, 24, 0, 4, Surface::Grass);
    lane(s, "PathD", 12, 24, 0, 24, 0, 4, Surface::Grass);
    lane(s, "PathE", 0, 24, 0, 36, 0, 4, Surface::Grass);
    // The diagonal is wider than the rest: a player who came up the outer edge of the last
    // bend meets it off its middle.
    s.floor("PathF", v3(4, 0, 40), 6.5f, 11.3f + 4, Surface::Grass)["rotation"] = v3(0, 45, 0);
    lane(s, "PathG", 8, 44, 22, 44, 0, 4, Surface::Grass);
    lane(s, "PathH", 22, 44, 22, 56, 0, 4, Surface::Grass);
    lane(s, "PathI", 22, 56, 34, 56, 0, 4, Surface::Grass);
    plateGate(s, "Fence2", v3(22, 0, 48), v3(22, 1.5f, 52), 4, 3);
    s.hint("Hint6", "Left twice (the left arrow), a last fence, and right twice to the gate", 20, false);
    const std::vector<std::string> hints = {"Hint", "Hint2", "Hint3", "Hint4", "Hint5", "Hint6"};
    hintStage(s, "ToLast", v3(19, 1, 44), v3(1, 2, 4), "Hint6", hints);
    plateGate(s, "Fence", v3(12, 0, 16), v3(12, 1.5f, 20), 4, 3);
    // A low wall across the far end of each square bend: walking on at full speed, a player
    // who has not turned yet stops there instead of stepping off.
    const float stops[][4] = {{0, 14.3f, 4, 0.4f}, {14.3f, 12, 0.4f, 4}, {12, 26.3f, 4, 0.4f}, {-2.3f, 24, 0.4f, 4},
                              {24.3f, 44, 0.4f, 4}, {22, 58.3f, 4, 0.4f}, {12.75f, 46.3f, 14.5f, 0.4f}};
    int k = 0;
    for (const auto& w : stops) s.add(block("Stop" + std::to_string(k++), v3(w[0], 0.5f, w[1]), w[2], 1, w[3]));
    // And along the diagonal's outer side, where that edge leads on past the last bend's end,
    // to the wall on the far side of the path the diagonal comes out on.
    s.add(block("DiagonalRail", v3(1.9f, 0.5f, 42.8f), 0.4f, 1, 11.6f))["rotation"] = v3(0, 45, 0);
    waypointSave(s, "Checkpoint2", v3(0, 0, 30));
    const float trees[][2] = {{-3.5f, 3}, {-3.5f, 9}, {3.5f, 5}, {6, 8.5f}, {6, 15.5f}, {15.5f, 10}, {15.5f, 18}, {8.5f, 18},
                              {15.5f, 26}, {6, 27.5f}, {-3.5f, 22}, {3.5f, 33}, {-3.5f, 38}, {-1, 44}, {8, 39}, {14, 47.5f},
                              {19, 40.5f}, {25, 47}, {19, 51}, {25.5f, 53}, {28, 59.5f}, {31, 52.5f}};
    int n = 0;
    for (const auto& t : trees) s.add(prop("Tree" + std::to_string(n++), v3(t[0], 0, t[1]), "tree"));
    s.hint("Hint3", "A fence: step on the yellow plate and wait for it to open", 20, false);
    s.hint("Hint4", "Left now: push the stick left twice (the left arrow); at the next bend, right twice", 20, false);
    s.hint("Hint5", "A half bend: one push right (the right arrow), then another at the next bend", 20, false);
    hintStage(s, "ToFence", v3(12, 1, 14), v3(4, 2, 1), "Hint3", hints);
    hintStage(s, "ToLeft", v3(12, 1, 22.5f), v3(4, 2, 1), "Hint4", hints);
    hintStage(s, "ToHalf", v3(0, 1, 33), v3(4, 2, 1), "Hint5", hints);
    s.player(v3(0, kEye, 0), RigOptions().riding(J::array({comp("VROculusRotate", {{"RotationMode", "QuickStick"}})})));
    s.checkpoint(v3(1.3f, 0, 2));
    s.abyss(-12);
    // The way on: a volume as wide as the path that takes the player to the next glade.
    J gate = prop("Gate", v3(34, 0, 56), "portal", nullptr,
                  J::array({comp("BoxCollider", {{"center", v3(0, 1.5f, 0)}, {"size", v3(4, 3, 0.6f)}, {"isTrigger", true}}),
                            comp("Green2Collider")}));
    gate["rotation"] = v3(0, 90, 0);
    s.add(gate);
    Play p;
    Course c(p);
    c.walkTo(0, 12);
    c.snap(2);
    c.walkTo(12, 12);
    c.snap(-2);
    c.walkTo(12, 16);
    p.wait(300);
    c.walkTo(12, 24);
    c.snap(-2);
    c.walkTo(0, 24);
    c.snap(2);
    c.walkTo(0, 36);
    c.snap(1);
    c.walkTo(8, 44);
    c.snap(1);
    c.walkTo(22, 44);
    c.snap(-2);
    c.walkTo(22, 48);
    p.wait(300);
    c.walkTo(22, 56);
    c.snap(2);
    c.walkTo(35, 56, 20);
    return {s, p};
}

Level green2() {
    Scene s("Green2");
    s.opening(settings(fog(0.6f, 0.7f, 0.65f, 0.012f), rgba(0.3f, 0.33f, 0.3f)), {40, -20}, "sounds/waterfall.ogg", 0.4f,
              "Throw a seed: press 3, hold A (F), swing the hand forward (hold shift+W) and let go of F while it swings.\n"
              "Press F again to go where the seed came to rest; B (R) takes back a seed lost in the river");
    // Four channels to cross by seed, each thrown from a kerb at the end of a path; a seed
    // carries 12 to 16 m and rolls on to the next kerb, the last one a sill behind the door.
    s.floor("Island0", v3(0, 0, 0), 6, 6, Surface::Grass);
    // The first channel is the narrowest, 3 m: a first throw from the keyboard is often a
    // weak one (the hand stopped before the seed was let go), and it still gets across.
    s.floor("Island1", v3(0, 0, 19), 6, 26, Surface::Grass);
    s.floor("Island2", v3(0, 0, 45), 8, 14, Surface::Grass);
    lane(s, "EastArm", 0, 49.5f, 16, 49.5f, 0, 5, Surface::Grass);
    lane(s, "NorthArm", 16, 49.5f, 16, 55.5f, 0, 5, Surface::Grass);
    s.floor("Island3", v3(16, 0, 74), 7, 20, Surface::Grass);
    s.floor("Island4", v3(16, 0, 100), 7, 20, Surface::Grass);
    s.add(prop("River3", v3(16, -3, 87), "water", v3(4, 1, 3)));
    // The first kerb keeps a player who arrives still walking from the glade out of the
    // river, and a throw too weak for the channel on the island.
    const float kerbs[][3] = {{0, 31.8f, 6}, {4.5f, 52, 17}, {16, 57.8f, 5}, {16, 83.8f, 7}, {16, 107.6f, 7}, {0, 3.2f, 6}};
    for (int i = 0; i < 6; ++i) s.add(block("Kerb" + std::to_string(i), v3(kerbs[i][0], 0.2f, kerbs[i][1]), kerbs[i][2], 0.4f, 0.4f));
    const float rivers[][3] = {{0, 4.5f, 3}, {0, 35, 6}, {16, 61, 6}};
    for (int i = 0; i < 3; ++i)
        s.add(prop(i ? "River" + std::to_string(i) : "River", v3(rivers[i][0], -3, rivers[i][1]), "water", v3(4, 1, rivers[i][2] / 2)));
    const float trees[][2] = {{-2.5f, 12}, {2.5f, 26}, {-3.5f, 42}, {3.5f, 45}, {8, 55}, {19.5f, 54}, {13, 70}, {19, 80}};
    int n = 0;
    for (const auto& t : trees) s.add(prop("Tree" + std::to_string(n++), v3(t[0], 0, t[1]), "tree"));
    s.player(v3(0, kEye, 0), RigOptions().riding(J::array({comp("VROculusThrowTeleporter",
                                                                {{"TeleportButton", "One"}, {"CancelButton", "Two"},
                                                                 {"TeleportThrower", tmpl("Seed")}})})));
    s.templates["Seed"] = {{"name", "Seed"},
                           {"components", J::array({comp("SphereCollider", {{"radius", 0.5f}}), comp("RigidBody", {{"mass", 1}}),
                                                    comp("TeleportThrower", {{"addedThrowForce", 1.5f}}),
                                                    comp("MeshRenderer", {{"mesh", "sphere"}, {"color", rgba(0.9f, 1, 0.5f)}})})}};
    s.templates["Seed"]["scale"] = v3(0.12f, 0.12f, 0.12f);
    s.checkpoint(v3(1.5f, 0, -1.5f));
    waypointSave(s, "Checkpoint2", v3(0.5f, 0, 49));
    s.hint("Hint2", "Walk to the end of the island (G) and throw again over the next channel (A or F)", 20, false);
    s.hint("Hint3", "Follow the path east and north to its kerb (G), then throw over the next channel", 20, false);
    s.hint("Hint4", "One channel more, then the door", 20, false);
    // Each volume covers its whole island: a seed may carry the player past any smaller one.
    const std::vector<std::string> hints = {"Hint", "Hint2", "Hint3", "Hint4"};
    hintStage(s, "OnIsland1", v3(0, 1, 19), v3(6, 2, 26), "Hint2", hints);
    hintStage(s, "OnIsland2", v3(0, 1, 45), v3(8, 2, 14), "Hint3", hints);
    hintStage(s, "OnIsland3", v3(16, 1, 74), v3(7, 2, 20), "Hint4", hints);
    soundSpot(s, "Rapids", v3(16, 1, 56), v3(5, 2, 2), "sounds/waterfall.ogg");
    // Falling into the river starts the glade again. The volume reaches far down: pressing A
    // for a seed lost in the river puts the player where it has fallen to by then, under a
    // thin volume, and the fall never ended.
    s.add(zone("Abyss", v3(0, -505, 10), v3(400, 1000, 400), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Abyss/Restart")}})}),
               J::array({inactive(object("Restart", v3(0, 0, 0), J::array({comp("Green2")})))})));
    s.exitPortal(v3(16, 0, 107), 0, "GreenHELL");
    // The door spans the island, so a seed that rolls to the sill leaves the glade.
    widenExit(s, 7);
    Play p;
    Course c(p);
    // After each landing, on to the kerb: where the seed comes to rest varies by five metres
    // with how the physics steps fall against the frames, so every walk is long enough for
    // the shortest throw.
    p.throwSeed();
    p.aim(0);
    p.walk(walkFrames(21));
    p.throwSeed();
    p.aim(0);
    p.walk(int(11.0f / 6 * 72));
    c.x = 0.45f, c.z = 51.5f;
    c.moving = true;
    c.walkTo(16, 51.5f);
    p.aim(0);
    p.walk(int(7.5f / 6 * 72));
    p.throwSeed();
    p.aim(0);
    p.walk(int(16.0f / 6 * 72));
    p.throwSeed();
    // Each throw lands a little to the right of the hand: the door is a metre left, 8 to 13 m on.
    p.aim(-4);
    p.walk(int(17.0f / 6 * 72));
    return {s, p};
}

Level greenHell() {
    Scene s("GreenHELL");
    s.settings = settings(fog(0.35f, 0.08f, 0.05f, 0.03f), rgba(0.35f, 0.2f, 0.18f));
    s.sun(30, 10, 0.7f);
    s.music("sounds/music_dark.ogg");
    s.hint("Hint", "They are coming. Run for the door! (hold the grip, G, and point ahead)", 24);
    // The trail north with two crawlers behind, a bridge east, a glade where two more wait
    // in their dens, and a ruin whose thorn gate opens a while after its plate is stepped on.
    // Only the trail and the glade carry the navigation mesh: the crawlers stay on them.
    s.floor("Trail", v3(0, 0, 8), 8, 40, Surface::Grass, true);
    lane(s, "Bridge", 0, 30, 14, 30, 0, 4, Surface::Wood);
    s.floor("Glade", v3(14, 0, 46), 8, 28, Surface::Grass, true);
    s.floor("Ruin", v3(14, 0, 68), 6, 16, Surface::Stone);
    lane(s, "Hollow", 14, 80, 34, 80, 0, 8, Surface::Grass, true);
    s.floor("Stair", v3(34, 0, 88), 6, 8, Surface::Stone);
    s.add(object("Tint", v3(0, 0, 0), J::array({comp("UiImage", {{"color", rgba(0.6f, 0, 0, 0.12f)}})})));
    s.add(s.crawler("Crawler1", v3(-2, 0, -9), true));
    s.add(s.crawler("Crawler2", v3(2, 0, -10), true));
    // Boulders drop behind the player and their noise stops the crawlers.
    auto boulders = [&](const std::string& name, float x0, float z0, float x1, float z1) {
        J b = object(name, v3(0, 0, 0), J::array());
        for (int i = 0; i < 2; ++i) {
            J r = prop(name + std::to_string(i), v3(i ? x1 : x0, 4, i ? z1 : z0), "debris", v3(4, 4, 4),
                       J::array({comp("SphereCollider", {{"radius", 0.6f}}), comp("RigidBody", {{"mass", 30}})}));
            r["tag"] = "ruido";
            b["children"].push_back(r);
        }
        return inactive(b);
    };
    s.add(boulders("Boulders", -1.8f, -5.2f, 1.8f, -6.3f));
    s.add(object("BoulderTimer", v3(0, 0, 0), J::array({comp("ActivatorObject1SEC", {{"objectToActivate", objRef("Boulders")}})})));
    for (int i = 0; i < 6; ++i) s.add(prop("Tree" + std::to_string(i), v3(i % 2 ? 5.0f : -5.0f, 0, 2.0f + 4.0f * float(i)), "tree"));
    // The glade's ambush: passing the dens wakes two crawlers, and a second after, rocks
    // come down on them.
    s.add(boulders("Rockfall", 11.5f, 39.5f, 16.5f, 40.5f));
    J ambush = object("Ambush", v3(0, 0, 0), J::array({comp("ActivatorObject1SEC", {{"objectToActivate", objRef("Rockfall")}})}));
    for (int i = 0; i < 2; ++i) {
        const std::string n = "Lurker" + std::to_string(i + 1);
        J l = s.crawler("Ambush/" + n, v3(i ? 17.0f : 11.0f, 0, i ? 36.0f : 35.0f), true);
        l["name"] = n;
        ambush["children"].push_back(l);
    }
    s.add(inactive(ambush));
    s.add(triggerZone("Dens", v3(14, 1, 40), v3(8, 2, 2), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Ambush")}})})));
    for (int i = 0; i < 6; ++i) s.add(prop("GladeTree" + std::to_string(i), v3(i % 2 ? 19.5f : 8.5f, 0, 36.0f + 4.0f * float(i)), "tree"));
    plateGate(s, "Thorns", v3(14, 0, 64), v3(14, 1.5f, 69), 6, 3);
    s.add(boulders("Rockfall2", 16.5f, 80, 17.5f, 82));
    J ambush2 = object("Ambush2", v3(0, 0, 0), J::array({comp("ActivatorObject1SEC", {{"objectToActivate", objRef("Rockfall2")}})}));
    for (int i = 0; i < 2; ++i) {
        const std::string n = "Lurker" + std::to_string(i + 3);
        J l = s.crawler("Ambush2/" + n, v3(12, 0, i ? 82.5f : 77.5f), true);
        l["name"] = n;
        ambush2["children"].push_back(l);
    }
    s.add(inactive(ambush2));
    s.add(triggerZone("Hollows", v3(21, 1, 80), v3(2, 2, 8), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Ambush2")}})})));
    for (int i = 0; i < 4; ++i) s.add(prop("HollowTree" + std::to_string(i), v3(20.0f + 4.0f * float(i), 0, i % 2 ? 85.5f : 74.5f), "tree"));
    waypointSave(s, "Checkpoint2", v3(14, 0, 72));
    s.hint("Hint2", "Over the bridge and keep running (G): more of them live in the glade", 22, false);
    s.hint("Hint3", "The thorn gate: step on the plate and hold out until it opens", 22, false);
    hintSwap(s, "ToBridge", v3(5, 1, 30), v3(1, 2, 4), "Hint", "Hint2");
    hintSwap(s, "ToRuin", v3(14, 1, 61), v3(6, 2, 1), "Hint2", "Hint3");
    s.player(v3(0, kEye, 0), RigOptions());
    s.checkpoint(v3(-2, 0, 2));
    s.abyss(-12);
    s.exitPortal(v3(34, 0, 90), 0, "GreenHELL2");
    widenExit(s, 6);
    s.hint("Hint4", "Out of the ruin and east through the hollow: do not stop", 22, false);
    hintSwap(s, "ToHollow", v3(14, 1, 77), v3(6, 2, 1), "Hint3", "Hint4");
    Play p;
    Course c(p);
    c.walkTo(0, 30);
    c.walkTo(14, 30);
    c.walkTo(14, 64);
    p.wait(300);
    c.walkTo(14, 80);
    c.walkTo(34, 80);
    c.walkTo(34, 91, 20);
    return {s, p};
}

Level greenHell2() {
    Scene s("GreenHELL2");
    s.opening(settings(fog(0.3f, 0.1f, 0.05f, 0.025f), rgba(0.33f, 0.2f, 0.18f)), {35, 40, 0.7f}, "sounds/music_dark.ogg", "Teleport onto the ground the crawlers walk on (hold A or F, aim, release).\n"
                                                                                   "A hive wakes as you land by it: keep moving");
    // Clearings 11.7 m apart, as far as the arc carries: north past a hive, along a path,
    // east past a second hive, north again through a thorn gate and past a third.
    const float clearings[][4] = {{0, 0, 6, 6},       {0, 11.7f, 8, 8},   {0, 23.4f, 6, 7},  {11.7f, 36, 8, 8},
                                  {23.4f, 36, 6, 6},  {23.4f, 61.7f, 8, 8}, {23.4f, 73.4f, 6, 7}};
    const char* names[] = {"Ledge", "Middle", "Far", "East1", "East2", "North1", "North2"};
    for (int i = 0; i < 7; ++i)
        s.floor(names[i], v3(clearings[i][0], 0, clearings[i][1]), clearings[i][2], clearings[i][3], Surface::Grass, true);
    s.floor("PathN", v3(0, 0, 32.5f), 4, 11, Surface::Grass, true);
    s.floor("PathE", v3(23.4f, 0, 45.5f), 4, 13, Surface::Stone, true);
    s.floor("PathN2", v3(23.4f, 0, 82.45f), 4, 11.1f, Surface::Grass, true);
    s.floor("East3", v3(35.3f, 0, 86.4f), 8, 8, Surface::Grass, true);
    s.floor("East4", v3(47.2f, 0, 87), 6, 7, Surface::Grass, true);
    s.floor("PathE2", v3(47.2f, 0, 98.5f), 4, 16, Surface::Stone, true);
    J c0 = s.crawler("Crawler", v3(0, 0, 0));
    c0.erase("position");
    s.templates["Crawler"] = c0;
    const float hives[][2] = {{-3.3f, 15}, {15, 39}, {20, 65}, {38.5f, 89.5f}};
    const float wakes[][2] = {{0, 11.7f}, {11.7f, 36}, {23.4f, 61.7f}, {35.3f, 86.4f}};
    // Each hive wakes as the player lands by it, the first one too: awake from the start,
    // it filled the first clearing with crawlers while a new player read the hint.
    for (int i = 0; i < 4; ++i) {
        const std::string n = i ? "Hive" + std::to_string(i + 1) : "Hive";
        J h = prop(n, v3(hives[i][0], 0.5f, hives[i][1]), "turret", v3(1.2f, 1.2f, 1.2f),
                   J::array({comp("SpawnerTorreta", {{"Enemy", tmpl("Crawler")}})}));
        s.add(inactive(h));
        // Landing by a hive wakes it and lets the one behind fall silent (its crawlers stay).
        J wake = J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(n)}})});
        if (i) wake.push_back(comp("DeactiveOnTagPlayer", {{"objectToActivate", objRef(i == 1 ? "Hive" : "Hive" + std::to_string(i))}}));
        s.add(triggerZone(n + "Wakes", v3(wakes[i][0], 1, wakes[i][1]), v3(8, 2, 8), wake));
    }
    // The thorn gate on the east path: tall enough that no arc clears it.
    plateGate(s, "Thorns", v3(23.4f, 0, 42), v3(23.4f, 4, 47), 4, 8);
    waypointSave(s, "Checkpoint2", v3(23.4f, 0, 50));
    plateGate(s, "Briars", v3(47.2f, 0, 93), v3(47.2f, 4, 97), 4, 8);
    s.hint("Hint4", "Up the path (G), then teleport east twice past the last hive; more briars wait by the door", 20, false);
    hintSwap(s, "ToPathN2", v3(23.4f, 1, 79), v3(4, 2, 1), "Hint3", "Hint4");
    s.hint("Hint2", "Walk the path (G), then teleport east (A or F) over the next hive's clearing", 20, false);
    s.hint("Hint3", "Thorns: step on the plate and wait for them to wither", 20, false);
    hintSwap(s, "ToPath", v3(0, 1, 28), v3(4, 2, 1), "Hint", "Hint2");
    hintSwap(s, "ToThorns", v3(23.4f, 1, 40), v3(4, 2, 1), "Hint2", "Hint3");
    s.player(v3(0, kEye, 0), teleporting({{"TeleportMode", "NavMesh"}}));
    s.checkpoint(v3(1.5f, 0, -1.5f));
    s.abyss(-10);
    s.exitPortal(v3(47.2f, 0, 105), 0, "GreenHELL3");
    widenExit(s, 4);
    Play p;
    Course c(p);
    p.teleport(0, -45, 4, 25);
    p.teleport(0, -45, 4, 25);
    c.x = 0.5f, c.z = 24;
    c.walkTo(0.5f, 36);
    p.teleport(90, -45, 4, 25);
    p.teleport(90, -45, 4, 25);
    c.x = 24.3f, c.z = 37.3f;
    c.walkTo(23.6f, 42);
    p.wait(300);
    c.walkTo(23.4f, 50);
    p.wait(5);
    p.teleport(0, -45, 4, 25);
    p.teleport(0, -45, 4, 25);
    // Each arc lands a hand's breadth to the right of straight ahead: the door is a little left.
    c.x = 24.8f, c.z = 75.3f;
    c.walkTo(23.4f, 86.3f);
    p.wait(5);
    p.teleport(90, -45, 4, 25);
    p.teleport(90, -45, 4, 25);
    c.x = 47.2f, c.z = 87;
    c.walkTo(47.2f, 93);
    p.wait(300);
    c.walkTo(47.2f, 106, 20);
    return {s, p};
}

Level greenHell3() {
    Scene s("GreenHELL3");
    s.opening(settings(fog(0.3f, 0.1f, 0.06f, 0.02f), rgba(0.33f, 0.22f, 0.2f)), {30, 0, 0.8f}, "sounds/wind.ogg", 0.5f, "Flight: hold the grip (G) and point up to rise, ahead to fly on");
    // A chasm climbed ledge by ledge, each higher than the last and off to a side.
    const float ledges[][3] = {{0, 0, 0}, {0, 4, 20}, {12, 8, 28}, {12, 12, 44}, {0, 16, 52}, {-12, 20, 60}, {-12, 24, 76}, {0, 28, 86}};
    constexpr int kLedges = 8;
    for (int i = 0; i < kLedges; ++i)
        s.floor(i == 0 ? "Ledge" : i == 1 ? "High" : "Ledge" + std::to_string(i), v3(ledges[i][0], ledges[i][1], ledges[i][2]), 6,
                i == kLedges - 1 ? 12.0f : 6.0f, i == 0 ? Surface::Grass : Surface::Stone);
    // On the top ledge a rockfall blocks the door until its plate has been held a while.
    plateGate(s, "Rockfall", v3(0, 28, 86), v3(0, 29.5f, 89), 6, 3);
    // The plate is held by hovering over it, as the hint says: its volume reaches up to
    // three metres over the ledge, not just the plate's own thickness.
    s.add(triggerZone("RockfallHover", v3(0, 29.5f, 86), v3(3.5f, 3, 3.5f),
                      J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("RockfallOpener")}})})));
    for (int i = 0; i < 3; ++i)
        s.add(prop("Rock" + std::to_string(i), v3(-6.0f + 6.0f * float(i), -4, 10), "debris", v3(6, 6, 6)));
    for (int i = 0; i < 4; ++i)
        s.add(prop("Spire" + std::to_string(i), v3(i % 2 ? -7.0f : 19.0f, 2.0f * float(i), 24.0f + 12.0f * float(i)), "pillar", v3(2, 12, 2)));
    waypointSave(s, "Checkpoint2", v3(12, 12, 44));
    soundSpot(s, "Gust", v3(6, 10, 36), v3(14, 4, 6), "sounds/wind.ogg");
    s.hint("Hint2", "Higher still: point up and ahead (G) to each next ledge; let go to hover", 20, false);
    s.hint("Hint3", "The last ledges: the door waits at the top", 20, false);
    hintSwap(s, "OnHigh", v3(0, 5, 20), v3(6, 2, 6), "Hint", "Hint2");
    hintSwap(s, "OnLedge3", v3(12, 13, 44), v3(6, 2, 6), "Hint2", "Hint3");
    s.hint("Hint4", "The top: hover over the plate until the rocks clear the door", 20, false);
    // The whole near half of the top ledge, high enough for a hover: a player comes in
    // from the side as often as over the south edge.
    hintSwap(s, "OnTop", v3(0, 29.5f, 84), v3(6, 3, 8), "Hint3", "Hint4");
    for (int i = 4; i < 7; ++i)
        s.add(prop("Spire" + std::to_string(i), v3(i % 2 ? -20.0f : 7.0f, 6.0f + 2.0f * float(i), 40.0f + 12.0f * float(i - 3)), "pillar",
                   v3(2, 12, 2)));
    s.standardRig(RigOptions().with("Flight"), v3(1.5f, 0, -1.5f), -12, v3(0, 28, 91), 0, "GreenHELL4");
    Play p;
    Flyer f(p, 0, kEye, 0);
    for (int i = 1; i < kLedges; ++i) {
        const float x = ledges[i][0], y = ledges[i][1] + kEye + 0.3f, z = ledges[i][2];
        // Rise beside the near edge, then on over the ledge.
        const float dx = x - f.x, dz = z - f.z, d = std::hypot(dx, dz);
        f.flyTo(f.x + dx * (d - 4.5f) / d, y + 0.6f, f.z + dz * (d - 4.5f) / d);
        f.flyTo(x, y, z);
        p.wait(10);
    }
    p.wait(300);
    f.flyTo(0, ledges[kLedges - 1][1] + kEye + 0.3f, 92, 20);
    return {s, p};
}

Level greenHell4() {
    Scene s("GreenHELL4");
    s.opening(settings(fog(0.25f, 0.08f, 0.05f, 0.02f), rgba(0.3f, 0.2f, 0.18f)), {40, 60, 0.7f}, "sounds/music_dark.ogg", "Hold the grip (G) to walk, tilt the stick (arrows) to turn smoothly. Cross the turret's line between shots");
    // Three halls, each swept by a turret every two seconds, joined by bends to turn at;
    // a gate between the second and third opens a while after its plate.
    s.floor("Hall", v3(0, 0, 6), 6, 16, Surface::Stone);
    s.floor("Bend", v3(9, 0, 12), 12, 4, Surface::Stone);
    s.floor("Hall3", v3(17, 0, 21), 6, 22, Surface::Stone);
    s.floor("Yard", v3(23.5f, 0, 30), 7, 4, Surface::Stone);
    s.add(wallBlock("WallL", v3(-3.5f, 1.5f, 6), 1, 3, 16));
    s.add(wallBlock("WallS", v3(9, 1.5f, 9.5f), 12, 3, 1));
    s.add(wallBlock("WallE", v3(20.5f, 1.5f, 19), 1, 3, 18));
    // Walls where a walk would run on into the void: the first hall's open side and end,
    // the bend's far side, the third hall's open side and end, and the yard's two sides.
    s.add(wallBlock("WallE1", v3(3.5f, 1.5f, 3.5f), 1, 3, 11));
    s.add(wallBlock("WallN", v3(5.5f, 1.5f, 14.5f), 17, 3, 1));
    s.add(wallBlock("WallW3", v3(13.5f, 1.5f, 23.5f), 1, 3, 17));
    s.add(wallBlock("WallN3", v3(17, 1.5f, 32.5f), 7, 3, 1));
    s.add(wallBlock("YardN", v3(23.5f, 1.5f, 32.5f), 7, 3, 1));
    s.add(wallBlock("YardS", v3(23.5f, 1.5f, 27.5f), 7, 3, 1));
    s.add(turret("Turret", v3(-2.5f, 1.3f, 6), 90));
    s.add(turret("Turret2", v3(9, 1.3f, 10.5f), 0));
    s.add(turret("Turret3", v3(19.5f, 1.3f, 24), -90));
    // The last hall, north from the yard past two turrets firing from either side.
    s.floor("Hall4", v3(30, 0, 41), 6, 26, Surface::Stone);
    s.floor("Landing", v3(35, 0, 52), 4, 4, Surface::Stone);
    s.add(wallBlock("WallW4", v3(26.5f, 1.5f, 43.5f), 1, 3, 21));
    s.add(wallBlock("WallE4", v3(33.5f, 1.5f, 39), 1, 3, 22));
    // The last hall ends at a wall, and the landing narrows to the door's width, so a
    // walk east from the end of the hall goes through the door rather than past it.
    s.add(wallBlock("WallN4", v3(32, 1.5f, 53.5f), 11, 3, 1));
    s.add(wallBlock("LandingS", v3(35.5f, 1.5f, 50.5f), 3, 3, 1));
    s.add(turret("Turret4", v3(27.5f, 1.3f, 39), 90));
    s.add(turret("Turret5", v3(32.5f, 1.3f, 46), -90));
    plateGate(s, "Grille2", v3(30, 0, 30.5f), v3(30, 1.5f, 34), 6, 3);
    s.hint("Hint4", "The last hall: its grille opens from the plate; two turrets, then right to the door", 20, false);
    hintSwap(s, "ToHall4", v3(27.5f, 1, 30), v3(1, 2, 4), "Hint3", "Hint4");
    s.templates["Shot"] = shotTemplate("GreenHELL4", 2);
    plateGate(s, "Grille", v3(17, 0, 14.5f), v3(17, 1.5f, 18), 6, 3);
    waypointSave(s, "Checkpoint2", v3(17, 0, 20.5f));
    // The beacon's own volume is half the hall's width: one across the hall saves for a
    // player who keeps to a wall.
    s.add(triggerZone("Checkpoint2Across", v3(17, 1, 20.5f), v3(6, 2, 3),
                      J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Checkpoint2/Saved")}})})));
    s.hint("Hint2", "Again: tilt the stick (the left arrow) to face the next hall; the plate opens the grille", 20, false);
    s.hint("Hint3", "Mind the third turret, then turn right (the right arrow) across the yard", 20, false);
    hintSwap(s, "ToBend", v3(12, 1, 12), v3(1, 2, 4), "Hint", "Hint2");
    hintSwap(s, "ToHall3", v3(17, 1, 21.5f), v3(6, 2, 1), "Hint2", "Hint3");
    s.player(v3(0, kEye, 0),
             RigOptions().riding(J::array({comp("VROculusRotate", {{"RotationMode", "SlowStick"}, {"slowRotateSpeed", 3}})})));
    s.checkpoint(v3(1.5f, 0, 1));
    s.abyss(-12);
    s.exitPortal(v3(36, 0, 52), 90, "Open");
    Play p;
    Course c(p);
    auto turn = [&](int degrees) {
        p.axis2("RTouch", "PrimaryThumbstick", degrees > 0 ? 1.0f : -1.0f, 0);
        p.wait(std::abs(degrees) / 3);
        p.axis2("RTouch", "PrimaryThumbstick", 0, 0);
        p.wait(8);
        c.yaw += float(degrees);
    };
    c.walkTo(0, 12);
    turn(90);
    c.walkTo(17, 12);
    turn(-90);
    c.walkTo(17, 14.5f);
    p.wait(300);
    c.walkTo(17, 30);
    turn(90);
    c.walkTo(30, 30.5f);
    p.wait(300);
    turn(-90);
    c.walkTo(30, 52);
    turn(90);
    c.walkTo(37, 52, 20);
    return {s, p};
}

Level open() {
    Scene s("Open");
    s.opening(settings(fog(0.6f, 0.65f, 0.7f, 0.01f), rgba(0.3f, 0.32f, 0.34f)), {45, 20}, "sounds/wind.ogg", 0.5f,
              "Thrusters: hold the grip (G) to push along your hand, let go to coast over the chasm; "
              "the index trigger (T or the left button) brakes");
    // Three chasms: north, then east under a stone arch, then north again to the door. Each
    // crossing is a push, a coast and a brake; the speed stays until the brakes take it.
    s.floor("Clearing", v3(0, 0, 0), 8, 8, Surface::Grass);
    s.floor("FarSide", v3(0, 0, 24), 8, 8, Surface::Grass);
    s.floor("EastSide", v3(24, 0, 24), 8, 8, Surface::Stone);
    s.floor("Summit", v3(24, 0, 47), 8, 10, Surface::Grass);
    s.floor("Eyrie", v3(0, 0, 48), 8, 8, Surface::Stone);
    for (int i = 0; i < 2; ++i) s.add(prop("Float" + std::to_string(i + 3), v3(12, 1.0f + 2.0f * float(i), i ? 44.0f : 52.0f), "debris", v3(3, 3, 3)));
    s.hint("Hint4", "Brake over the summit, then push left (west) over the last chasm to the door", 20, false);
    hintSwap(s, "OverSummit", v3(24, 3, 44), v3(8, 6, 2), "Hint3", "Hint4");
    for (int i = 0; i < 4; ++i) s.add(prop("Tree" + std::to_string(i), v3(i % 2 ? 3.5f : -3.5f, 0, i < 2 ? -2.5f : 26.5f), "tree"));
    for (int i = 0; i < 3; ++i) s.add(prop("SummitTree" + std::to_string(i), v3(20.5f + 3.5f * float(i), 0, 51), "tree"));
    // The arch over the second chasm, and rocks floating in the first.
    s.add(block("ArchN", v3(12, 1, 27.5f), 1.5f, 8, 1.5f));
    s.add(block("ArchS", v3(12, 1, 20.5f), 1.5f, 8, 1.5f));
    s.add(block("ArchTop", v3(12, 5.5f, 24), 1.5f, 1, 8.5f));
    for (int i = 0; i < 3; ++i) s.add(prop("Float" + std::to_string(i), v3(i == 1 ? 5.0f : -5.0f, 1.0f + float(i), 8.0f + 4.0f * float(i)), "debris", v3(3, 3, 3)));
    soundSpot(s, "Gust", v3(12, 3, 24), v3(2, 6, 6), "sounds/wind.ogg");
    // Near the west edge, where a crossing comes to rest.
    waypointSave(s, "Checkpoint2", v3(22, 0, 24));
    s.hint("Hint2", "Brake (the index trigger, T) to stop over the ground, point right and push again (G)", 20, false);
    s.hint("Hint3", "Stop, then point left (north) to the trees and push again (G)", 20, false);
    hintSwap(s, "OverFarSide", v3(0, 3, 21), v3(8, 6, 2), "Hint", "Hint2");
    hintSwap(s, "OverEastSide", v3(21, 3, 24), v3(2, 6, 8), "Hint2", "Hint3");
    s.standardRig(RigOptions().riding(J::array({comp("VROculusThrusters", {{"speedAdd", 3}, {"maxSpeedMulti", 1}, {"brakePower", 2}})})),
                  v3(1.5f, 0, 1.5f), -12, v3(1, 0, 48.3f), 90, "Waterfalls");
    s.root("Checkpoint")["components"][1]["size"] = v3(2, 4, 2);
    Play p;
    auto push = [&](float yaw, float pitch) {
        p.aim(yaw, pitch);
        p.wait(1);
        p.button("RTouch", "PrimaryHandTrigger", true);
        p.wait(144);  // 6 m/s reached
        p.button("RTouch", "PrimaryHandTrigger", false);
    };
    auto brake = [&]() {
        p.button("RTouch", "PrimaryIndexTrigger", true);
        p.wait(144);
        p.button("RTouch", "PrimaryIndexTrigger", false);
    };
    push(0, -4);
    p.wait(180);
    brake();
    push(90, 0);
    p.wait(180);
    brake();
    push(0, 0);
    p.wait(180);
    brake();
    push(-90, 0);
    p.wait(180);
    brake();
    p.wait(60);
    return {s, p};
}

Level waterfalls() {
    Scene s("Waterfalls");
    s.opening(settings(fog(0.55f, 0.7f, 0.8f, 0.025f), rgba(0.3f, 0.35f, 0.4f)), {50, -40}, "sounds/waterfall.ogg", 0.6f, "Press B (R on the keyboard) to blink ahead where your hand points");
    // Up the stream, east along a side channel, and north again past a log jam to the falls.
    s.floor("Shallows", v3(0, 0, 13), 8, 32, Surface::Water);
    s.floor("Channel", v3(16, 0, 26), 24, 8, Surface::Water);
    s.floor("Upper", v3(24, 0, 45), 8, 30, Surface::Water);
    s.floor("Backwater", v3(12, 0, 64), 32, 8, Surface::Water);
    s.floor("Gorge", v3(0, 0, 80), 8, 24, Surface::Water);
    for (int i = 0; i < 5; ++i)
        s.add(floatingDebris("Debris" + std::to_string(i), v3(i % 2 ? 2.8f : -2.8f, 0.5f, 4.0f + 5.0f * float(i)), i % 2 == 1));
    for (int i = 0; i < 4; ++i)
        s.add(floatingDebris("Drift" + std::to_string(i), v3(7.0f + 5.0f * float(i), 0.5f, i % 2 ? 28.8f : 23.2f), i % 2 == 0));
    for (int i = 0; i < 4; ++i)
        s.add(floatingDebris("Flotsam" + std::to_string(i), v3(i % 2 ? 26.8f : 21.2f, 0.5f, 34.0f + 6.0f * float(i)), i % 2 == 1));
    s.add(wallBlock("Falls", v3(0, 4, 92.5f), 10, 8, 1));
    s.add(wallBlock("BackwaterN", v3(16, 2, 68.5f), 24, 4, 1));
    s.add(wallBlock("BackwaterE", v3(28.5f, 2, 64), 1, 4, 8));
    s.add(wallBlock("GorgeW", v3(-4.5f, 3, 80), 1, 6, 24));
    s.add(wallBlock("GorgeE", v3(4.5f, 3, 82), 1, 6, 20));
    for (int i = 0; i < 4; ++i)
        s.add(floatingDebris("Eddy" + std::to_string(i), v3(4.0f + 5.0f * float(i), 0.5f, i % 2 ? 66.8f : 61.2f), i % 2 == 1));
    for (int i = 0; i < 3; ++i)
        s.add(floatingDebris("Foam" + std::to_string(i), v3(i % 2 ? 2.8f : -2.8f, 0.5f, 72.0f + 6.0f * float(i)), i % 2 == 0));
    plateGate(s, "LogJam2", v3(0, 0, 73), v3(0, 1.2f, 77), 8, 2.4f);
    s.hint("Hint4", "West through the backwater (B), then up the gorge: one more jam before the falls", 20, false);
    hintSwap(s, "ToBackwater", v3(24, 1, 60), v3(8, 2, 1), "Hint3", "Hint4");
    s.add(wallBlock("Cliff", v3(0, 4, 30.5f), 10, 8, 1));
    s.add(wallBlock("BankE", v3(28.5f, 1, 36), 1, 2, 20));
    plateGate(s, "LogJam", v3(24, 0, 40), v3(24, 1.2f, 44), 8, 2.4f);
    waypointSave(s, "Checkpoint2", v3(24, 0, 50));
    s.hint("Hint2", "The stream turns: point right and blink along the channel (B or R)", 20, false);
    s.hint("Hint3", "A log jam: wade onto the plate and wait for it to give way", 20, false);
    hintSwap(s, "ToChannel", v3(0, 1, 24), v3(8, 2, 2), "Hint", "Hint2");
    hintSwap(s, "ToJam", v3(24, 1, 33), v3(8, 2, 2), "Hint2", "Hint3");
    soundSpot(s, "Splash", v3(16, 1, 26), v3(2, 2, 8), "sounds/step_water2.wav");
    s.standardRig(RigOptions().riding(J::array({comp("VROculusBlink", {{"BlinkButton", "Two"}, {"blinkDistance", 8}})})).steps("water").onHead(underwater("Shallows/Surface")),
                  v3(1.5f, 0, 1), -12, v3(0, 0, 89), 0, "Waterfalls2");
    Play p;
    Course c(p);
    c.blink(0, 3, 8);
    c.walkTo(0, 26);
    c.blink(90, 2, 8);
    c.walkTo(24, 26);
    c.blink(0, 1, 8);
    c.walkTo(24, 40);
    p.wait(300);
    c.blink(0, 2, 8);
    c.walkTo(24, 64);
    c.blink(-90, 2, 8);
    c.walkTo(0, 64);
    c.walkTo(0, 73);
    p.wait(300);
    c.blink(0, 1, 8);
    c.walkTo(0, 90, 20);
    return {s, p};
}

Level waterfalls2() {
    Scene s("Waterfalls2");
    s.opening(settings(fog(0.5f, 0.65f, 0.75f, 0.03f), rgba(0.28f, 0.33f, 0.4f)), {50, 10}, "sounds/waterfall.ogg", 0.6f, "Hold B (R) to aim a blink, release to go: hop from stone to stone");
    // The first hint fades once the player has made the first hop, not before: a tap of B
    // does nothing here, and the hint is all that says to hold it.
    s.add(inactive(object("HintFade", v3(0, 0, 0), J::array({comp("DcObject4secLOOP", {{"objectToActivate", objRef("Hint")}})}))));
    // Stones as far apart as a blink carries: north, east, and north again to the cave; a
    // rock on the broad stone halfway rolls aside a while after its plate is stepped on.
    Play p;
    Course c(p);
    const float headings[] = {0, 0, 90, 90, 0, 0, 0, -90, -90, 0, 0, 90, 0};
    std::vector<std::pair<float, float>> stones = {{0, 0}};
    {
        Play scratch;
        Course at(scratch);
        for (float h : headings) {
            at.blink(h, 1, 10, true);
            stones.push_back({at.x, at.z});
        }
    }
    for (size_t i = 0; i < stones.size(); ++i)
        s.floor("Stone" + std::to_string(i), v3(stones[i].first, 0, stones[i].second), i % 4 == 0 && i ? 7.0f : 5.0f,
                i % 4 == 0 && i ? 7.0f : 5.0f, Surface::Stone);
    s.add(triggerZone("FirstHop", v3(stones[1].first, 1, stones[1].second), v3(5, 2, 5),
                      J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("HintFade")}})})));
    const auto [gx, gz] = stones[4];
    plateGate(s, "Boulder", v3(gx, 0, gz), v3(gx, 1.5f, gz + 4.2f), 3, 3, 1.2f);
    const auto [hx, hz] = stones[8];
    plateGate(s, "Boulder2", v3(hx, 0, hz), v3(hx - 4.2f, 1.5f, hz), 3, 3, 1.2f, true);
    const auto [kx, kz] = stones[12];
    plateGate(s, "Boulder3", v3(kx, 0, kz), v3(kx, 1.5f, kz + 4.2f), 3, 3, 1.2f);
    s.hint("Hint4", "The last broad stone: wait for its rock, then on to the cave", 20, false);
    hintSwap(s, "ToBoulder3", v3(kx, 1, kz), v3(7, 2, 7), "Hint3", "Hint4");
    waypointSave(s, "Checkpoint2", v3(gx - 2.2f, 0, gz - 2.2f));
    const auto [ex, ez] = stones.back();
    s.add(prop("Pool", v3(12, -2, 38), "water", v3(5, 1, 10)));
    s.add(floatingDebris("Log0", v3(-1.5f, -1.8f, 6), false, 1.5f));
    s.add(floatingDebris("Log1", v3(1.8f, -1.8f, 14), true, 1.5f));
    s.add(floatingDebris("Log2", v3(10, -1.8f, 17), false, 1.5f));
    s.add(floatingDebris("Log3", v3(gx + 2.5f, -1.8f, gz + 6), true, 1.5f));
    s.add(floatingDebris("Log4", v3(hx + 5, -1.8f, hz + 3), false, 1.5f));
    s.add(floatingDebris("Log5", v3(hx - 6, -1.8f, hz - 3), true, 1.5f));
    // The cave's roar starts as the player comes near the last stone.
    s.add(zone("Cave", v3(ex, 1, ez), v3(5, 4, 5),
               J::array({comp("AudioSource", {{"clip", clip("sounds/waterfall.ogg")}, {"volume", 0.8f}}),
                         comp("TriggerSoundLoop")})));
    s.add(wallBlock("CaveMouth", v3(ex, 3, ez + 4), 8, 6, 1));
    s.hint("Hint2", "The broad stone: stand on the plate and wait for the rock to roll aside (then hold B or R again, and let go)", 20, false);
    s.add(triggerZone("ToBoulder", v3(gx, 1, gz), v3(7, 2, 7), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Hint2")}})})));
    s.hint("Hint3", "Another broad stone, another rock: wait on its plate, then on to the west", 20, false);
    hintSwap(s, "ToBoulder2", v3(hx, 1, hz), v3(7, 2, 7), "Hint2", "Hint3");
    s.player(v3(0, kEye, 0), RigOptions().riding(J::array({comp("VROculusBlink", {{"BlinkButton", "Two"},
                                                                       {"BlinkMode", "HoldRelease"},
                                                                       {"blinkPoint", objRef("BlinkMarker")}})}))
                                          .onHead(underwater("Pool")));
    s.add(inactive(prop("BlinkMarker", v3(0, 0, 0), "marker")));
    s.checkpoint(v3(1.5f, 0, 1));
    s.abyss(-10);
    s.exitPortal(v3(ex, 0, ez + 1.6f), 0, "Waterfalls3");
    for (size_t i = 0; i < std::size(headings); ++i) {
        c.blink(headings[i], 1, 10, true);
        if (i % 4 == 3) p.wait(300);  // on a plate: its rock rolls aside
    }
    c.walkTo(ex, ez + 2.5f, 20);
    return {s, p};
}

Level waterfalls3() {
    Scene s("Waterfalls3");
    s.opening(settings(fog(0.5f, 0.6f, 0.7f, 0.02f), rgba(0.28f, 0.33f, 0.38f)), {55, -10}, "sounds/waterfall.ogg", 0.5f, "Walk (hold the grip, G) onto the plate: the bucket fills the sluice and the bridge swings out");
    // Two streams, each bridged by a folded bridge that a bucket of water swings into
    // place, and a bank path with bends between them and on to the door.
    s.floor("Bank", v3(0, 0, 2), 6, 8, Surface::Grass);
    s.floor("FarBank", v3(0, 0, 18), 6, 8, Surface::Grass);
    lane(s, "BankPath", 0, 20, 14, 20, 0, 4, Surface::Stone);
    s.floor("Bank2", v3(14, 0, 25), 6, 8, Surface::Grass);
    s.floor("FarBank2", v3(14, 0, 41), 6, 8, Surface::Grass);
    lane(s, "UpperPath", 14, 43, 0, 43, 0, 4, Surface::Stone);
    lane(s, "LastPath", 0, 43, 0, 55, 0, 4, Surface::Grass);
    lane(s, "MillPath", 0, 55, -16, 55, 0, 4, Surface::Wood);
    plateGate(s, "Sluice", v3(-4, 0, 55), v3(-8, 1.5f, 55), 4, 3, 0.6f, true);
    s.add(prop("Millrace", v3(-8, -3, 60), "water", v3(2, 1, 0.6f)));
    s.add(floatingDebris("Flotsam3", v3(-10, -2.8f, 60), false));
    s.hint("Hint4", "The mill's sluice gate: stand on its plate until it lifts", 20, false);
    hintSwap(s, "ToMill", v3(0, 1, 53), v3(4, 2, 1), "Hint3", "Hint4");
    s.add(prop("Stream", v3(0, -3, 10), "water", v3(2, 1, 1)));
    s.add(prop("Stream2", v3(14, -3, 33), "water", v3(2, 1, 1)));
    auto bridge = [&](const std::string& n, float x, float z) {
        J b = prop(n, v3(x - 8, -0.25f, z), "tile_wood", v3(3, 0.5f, 9.2f),
                   J::array({comp("BoxCollider"),
                             comp("BoxCollider", {{"center", v3(0, 2, 0)}, {"size", v3(1, 4, 1)}, {"isTrigger", true}}),
                             comp("WaterLV6"),
                             comp("AnimationPlayer", {{"clip", J::array({{{"time", 0}, {"position", v3(x - 8, -0.25f, z)}},
                                                                         {{"time", 1.5f}, {"position", v3(x, -0.25f, z)}}})}})}));
        b["tag"] = "madera";
        s.add(b);
    };
    auto bucket = [&](const std::string& n, const std::string& plate, float x, float z, float plateZ) {
        J k = prop(n, v3(x - 8, 3, z), "crate", v3(0.5f, 0.5f, 0.5f), J::array({comp("BoxCollider"), comp("RigidBody", {{"mass", 2}})}));
        k["tag"] = "Water";
        s.add(inactive(k));
        s.add(zone(plate, v3(x, 0.2f, plateZ), v3(4, 0.6f, 1.5f),
                   J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(n)}}), comp("AudioSource"),
                             comp("TriggerSound", {{"Sound", clip("sounds/beep.wav")}})})));
        s.add(prop(plate + "Top", v3(x, 0.02f, plateZ), "platform", v3(2, 0.04f, 1.2f)));
    };
    bridge("Bridge", 0, 10);
    bucket("Bucket", "Plate", 0, 10, 3);
    bridge("Bridge2", 14, 33);
    bucket("Bucket2", "Plate2", 14, 33, 26);
    s.add(floatingDebris("Flotsam", v3(1, -2.8f, 10), true));
    s.add(floatingDebris("Flotsam2", v3(13, -2.8f, 33), true));
    waypointSave(s, "Checkpoint2", v3(14, 0, 43));
    for (int i = 0; i < 4; ++i) s.add(prop("Tree" + std::to_string(i), v3(i % 2 ? 17.5f : -3.5f, 0, 20.0f + 7.0f * float(i)), "tree"));
    s.hint("Hint2", "The second stream: the plate on this bank fills its sluice too (G walks)", 20, false);
    s.hint("Hint3", "Along the upper path and round the bend to the door", 20, false);
    hintSwap(s, "ToStream2", v3(14, 1, 22.5f), v3(4, 2, 1), "Hint", "Hint2");
    hintSwap(s, "ToUpper", v3(11, 1, 43), v3(1, 2, 4), "Hint2", "Hint3");
    s.standardRig(RigOptions().riding(J::array({comp("VROculusRotate")})).onHead(underwater("Stream")), v3(1.5f, 0, 0), -12, v3(-15, 0, 55), 90, "Dark");
    exitAcross(s, -15, 55, 4, -18.5f);
    Play p;
    Course c(p);
    c.walkTo(0, 3);
    p.wait(170);
    c.walkTo(0, 20);
    c.walkTo(14, 20);
    c.walkTo(14, 26);
    p.wait(170);
    c.walkTo(14, 43);
    c.walkTo(0, 43);
    c.walkTo(0, 55);
    c.walkTo(-4, 55);
    p.wait(300);
    c.walkTo(-16, 55, 20);
    return {s, p};
}

Level dark() {
    Scene s("Dark");
    s.settings = settings(fog(0.02f, 0.02f, 0.03f, 0.08f), rgba(0.05f, 0.05f, 0.07f));
    s.music("sounds/cave.ogg", 0.6f);
    s.hint("Hint", "Hold the pointer button (the left mouse button) to walk where you look", 22);
    // A tunnel that bends right, then left, through a grate that lifts a while after its
    // plate is stepped on, to the door. Lamps gutter along the walls; two light as the
    // player stands under them.
    s.floor("Tunnel", v3(0, 0, 7), 4, 18, Surface::Stone);
    s.floor("Gallery", v3(8, 0, 18), 20, 4, Surface::Stone);
    s.floor("Shaft", v3(16, 0, 34), 4, 28, Surface::Stone);
    s.floor("Vault", v3(24.5f, 0, 46), 13, 4, Surface::Stone);
    s.add(wallBlock("VaultN", v3(22.5f, 1.5f, 48.5f), 18, 3, 1));
    s.add(wallBlock("VaultS", v3(25, 1.5f, 43.5f), 13, 3, 1));
    for (int i = 0; i < 2; ++i)
        s.add(pointLamp("VaultLamp" + std::to_string(i), v3(21.0f + 6.0f * float(i), 2.5f, i ? 44.5f : 47.5f), rgba(1, 0.7f, 0.4f), 1.2f, 5,
                        i ? 0.0f : 0.5f, 1.5f));
    s.add(zone("Sensor3", v3(27, 1, 46), v3(2, 2, 4), J::array({comp("GazeActive", {{"objectToActivate", objRef("Sensor3/Glow")}})}),
               J::array({inactive(lamp("Glow", v3(0, 2, 0), rgba(0.6f, 0.8f, 1), 2.5f, 6))})));
    plateGate(s, "Grate2", v3(22, 0, 46), v3(25, 1.5f, 46), 4, 3, 0.6f, true);
    s.hint("Hint4", "Right twice (the right arrow) into the vault: one more grate, one more plate", 20, false);
    hintSwap(s, "ToVault", v3(16, 1, 45), v3(4, 2, 1), "Hint3", "Hint4");
    s.add(wallBlock("WallL", v3(-2.5f, 1.5f, 9), 1, 3, 22));
    s.add(wallBlock("WallR", v3(2.5f, 1.5f, 7), 1, 3, 18));
    s.add(wallBlock("GalleryS", v3(10, 1.5f, 15.5f), 15, 3, 1));
    s.add(wallBlock("GalleryN", v3(6.5f, 1.5f, 20.5f), 17, 3, 1));
    s.add(wallBlock("GalleryE", v3(18.5f, 1.5f, 18), 1, 3, 6));
    s.add(wallBlock("ShaftW", v3(13.5f, 1.5f, 34.5f), 1, 3, 27));
    s.add(wallBlock("ShaftE", v3(18.5f, 1.5f, 32.5f), 1, 3, 23));
    for (int i = 0; i < 4; ++i)
        s.add(flickering(lamp("Lamp" + std::to_string(i), v3(i % 2 ? 1.5f : -1.5f, 2.5f, 2.0f + 4.0f * float(i)), rgba(1, 0.7f, 0.4f), 1.2f, 5),
                         i == 2 ? 0.0f : 0.6f, 1.6f));
    for (int i = 0; i < 3; ++i)
        s.add(pointLamp("GalleryLamp" + std::to_string(i), v3(4.0f + 5.0f * float(i), 2.5f, i % 2 ? 16.5f : 19.5f), rgba(1, 0.7f, 0.4f), 1.2f, 5,
                        i == 1 ? 0.0f : 0.5f, 1.5f));
    for (int i = 0; i < 4; ++i)
        s.add(pointLamp("ShaftLamp" + std::to_string(i), v3(i % 2 ? 17.5f : 14.5f, 2.5f, 22.0f + 6.0f * float(i)), rgba(1, 0.65f, 0.35f), 1.2f, 5,
                        0.4f, 1.6f));
    // Lamps that light while anything stands under them.
    s.add(zone("Sensor", v3(0, 1, 8), v3(4, 2, 2), J::array({comp("GazeActive", {{"objectToActivate", objRef("Sensor/Glow")}})}),
               J::array({inactive(lamp("Glow", v3(0, 2, 0), rgba(0.6f, 0.8f, 1), 2.5f, 6))})));
    s.add(zone("Sensor2", v3(16, 1, 36), v3(4, 2, 2), J::array({comp("GazeActive", {{"objectToActivate", objRef("Sensor2/Glow")}})}),
               J::array({inactive(lamp("Glow", v3(0, 2, 0), rgba(0.6f, 0.8f, 1), 2.5f, 6))})));
    plateGate(s, "Grate", v3(16, 0, 24), v3(16, 1.5f, 28), 4, 3);
    // A steady lamp over each plate: in this dark the plates are not seen otherwise.
    s.add(pointLamp("PlateLamp", v3(16, 2.6f, 24), rgba(1, 0.8f, 0.45f), 1, 4, 0, 0));
    s.add(pointLamp("PlateLamp2", v3(22, 2.6f, 46), rgba(1, 0.8f, 0.45f), 1, 4, 0, 0));
    waypointSave(s, "Checkpoint2", v3(16, 0, 31));
    soundSpot(s, "Drip", v3(8, 1, 18), v3(2, 2, 4), "sounds/beep.wav");
    s.hint("Hint2", "The tunnel turns: push the stick right twice (the right arrow), then walk on (left mouse button)", 20, false);
    s.hint("Hint3", "Left twice (the left arrow). Stand on the plate until the grate lifts", 20, false);
    hintSwap(s, "ToBend", v3(0, 1, 15), v3(4, 2, 1), "Hint", "Hint2");
    hintSwap(s, "ToShaft", v3(13, 1, 18), v3(1, 2, 4), "Hint2", "Hint3");
    s.standardRig(RigOptions().with("NoneWithGravity").riding(J::array({comp("GVRPlayerMovement"),
                                                                        comp("VROculusRotate", {{"RotationMode", "QuickStick"}})})),
                  v3(1.2f, 0, 1), -12, v3(30, 0, 46), 90, "Dungeon");
    exitAcross(s, 30, 46, 4, 31.5f);
    Play p;
    // The walk gains 0.15 m/s a frame up to 5 m/s, from rest at each press.
    auto gaze = [&](float metres) {
        p.pointer(0, true);
        p.wait(34 + int(std::ceil((metres - 1.2f) / 5 * 72)));
        p.pointer(0, false);
        p.wait(2);
    };
    gaze(18);
    p.snapTurn(true);
    p.snapTurn(true);
    gaze(16);
    p.snapTurn(false);
    p.snapTurn(false);
    gaze(6);
    p.wait(300);
    gaze(22);
    p.snapTurn(true);
    p.snapTurn(true);
    gaze(6);
    p.wait(300);
    gaze(9);
    return {s, p};
}

Level dungeon() {
    Scene s("Dungeon");
    // Dim, but the walls and the turns must still read at a few metres.
    s.settings = settings(fog(0.05f, 0.04f, 0.03f, 0.05f), rgba(0.22f, 0.19f, 0.17f));
    s.music("sounds/cave.ogg", 0.6f);
    s.hint("Hint", "Keyboard: press Backspace to give the keys to the game, then W/S or the arrows walk, A/D step aside, Q/E turn.\n"
                   "Something follows you down the corridor: keep moving",
           22);
    // Down the corridor with the ghoul behind, east through the crypt and a gate whose
    // plate must be held a while, then north through the ossuary where a second ghoul
    // wakes, and east to the door. The ghouls keep to their own halls.
    s.floor("Corridor", v3(0, 0, 4), 4, 20, Surface::Stone, true);
    s.floor("Crypt", v3(7, 0, 12), 10, 4, Surface::Stone, true);
    s.floor("Vault", v3(18, 0, 12), 12, 4, Surface::Wood);
    s.floor("Ossuary", v3(22, 0, 26), 4, 24, Surface::Stone, true);
    s.floor("Stair", v3(28, 0, 36), 8, 4, Surface::Stone);
    s.add(wallBlock("WallL", v3(-2.5f, 1.5f, 4), 1, 3, 20));
    s.add(wallBlock("VaultS", v3(16, 1.5f, 9.5f), 16, 3, 1));
    s.add(wallBlock("OssuaryE", v3(24.5f, 1.5f, 24), 1, 3, 20));
    // Every hall closed on both sides: in the gloom, an open edge is a fall nobody sees.
    s.add(wallBlock("CorridorR", v3(2.5f, 1.5f, -4), 1, 3, 28));
    s.add(wallBlock("CryptS", v3(5, 1.5f, 9.5f), 6, 3, 1));
    s.add(wallBlock("CryptN", v3(8.75f, 1.5f, 14.5f), 22.5f, 3, 1));
    s.add(wallBlock("VaultE", v3(24.5f, 1.5f, 12), 1, 3, 4));
    s.add(wallBlock("OssuaryW", v3(19.5f, 1.5f, 26), 1, 3, 24));
    s.add(wallBlock("OssuaryN", v3(26, 1.5f, 38.5f), 12, 3, 1));
    s.add(wallBlock("StairS", v3(30, 1.5f, 33.5f), 12, 3, 1));
    // The ghoul sleeps at the far end of a hall behind the start and wakes once the player
    // sets off: reading the hint costs nothing.
    s.floor("Hall", v3(0, 0, -12), 4, 12, Surface::Stone, true);
    s.add(wallBlock("HallL", v3(-2.5f, 1.5f, -12), 1, 3, 12));
    s.add(wallBlock("HallEnd", v3(0, 1.5f, -18.5f), 6, 3, 1));
    J first = s.crawler("Hall1/Ghoul", v3(0, 0, -16));
    first["name"] = "Ghoul";
    s.add(inactive(object("Hall1", v3(0, 0, 0), J::array(), J::array({first}))));
    s.add(triggerZone("SetOff", v3(0, 1, 3), v3(4, 2, 1), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Hall1")}})})));
    // The bell rings when a crawler reaches it; a torch goes out as one passes.
    s.add(zone("Bell", v3(0, 1, -2), v3(4, 2, 1), J::array({comp("ActiveOnTagEnemigo", {{"objectToActivate", objRef("Bell/Alarm")}})}),
               J::array({inactive(object("Alarm", v3(0, 0, 0),
                                         J::array({comp("AudioSource", {{"clip", clip("sounds/beep.wav")}, {"loop", true},
                                                                        {"playOnAwake", true}})})))})));
    s.add(zone("Draught", v3(0, 1, 1), v3(4, 2, 1), J::array({comp("DeactiveOnTagEnemigo", {{"objectToActivate", objRef("Torch0")}})})));
    s.add(flickering(lamp("Torch0", v3(-1.5f, 2.2f, 1), rgba(1, 0.6f, 0.3f), 1.5f, 5), 1.0f, 2.0f));
    s.add(inactive(flickering(lamp("Torch1", v3(1.5f, 2.2f, 8), rgba(1, 0.6f, 0.3f), 1.5f, 5), 1.0f, 2.0f)));
    s.add(object("Torches", v3(0, 0, 0), J::array({comp("ActivatorObject6secLOOP", {{"objectToActivate", objRef("Torch1")}})})));
    plateGate(s, "Portcullis", v3(18, 0, 12), v3(22.5f, 1.5f, 12), 4, 3, 0.6f, true);
    // The ossuary's ghoul wakes as the player comes in; its own bell and torches.
    J second = s.crawler("Ossuary2/Ghoul2", v3(22, 0, 15));
    second["name"] = "Ghoul2";
    s.add(inactive(object("Ossuary2", v3(0, 0, 0), J::array(), J::array({second}))));
    s.add(triggerZone("Wake", v3(22, 1, 19), v3(4, 2, 1), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Ossuary2")}})})));
    s.add(zone("Bell2", v3(22, 1, 22), v3(4, 2, 1), J::array({comp("ActiveOnTagEnemigo", {{"objectToActivate", objRef("Bell2/Alarm")}})}),
               J::array({inactive(object("Alarm", v3(0, 0, 0),
                                         J::array({comp("AudioSource", {{"clip", clip("sounds/beep.wav")}, {"loop", true},
                                                                        {"playOnAwake", true}})})))})));
    s.add(zone("Draught2", v3(22, 1, 27), v3(4, 2, 1), J::array({comp("DeactiveOnTagEnemigo", {{"objectToActivate", objRef("Torch2")}})})));
    s.add(flickering(lamp("Torch2", v3(23.5f, 2.2f, 27), rgba(1, 0.6f, 0.3f), 1.5f, 5), 1.0f, 2.0f));
    s.add(flickering(lamp("Torch3", v3(20.5f, 2.2f, 33), rgba(1, 0.6f, 0.3f), 1.5f, 5), 0.8f, 1.8f));
    waypointSave(s, "Checkpoint2", v3(22, 0, 36));
    // Past the stair, the catacomb north to a last gate.
    s.floor("Catacomb", v3(34, 0, 47), 4, 26, Surface::Wood);
    s.add(wallBlock("CatacombW", v3(31.5f, 1.5f, 49), 1, 3, 22));
    s.add(wallBlock("CatacombE", v3(36.5f, 1.5f, 47), 1, 3, 26));
    for (int i = 0; i < 3; ++i)
        s.add(pointLamp("Candle" + std::to_string(i), v3(i % 2 ? 35.5f : 32.5f, 2, 40.0f + 6.0f * float(i)), rgba(1, 0.6f, 0.3f), 1.2f, 4,
                        0.5f, 1.5f));
    plateGate(s, "Crypt2", v3(34, 0, 50), v3(34, 1.5f, 54), 4, 3);
    s.hint("Hint4", "Left twice (Q) into the catacomb; step on the last gate's plate and it lifts a few seconds later", 20, false);
    hintSwap(s, "ToCatacomb", v3(30, 1, 36), v3(1, 2, 4), "Hint3", "Hint4");
    s.hint("Hint2", "The portcullis: stand on the plate (W/S walk) until it rises, then turn left twice (Q)", 20, false);
    s.hint("Hint3", "Something stirs behind you. At the top, turn right twice (E) to the door", 20, false);
    hintSwap(s, "ToVault", v3(13, 1, 12), v3(1, 2, 4), "Hint", "Hint2");
    hintSwap(s, "ToOssuary", v3(22, 1, 17), v3(4, 2, 1), "Hint2", "Hint3");
    s.standardRig(RigOptions().with("Keyboard").coreFields({{"gravityInDebug", true}}), v3(1.2f, 0, 2), -12, v3(34, 0, 58), 0, "Fortaleza");
    Play p;
    auto forward = [&](float metres, int extra = 0) {
        p.legacyAxis("Vertical", 1);
        p.wait(int(std::ceil(metres / 6 * 72)) + extra);
        p.legacyAxis("Vertical", 0);
        p.wait(2);
    };
    auto turn = [&](const char* k) {
        for (int i = 0; i < 2; ++i) {
            p.key(k, true);
            p.wait(1);
            p.key(k, false);
            p.wait(2);
        }
        p.wait(12);
    };
    forward(12);
    turn("e");
    forward(18);
    p.wait(300);
    forward(4);
    turn("q");
    forward(24);
    turn("e");
    forward(12);
    turn("q");
    forward(14);
    p.wait(300);
    forward(9, 20);
    return {s, p};
}

Level fortaleza() {
    Scene s("Fortaleza");
    s.opening(settings(fog(0.5f, 0.45f, 0.4f, 0.015f), rgba(0.3f, 0.28f, 0.26f)), {35, -50}, "sounds/music_level.ogg",
              "On foot: press Tab so the mouse turns your head, then Backspace to give the keys to the game: "
              "W or the up arrow walks where you look, A/D step aside, space jumps; the draught by the wall lifts you. "
              "Step on the plate to shut off the flames at the gate");
    s.floor("Yard", v3(0, 0, 10), 8, 26, Surface::Stone);
    s.add(wallBlock("WallL", v3(-4.5f, 2, 10), 1, 4, 26));
    s.add(wallBlock("WallR", v3(4.5f, 2, 6), 1, 4, 18));
    s.add(wallBlock("GateL", v3(-2.75f, 2, 14), 2.5f, 4, 1));
    s.add(wallBlock("GateR", v3(2.75f, 2, 14), 2.5f, 4, 1));
    // A false wall that crumbles a second into the visit, and stays gone.
    s.add(wallBlock("FalseWall", v3(0, 1, 6), 3, 2, 0.4f));
    s.add(object("Crumble", v3(0, 0, 0), J::array({comp("DcObject1secLOOP", {{"objectToActivate", objRef("FalseWall")}})})));
    auto jet = [&](const std::string& n, J pos, float yaw) {
        J j = prop(n, pos, "turret", v3(0.5f, 0.5f, 0.5f),
                   J::array({comp("BoxCollider"), comp("disparador2", {{"projectile", tmpl("Flame")}, {"speed", 8}})}));
        j["rotation"] = v3(0, yaw, 0);
        s.add(j);
    };
    jet("Jet", v3(-1.3f, 1.2f, 13.2f), 90);
    s.templates["Flame"] = {
        {"name", "Flame"},
        {"components", J::array({comp("SphereCollider", {{"radius", 0.12f}, {"isTrigger", true}}),
                                 comp("RigidBody", {{"useGravity", false}, {"mass", 0.1f}}),
                                 comp("DestroyTimer", {{"timer", 0.35f}}),
                                 comp("MeshRenderer", {{"mesh", "sphere"}, {"color", rgba(1, 0.5f, 0.1f, 0.8f)}}),
                                 comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Flame/Caught")}})})},
        {"children", J::array({inactive(object("Caught", v3(0, 0, 0), J::array({comp("Fortaleza")})))})}};
    s.add(zone("Plate", v3(0, 0.2f, 10), v3(4, 0.6f, 1.5f), J::array({comp("DeactiveOnTagPlayer", {{"objectToActivate", objRef("Jet")}})})));
    s.add(prop("PlateTop", v3(0, 0.02f, 10), "platform", v3(2, 0.04f, 1.2f)));
    s.add(turret("Tower", v3(3.5f, 4.5f, 4), -90));
    s.templates["Shot"] = shotTemplate("Fortaleza", 2);
    // A draught rising from a grate: standing in it, the player floats up.
    s.add(zone("Float", v3(-2.6f, 0.6f, 0.5f), v3(2, 1.2f, 2), J::array()));
    s.add(prop("Grate", v3(-2.6f, 0.02f, 0.5f), "platform", v3(1.6f, 0.04f, 1.2f)));
    // Beyond the gate: the inner ward to the east, over a low wall to jump, past a second
    // tower and a second flame jet with its own plate, to the keep's door in the north.
    s.floor("Ward", v3(14, 0, 19), 24, 8, Surface::Stone);
    s.floor("Keep", v3(23, 0, 31), 6, 16, Surface::Wood);
    s.add(wallBlock("WardN", v3(10, 2, 23.5f), 21, 4, 1));
    s.add(wallBlock("WardS", v3(16, 2, 14.5f), 24, 4, 1));
    s.add(wallBlock("LowWall", v3(12, 0.4f, 19), 0.6f, 0.8f, 8));
    // The yard's corner and the keep's sides closed: a step off them went back to the start.
    s.add(wallBlock("YardN", v3(-2.25f, 2, 23.5f), 3.5f, 4, 1));
    s.add(wallBlock("KeepW", v3(19.5f, 2, 31.25f), 1, 4, 14.5f));
    s.add(wallBlock("KeepE", v3(26.5f, 2, 30), 1, 4, 31));
    s.add(turret("Tower2", v3(18, 4.5f, 22.5f), 180));
    jet("Jet2", v3(24.8f, 1.2f, 28), -90);
    s.add(zone("Plate2", v3(23, 0.2f, 24), v3(6, 0.6f, 1.5f), J::array({comp("DeactiveOnTagPlayer", {{"objectToActivate", objRef("Jet2")}})})));
    s.add(prop("PlateTop2", v3(23, 0.02f, 24), "platform", v3(2, 0.04f, 1.2f)));
    waypointSave(s, "Checkpoint2", v3(23, 0, 33));
    // The battlement west from the keep, under a third tower, to a postern that opens a
    // while after its plate.
    s.floor("Battlement", v3(5, 0, 42), 42, 6, Surface::Stone);
    s.add(wallBlock("BattlementN", v3(5, 1, 45.5f), 42, 2, 1));
    // Parapets on the open side and the far end: a slip off the walk cost the whole level.
    s.add(wallBlock("BattlementS", v3(1.75f, 1, 38.5f), 36.5f, 2, 1));
    s.add(wallBlock("BattlementW", v3(-16.5f, 1, 42), 1, 2, 8));
    // The way out takes the walk's whole width: the portal's own volume left a gap by the wall.
    s.add(zone("ExitWide", v3(-14.5f, 1.5f, 42), v3(0.6f, 3, 6), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Exit/Go")}})})));
    // Beyond the postern, a breach in the battlement walk to jump sideways.
    s.add(wallBlock("Rubble", v3(-8, 0.4f, 42), 0.6f, 0.8f, 6));
    s.add(turret("Tower3", v3(12, 4.5f, 46), 180));
    plateGate(s, "Postern", v3(6, 0, 42), v3(2, 1.5f, 42), 6, 3, 0.6f, true);
    s.hint("Hint4", "Along the battlement: step aside (A) or turn with the mouse; the postern opens from its plate, and space jumps the rubble beyond", 20, false);
    hintSwap(s, "ToBattlement", v3(23, 1, 40), v3(6, 2, 1), "Hint3", "Hint4");
    s.hint("Hint2", "Turn right with the mouse (Tab lets it turn your head), then jump the low wall: space as you reach it (W walks)", 20, false);
    s.hint("Hint3", "Another jet guards the keep: its plate is just round the corner", 20, false);
    hintSwap(s, "ToWard", v3(0, 1, 17), v3(8, 2, 1), "Hint", "Hint2");
    hintSwap(s, "ToKeep", v3(16, 1, 19), v3(1, 2, 8), "Hint2", "Hint3");
    s.standardRig(RigOptions().firstPerson(), v3(1.5f, 0, 1), -12, v3(-14.5f, 0, 42), 90, "Bitgun");
    Play p;
    auto look = [&](float yaw) { p.pose("head", v3(0, 0, 0), v3(0, yaw, 0)); };
    // The controller moves 0.1 m a frame at most on the ground.
    auto forward = [&](float metres, int extra = 0) {
        p.legacyAxis("Vertical", 1);
        p.wait(int(std::ceil(metres / 0.1f)) + extra);
        p.legacyAxis("Vertical", 0);
        p.wait(20);  // the friction brings it to rest
    };
    p.wait(70);  // the false wall crumbles first
    forward(17.5f);
    look(90);
    p.wait(2);
    // Up to the low wall and over it: the jump carries far and high, so the keys are let go
    // once the wall is cleared and the player drops into the ward.
    p.legacyAxis("Vertical", 1);
    p.wait(int(10.5f / 0.1f));
    p.legacyButton("Jump", true);
    p.wait(3);
    p.legacyButton("Jump", false);
    p.wait(20);
    p.legacyAxis("Vertical", 0);
    p.wait(140);  // down again
    forward(8.5f);
    look(0);
    p.wait(2);
    forward(24);
    // Along the battlement stepping aside (A), still facing north: the head is left as the
    // next level expects it.
    auto aside = [&](float metres, int extra = 0) {
        p.legacyAxis("Horizontal", -1);
        p.wait(int(std::ceil(metres / 0.1f)) + extra);
        p.legacyAxis("Horizontal", 0);
        p.wait(20);
    };
    aside(17);
    p.wait(300);
    aside(11.5f);
    // Over the rubble sideways: the jump, a few frames of A to clear it, then down.
    p.legacyAxis("Horizontal", -1);
    p.wait(5);
    p.legacyButton("Jump", true);
    p.wait(3);
    p.legacyButton("Jump", false);
    p.wait(20);
    p.legacyAxis("Horizontal", 0);
    p.wait(140);
    aside(9, 30);
    return {s, p};
}

// The levels from the gun range to the last stand are several stages long; their
// scripted player is a stages::Mover, which knows where the rig stands.

/// A crawler nest, the child "Nest" of the inactive holder `name`: from a second after the
/// holder is switched on, a crawler every two seconds, until a shot destroys the nest. The
/// holder stays, so what switches it on still has something to switch.
J hive(const std::string& name, J pos) {
    J nest = prop("Nest", pos, "turret", v3(1.2f, 1.2f, 1.2f),
                  J::array({comp("SpawnerTorreta", {{"Enemy", tmpl("Crawler")}}),
                            comp("SphereCollider", {{"radius", 0.9f}, {"isTrigger", true}}),
                            comp("DestroyOnTagRuido", {{"objectToDestroy", objRef(name + "/Nest")}}),
                            comp("AudioSource", {{"clip", clip("sounds/growl.wav")}, {"loop", true}, {"playOnAwake", true}})}));
    return inactive(object(name, v3(0, 0, 0), J::array(), J::array({nest})));
}

/// The crawler a hive spawns, restarting `s` when it reaches the player.
void crawlerTemplate(Scene& s) {
    J c = s.crawler("Crawler", v3(0, 0, 0));
    c.erase("position");
    s.templates["Crawler"] = c;
}

/// A bubble that blocks the way until a slug pops it.
J bubble(const std::string& name, J pos, float radius = 1.9f) {
    J b = object(name, pos,
                 J::array({comp("SphereCollider", {{"radius", radius}}),
                           comp("BoxCollider", {{"size", v3(2.1f * radius, 2.1f * radius, 2.4f * radius)}, {"isTrigger", true}}),
                           comp("DispESKE2"), comp("DeactiveOnTagruido", {{"objectToActivate", objRef(name + "/Skin")}})}),
                 J::array({object("Skin", v3(0, 0, 0), J::array({comp("MeshRenderer", {{"mesh", "sphere"}, {"color", rgba(0.4f, 0.9f, 1, 0.35f)}})}))}));
    b["children"][0]["scale"] = v3(2 * radius, 2 * radius, 2 * radius);
    return b;
}

/// A pull of the rubber band: the grip held and the hand reached 15 cm towards `yaw`,
/// held for `metres` of travel at the band's 3 m/s, then let go.
void bandPull(Play& p, float yaw, float metres) {
    const float r = yaw * 3.14159265f / 180.0f;
    const J base = v3(0.25f, -0.3f, 0.3f);
    p.pose("right", base, v3(0, 0, 0));
    p.wait(1);
    p.button("RTouch", "PrimaryHandTrigger", true);
    p.wait(1);
    p.sweep(base, v3(0.25f + 0.15f * std::sin(r), -0.3f, 0.3f + 0.15f * std::cos(r)), 4);
    p.wait(int(metres / 3 * 72));
    p.button("RTouch", "PrimaryHandTrigger", false);
    p.wait(2);
    p.pose("right", base, v3(0, 0, 0));
    p.wait(6);
}

Level bitgun() {
    Scene s("Bitgun");
    s.settings = settings(nullptr, rgba(0.3f, 0.3f, 0.32f));
    s.sun(50, 20);
    s.music("sounds/music_level.ogg");
    s.hint("ShootHint", "Pull the index trigger (left mouse button or T) to shoot. Shoot the lock to open the gate.\n"
                        "On the desktop, Tab lets the mouse turn your head and aim: the gun follows the crosshair.\n"
                        "Hold the grip (G or the right mouse button) to walk where the gun points", 22);
    // The range, its gate and the bonus target.
    s.floor("Range", v3(0, 0, 8), 6, 20, Surface::Metal);
    s.add(wallBlock("WallL", v3(-3.5f, 1.5f, 8), 1, 3, 20));
    s.add(wallBlock("WallR", v3(3.5f, 1.5f, 8), 1, 3, 20));
    s.add(wallBlock("Gate", v3(0, 1.5f, 10), 6, 3, 0.5f));
    s.add(zone("Lock", v3(0.25f, 1.3f, 9.5f), v3(1.2f, 1.2f, 0.4f),
               J::array({comp("DeactiveOnTagruido", {{"objectToActivate", objRef("Gate")}}), comp("AudioSource"),
                         comp("TriggerSoundtag", {{"Sound", clip("sounds/beep.wav")}})}),
               J::array({prop("Target", v3(0, 0, 0), "platform", v3(0.8f, 0.8f, 0.1f))})));
    // A bonus: a hit on the high target lights the range.
    s.add(zone("HighTarget", v3(-2, 2.6f, 9.5f), v3(0.8f, 0.8f, 0.4f),
               J::array({comp("ActiveOnTagruido", {{"objectToActivate", objRef("RangeLights")}})}),
               J::array({prop("Target", v3(0, 0, 0), "platform", v3(0.6f, 0.6f, 0.1f))})));
    s.add(inactive(lamp("RangeLights", v3(0, 2.8f, 14), rgba(0.6f, 1, 0.7f), 2, 10)));
    for (int i = 0; i < 3; ++i)
        s.add(prop("Crate" + std::to_string(i), v3(i == 1 ? -2.2f : 2.2f, 0.4f + (i == 2 ? 0.8f : 0.0f), 13), "crate", v3(0.8f, 0.8f, 0.8f),
                   J::array({comp("BoxCollider"), comp("RigidBody", {{"mass", 3}})})));
    // The hall of bars: each bar falls to a hit on its own lock, and each lock shows
    // only once the bar before it has gone.
    s.floor("Hall", v3(0, 0, 28), 6, 20, Surface::Metal);
    s.add(wallBlock("HallL", v3(-3.5f, 1.5f, 29), 1, 3, 22));
    s.add(wallBlock("HallR", v3(3.5f, 1.5f, 26), 1, 3, 16));
    s.add(wallBlock("HallEnd", v3(8.5f, 1.5f, 40.5f), 25, 3, 1));
    const float bars[] = {24, 27, 30};
    const float locks[][3] = {{-1.8f, 0.7f, 23.6f}, {1.8f, 2.3f, 26.6f}, {-1.5f, 1.6f, 29.6f}};
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        s.add(wallBlock("Bar" + n, v3(0, 1.5f, bars[i]), 6, 3, 0.4f));
        s.add(stages::lockTarget("Lock" + n, v3(locks[i][0], locks[i][1], locks[i][2]), "Bar" + n, rgba(1, 0.8f - 0.2f * float(i), 0.3f)));
    }
    s.add(flickering(lamp("HallLamp", v3(0, 2.8f, 22), rgba(1, 0.9f, 0.7f), 1.4f, 8), 0.5f, 1.5f));
    s.add(stages::hintZone("HallHint", v3(0, 1, 18.5f), v3(6, 2, 1), "Three bars: shoot each one's lock in turn, low, high, then left", ""));
    // The gallery round the bend: a target slides along the far wall; a hit on it grinds
    // the door open.
    s.floor("Gallery", v3(13.5f, 0, 37), 21, 6, Surface::Metal);
    s.add(wallBlock("GalleryS", v3(14.5f, 1.5f, 33.5f), 22, 3, 1));
    s.add(wallBlock("GalleryE", v3(25.5f, 1.5f, 49), 1, 3, 30));
    s.add(wallBlock("Door", v3(18, 1.5f, 37), 0.5f, 3, 6));
    J runner = zone("Runner", v3(8, 1.8f, 39.6f), v3(1, 1, 0.6f), J::array({comp("ActiveOnTagruido", {{"objectToActivate", objRef("Opener")}}),
                                                                              comp("AudioSource"),
                                                                              comp("TriggerSoundtag", {{"Sound", clip("sounds/beep.wav")}})}),
                    J::array({prop("Target", v3(0, 0, 0), "platform", v3(0.7f, 0.7f, 0.1f))}));
    runner["components"].push_back(comp("AnimationPlayer", {{"enabled", true}, {"loop", true},
                                                            {"clip", J::array({{{"time", 0}, {"position", v3(8, 1.8f, 39.6f)}},
                                                                               {{"time", 2}, {"position", v3(14, 1.8f, 39.6f)}},
                                                                               {{"time", 4}, {"position", v3(8, 1.8f, 39.6f)}}})}}));
    s.add(runner);
    s.add(stages::slowOpener("Opener", "Door"));
    // The north run: two more bars with their locks on the side walls, and a bell over
    // the shutter at the end, which grinds open a while after it rings.
    s.floor("North", v3(22.5f, 0, 52), 5, 24, Surface::Metal);
    s.add(wallBlock("NorthW", v3(19.5f, 1.5f, 52.5f), 1, 3, 23));
    const float northLocks[][3] = {{20.3f, 2.2f, 47.6f}, {24.7f, 0.7f, 51.6f}};
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i + 4);
        s.add(wallBlock("Bar" + n, v3(22.5f, 1.5f, 48.0f + 4.0f * float(i)), 5, 3, 0.4f));
        s.add(stages::lockTarget("Lock" + n, v3(northLocks[i][0], northLocks[i][1], northLocks[i][2]), "Bar" + n, rgba(0.4f, 0.8f, 1)));
    }
    s.add(wallBlock("Shutter", v3(22.5f, 1.5f, 58), 5, 3, 0.4f));
    s.add(zone("Bell", v3(22.5f, 2.6f, 57.6f), v3(1, 0.6f, 0.4f),
               J::array({comp("ActiveOnTagruido", {{"objectToActivate", objRef("ShutterOpener")}}), comp("AudioSource"),
                         comp("TriggerSoundtag", {{"Sound", clip("sounds/chime.ogg")}})}),
               J::array({prop("Face", v3(0, 0, 0), "platform", v3(0.8f, 0.4f, 0.1f))})));
    s.add(stages::slowOpener("ShutterOpener", "Shutter"));
    s.add(flickering(lamp("NorthLamp", v3(22.5f, 2.8f, 50), rgba(0.7f, 0.9f, 1), 1.4f, 8), 0.3f, 1.4f));
    s.add(stages::hintZone("NorthHint", v3(22.5f, 1, 42), v3(5, 2, 1), "Two more bars, their locks on the walls. Then ring the bell over the shutter",
                           "GalleryHint/Text"));
    s.add(stages::hintZone("GalleryHint", v3(5, 1, 37), v3(1, 2, 6), "A target slides along the far wall: hit it and the door grinds open",
                           "HallHint/Text"));
    s.player(v3(0, kEye, 0), RigOptions().riding(J::array({comp("ActivarBullet", {{"objectToActivate", objRef("Player/TrackingSpace/RightHandAnchor/Flash")}}),
                                                 comp("DeactivBullet", {{"objectToActivate", objRef("ShootHint")}})})).armed("Dispara"));
    // A flashlight on the gun, lit by the first pull of the trigger.
    s.root("Player")["children"][0]["children"][2]["children"].push_back(
        inactive(lamp("Flash", v3(0, 0.1f, 0.3f), rgba(1, 1, 0.9f), 1.5f, 8)));
    s.checkpoint(v3(-1.8f, 0, 1));
    s.abyss(-12);
    stages::secondCheckpoint(s, v3(8, 0, 37), -12);
    s.exitPortal(v3(22.5f, 0, 62), 0, "Complex");
    Play p;
    stages::Mover m(p);
    p.aim(0);
    p.wait(3);
    m.shootAt(0.25f, 1.3f, 9.5f);
    m.shootAt(-2, 2.6f, 9.5f);
    p.wait(30);
    m.walkTo(0, 20);
    p.wait(20);
    for (int i = 0; i < 3; ++i) {
        m.shootAt(locks[i][0], locks[i][1], locks[i][2], 2);
        p.wait(20);
    }
    m.walkTo(0, 37);
    m.walkTo(10, 37);
    p.wait(20);
    m.shootAt(11, 1.8f, 39.6f, 16);  // a volley covers a pass of the target
    p.wait(4 * 72);
    m.walkTo(22.5f, 37);
    m.walkTo(22.5f, 43);
    p.wait(10);
    for (const auto& l : northLocks) {
        m.shootAt(l[0], l[1], l[2], 2);
        p.wait(15);
    }
    m.walkTo(22.5f, 54);
    p.wait(10);
    m.shootAt(22.5f, 2.6f, 57.6f, 2);
    p.wait(int(4.2f * 72));
    m.walkTo(22.5f, 63, 20);
    return {s, p};
}

Level complex() {
    Scene s("Complex");
    s.opening(settings(nullptr, rgba(0.25f, 0.27f, 0.3f)), {60, 0, 0.7f}, "sounds/hum.ogg", 0.5f, "Crawlers in the hangar: shoot them before they reach you. The grip (G or the right mouse button) walks where the gun points");
    s.floor("Hangar", v3(0, 0, 9), 8, 22, Surface::Metal, true);
    s.add(s.crawler("Crawler1", v3(0, 0, 13)));
    s.add(s.crawler("Crawler2", v3(0.6f, 0, 16)));
    for (int i = 0; i < 4; ++i) s.add(prop("Pillar" + std::to_string(i), v3(i % 2 ? 3 : -3, 1.5f, 4.0f + 4.0f * float(i)), "pillar",
                                           v3(1, 3, 1), J::array({comp("CapsuleCollider", {{"radius", 0.35f}, {"height", 1}})})));
    // A corridor to the loading bay; its plate opens the cages at the bay's far end.
    s.floor("Corridor", v3(0, 0, 25), 4, 10, Surface::Metal, true);
    s.add(wallBlock("CorridorL", v3(-2.5f, 1.5f, 25), 1, 3, 10));
    s.add(wallBlock("CorridorR", v3(2.5f, 1.5f, 25), 1, 3, 10));
    s.floor("Bay", v3(0, 0, 40), 12, 20, Surface::Metal, true);
    // The bay walled but for the dock's side: walking on past the nest's plate dropped a
    // player off its far end.
    s.add(wallBlock("BayN", v3(0, 1.5f, 50.5f), 14, 3, 1));
    s.add(wallBlock("BayE", v3(6.5f, 1.5f, 40), 1, 3, 20));
    s.add(wallBlock("BayW", v3(-6.5f, 1.5f, 37), 1, 3, 14));
    stages::plate(s, "CagePlate", 0, 0, 27, "Cages");
    // All three on the bay's floor: one caged past its end stood in the air and never came.
    const float cage[][2] = {{-0.3f, 44}, {0.3f, 46.5f}, {0, 49}};
    J cages = object("Cages", v3(0, 0, 0), J::array({comp("AudioSource", {{"clip", clip("sounds/growl.wav")}, {"playOnAwake", true}})}));
    for (int i = 0; i < 3; ++i) {
        J c = s.crawler("Cages/Crawler" + std::to_string(i + 3), v3(cage[i][0], 0, cage[i][1]));
        c["name"] = "Crawler" + std::to_string(i + 3);
        cages["children"].push_back(c);
    }
    s.add(inactive(cages));
    for (int i = 0; i < 4; ++i) s.add(prop("Crate" + std::to_string(i), v3(i % 2 ? 5 : -5, 0.5f, 34.0f + 3.0f * float(i)), "crate",
                                           nullptr, J::array({comp("BoxCollider")})));
    s.add(stages::hintZone("BayHint", v3(0, 1, 23), v3(4, 2, 1), "The plate opens the cages: three crawlers. Aim at each one", "Hint"));
    // The dock round the corner: a nest spawns crawlers until it is shot.
    s.floor("Dock", v3(-15, 0, 47), 18, 6, Surface::Metal, true);
    crawlerTemplate(s);
    s.add(hive("Hatchery", v3(-16, 0.5f, 47)));
    stages::plate(s, "NestPlate", 0, 0, 44, "Hatchery");
    s.add(stages::hintZone("NestHint", v3(0, 1, 41), v3(12, 2, 1), "A nest round the corner, on the left: shoot it, and what crawls out of it", "BayHint/Text"));
    s.add(flickering(lamp("DockLamp", v3(-10, 2.8f, 47), rgba(1, 0.6f, 0.4f), 1.5f, 8), 0.3f, 1.6f));
    // The yard: its plate starts the lift to the way out, eight seconds off, and wakes a
    // vent beyond it that lets out a crawler every two seconds. Hold the line.
    s.floor("Yard", v3(-21, 0, 58), 6, 16, Surface::Metal, true);
    J hold = stages::countdown("Lift", "Exit");
    J vent = prop("Vent", v3(-21, 0.5f, 66), "turret", v3(1.5f, 0.6f, 1.5f), J::array({comp("SpawnerTorreta", {{"Enemy", tmpl("Crawler")}})}));
    hold["children"].push_back(vent);
    s.add(hold);
    stages::plate(s, "LiftPlate", -21, 0, 53, "Lift");
    s.add(stages::hintZone("YardHint", v3(-21, 1, 51), v3(6, 2, 1), "Hold the line: the lift to the way out comes in eight seconds", "NestHint/Text"));
    for (int i = 0; i < 2; ++i) s.add(prop("YardPillar" + std::to_string(i), v3(i ? -18.5f : -23.5f, 1.5f, 58), "pillar",
                                           v3(1, 3, 1), J::array({comp("CapsuleCollider", {{"radius", 0.35f}, {"height", 1}})})));
    s.player(v3(0, kEye, 0), RigOptions().armed("Dispara"));
    s.checkpoint(v3(-2, 0, 1));
    s.abyss(-12);
    stages::secondCheckpoint(s, v3(0, 0, 33), -12);
    s.exitPortal(v3(-21, 0, 62), 0, "Complex01");
    s.root("Exit")["active"] = false;
    // The vent behind the portal falls quiet once the lift is in: its crawlers came round
    // the portal unseen at a player walking out.
    s.root("Exit")["children"].push_back(object("Quiet", v3(0, 0, 0), J::array({comp("DeactivatorObject", {{"objectToActivate", objRef("Lift/Vent")}})})));
    Play p;
    stages::Mover m(p);
    p.aim(0, 2);
    for (int i = 0; i < 6; ++i) p.shoot();
    m.walkTo(0, 30);
    p.wait(10);
    for (int i = 0; i < 4; ++i)  // the column as it charges down the bay, swept side to side
        for (float x : {-0.9f, 0.0f, 0.9f}) m.shootAt(x, 0.9f, 45, 1);
    m.walkTo(0, 47);
    p.wait(10);
    m.shootAt(-16, 0.8f, 47, 10);
    p.wait(30);
    m.walkTo(-21, 47);
    m.walkTo(-21, 53.5f);
    m.shootAt(-21, 0.8f, 62, 42);  // eight seconds of crawlers down the yard
    m.walkFiring(-21, 63);
    p.wait(20);
    return {s, p};
}

Level complex01() {
    Scene s("Complex01");
    s.opening(settings(nullptr, rgba(0.25f, 0.27f, 0.3f)), {60, 30, 0.7f}, "sounds/hum.ogg", 0.5f, "The teleporter (hold A or F, aim, let go) only takes you onto metal pads, a long hop away: aim high.\n"
              "On the desktop, press 3 and the mouse aims the hand while you keep your eyes on the pads (1 gives it back to the head)");
    s.floor("Start", v3(0, 0, 0), 6, 6, Surface::Metal);
    s.player(v3(0, kEye, 0), teleporting({{"TeleportMode", "Tag"}, {"theTag", "metal"}}));
    s.checkpoint(v3(1.5f, 0, -1.5f));
    // The chain runs more than 200 m north: the fall volume must reach its far end, or a
    // slip there falls for ever.
    s.abyss(-14, 500);
    Play p;
    stages::Mover m(p);
    // The pads are laid where the arcs of the scripted hops come down, so the chain is
    // one a player can follow: each hop a turn of the hand from the one before, some
    // pads lower or higher, stone decoys the arc will not take.
    struct Hop {
        float yaw, floorY;
        bool decoy;
    };
    const Hop first[] = {{0, 0, true}, {0, 0, false}, {25, -1, true}, {50, -1, false}, {20, 0, true}};
    int n = 0;
    auto pad = [&](const Hop& h, float size) {
        const stages::Point l = m.arcLanding(h.yaw, -45, h.floorY);
        ++n;
        s.floor("Pad" + std::to_string(n), v3(l.x, l.y, l.z), size, size, Surface::Metal);
        if (h.decoy) s.floor("Decoy" + std::to_string(n), v3(l.x + 5.5f, l.y + 0.5f, l.z - 1), 3, 3, Surface::Stone);
        m.hop(h.yaw, -45, l);
    };
    for (const Hop& h : first) pad(h, 4);
    // A walkway: on foot to a second beacon, then a pad that rises only once the
    // player stands at the walkway's end.
    const stages::Point w = m.at();
    s.floor("Walkway", v3(w.x, 0, w.z + 7), 3, 16, Surface::Metal);
    s.add(stages::hintZone("WalkHint", v3(w.x, 1, w.z + 3), v3(3, 2, 1), "Wait at the end of the walkway: the next pad rises", "Hint"));
    stages::secondCheckpoint(s, v3(w.x - 0.8f, 0, w.z + 6), -14);
    m.walkTo(w.x, w.z + 13.5f);
    // A pad that rises four seconds after the player comes to stand where it is awaited.
    auto rising = [&](const std::string& name, J standAt, float yaw, float floorY) {
        s.add(zone(name + "Wait", standAt, v3(3, 2, 3), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(name)}})})));
        s.add(inactive(object(name, v3(0, 0, 0), J::array({comp("ActivatorObject4sec", {{"objectToActivate", objRef(name + "Pad")}}),
                                                           comp("AudioSource", {{"clip", clip("sounds/hum.ogg")}, {"playOnAwake", true}})}))));
        p.wait(4 * 72 + 20);
        const stages::Point l = m.arcLanding(yaw, -45, floorY);
        J top = object(name + "Pad", v3(l.x, l.y - 0.5f, l.z), J::array({comp("BoxCollider"), comp("MeshRenderer", {{"mesh", "models/tile_metal.gltf"}})}));
        top["scale"] = v3(4, 1, 4);
        top["tag"] = "metal";
        s.add(inactive(top));
        m.hop(yaw, -45, l);
    };
    rising("Rise", v3(w.x, 1, w.z + 13.5f), -20, 1);
    const Hop last[] = {{-40, 0, true}, {0, -1, false}, {30, -1, true}};
    for (const Hop& h : last) pad(h, 4);
    s.add(stages::hintZone("RiseHint", v3(m.at().x, m.at().y - 0.7f, m.at().z), v3(3, 2, 3), "Wait here for the last pads to rise", "WalkHint/Text"));
    rising("Rise2", v3(m.at().x, m.at().y - 0.7f, m.at().z), 0, 0);
    const Hop more[] = {{-30, 0.5f, true}, {0, 0, false}, {35, -0.5f, true}, {10, 0, false},
                        {-20, 0, true}, {-45, -0.5f, false}, {-10, 0, true}, {15, 0.5f, false}};
    for (const Hop& h : more) pad(h, 4);
    const stages::Point e = m.at();
    s.floor("Landing", v3(e.x, e.y - kEye, e.z + 3), 6, 8, Surface::Metal);
    s.exitPortal(v3(e.x, e.y - kEye, e.z + 5), 0, "Complex2");
    m.walkTo(e.x, e.z + 6, 20);
    return {s, p};
}

Level complex2() {
    Scene s("Complex2");
    s.opening(settings(nullptr, rgba(0.22f, 0.24f, 0.28f)), {60, -30, 0.6f}, "sounds/hum.ogg", 0.5f,
              "A straight beam this time: hold A (F), point at a pad more than 4 m away, release. Down the shaft, pad by pad");
    s.floor("Start", v3(0, 0, 0), 6, 6, Surface::Metal);
    s.player(v3(0, kEye, 0), teleporting({{"useArcTeleporter", false}, {"TeleportMode", "TaggedPoint"}, {"theTag", "metal"}, {"TeleMaxDistance", 40}}));
    s.checkpoint(v3(1.5f, 0, -1.5f));
    s.abyss(-45);
    Play p;
    stages::Mover m(p);
    // The beam goes where it points, so each hop is aimed at the middle of its pad.
    auto beam = [&](float x, float y, float z) {
        m.aimAt(x, y, z);
        p.wait(1);
        p.button("RTouch", "One", true);
        p.wait(4);
        p.button("RTouch", "One", false);
        p.wait(40);
        m.hop(0, 0, {x, y, z}, 0, 0);  // only where the rig now stands
    };
    // Pads winding down the shaft, stone ledges beside the beam's line (no place to land).
    int n = 0;
    auto chain = [&](const std::vector<std::array<float, 3>>& pads) {
        for (const auto& q : pads) {
            ++n;
            s.floor("Pad" + std::to_string(n), v3(q[0], q[1], q[2]), 4, 4, Surface::Metal);
            s.add(lamp("PadLamp" + std::to_string(n), v3(q[0], q[1] + 3, q[2]), rgba(0.5f, 0.8f, 1), 1.2f, 6));
            const stages::Point h = m.at();
            if (n % 2 == 0) {
                const float dx = q[0] - h.x, dz = q[2] - h.z, d = std::sqrt(dx * dx + dz * dz);
                s.floor("Ledge" + std::to_string(n), v3((h.x + q[0]) / 2 - dz / d * 3.5f, (h.y - kEye + q[1]) / 2 - 1.5f, (h.z + q[2]) / 2 + dx / d * 3.5f),
                        2, 2, Surface::Stone);
            }
            beam(q[0], q[1], q[2]);
        }
    };
    // A pad that slides out four seconds after the player comes to stand where it is awaited.
    auto slideOut = [&](const std::string& name, J waitAt, J waitSize, float x, float y, float z) {
        s.add(zone(name + "Wait", waitAt, waitSize, J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(name)}})})));
        s.add(inactive(object(name, v3(0, 0, 0), J::array({comp("ActivatorObject4sec", {{"objectToActivate", objRef(name + "Pad")}}),
                                                           comp("AudioSource", {{"clip", clip("sounds/hum.ogg")}, {"playOnAwake", true}})}))));
        J pad = object(name + "Pad", v3(x, y - 0.5f, z), J::array({comp("BoxCollider"), comp("MeshRenderer", {{"mesh", "models/tile_metal.gltf"}})}));
        pad["scale"] = v3(4, 1, 4);
        pad["tag"] = "metal";
        s.add(inactive(pad));
        p.wait(4 * 72 + 10);
        beam(x, y, z);
    };
    chain({{0, 0, 10.4f}, {0, -2, 19}, {6, -4, 25}, {13, -6, 22}});
    slideOut("Gap", v3(13, -5, 22), v3(3, 2, 3), 18, -7, 16);
    chain({{12, -10, 9}, {5, -12, 6}});
    // The first floor of the shaft: a walk past a second beacon to the lower shaft.
    s.floor("Bottom", v3(-4, -14, 7), 8, 14, Surface::Metal);
    s.add(stages::hintZone("BottomHint", v3(-4, -13, 2), v3(8, 2, 2), "Halfway down. The lower shaft is past the beacon", "Hint"));
    p.wait(10);
    beam(-3, -14, 2);
    stages::secondCheckpoint(s, v3(-3.5f, -14, 5), -45);
    m.walkTo(-4, 12);
    // The lower shaft: a pad that slides out four seconds after the player steps to the
    // edge, then down to the floor and the way out.
    s.add(stages::hintZone("EdgeHint", v3(-4, -13, 10.5f), v3(8, 2, 1), "Wait at the edge: a pad slides out", "BottomHint/Text"));
    slideOut("Slide", v3(-4, -13, 12), v3(8, 2, 2), -4, -16, 20);
    chain({{-10, -18, 25}, {-17, -20, 21}, {-18, -22, 13}, {-12, -24, 7}});
    s.floor("Floor", v3(-5, -26, 4), 6, 10, Surface::Metal);
    beam(-5, -26, 3);
    s.add(flickering(lamp("FloorLamp", v3(-5, -23.5f, 5), rgba(1, 0.8f, 0.5f), 1.5f, 8), 0.4f, 1.6f));
    // West across the chasm at the bottom: stone decoys beside each pad, and a last pad
    // that rises a while after the player stands on the one before.
    s.add(stages::hintZone("ChasmHint", v3(-5, -25, 3), v3(6, 2, 2), "Across the chasm to the west. Stone takes no beam", "EdgeHint/Text"));
    chain({{-14, -26.5f, 5}, {-22, -27, 9}, {-30, -27.5f, 5}});
    slideOut("Rise", v3(-30, -26.5f, 5), v3(3, 2, 3), -38, -28, 2);
    s.floor("Exitway", v3(-38, -28, 9), 5, 10, Surface::Metal);
    beam(-38, -28, 9);
    s.exitPortal(v3(-38, -28, 12), 0, "Complex3");
    m.walkTo(-38, 13, 20);
    return {s, p};
}

/// The corridors of the remote and gamepad levels, from the start: metres along the
/// rig's heading, then a turn of +-90 degrees (0 for none). Doors close the third and
/// fifth legs and open four seconds after the plate at their start.
struct Leg {
    float metres;
    int turn;
};

/// Lays the legs out as metal corridors from the origin heading +z, with a plate and a
/// door on the legs `doors` names; returns each leg's end. With `walled`, each leg has a
/// wall down both sides, open only where the legs before and after it join, and the
/// ends are capped.
std::vector<stages::Point> corridors(Scene& s, const std::vector<Leg>& legs, const std::vector<int>& doors, bool walled = false) {
    std::vector<stages::Point> ends;
    float x = 0, z = 0;
    int heading = 0;  // degrees
    int cameFrom = 0;  // the side (1 right, -1 left) the leg before joins from; 0 for none
    for (size_t i = 0; i < legs.size(); ++i) {
        const float dx = heading == 90 ? 1.0f : heading == 270 ? -1.0f : 0.0f;
        const float dz = heading == 0 ? 1.0f : heading == 180 ? -1.0f : 0.0f;
        const float m = legs[i].metres;
        const float x1 = x + dx * m, z1 = z + dz * m;
        const float cx = (x + x1) / 2, cz = (z + z1) / 2;
        const float len = m + 4, wide = 4;
        const std::string n = std::to_string(i + 1);
        s.floor("Leg" + n, v3(cx, 0, cz), dx != 0 ? len : wide, dx != 0 ? wide : len, Surface::Metal);
        s.add(flickering(lamp("Lamp" + n, v3(cx, 2.8f, cz), rgba(0.8f, 0.9f, 1), 1.3f, 7), 0.4f, 1.5f));
        if (std::find(doors.begin(), doors.end(), int(i)) != doors.end()) {
            const float px = x + dx * 3, pz = z + dz * 3, ex = x + dx * (m - 3), ez = z + dz * (m - 3);
            stages::plate(s, "Plate" + n, px, 0, pz, "Opener" + n);
            s.add(wallBlock("Door" + n, v3(ex, 1.5f, ez), dx != 0 ? 0.5f : 4, 3, dx != 0 ? 4 : 0.5f));
            s.add(stages::slowOpener("Opener" + n, "Door" + n));
        }
        if (walled) {
            // Along the leg from t = a to t = b metres, 2.5 m to one side (1 right, -1 left).
            int piece = 0;
            auto wall = [&](float a, float b, int side) {
                const float t = (a + b) / 2, span = b - a;
                const float wx = x + dx * t + dz * 2.5f * float(side), wz = z + dz * t - dx * 2.5f * float(side);
                s.add(wallBlock("Leg" + n + "Wall" + std::to_string(++piece), v3(wx, 1.5f, wz), dx != 0 ? span : 1, 3, dx != 0 ? 1 : span));
            };
            const int turnsTo = legs[i].turn > 0 ? 1 : legs[i].turn < 0 ? -1 : 0;
            for (int side : {1, -1}) {
                const float a = cameFrom == side ? 2.0f : -2.5f, b = turnsTo == side ? m - 2 : m + 2.5f;
                wall(a, b, side);
            }
            auto cap = [&](float t) {
                s.add(wallBlock("Leg" + n + "Cap", v3(x + dx * t, 1.5f, z + dz * t), dx != 0 ? 1 : 6, 3, dx != 0 ? 6 : 1));
            };
            if (i == 0) cap(-2.5f);
            if (i + 1 == legs.size()) cap(m + 2.5f);
            // Seen along the next leg, this one lies on the side it turned to.
            cameFrom = turnsTo;
        }
        x = x1;
        z = z1;
        ends.push_back({x, 0, z});
        heading = (heading + legs[i].turn + 360) % 360;
    }
    return ends;
}

/// The scripted walk down the corridors: `walk(metres)` along each leg, waiting on a door's
/// plate for the door to open, and `turn(degrees)` at each leg's end; the last leg goes
/// `lastExtra` further, into the exit.
void walkCorridors(Play& p, const std::vector<Leg>& legs, const std::vector<int>& doors, float lastExtra,
                   const std::function<void(float)>& walk, const std::function<void(int)>& turn) {
    for (size_t i = 0; i < legs.size(); ++i) {
        if (std::find(doors.begin(), doors.end(), int(i)) != doors.end()) {
            walk(4);
            p.wait(int(4.3f * 72));  // the door grinds open
            walk(legs[i].metres - 4);
        } else {
            walk(legs[i].metres + (i + 1 == legs.size() ? lastExtra : 0));
        }
        turn(legs[i].turn);
    }
}

/// Turns of 45 degrees a press on `controller`: `right` for positive degrees, `left` for negative.
std::function<void(int)> pressTurns(Play& p, std::string controller, std::string right, std::string left) {
    return [&p, controller, right, left](int degrees) {
        for (int i = 0; i < std::abs(degrees) / 45; ++i) {
            p.press(controller, degrees > 0 ? right : left, 1);
            p.wait(2);
        }
        p.wait(2);
    };
}

Level complex3() {
    Scene s("Complex3");
    s.opening(settings(nullptr, rgba(0.25f, 0.27f, 0.3f)), {60, 60, 0.7f}, "sounds/hum.ogg", 0.5f, "Remote: hold Up to walk where you look, Left or Right to turn. No remote? Blink with B (R).\n"
              "On the desktop the arrow keys are the remote, and Tab lets the mouse turn your head");
    // North, east, north (a door), west, north (a door), east, north (a door), west, and
    // north to the way out. Walled: a blink stops at a wall, but over an open edge it
    // dropped the player off the end of a leg.
    const std::vector<Leg> legs = {{9, 90}, {10, -90}, {16, -90}, {12, 90}, {16, 90}, {10, -90}, {12, -90}, {14, 90}, {8, 0}};
    const std::vector<int> doors = {2, 4, 6};
    const auto ends = corridors(s, legs, doors, true);
    s.add(stages::hintZone("DoorHint", v3(10, 1, 11), v3(4, 2, 1), "Stand on the plate: the door ahead opens a few seconds later", "Hint"));
    s.standardRig(RigOptions().with("Remote").coreFields({{"gravityInDebug", true}}).riding(blinkFallback()), v3(1.2f, 0, 1), -10,
                  v3(ends.back().x, 0, ends.back().z - 0.5f), 0, "Complex4");
    stages::secondCheckpoint(s, v3(ends[2].x, 0, ends[2].z - 1), -10);
    Play p;
    auto walk = [&](float metres) {
        p.button("Remote", "Up", true);
        p.wait(int(metres / 6 * 72));
        p.button("Remote", "Up", false);
        p.wait(2);
    };
    walkCorridors(p, legs, doors, 1.5f, walk, pressTurns(p, "Remote", "Right", "Left"));
    return {s, p};
}

Level complex4() {
    Scene s("Complex4");
    s.opening(settings(nullptr, rgba(0.25f, 0.27f, 0.3f)), {60, -60, 0.7f}, "sounds/hum.ogg", 0.5f, "Gamepad: the left stick walks, the shoulder buttons turn (a gamepad plugged into the computer works too).\n"
              "No gamepad? Blink with B (R) where you point; look down to blink shorter");
    // The mirror of the remote's corridors, and a ledge to sidestep along.
    const std::vector<Leg> legs = {{9, -90}, {10, 90}, {16, 90}, {12, -90}, {12, -90}, {10, 90}, {10, -90}, {8, 90}, {12, 0}};
    const std::vector<int> doors = {2, 5, 7};
    const auto ends = corridors(s, legs, doors);
    s.add(stages::hintZone("DoorHint", v3(-10, 1, 11), v3(4, 2, 1), "The plate opens the door ahead, a few seconds later", "Hint"));
    // The last leg ends at a window; the way on is a ledge to the right, walked sideways.
    const stages::Point e = ends.back();
    s.add(wallBlock("Window", v3(e.x, 1.5f, e.z + 2.5f), 4, 3, 0.4f));
    s.add(prop("View", v3(e.x, -6, e.z + 20), "tree", v3(4, 4, 4)));
    s.floor("Ledge", v3(e.x + 7, 0, e.z + 1), 12, 2, Surface::Metal);
    s.add(wallBlock("LedgeWall", v3(e.x + 7, 1.5f, e.z + 2.5f), 12, 3, 0.4f));
    s.add(stages::hintZone("LedgeHint", v3(e.x, 1, e.z - 1), v3(4, 2, 1), "A ledge along the wall to the right: tilt the stick right to step sideways, or turn right and blink (R)", "DoorHint/Text"));
    s.standardRig(RigOptions().with("Controller").coreFields({{"gravityInDebug", true}}).riding(blinkFallback()), v3(1.2f, 0, 1), -10,
                  v3(e.x + 12.5f, 0, e.z + 1), 90, "Complex5");
    stages::secondCheckpoint(s, v3(ends[2].x, 0, ends[2].z - 1), -10);
    Play p;
    auto stick = [&](float x, float y, float metres) {
        p.axis2("Gamepad", "PrimaryThumbstick", x, y);
        p.wait(int(metres / 6 * 72));
        p.axis2("Gamepad", "PrimaryThumbstick", 0, 0);
        p.wait(2);
    };
    walkCorridors(p, legs, doors, 1, [&](float metres) { stick(0, 1, metres); },
                  pressTurns(p, "Gamepad", "SecondaryShoulder", "PrimaryShoulder"));
    stick(1, 0, 13);
    return {s, p};
}

Level complex5() {
    Scene s("Complex5");
    s.opening(settings(nullptr, rgba(0.25f, 0.27f, 0.3f)), {60, 10, 0.7f}, "sounds/hum.ogg", 0.5f, "Fire (left mouse button or Ctrl) pops the bubble blocking the way. Walk with the grip (G): where your hand points");
    s.floor("Lab", v3(0, 0, 7), 4, 18, Surface::Metal);
    s.add(wallBlock("WallL", v3(-2.5f, 1.5f, 7), 1, 3, 18));
    s.add(wallBlock("WallR", v3(2.5f, 1.5f, 7), 1, 3, 18));
    s.add(bubble("Bubble", v3(0, 1.3f, 8)));
    // The second lab: two bubbles side by side fill it; a third sits on the switch.
    s.floor("Lab2", v3(0, 0, 25), 8, 18, Surface::Metal);
    s.add(wallBlock("Lab2L", v3(-4.5f, 1.5f, 25), 1, 3, 18));
    s.add(wallBlock("Lab2R", v3(4.5f, 1.5f, 24), 1, 3, 20));
    s.add(wallBlock("Lab2Step", v3(3.25f, 1.5f, 16), 1.5f, 3, 1));
    s.add(wallBlock("Lab2StepL", v3(-3.25f, 1.5f, 16), 1.5f, 3, 1));
    s.add(bubble("BubbleL", v3(-2, 1.3f, 21)));
    s.add(bubble("BubbleR", v3(2, 1.3f, 21.5f)));
    s.add(bubble("BubbleSwitch", v3(0, 1.3f, 29), 1.5f));
    s.add(zone("Switch", v3(0, 0.3f, 29), v3(1.5f, 0.6f, 1.5f), J::array({comp("DeactiveOnTagPlayer", {{"objectToActivate", objRef("Shutter")}}),
                                                                          comp("AudioSource"),
                                                                          comp("TriggerSound", {{"Sound", clip("sounds/beep.wav")}})})));
    s.add(prop("SwitchTop", v3(0, 0.02f, 29), "platform", v3(1.2f, 0.04f, 1.2f)));
    s.add(wallBlock("Shutter", v3(0, 1.5f, 34.2f), 8, 3, 0.4f));
    s.add(stages::hintZone("Lab2Hint", v3(0, 1, 17), v3(4, 2, 1), "Two bubbles side by side, and one on the switch that lifts the shutter", "Hint"));
    // Round the corner to the way out, past one more bubble hanging low over the floor.
    s.floor("Hall", v3(0, 0, 37), 8, 5, Surface::Metal);
    s.floor("Exitway", v3(12.5f, 0, 37), 17, 4, Surface::Metal);
    s.add(wallBlock("HallEnd", v3(6, 1.5f, 39.75f), 20, 3, 0.5f));
    s.add(bubble("BubbleLast", v3(12, 1.3f, 37)));
    // The third lab, to the north: bubbles in a zigzag, a big one filling it, and one on
    // the second switch, whose shutter grinds open a while after it is pressed.
    s.floor("Lab3", v3(22, 0, 50), 6, 30, Surface::Metal);
    s.add(wallBlock("Lab3W", v3(18.5f, 1.5f, 50), 1, 3, 20));
    s.add(wallBlock("Lab3E", v3(25.5f, 1.5f, 49.5f), 1, 3, 29));
    s.add(bubble("Bubble3A", v3(20.5f, 1.3f, 44), 1.5f));
    s.add(bubble("Bubble3B", v3(23.5f, 1.3f, 48), 1.5f));
    s.add(bubble("Bubble3C", v3(22, 1.3f, 52), 2.6f));
    s.add(bubble("Bubble3D", v3(22, 1.3f, 56.5f), 1.4f));
    s.add(zone("Switch2", v3(22, 0.3f, 56.5f), v3(1.5f, 0.6f, 1.5f), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Opener2")}}),
                                                                             comp("AudioSource"),
                                                                             comp("TriggerSound", {{"Sound", clip("sounds/beep.wav")}})})));
    s.add(prop("Switch2Top", v3(22, 0.02f, 56.5f), "platform", v3(1.2f, 0.04f, 1.2f)));
    s.add(wallBlock("Shutter2", v3(22, 1.5f, 59), 6, 3, 0.4f));
    s.add(stages::slowOpener("Opener2", "Shutter2"));
    s.add(stages::hintZone("Lab3Hint", v3(22, 1, 40), v3(6, 2, 1), "The last lab: a zigzag of bubbles, then the switch for the shutter. It is slow", "Lab2Hint/Text"));
    s.add(flickering(lamp("Lab3Lamp", v3(22, 2.8f, 50), rgba(0.6f, 1, 0.9f), 1.5f, 9), 0.4f, 1.6f));
    // Past the shutter, west along the drift: two bubbles float back and forth across it.
    s.floor("Drift", v3(9.5f, 0, 63), 19, 4, Surface::Metal);
    s.add(wallBlock("DriftN", v3(13, 1.5f, 65.5f), 26, 3, 1));
    for (int i = 0; i < 2; ++i) {
        const float x = i ? 7.0f : 14.0f;
        J b = bubble("Drifter" + std::to_string(i + 1), v3(x, 1.3f, 62), 1.2f);
        const float a = i ? 61.5f : 64.5f, c = i ? 64.5f : 61.5f;
        b["components"].push_back(comp("AnimationPlayer", {{"enabled", true}, {"loop", true},
                                                           {"clip", J::array({{{"time", 0}, {"position", v3(x, 1.3f, a)}},
                                                                              {{"time", 1.5f}, {"position", v3(x, 1.3f, c)}},
                                                                              {{"time", 3}, {"position", v3(x, 1.3f, a)}}})}}));
        s.add(b);
    }
    s.add(stages::hintZone("DriftHint", v3(22, 1, 61), v3(6, 2, 1), "Two bubbles drift across the way west: keep firing", "Lab3Hint/Text"));
    s.standardRig(RigOptions().armed("disparador"), v3(1.2f, 0, 1), -10, v3(1.5f, 0, 63), -90, "Complex6");
    stages::secondCheckpoint(s, v3(0, 0, 35), -10);
    Play p;
    stages::Mover m(p);
    auto fire = [&](float x, float y, float z) {
        m.aimAt(x, y, z);
        p.wait(2);
        p.legacyButton("Fire1", true);
        p.wait(2);
        p.legacyButton("Fire1", false);
        p.wait(20);
    };
    fire(0, 1.3f, 8);
    m.walkTo(0, 17);
    fire(-2, 1.3f, 21);
    fire(2, 1.3f, 21.5f);
    m.walkTo(0, 25);
    fire(0, 1.0f, 29);
    m.walkTo(0, 29);
    p.wait(20);
    m.walkTo(0, 37);
    p.wait(10);
    fire(12, 1.3f, 37);
    m.walkTo(22, 37);
    m.walkTo(22, 40);
    fire(20.5f, 1.3f, 44);
    fire(23.5f, 1.3f, 48);
    m.walkTo(22, 46);
    fire(22, 1.3f, 52);
    fire(22, 1.0f, 56.5f);
    m.walkTo(22, 56.5f);
    p.wait(int(4.3f * 72));
    m.walkTo(22, 62.7f);
    for (float x : {14.0f, 7.0f})
        for (int i = 0; i < 6; ++i) fire(x, 1.3f, 63);
    m.walkTo(0.5f, 62.7f, 20);
    return {s, p};
}

Level complex6() {
    Scene s("Complex6");
    s.opening(settings(nullptr, rgba(0.25f, 0.27f, 0.3f)), {60, 40, 0.7f}, "sounds/music_level.ogg",
              "Rubber band: hold the grip (G) and reach the way to go (3, then W A S D): the band pulls you after your hand. "
              "The bridge will not hold for long. Touch the crystal to drop the barrier");
    s.floor("Landing", v3(0, 0, 1), 6, 6, Surface::Metal);
    s.floor("Bridge", v3(0, 0, 10), 3, 12, Surface::Wood);
    s.floor("Dock", v3(0, 0, 20), 6, 8, Surface::Metal);
    s.add(zone("Step", v3(0, 0.5f, 7), v3(3, 1, 1), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Collapse")}})})));
    s.add(inactive(object("Collapse", v3(0, 0, 0), J::array({comp("DeactivatorObject4", {{"objectToActivate", objRef("Bridge")}})}))));
    // A ledge at the side crumbles two seconds in; the lights come on after one.
    s.floor("Ledge", v3(4.5f, 0, 10), 2, 3, Surface::Stone);
    s.add(object("Crumble", v3(0, 0, 0), J::array({comp("DcObject2secLOOP", {{"objectToActivate", objRef("Ledge")}})})));
    s.add(inactive(lamp("Lights", v3(0, 3, 18), rgba(0.7f, 0.8f, 1), 2.5f, 10)));
    s.add(object("LightsOn", v3(0, 0, 0), J::array({comp("ActivatorObject1SECLOOP", {{"objectToActivate", objRef("Lights")}})})));
    s.add(zone("Crystal", v3(0, 1, 17.5f), v3(3, 2, 1), J::array({comp("DestroyOnTagPlayer", {{"objectToDestroy", objRef("Barrier")}})}),
               J::array({prop("Gem", v3(0, 0.5f, 0), "checkpoint", v3(1.5f, 0.5f, 1.5f))})));
    J barrier = prop("Barrier", v3(0, 1.5f, 19.5f), "marker", v3(7, 100, 7), J::array({comp("BoxCollider", {{"size", v3(0.9f, 0.03f, 0.9f)}})}));
    barrier["rotation"] = v3(90, 0, 0);
    s.add(barrier);
    // Beyond the barrier: a walk to the right round the generator, a second bridge that
    // gives way sooner, and a second crystal before the way out.
    s.floor("Walk1", v3(0, 0, 27), 3, 6, Surface::Metal);
    s.floor("Walk2", v3(6.5f, 0, 30.5f), 16, 3, Surface::Metal);
    s.add(prop("Generator", v3(6.5f, 0, 36), "turret", v3(3, 3, 3), J::array({comp("BoxCollider", {{"size", v3(0.9f, 1, 0.9f)}})})));
    s.add(flickering(lamp("GeneratorGlow", v3(6.5f, 3.5f, 36), rgba(0.5f, 0.7f, 1), 2, 9), 0.5f, 2.5f));
    s.floor("Bridge2", v3(19, 0, 30.5f), 9, 3, Surface::Wood);
    s.add(zone("Step2", v3(15.5f, 0.5f, 30.5f), v3(1, 1, 3), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Collapse2")}})})));
    s.add(inactive(object("Collapse2", v3(0, 0, 0), J::array({comp("DeactivatorObject4", {{"objectToActivate", objRef("Bridge2")}}),
                                                              comp("AudioSource", {{"clip", clip("sounds/step_wood2.wav")}, {"playOnAwake", true}})}))));
    s.floor("Far", v3(27, 0, 31), 7, 7, Surface::Metal);
    s.add(zone("Crystal2", v3(27, 1, 32), v3(3, 2, 1.5f), J::array({comp("DestroyOnTagPlayer", {{"objectToDestroy", objRef("Barrier2")}})}),
               J::array({prop("Gem", v3(0, 0.5f, 0), "checkpoint", v3(1.5f, 0.5f, 1.5f))})));
    J barrier2 = prop("Barrier2", v3(27, 1.5f, 35), "marker", v3(7, 100, 7), J::array({comp("BoxCollider", {{"size", v3(0.9f, 0.03f, 0.9f)}})}));
    barrier2["rotation"] = v3(90, 0, 0);
    s.add(barrier2);
    // The exitway runs on under the corner, so that the turn west is made on solid ground.
    s.floor("Exitway", v3(27, 0, 40.5f), 4, 11, Surface::Metal);
    // Then west over tiles that drop away four seconds after they are trodden on, to the
    // perch with the way out.
    for (int i = 1; i < 6; ++i) {
        const std::string n = "Tile" + std::to_string(i + 1);
        s.floor(n, v3(27.0f - 2.0f * float(i), 0, 44.5f), 2, 3, i % 2 ? Surface::Wood : Surface::Stone);
        s.add(zone(n + "Tread", v3(27.0f - 2.0f * float(i), 0.5f, 44.5f), v3(2, 1, 3),
                   J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(n + "Drop")}})})));
        s.add(inactive(object(n + "Drop", v3(0, 0, 0), J::array({comp("DeactivatorObject4", {{"objectToActivate", objRef(n)}})}))));
    }
    s.floor("Perch", v3(12, 0, 44.5f), 8, 6, Surface::Metal);
    s.add(stages::hintZone("TileHint", v3(27, 1, 38), v3(4, 2, 1), "The tiles to the west drop away behind you: keep pulling", "BridgeHint/Text"));
    s.add(stages::hintZone("BridgeHint", v3(0, 1, 25), v3(3, 2, 1),
                           "Round the generator to the right, then over the second bridge: it will not wait for you either", "Hint"));
    // Falling from the bridge starts the level again, bridge and all: a return to the
    // landing alone would leave nothing to cross on.
    s.add(zone("Chasm", v3(0, -6, 10), v3(120, 2, 120), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Chasm/Restart")}})}),
               J::array({inactive(object("Restart", v3(0, 0, 0), J::array({comp("Complex6")})))})));
    for (const char* n : {"PullL", "PullR"}) s.add(object(n, v3(0, 0, 0), J::array()));
    for (const char* n : {"BandL", "BandR"})
        s.add(object(n, v3(0, 0, 0), J::array({comp("LineRenderer", {{"width", 0.02f}}), comp("LineArcSystem", {{"smoothness", 2}})})));
    s.standardRig(RigOptions().riding(J::array({comp("VROculusRubberBand", {{"DragPointL", objRef("PullL")}, {"DragPointR", objRef("PullR")},
                                                                             {"RubberBandLineL", objRef("BandL", "LineArcSystem")},
                                                                             {"RubberBandLineR", objRef("BandR", "LineArcSystem")},
                                                                             {"maxRadius", 0.1f}})})),
                  v3(-1.8f, 0, 0), -12, v3(12, 0, 47), 0, "XenoINTRO");
    // Saves the level on the dock; falls still start it again (the bridges are gone by then).
    stages::secondCheckpoint(s, v3(0, 0, 22), -12);
    Play p;
    bandPull(p, 0, 30.5f);  // over the bridge, past the crystal, to the bend
    bandPull(p, 90, 15.5f);
    bandPull(p, 90, 11.5f);  // the second bridge, at a run
    bandPull(p, 0, 14);
    bandPull(p, -90, 15);  // over the tiles
    bandPull(p, 0, 3.5f);
    return {s, p};
}

Level xenoIntro() {
    Scene s("XenoINTRO");
    s.settings = settings(fog(0.2f, 0.05f, 0.25f, 0.03f), rgba(0.2f, 0.12f, 0.25f));
    s.sun(15, 0, 0.5f);
    s.music("sounds/music_dark.ogg", 0.4f);
    s.floor("Rim", v3(0, 0, 0), 6, 6, Surface::Stone);
    s.floor("Ridge", v3(0, -0.5f, 12), 16, 18, Surface::Grass);
    // Something to look at: a drone circling far out over the valley, a glow on the
    // horizon, and alien trees along the rim.
    J drone = prop("Watcher", v3(0, 3, 14), "drone", v3(1.5f, 1.5f, 1.5f),
                   J::array({comp("AudioSource", {{"clip", clip("sounds/buzz.wav")}, {"loop", true}, {"playOnAwake", true}, {"volume", 0.3f}})}));
    J key = J::array();
    for (int i = 0; i <= 8; ++i) {
        const float a = 0.785398f * float(i);
        key.push_back({{"time", 1.5f * float(i)}, {"position", v3(9 * std::sin(a), 3 + (i % 2 ? 1.0f : 0.0f), 14 + 6 * std::cos(a))},
                       {"rotation", v3(0, 45.0f * float(i) + 90, 0)}});
    }
    drone["components"].push_back(comp("AnimationPlayer", {{"enabled", true}, {"loop", true}, {"clip", key}}));
    s.add(drone);
    s.add(lamp("Horizon", v3(0, 2, 30), rgba(0.8f, 0.3f, 1), 3, 30));
    for (int i = 0; i < 4; ++i)
        s.add(prop("Tree" + std::to_string(i), v3(i % 2 ? 6.0f : -6.0f, -0.5f, 5.0f + 4.0f * float(i)), "tree", v3(1.5f, 2.2f, 1.5f)));
    // The story types itself out line by line, each line starting the next.
    const char* lines[] = {"The last door opened onto another sky.", "Things here fly, and they have seen you.",
                           "Far out, something circles and watches the rim.", "The ground is alive: it grows, it hatches, it waits.",
                           "Keep your blaster close. The way home is through them."};
    const char* next[] = {"ActivatorObject1SEC", "ActivatorObject", "ActivatorObject", "ActivatorObject"};
    for (int i = 0; i < 5; ++i) {
        const std::string n = "Line" + std::to_string(i + 1);
        J o = typed(textObject(n, lines[i], i ? 22 : 26, i == 0, rgba(0.9f, 0.7f, 1)), i ? 0.0f : 0.3f);
        if (i > 0 && i < 4) o["components"].push_back(comp(next[i], {{"objectToActivate", objRef("Line" + std::to_string(i + 2))}}));
        if (i == 4) o["components"].push_back(comp("ActivatorObject4sec", {{"objectToActivate", objRef("Onward")}}));
        s.add(o);
    }
    s.add(object("Reveal", v3(0, 0, 0), J::array({comp("ActivatorObject1SEC", {{"objectToActivate", objRef("Line2")}})})));
    s.add(inactive(object("Onward", v3(0, 0, 0), J::array({comp("Xeno1")}))));
    s.player(v3(0, kEye, 0), RigOptions().with("None"));
    Play p;
    p.wait(15 * 72);  // 1 + 2 + 2 + 2 + 4 seconds of lines, then on
    return {s, p};
}

/// Drones of a wave, switched on together as the player walks into `trigger`; `at` their
/// starting points. The wave's root is the inactive object `name`.
void droneWave(Scene& s, const std::string& name, const std::vector<stages::Point>& at, J triggerCentre, J triggerSize) {
    J wave = object(name, v3(0, 0, 0), J::array({comp("AudioSource", {{"clip", clip("sounds/buzz.wav")}, {"playOnAwake", true}})}));
    for (size_t i = 0; i < at.size(); ++i) {
        const std::string n = "Drone" + std::to_string(i + 1);
        J d = drone(s.id, name + "/" + n, v3(at[i].x, at[i].y, at[i].z));
        d["name"] = n;
        wave["children"].push_back(d);
    }
    s.add(inactive(wave));
    s.add(zone(name + "Zone", triggerCentre, triggerSize, J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(name)}})})));
}

Level xeno1() {
    Scene s("Xeno1");
    s.opening(settings(fog(0.2f, 0.05f, 0.25f, 0.02f), rgba(0.22f, 0.14f, 0.26f)), {40, 30, 0.7f}, "sounds/music_dark.ogg", "Drones! Shoot them down (index trigger, left mouse button) before they reach you");
    s.floor("Plain", v3(0, 0, 10), 10, 26, Surface::Grass);
    s.add(drone("Xeno1", "Drone1", v3(0, kEye, 18)));
    s.add(drone("Xeno1", "Drone2", v3(0.3f, kEye, 24)));
    // The canyon beyond: waves from ahead, from every side, and a swarm at the door.
    s.floor("Canyon", v3(0, 0, 50), 10, 54, Surface::Grass);
    for (int i = 0; i < 8; ++i)
        s.add(prop("Rock" + std::to_string(i), v3(i % 2 ? 6.5f : -6.5f, 0, 26.0f + 6.5f * float(i)), "debris", v3(3, 4, 3)));
    const std::vector<stages::Point> wave2 = {{-3, 3.5f, 44}, {3, 2.5f, 46}, {0, 5, 50}};
    const std::vector<stages::Point> wave3 = {{4.5f, 3, 47}, {0, 3, 30}, {-4.5f, 2.5f, 53}};
    const std::vector<stages::Point> wave4 = {{-2, 2, 64}, {2, 2.5f, 66}, {0, 4, 68}, {0.5f, kEye, 72}};
    droneWave(s, "Wave2", wave2, v3(0, 1, 26), v3(10, 2, 1));
    droneWave(s, "Wave3", wave3, v3(0, 1, 39), v3(10, 2, 1));
    droneWave(s, "Wave4", wave4, v3(0, 1, 50), v3(10, 2, 1));
    // The swarm at the door: all round, the last ones from behind. Far enough out that they
    // arrive over some seconds, not all at once, and those behind come last.
    const std::vector<stages::Point> wave5 = {{0, 3, 83}, {-4, 2.5f, 78}, {4, 3.5f, 80}, {-4, 3, 46}, {4, 2, 44}};
    droneWave(s, "Wave5", wave5, v3(0, 1, 63), v3(10, 2, 1));
    s.add(stages::hintZone("SwarmHint", v3(0, 1, 62), v3(10, 2, 1), "The swarm: hold your ground and turn with it", "SideHint/Text"));
    // Round the bend to the east, a basin, and the last wave from over its rim.
    s.floor("Basin", v3(12, 0, 75), 24, 10, Surface::Grass);
    const std::vector<stages::Point> wave6 = {{24, 4, 78}, {26, 2.5f, 71}, {20, 6, 82}, {30, 3, 75}};
    droneWave(s, "Wave6", wave6, v3(4, 1, 75), v3(1, 2, 10));
    s.add(stages::hintZone("BasinHint", v3(3, 1, 75), v3(1, 2, 10), "The last of them, over the rim of the basin", "SwarmHint/Text"));
    s.add(flickering(lamp("DoorGlow", v3(22, 3, 75), rgba(0.8f, 0.4f, 1), 2, 10), 0.8f, 2.0f));
    s.add(stages::hintZone("WaveHint", v3(0, 1, 25), v3(10, 2, 1), "More of them, high and low: aim at each", "Hint"));
    s.add(stages::hintZone("SideHint", v3(0, 1, 38), v3(10, 2, 1), "They come from the sides and from behind too: look round", "WaveHint/Text"));
    s.standardRig(RigOptions().armed("Dispara"), v3(-2, 0, 1), -12, v3(22, 0, 75), 90, "Xeno2");
    stages::secondCheckpoint(s, v3(0, 0, 34), -12);
    Play p;
    stages::Mover m(p);
    p.aim(0, -1.5f);
    for (int i = 0; i < 6; ++i) p.shoot();
    // Walk to where a wave is switched on, let it rise, shoot each drone, let the last fall.
    auto wave = [&](const std::vector<stages::Point>& drones, int rise) {
        p.wait(rise);
        for (const auto& d : drones) m.shootAt(d.x, d.y, d.z, 2);
        p.wait(60);
    };
    m.walkTo(0, 29);
    wave(wave2, 10);
    m.walkTo(0, 42);
    wave(wave3, 5);
    m.walkTo(0, 52);
    wave(wave4, 5);
    m.walkTo(0, 65);
    wave(wave5, 5);
    m.walkTo(0, 75);
    m.walkTo(8, 75);
    wave(wave6, 5);
    m.walkTo(23, 75, 20);
    return {s, p};
}

Level xeno2() {
    Scene s("Xeno2");
    s.opening(settings(fog(0.18f, 0.06f, 0.22f, 0.025f), rgba(0.22f, 0.14f, 0.26f)), {40, -30, 0.7f}, "sounds/music_dark.ogg", "Spores fall from the canopy: they stop whatever walks into them. Walk on (the grip, G)");
    s.floor("Grove", v3(0, 0, 6), 10, 34, Surface::Grass, true);
    // A stalker and a walking tree, each stopped by its own kind of noise; `path` under a
    // holder when they wait to be woken.
    auto stalker = [&](const std::string& path, J at) {
        J o = s.crawler(path, std::move(at), true, "MuerteXeno");
        o["name"] = path.substr(path.rfind('/') + 1);
        return o;
    };
    auto walkingTree = [&](const std::string& path, J at) {
        J o = s.crawler(path, std::move(at), true, "MuerteTree");
        o["name"] = path.substr(path.rfind('/') + 1);
        o["children"][0]["components"][0]["mesh"] = "models/tree.gltf";
        o["children"][0]["position"] = v3(0, 0, 0);
        return o;
    };
    s.add(stalker("Stalker", v3(-1, 0, -9)));
    s.add(walkingTree("Walker", v3(1.5f, 0, -10)));
    auto spores = [&](const std::string& name, float z, int count = 5) {
        J o = object(name, v3(0, 0, 0), J::array());
        for (int i = 0; i < count; ++i) {
            J spore = prop("Spore" + std::to_string(i), v3(-0.65f * float(count - 1) + 1.3f * float(i), 3, z), "debris",
                           v3(1, 1, 1), J::array({comp("SphereCollider", {{"radius", 0.35f}}), comp("RigidBody", {{"mass", 1}})}));
            spore["tag"] = "XenoM";
            o["children"].push_back(spore);
        }
        s.add(inactive(o));
    };
    spores("Spores", -5);
    // An egg that bursts when something hostile brushes it.
    auto egg = [&](const std::string& name, J at) {
        s.add(object(name, std::move(at),
                     J::array({comp("SphereCollider", {{"radius", 0.5f}}),
                               comp("BoxCollider", {{"size", v3(1.4f, 1.4f, 1.4f)}, {"isTrigger", true}}), comp("DispESKE"),
                               comp("MeshRenderer", {{"mesh", "sphere"}, {"color", rgba(0.8f, 0.9f, 0.6f)}})})));
    };
    egg("Egg", v3(-0.5f, 0.6f, -7));
    s.add(object("Canopy", v3(0, 0, 0), J::array({comp("ActivatorObject1SEC", {{"objectToActivate", objRef("Spores")}})})));
    // The passage: its plate starts a gate grinding open, and wakes two more followers
    // behind; the canopy over the passage drops its spores between them and the player.
    s.floor("Passage", v3(0, 0, 33), 6, 20, Surface::Grass, true);
    s.add(wallBlock("PassageL", v3(-3.5f, 1.5f, 33), 1, 3, 20));
    s.add(wallBlock("PassageR", v3(3.5f, 1.5f, 33), 1, 3, 20));
    s.add(wallBlock("Gate", v3(0, 1.5f, 36), 6, 3, 0.5f));
    // Stepping on a gate's plate starts it grinding open and wakes two followers behind
    // the player; the canopy drops its spores between them a second later.
    auto ambush = [&](const std::string& name, const std::string& gate, const std::string& sporesName, const std::string& n,
                      J stalkerAt, J walkerAt) {
        J o = object(name, v3(0, 0, 0), J::array({comp("DeactivatorObject4", {{"objectToActivate", objRef(gate)}}),
                                                  comp("ActivatorObject1SEC", {{"objectToActivate", objRef(sporesName)}}),
                                                  comp("AudioSource", {{"clip", clip("sounds/growl.wav")}, {"playOnAwake", true}})}));
        o["children"] = J::array({stalker(name + "/Stalker" + n, std::move(stalkerAt)), walkingTree(name + "/Walker" + n, std::move(walkerAt))});
        s.add(inactive(o));
    };
    ambush("Ambush", "Gate", "Spores2", "2", v3(-1, 0, 18), v3(1.5f, 0, 17));
    spores("Spores2", 25);
    s.add(zone("GatePlate", v3(0, 0.5f, 30), v3(6, 1, 1.5f), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Ambush")}})})));
    s.add(prop("GatePlateTop", v3(0, 0.02f, 30), "platform", v3(3, 0.04f, 1.2f)));
    egg("Egg2", v3(-2, 0.6f, 21));
    s.add(stages::hintZone("GateHint", v3(0, 1, 24), v3(6, 2, 1), "The gate opens slowly. Hold your ground: the canopy is on your side", "Hint"));
    // The hollow beyond: a second slow gate, two more followers from the passage, and a
    // wider fall of spores; then the way out glows.
    s.floor("Hollow", v3(0, 0, 56), 10, 26, Surface::Grass, true);
    for (int i = 0; i < 4; ++i) s.add(prop("HollowTree" + std::to_string(i), v3(i % 2 ? 4 : -4, 0, 45.0f + 3.5f * float(i)), "tree"));
    s.add(wallBlock("Gate2", v3(0, 1.5f, 60), 10, 3, 0.5f));
    ambush("Ambush3", "Gate2", "Spores3", "3", v3(-1, 0, 38), v3(1.5f, 0, 37));
    spores("Spores3", 46, 7);
    s.add(zone("GatePlate2", v3(0, 0.5f, 52), v3(10, 1, 1.5f), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Ambush3")}})})));
    s.add(prop("GatePlate2Top", v3(0, 0.02f, 52), "platform", v3(4, 0.04f, 1.2f)));
    for (int i = 0; i < 3; ++i)
        s.add(object("HollowEgg" + std::to_string(i), v3(i == 1 ? 3.5f : -3.5f, 0.6f, 44.5f + 2.5f * float(i / 2)),
                     J::array({comp("SphereCollider", {{"radius", 0.5f}}), comp("BoxCollider", {{"size", v3(1.4f, 1.4f, 1.4f)}, {"isTrigger", true}}),
                               comp("DispESKE"), comp("MeshRenderer", {{"mesh", "sphere"}, {"color", rgba(0.8f, 0.9f, 0.6f)}})})));
    s.add(stages::hintZone("HollowHint", v3(0, 1, 48), v3(10, 2, 1), "Another gate, and more of them behind. Stand on the plate and wait", "GateHint/Text"));
    // The glade: a walking tree comes at the player from ahead; the plate at its edge
    // brings the spores down between them, and the way out is round the stopped tree.
    s.floor("Glade", v3(0, 0, 78), 10, 18, Surface::Grass, true);
    J ambush4 = object("Ambush4", v3(0, 0, 0), J::array({comp("ActivatorObject1SEC", {{"objectToActivate", objRef("Spores4")}}),
                                                         comp("AudioSource", {{"clip", clip("sounds/growl.wav")}, {"playOnAwake", true}})}));
    J walker4 = s.crawler("Ambush4/Walker4", v3(2, 0, 85), true, "MuerteTree");
    walker4["name"] = "Walker4";
    walker4["children"][0]["components"][0]["mesh"] = "models/tree.gltf";
    walker4["children"][0]["position"] = v3(0, 0, 0);
    ambush4["children"] = J::array({walker4});
    s.add(inactive(ambush4));
    spores("Spores4", 76);
    s.add(zone("GladePlate", v3(0, 0.5f, 67), v3(10, 1, 1.5f), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Ambush4")}})})));
    s.add(prop("GladePlateTop", v3(0, 0.02f, 67), "platform", v3(4, 0.04f, 1.2f)));
    s.add(stages::hintZone("GladeHint", v3(0, 1, 63), v3(10, 2, 1), "Something walks towards you in the glade. Wait on the plate, then go round it", "HollowHint/Text"));
    s.add(flickering(lamp("Glow", v3(-2, 2.5f, 84), rgba(0.8f, 0.4f, 1), 2, 8), 0.8f, 2.2f));
    s.standardRig(RigOptions(), v3(-2, 0, 2), -12, v3(-2, 0, 85), 0, "Xeno3");
    // Short of the hollow: a follower walking into the beacon's volume would stop there.
    stages::secondCheckpoint(s, v3(0, 0, 33.5f), -12);
    Play p;
    stages::Mover m(p);
    m.walkTo(0, 31.5f);
    p.wait(int(4.4f * 72));
    m.walkTo(0, 52.5f);
    p.wait(int(4.4f * 72));
    m.walkTo(0, 67.5f);
    p.wait(int(4.5f * 72));
    m.walkTo(-4.2f, 72);
    m.walkTo(-4.2f, 80);
    m.walkTo(-2, 86, 20);
    return {s, p};
}

Level xeno3() {
    Scene s("Xeno3");
    s.opening(settings(fog(0.18f, 0.08f, 0.22f, 0.02f), rgba(0.22f, 0.15f, 0.26f)), {40, 50, 0.7f}, "sounds/music_dark.ogg", "Wait for the critters: where they land, a bridge grows");
    s.floor("Near", v3(0, 0, 2), 6, 8, Surface::Grass);
    s.floor("Far", v3(0, 0, 18), 6, 8, Surface::Grass);
    s.floor("Far2", v3(0, 0, 34), 6, 8, Surface::Grass);
    s.floor("Far3", v3(14, 0, 34), 6, 6, Surface::Grass);
    s.floor("Far4", v3(14, 0, 50), 6, 8, Surface::Grass);
    s.floor("Far5", v3(-2, 0, 50), 6, 6, Surface::Grass);
    s.add(inactive(prop("Bridge", v3(0, -0.25f, 10), "tile_wood", v3(3, 0.5f, 8.2f), J::array({comp("BoxCollider")}))));
    s.add(inactive(prop("Bridge2", v3(0, -0.25f, 26), "tile_wood", v3(3, 0.5f, 8.2f), J::array({comp("BoxCollider")}))));
    s.add(inactive(prop("Bridge3", v3(7, -0.25f, 34), "tile_wood", v3(8.2f, 0.5f, 3), J::array({comp("BoxCollider")}))));
    s.add(inactive(prop("Bridge4", v3(14, -0.25f, 41.5f), "tile_wood", v3(3, 0.5f, 9.2f), J::array({comp("BoxCollider")}))));
    s.add(inactive(prop("Bridge5", v3(6, -0.25f, 50), "tile_wood", v3(10.2f, 0.5f, 3), J::array({comp("BoxCollider")}))));
    // Four nests, each beside a gap: the first hatches a second in, the others when the
    // player steps onto the plate by them.
    const float nests[][2] = {{-6, 4}, {6, 18}, {6, 41}, {20, 42}, {6, 57}};
    for (int k = 0; k < 5; ++k) {
        const std::string n = k ? std::to_string(k + 1) : "";
        const float nx = nests[k][0], nz = nests[k][1];
        s.floor("Nest" + n, v3(nx, 0, nz), 4, 4, Surface::Stone);
        // A low rim keeps what lands in the nest from rolling out of it.
        for (int side = 0; side < 4; ++side) {
            const float ox = side == 0 ? 1.9f : side == 1 ? -1.9f : 0.0f, oz = side == 2 ? 1.9f : side == 3 ? -1.9f : 0.0f;
            s.add(wallBlock("Nest" + n + "Rim" + std::to_string(side), v3(nx + ox, 0.3f, nz + oz), side < 2 ? 0.2f : 4, 0.6f, side < 2 ? 4 : 0.2f));
        }
        J critters = object("Critters" + n, v3(0, 0, 0), J::array());
        for (int i = 0; i < 2 + k; ++i) {
            // Each dropped onto a spot of its own, and as round as it looks (the collider is
            // scaled with the model): a ball three times its size, landing on another, was
            // thrown over the rim.
            J c = prop("Critter" + std::to_string(i), v3(nx - 0.9f + 0.9f * float(i % 3), 3 + 0.3f * float(i), nz - 0.6f + 1.2f * float(i / 3)), "bullet", v3(3, 3, 3),
                       J::array({comp("SphereCollider", {{"radius", 0.08f}}), comp("RigidBody", {{"mass", 0.5f}})}));
            c["tag"] = "cuca";
            critters["children"].push_back(c);
        }
        J zoneBehaviours = J::array({comp("ActiveOnTagcuca", {{"objectToActivate", objRef("Bridge" + n)}}), comp("AudioSource"),
                                     comp("TriggerSoundtag3", {{"Sound", clip("sounds/growl.wav")}})});
        if (k == 0) {
            J seed = prop("Seed", v3(-5, 3, 3), "debris", nullptr, J::array({comp("SphereCollider", {{"radius", 0.3f}}), comp("RigidBody")}));
            seed["tag"] = "DispESKE";
            critters["children"].push_back(seed);
            zoneBehaviours.push_back(comp("ActiveOnTagDispESKE", {{"objectToActivate", objRef("NestGlow")}}));
        }
        s.add(inactive(critters));
        s.add(zone("NestZone" + n, v3(nx, 0.75f, nz), v3(4, 1.5f, 4), zoneBehaviours));
    }
    s.add(object("Hatch", v3(0, 0, 0), J::array({comp("ActivatorObject1SEC", {{"objectToActivate", objRef("Critters")}})})));
    s.add(inactive(lamp("NestGlow", v3(-6, 2, 4), rgba(0.8f, 0.4f, 1), 2, 6)));
    stages::plate(s, "Plate2", 0, 0, 19, "Critters2");
    stages::plate(s, "Plate3", 0, 0, 34, "Critters3");
    stages::plate(s, "Plate4", 14, 0, 35, "Critters4");
    // The last nest is slow to wake: its critters come four seconds after the plate.
    stages::plate(s, "Plate5", 14, 0, 50, "Waking");
    s.add(inactive(object("Waking", v3(0, 0, 0), J::array({comp("ActivatorObject4sec", {{"objectToActivate", objRef("Critters5")}}),
                                                           comp("AudioSource", {{"clip", clip("sounds/growl.wav")}, {"playOnAwake", true}})}))));
    s.add(stages::hintZone("SlowHint", v3(14, 1, 47), v3(6, 2, 1), "The last nest, to the west, is slow to wake. Patience", "LastHint/Text"));
    s.add(stages::hintZone("LastHint", v3(14, 1, 33), v3(1, 2, 6), "The last gap, to the north: the plate, and wait", "BendHint/Text"));
    s.add(flickering(lamp("Far4Glow", v3(14, 2.5f, 52), rgba(0.8f, 0.4f, 1), 2, 8), 0.8f, 2.0f));
    s.add(stages::hintZone("NestHint", v3(0, 1, 15), v3(6, 2, 1), "Another gap. Step on the plate: the nest on the right hatches", "Hint"));
    s.add(stages::hintZone("BendHint", v3(0, 1, 31), v3(6, 2, 1), "The way turns right here: the plate, then wait for the bridge", "NestHint/Text"));
    s.standardRig(RigOptions(), v3(-1.8f, 0, 0), -12, v3(-3, 0, 50), -90, "Xeno4");
    stages::secondCheckpoint(s, v3(0, 0, 32), -12);
    Play p;
    stages::Mover m(p);
    m.walkTo(0, 5.3f);
    p.wait(120);
    m.walkTo(0, 19);
    p.wait(130);
    m.walkTo(0, 34);
    p.wait(130);
    m.walkTo(14, 34);
    m.walkTo(14, 35);
    p.wait(130);
    m.walkTo(14, 50);
    p.wait(4 * 72 + 130);
    m.walkTo(-4, 50, 20);
    return {s, p};
}

Level xeno4() {
    Scene s("Xeno4");
    s.opening(settings(fog(0.2f, 0.05f, 0.2f, 0.02f), rgba(0.24f, 0.14f, 0.26f)), {35, 0, 0.8f}, "sounds/music_dark.ogg", 0.5f, "The last stand: bring down the drones and run for the gate. Something wakes behind you");
    // The arena runs on behind the start, so that the crawler waking there is seen coming.
    s.floor("Arena", v3(0, 0, 4), 12, 40, Surface::Stone, true);
    s.add(drone("Xeno4", "Drone1", v3(0, kEye, 20)));
    s.add(drone("Xeno4", "Drone2", v3(0.2f, kEye, 26)));
    s.add(turret("Turret", v3(-5.5f, 1.3f, 15), 90));
    s.templates["Shot"] = shotTemplate("Xeno4", 2);
    J wave = object("Wave", v3(0, 0, 0), J::array());
    wave["children"].push_back(s.crawler("Wave/Crawler1", v3(-2, 0, -14)));
    wave["children"][0]["name"] = "Crawler1";
    s.add(inactive(wave));
    s.add(object("WaveTimer", v3(0, 0, 0), J::array({comp("ActivatorObject4secLOOP", {{"objectToActivate", objRef("Wave")}})})));
    s.add(inactive(object("Late", v3(0, 0, 0), J::array({comp("MeshRenderer", {{"mesh", "models/enemy.gltf"}})}))));
    s.add(object("LateTimer", v3(0, 0, 0), J::array({comp("ActivatorObject7sec", {{"objectToActivate", objRef("Late")}})})));
    // The gateway: a locked gate; drones come over it from the second arena, and the
    // crawler from behind is still coming.
    s.floor("Gateway", v3(0, 0, 30), 6, 12, Surface::Stone, true);
    s.add(wallBlock("Gate", v3(0, 1.5f, 33), 6, 3, 0.5f));
    s.add(stages::lockTarget("Lock", v3(0, 1.5f, 32.6f), "Gate", rgba(1, 0.4f, 0.8f)));
    const std::vector<stages::Point> wave2 = {{-5, 3, 50}, {5, 3.5f, 52}, {0, 5, 56}};
    droneWave(s, "Wave2", wave2, v3(0, 1, 25), v3(6, 2, 1));
    s.add(stages::hintZone("GateHint", v3(0, 1, 24.5f), v3(6, 2, 1), "Shoot the gate's lock, then the drones. And look behind you", "Hint"));
    // The second arena: a nest at the far end spawns crawlers until it is shot.
    s.floor("Arena2", v3(0, 0, 54), 16, 36, Surface::Stone, true);
    crawlerTemplate(s);
    s.add(hive("Hatchery", v3(-5, 0.5f, 58)));
    s.add(zone("NestZone", v3(0, 1, 40), v3(16, 2, 1), J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef("Hatchery")}})})));
    s.add(stages::hintZone("NestHint", v3(0, 1, 39.5f), v3(16, 2, 1), "A nest in the far corner: shoot it before it fills the arena", "GateHint/Text"));
    for (int i = 0; i < 4; ++i) s.add(flickering(lamp("Brazier" + std::to_string(i), v3(i % 2 ? 7 : -7, 1.5f, 40.0f + 6.0f * float(i)), rgba(1, 0.4f, 0.8f), 1.5f, 8), 0.5f, 1.8f));
    // The last stand proper: a plate calls the way out, which takes eight seconds to
    // come; drones come at once from all round, and more halfway.
    J hold = stages::countdown("Hold", "Exit");
    const std::vector<stages::Point> wave3 = {{4, 4, 80}, {-4, 3, 74}, {11, 2.5f, 70}, {4, 3, 50}};
    const std::vector<stages::Point> wave4 = {{-2, 3, 82}, {9, 3.5f, 80}};
    for (size_t i = 0; i < wave3.size(); ++i) {
        J d = drone(s.id, "Hold/Drone" + std::to_string(i + 3), v3(wave3[i].x, wave3[i].y, wave3[i].z));
        d["name"] = "Drone" + std::to_string(i + 3);
        hold["children"].push_back(d);
    }
    for (size_t i = 0; i < wave4.size(); ++i) {
        J d = drone(s.id, "Hold/Release/Drone" + std::to_string(i + 7), v3(wave4[i].x, wave4[i].y, wave4[i].z));
        d["name"] = "Drone" + std::to_string(i + 7);
        hold["children"][0]["children"].push_back(d);
    }
    s.add(hold);
    stages::plate(s, "HoldPlate", 4, 0, 60, "Hold");
    s.add(stages::hintZone("HoldHint", v3(4, 1, 57), v3(6, 2, 1), "Stand on the plate: the way home comes in eight seconds. Hold out: they come from all round", "NestHint/Text"));
    s.standardRig(RigOptions().armed("Dispara"), v3(-2, 0, 1), -12, v3(4, 0, 68), 0, "Outro");
    s.root("Exit")["active"] = false;
    stages::secondCheckpoint(s, v3(0, 0, 28), -12);
    Play p;
    stages::Mover m(p);
    p.aim(0, -1.5f);
    for (int i = 0; i < 6; ++i) p.shoot();
    m.walkTo(0, 27);
    p.wait(5);
    m.shootAt(0, 1.5f, 32.6f);
    for (const auto& d : wave2) m.shootAt(d.x, d.y, d.z, 2);
    m.shootAt(-1, 0.8f, 10, 4);  // the crawler from behind
    p.wait(30);
    m.walkTo(0, 44);
    m.shootAt(-5, 0.8f, 58, 8);
    p.wait(30);
    m.walkTo(4, 60.5f);
    const int t0 = p.t;
    for (const auto& d : wave3) m.shootAt(d.x, d.y, d.z, 2);
    p.wait(std::max(0, t0 + int(4.4f * 72) - p.t));
    for (const auto& d : wave4) m.shootAt(d.x, d.y, d.z, 2);
    p.wait(std::max(0, t0 + int(8.3f * 72) - p.t));
    m.walkTo(4, 69, 20);
    return {s, p};
}


Level outro() {
    Scene s("Outro");
    s.settings = settings(fog(0.9f, 0.75f, 0.6f, 0.01f), rgba(0.4f, 0.35f, 0.3f));
    s.sun(10, 180, 1.2f);
    s.music("sounds/music_menu.ogg", 0.5f);
    s.floor("Summit", v3(0, 0, 0), 8, 8, Surface::Grass);
    s.add(typed(textObject("Line1", "You reached the end of the path.", 30, true, rgba(1, 0.9f, 0.6f)), 0.3f));
    s.add(typed(textObject("Line2", "Thank you for playing Sendero.", 24, false), 0));
    // Eleven seconds before the game quits: time to read the thanks and to click the panel.
    s.add(object("Reveal", v3(0, 0, 0), J::array({comp("ActivatorObject1SEC", {{"objectToActivate", objRef("Line2")}}),
                                                  comp("ActivatorObject4sec", {{"objectToActivate", objRef("Linger")}})})));
    s.add(inactive(object("Linger", v3(0, 0, 0), J::array({comp("ActivatorObject7sec", {{"objectToActivate", objRef("TheEnd")}})}))));
    s.add(inactive(object("TheEnd", v3(0, 0, 0), J::array({comp("exit")}))));
    // A click on the panel keeps the ending as the saved level.
    s.add(object("Menu", v3(0, 0, 0), J::array({comp("Savegame")})));
    s.add(uiPanel("SavePanel", v3(0, 1.2f, 2.5f), 0, 1.2f, 0.3f, "SAVE THIS ENDING", 40, rgba(0.35f, 0.22f, 0.1f, 0.9f),
                  wiringCall("Menu", "Savegame", "SaveGame")));
    s.player(v3(0, kEye, 0), RigOptions().with("None"));
    Play p;
    p.wait(900);
    p.aim(0);  // the ending quits well before this: the script's last word keeps the run going
    return {s, p};
}

}  // namespace

std::vector<Level> allLevels() {
    return {inicio(0), menuExtras(), inicio(1), intro(), level2(), green1(), green2(), greenHell(), greenHell2(),
            greenHell3(), greenHell4(), open(), waterfalls(), waterfalls2(), waterfalls3(), dark(), dungeon(),
            fortaleza(), bitgun(), complex(), complex01(), complex2(), complex3(), complex4(), complex5(),
            complex6(), xenoIntro(), xeno1(), xeno2(), xeno3(), xeno4(), outro()};
}

}  // namespace assets
