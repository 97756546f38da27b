/*
 * Builds pieces of a level as JSON objects and moves a scripted player through it. The pieces act
 * on one another by name through objRef: a trigger wakes an object that starts inactive, and that
 * object's components do the rest, so a renamed object must be renamed in its references too.
 * Course and Flyer turn points into hand aims and frame counts. They never read back where the rig
 * is but reckon it from their own commands, so calls must follow the order of play and each starts
 * from the position the last one left.
 */
#include "stages_a.h"

#include <cmath>

namespace assets {

J& lane(Scene& s, const std::string& name, float x0, float z0, float x1, float z1, float top, float width, Surface surface,
        bool walkable) {
    // Adding the width to both sides gives the overlap at corners: from (0, 0) to (10, 0) with
    // width 3 the floor is 13 by 3, centred on (5, 0). A slanting pair of points would give the
    // whole rectangle around them.
    const float sx = std::abs(x1 - x0) + width, sz = std::abs(z1 - z0) + width;
    return s.floor(name, v3((x0 + x1) / 2, top, (z0 + z1) / 2), sx, sz, surface, walkable);
}

J block(const std::string& name, J c, float sx, float sy, float sz) {
    J o = object(name, c, J::array({comp("MeshRenderer", {{"mesh", "models/wall.gltf"}}), comp("BoxCollider")}));
    o["scale"] = v3(sx, sy, sz);
    return o;
}

J triggerZone(const std::string& name, J c, J size, J behaviours, J children) {
    J comps = J::array({comp("BoxCollider", {{"size", size}, {"isTrigger", true}})});
    for (auto& b : behaviours) comps.push_back(b);
    return object(name, c, comps, children);
}

J pointLamp(const std::string& name, J pos, J color, float intensity, float range, float lo, float hi) {
    J comps = J::array({comp("Light", {{"color", color}, {"intensity", intensity}, {"range", range}})});
    // The defaults, both 0, add no flicker component, so the light stays steady.
    if (lo < hi) comps.push_back(comp("Lightflicker", {{"minFlickerIntensity", lo}, {"maxFlickerIntensity", hi}}));
    return object(name, pos, comps);
}

// Works as a chain: the plate's trigger wakes the opener, and the opener's timed component then
// acts on the door. The names are derived from `name`, so each gate in a scene needs its own.
void plateGate(Scene& s, const std::string& name, J plate, J door, float doorWidth, float doorHeight, float doorDepth,
               bool acrossX) {
    const std::string doorName = name + "Door", opener = name + "Opener";
    s.add(block(doorName, door, acrossX ? doorDepth : doorWidth, doorHeight, acrossX ? doorWidth : doorDepth));
    J open = object(opener, v3(0, 0, 0), J::array({comp("DeactivatorObject4", {{"objectToActivate", objRef(doorName)}})}));
    // The opener must start inactive, so that its delay begins with the step on the plate and not
    // with the level.
    open["active"] = false;
    s.add(open);
    const float px = plate[0].get<float>(), py = plate[1].get<float>(), pz = plate[2].get<float>();
    // Raised by half its height of 0.6, the volume rests on the floor. It is 3.5 m wide against
    // 1.8 for the visible top, so stepping near the plate is enough.
    s.add(triggerZone(name + "Plate", v3(px, py + 0.3f, pz), v3(3.5f, 0.6f, 3.5f),
                      J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(opener)}}), comp("AudioSource"),
                                comp("TriggerSoundtagPlayer", {{"Sound", clip("sounds/beep.wav")}})})));
    J top = object(name + "PlateTop", v3(px, py + 0.02f, pz),
                   J::array({comp("MeshRenderer", {{"mesh", "models/platform.gltf"}, {"color", rgba(1, 0.8f, 0.3f)}})}));
    // The top is an object of its own, so this flattening does not touch the trigger.
    top["scale"] = v3(1.8f, 0.04f, 1.8f);
    s.add(top);
}

void waypointSave(Scene& s, const std::string& name, J pos) {
    J saved = object("Saved", v3(0, 0, 0),
                     J::array({comp("Savegame2"), comp("AudioSource", {{"clip", clip("sounds/chime.ogg")}, {"playOnAwake", true}}),
                               comp("UiText", {{"text", "Checkpoint: progress saved"}, {"fontSize", 18},
                                               {"color", rgba(0.5f, 1, 0.6f)}}),
                               // Cleared four seconds after each showing, as the start's notice.
                               comp("DcObject4secLOOP", {{"objectToActivate", objRef(name + "/Saved")}})}));
    // Inactive until the beacon's volume is entered; otherwise the save and the chime, which plays
    // on awake, would go off as the level loads.
    saved["active"] = false;
    s.add(object(name, pos,
                 J::array({comp("MeshRenderer", {{"mesh", "models/checkpoint.gltf"}}),
                           comp("BoxCollider", {{"center", v3(0, 1, 0)}, {"size", v3(3, 2, 3)}, {"isTrigger", true}}),
                           comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(name + "/Saved")}})}),
                 J::array({saved})));
}

void hintSwap(Scene& s, const std::string& name, J c, J size, const std::string& current, const std::string& next) {
    s.add(triggerZone(name, c, size,
                      J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(next)}}),
                                comp("DeactiveOnTagPlayer", {{"objectToActivate", objRef(current)}})})));
}

void hintStage(Scene& s, const std::string& name, J c, J size, const std::string& next,
               const std::vector<std::string>& others) {
    J comps = J::array({comp("ActiveOnTagPlayer", {{"objectToActivate", objRef(next)}})});
    // `others` may be the full list of hints: `next` is skipped, or one trigger would both show
    // and hide it.
    for (const std::string& o : others)
        if (o != next) comps.push_back(comp("DeactiveOnTagPlayer", {{"objectToActivate", objRef(o)}}));
    s.add(triggerZone(name, c, size, comps));
}

void soundSpot(Scene& s, const std::string& name, J c, J size, const std::string& clipFile) {
    s.add(triggerZone(name, c, size, J::array({comp("AudioSource"), comp("TriggerSoundtagPlayer", {{"Sound", clip(clipFile)}})})));
}

float Course::yawTo(float x1, float z1) const {
    // With x as the first argument the angle is 0 along +z and 90 along +x. The factor turns
    // radians into degrees.
    const float heading = std::atan2(x1 - x, z1 - z) * 57.29578f;
    // The wrap below keeps the turn short: heading -170 with yaw 170 gives -340, which becomes 20.
    float rel = heading - yaw;
    while (rel > 180) rel -= 360;
    while (rel < -180) rel += 360;
    return rel;
}

// Only the hand turns towards the target; the rig's yaw stays as it was. At full speed, 6 m/s and
// 72 frames a second, 3 m takes 36 frames.
void Course::walkTo(float x1, float z1, int extraFrames) {
    const float d = std::hypot(x1 - x, z1 - z);
    p.aim(yawTo(x1, z1));
    p.wait(1);
    // The core keeps its speed between holds of the grip: only the first walk speeds up.
    p.walk((moving ? int(std::ceil(d / 6.0f * 72.0f)) : walkFrames(d)) + extraFrames);
    moving = true;
    // The target counts as reached exactly; the way covered in extraFrames is not added.
    x = x1, z = z1;
}

void Course::blink(float heading, int n, float distance, bool hold) {
    float rel = heading - yaw;
    while (rel > 180) rel -= 360;
    while (rel < -180) rel += 360;
    p.aim(rel);
    p.wait(1);
    // r turns the hand's offset with the rig, while h is the direction of travel in the world.
    const float r = yaw / 57.29578f, h = heading / 57.29578f;
    for (int i = 0; i < n; ++i) {
        if (hold) {
            p.button("RTouch", "Two", true);
            p.wait(30);  // the marker closes in on the aim
            p.button("RTouch", "Two", false);
        } else {
            p.press("RTouch", "Two", 2);
        }
        p.wait(45);
        // The ray starts at the hand, held 25 cm right of and 35 cm ahead of the head.
        x += 0.25f * std::cos(r) + 0.35f * std::sin(r) + distance * std::sin(h);
        // The hand's offset is added on each blink, as the rig lands where a ray from the hand
        // ends. With yaw and heading 0 and distance 4, one blink moves 0.25 in x and 4.35 in z, so
        // a row of blinks drifts to the right.
        z += -0.25f * std::sin(r) + 0.35f * std::cos(r) + distance * std::cos(h);
    }
}

void Course::snap(int turns) {
    for (int i = 0; i < std::abs(turns); ++i) p.snapTurn(turns > 0);
    // The yaw is left to grow past 360; yawTo and blink wrap the difference when they use it.
    yaw += 45.0f * float(turns);
}

void Flyer::flyTo(float x1, float y1, float z1, int extraFrames) {
    const float dx = x1 - x, dy = y1 - y, dz = z1 - z;
    const float h = std::hypot(dx, dz), d = std::hypot(h, dy);
    // A negative pitch points up, hence the sign. No yaw is kept here, so the aim is right only
    // while the rig faces +z.
    p.aim(std::atan2(dx, dz) * 57.29578f, -std::atan2(dy, h) * 57.29578f);
    p.wait(1);
    p.walk((moving ? int(std::ceil(d / 6.0f * 72.0f)) : walkFrames(d)) + extraFrames);
    moving = true;
    x = x1, y = y1, z = z1;
}

}  // namespace assets
